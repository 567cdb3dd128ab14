#include "engine/log/log.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/primitive_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace engine;

namespace {

constexpr float kDt = 0.02f;
constexpr LayerMask kAllLayers{0xffffffffu};

// Records every physics message it gets.
struct Listener final : ComponentOf<Listener> {
  static constexpr const char* kTypeName = "Listener";
  struct Event {
    std::string kind;
    Collider* other;
    std::vector<Collision::Contact> contacts;
  };
  std::vector<Event> events;
  void OnTriggerEnter(Collider* other) override { events.push_back({"trigger", other, {}}); }
  void OnCollisionEnter(const Collision& c) override { events.push_back({"enter", c.other, c.contacts}); }
  void OnCollisionStay(const Collision& c) override { events.push_back({"stay", c.other, c.contacts}); }
  int Count(const std::string& kind) const {
    int n = 0;
    for (auto& e : events) n += e.kind == kind;
    return n;
  }
};

// Switches off whatever touches it; later messages of the step must not reach dead records.
struct Breaker final : ComponentOf<Breaker> {
  static constexpr const char* kTypeName = "Breaker";
  void OnCollisionEnter(const Collision& c) override { c.other->GetObject()->SetActive(false); }
};

// Pushes its body from FixedUpdate.
struct Pusher final : ComponentOf<Pusher> {
  static constexpr const char* kTypeName = "Pusher";
  void FixedUpdate() override { GetObject()->GetComponent<Rigidbody>()->AddForce({0, 0, 50}); }
};

// Adds a listener to another object from its first collision message.
struct Adder final : ComponentOf<Adder> {
  static constexpr const char* kTypeName = "Adder";
  Object* onto = nullptr;
  Listener* added = nullptr;
  void OnCollisionEnter(const Collision&) override {
    if (!added) added = onto->AddComponent<Listener>();
  }
};

struct PhysicsTest : ::testing::Test {
  Runtime rt;
  PhysicsSystem& physics = *rt.GetSystem<PhysicsSystem>();
  RaycastHit hit;

  PhysicsTest() { SetLogEcho(false); }
  ~PhysicsTest() override { SetLogEcho(true); }

  static Object* Box(const std::string& name, Vec3 position, Vec3 size = {1, 1, 1}, Object* parent = nullptr) {
    Object* o = CreateObject(name, parent);
    o->SetPosition(position);
    o->AddComponent<BoxCollider>()->size = size;
    return o;
  }
  static Object* Ball(const std::string& name, Vec3 position, float radius = 0.5f) {
    Object* o = CreateObject(name);
    o->SetPosition(position);
    o->AddComponent<SphereCollider>()->radius = radius;
    return o;
  }
  // A ray straight down from high above x, z.
  bool Down(float x, float z, LayerMask mask = kDefaultRaycastLayers) {
    return Raycast({x, 50, z}, {0, -1, 0}, 100, hit, mask);
  }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) physics.FixedStep(kDt);
  }
};

}  // namespace

// ---- Ray casts ---------------------------------------------------------------------------------

TEST_F(PhysicsTest, RayReportsTheNearestHitWithPointNormalAndDistance) {
  Box("far", {0, 0, 10});
  Box("near", {0, 0, 5});
  Box("behind", {0, 0, -5});
  // Unnormalised on purpose: the length is measured along the unit direction.
  ASSERT_TRUE(Raycast({0, 0, 0}, {0, 0, 7}, 20, hit));
  EXPECT_EQ(hit.Name(), "near");
  EXPECT_EQ(hit.object.Get(), CurrentScene().Find("near"));
  EXPECT_EQ(hit.collider.Get(), hit.object->GetComponent<BoxCollider>());
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.point.z, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
  EXPECT_EQ(hit.textureCoord2, Vec2(0, 0));
}

TEST_F(PhysicsTest, RayLengthIsAWorldDistanceAlongTheDirection) {
  Box("wall", {0, 0, 5});  // near face at z = 4.5
  EXPECT_FALSE(Raycast({0, 0, 0}, {0, 0, 10}, 4.4f, hit));
  EXPECT_TRUE(Raycast({0, 0, 0}, {0, 0, 10}, 4.6f, hit));
  EXPECT_TRUE(Raycast({0, 0, 0}, {0, 0, 0.001f}, 4.6f, hit));
  EXPECT_FALSE(Raycast({0, 0, 0}, {0, 0, 1}, 0, hit));
  // A diagonal ray reaches the face only when the length covers the slanted distance.
  EXPECT_FALSE(Raycast({-4.5f, 0, 0}, {1, 0, 1}, 4.5f * std::sqrt(2.0f) - 0.05f, hit));
  EXPECT_TRUE(Raycast({-4.5f, 0, 0}, {1, 0, 1}, 4.5f * std::sqrt(2.0f) + 0.05f, hit));
}

TEST_F(PhysicsTest, MissOverwritesThePreviousRecord) {
  Box("floor", {0, 0, 0}, {10, 1, 10});
  ASSERT_TRUE(Down(0, 0));
  ASSERT_EQ(hit.Name(), "floor");
  EXPECT_FALSE(Down(100, 0));
  EXPECT_FALSE(hit.collider);
  EXPECT_FALSE(hit.object);
  EXPECT_EQ(hit.Name(), "");
  EXPECT_EQ(hit.point, Vec3(0));
  EXPECT_EQ(hit.distance, 0);
}

TEST_F(PhysicsTest, LayersAndMasks) {
  struct Case {
    int layer;
    uint32_t mask;
    bool hits;
  };
  const Case cases[] = {
      {0, kDefaultRaycastLayers.bits, true},
      {kIgnoreRaycastLayer, kDefaultRaycastLayers.bits, false},
      {kIgnoreRaycastLayer, 1u << kIgnoreRaycastLayer, true},
      {5, 1u << 5, true},
      {0, 1u << 5, false},
      {31, kAllLayers.bits, true},
      {31, kDefaultRaycastLayers.bits, true},
      {31, 0x7fffffffu, false},
      {7, 0, false},
  };
  Object* box = Box("box", {0, 0, 0});
  for (const Case& c : cases) {
    box->SetLayer(c.layer);
    EXPECT_EQ(Down(0, 0, LayerMask{c.mask}), c.hits) << "layer " << c.layer << " mask " << std::hex << c.mask;
  }
}

TEST_F(PhysicsTest, AMaskedOutNearColliderLetsTheRayReachTheOneBehind) {
  Box("ignored", {0, 0, 3})->SetLayer(kIgnoreRaycastLayer);
  Box("seen", {0, 0, 6});
  ASSERT_TRUE(Raycast({0, 0, 0}, {0, 0, 1}, 20, hit));
  EXPECT_EQ(hit.Name(), "seen");
}

TEST_F(PhysicsTest, CollidersThatTakeNoPart) {
  struct Case {
    const char* what;
    void (*apply)(Object* o, Object* parent);
  };
  const Case cases[] = {
      {"disabled collider", [](Object* o, Object*) { o->GetComponent<BoxCollider>()->SetEnabled(false); }},
      {"inactive object", [](Object* o, Object*) { o->SetActive(false); }},
      {"inactive parent", [](Object*, Object* p) { p->SetActive(false); }},
      {"object being destroyed", [](Object* o, Object*) { Destroy(o); }},
      {"parent being destroyed", [](Object*, Object* p) { Destroy(p); }},
  };
  for (const Case& c : cases) {
    Object* parent = CreateObject("parent");
    Object* o = Box("target", {0, 0, 0}, {1, 1, 1}, parent);
    ASSERT_TRUE(Down(0, 0)) << c.what;
    c.apply(o, parent);
    EXPECT_FALSE(Down(0, 0)) << c.what;
    Destroy(parent);
    rt.Frame(kDt);
  }
  EXPECT_EQ(physics.ColliderCount(), 0);
}

TEST_F(PhysicsTest, ReactivatedColliderIsHitAgain) {
  Object* o = Box("box", {0, 0, 0});
  o->SetActive(false);
  EXPECT_FALSE(Down(0, 0));
  o->SetActive(true);
  EXPECT_TRUE(Down(0, 0));
  o->GetComponent<BoxCollider>()->SetEnabled(false);
  o->GetComponent<BoxCollider>()->SetEnabled(true);
  EXPECT_TRUE(Down(0, 0));
}

TEST_F(PhysicsTest, ColliderInstantiatedThisFrameIsHitAtOnce) {
  auto tmpl = MakeDetachedObject("Road");
  tmpl->AddComponent<BoxCollider>()->size = {2, 1, 2};
  Object* root = CreateObject("root");
  root->SetPosition({100, 0, 0});
  EXPECT_FALSE(Down(130, 40));
  Instantiate(tmpl.get(), {130, 0, 40}, Quat(1, 0, 0, 0), root);
  ASSERT_TRUE(Down(130, 40));
  EXPECT_EQ(hit.Name(), "Road(Clone)");
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
}

TEST_F(PhysicsTest, MovedColliderIsHitAtItsNewPlace) {
  Object* root = CreateObject("root");
  Object* piece = CreateObject("piece", root);
  Object* box = Box("box", {0, 0, 0}, {1, 1, 1}, piece);
  ASSERT_TRUE(Down(0, 0));

  box->SetPosition({3, 0, 0});  // the collider's own object
  EXPECT_FALSE(Down(0, 0));
  EXPECT_TRUE(Down(3, 0));

  root->SetPosition({0, 0, 10});  // an ancestor: the object itself is not written
  EXPECT_FALSE(Down(3, 0));
  EXPECT_TRUE(Down(3, 10));

  piece->SetLocalRotation(Euler(0, 90, 0));  // box now sits at local (0, 0, -3) of root
  EXPECT_TRUE(Down(0, 7));

  piece->SetLocalScale({1, 4, 1});  // taller through a parent's scale
  ASSERT_TRUE(Down(0, 7));
  EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);

  box->SetParent(nullptr);  // keeps its world pose
  root->SetPosition({0, 0, 0});
  EXPECT_TRUE(Down(0, 7));
}

TEST_F(PhysicsTest, QueriesSeeEveryMoveSinceTheLastOneWhateverElseHappened) {
  // The world updates only colliders at or under objects written since the last query.
  Object* row = CreateObject("row");
  std::vector<Object*> boxes;
  for (int i = 0; i < 20; ++i) boxes.push_back(Box("b", {2.0f * i, 0, 0}, {1, 1, 1}, row));
  ASSERT_TRUE(Down(0, 0));
  // Several writes, one of them on an object that is gone before the query.
  Object* gone = CreateObject("gone");
  gone->SetPosition({1, 1, 1});
  Destroy(gone);
  rt.scene.FlushDestroys();
  boxes[3]->SetPosition({6, 0, 5});
  boxes[3]->SetPosition({6, 0, 7});  // twice: the last pose counts
  boxes[4]->SetParent(boxes[3]);     // keeps its world pose
  boxes[3]->SetLocalPosition({6, 0, 9});
  EXPECT_FALSE(Down(6, 0));
  EXPECT_TRUE(Down(6, 9));
  EXPECT_TRUE(Down(8, 2));  // boxes[4] went along: (8, 0, 0) + (0, 0, 2)
  EXPECT_TRUE(Down(0, 0));  // the others stay where they were
  // A collider added and placed before the next query, and a whole branch moved.
  Object* late = Box("late", {0, 0, 0}, {1, 1, 1}, row);
  late->SetLocalPosition({0, 0, -6});
  row->SetPosition({0, 0, 100});
  EXPECT_TRUE(Down(0, 94));
  EXPECT_TRUE(Down(38, 100));
  EXPECT_FALSE(Down(38, 0));
  // A kinematic body teleported with a child collider, and a move in a fixed step's write-back.
  Object* body = CreateObject("body");
  body->AddComponent<Rigidbody>()->isKinematic = true;
  Box("member", {0, 0, -50}, {1, 1, 1}, body);
  body->SetPosition({-20, 0, 0});
  EXPECT_TRUE(Down(-20, -50));
  Object* ball = Ball("ball", {50, 10, 0});
  ball->AddComponent<Rigidbody>();
  Step(10);
  ASSERT_TRUE(Down(50, 0));
  EXPECT_NEAR(hit.point.y, ball->Position().y + 0.5f, 1e-3f);
}

// A query brings up to date only what its mask can see; the rest waits for a query that can,
// or for the step. Every query must still find every collider where it now is.
TEST_F(PhysicsTest, WhatAQueryCannotSeeWaitsAndTheNextQueryThatCanSeesItMoved) {
  constexpr int kHidden = 5;
  const LayerMask seen{1u << 0}, hidden{1u << kHidden}, both{seen.bits | hidden.bits};
  Object* plain = Box("plain", {0, 0, 0});
  Object* other = Box("other", {10, 0, 0});
  other->SetLayer(kHidden);
  Object* carrier = CreateObject("carrier");  // a kinematic body whose only member is hidden
  carrier->AddComponent<Rigidbody>()->isKinematic = true;
  Box("member", {20, 0, 0}, {1, 1, 1}, carrier)->SetLayer(kHidden);
  Object* bare = CreateObject("bare");  // a body without colliders
  bare->AddComponent<Rigidbody>()->isKinematic = true;
  Object* volume = Box("volume", {30, 0, 0});
  volume->GetComponent<BoxCollider>()->isTrigger = true;
  ASSERT_TRUE(Down(0, 0, seen));
  ASSERT_TRUE(Down(10, 0, hidden));
  ASSERT_TRUE(Down(20, 0, hidden));

  struct Case {
    const char* what;
    std::function<void()> move;
    float x, z;  // where the hidden collider is now
  };
  const Case cases[] = {
      {"a static collider", [&] { other->SetPosition({10, 0, 5}); }, 10, 5},
      {"a body's member, through its body", [&] { carrier->SetPosition({0, 0, 5}); }, 20, 5},
      {"a static collider, moved twice in between", [&] {
         other->SetPosition({10, 0, 8});
         EXPECT_TRUE(Down(0, 5, seen));
         other->SetPosition({10, 0, 9});
       }, 10, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.move();
    // Moves the query sees are placed at once, with the others still waiting.
    plain->SetPosition({0, 0, c.z});
    bare->SetPosition({0, 0, c.z});
    volume->SetPosition({30, 0, c.z});
    EXPECT_FALSE(Down(0, 0, seen));
    EXPECT_TRUE(Down(0, c.z, seen));
    EXPECT_EQ(hit.Name(), "plain");
    EXPECT_TRUE(Down(0, c.z, seen));  // nothing moved in between
    // Nothing moved since, but the waiting collider is due for a query that sees it.
    ASSERT_TRUE(Down(c.x, c.z, hidden));
    EXPECT_NEAR(hit.point.z, c.z, 1e-4f);
    EXPECT_FALSE(Down(c.x, 0, both));
    ASSERT_TRUE(Down(c.x, c.z, both));
    EXPECT_EQ(hit.Name(), c.x == 10 ? "other" : "member");
  }
  // A collider switched into a layer the query sees, after its move was left waiting.
  other->SetPosition({10, 0, 12});
  ASSERT_TRUE(Down(0, 9, seen));
  other->SetLayer(0);
  EXPECT_FALSE(Down(10, 9, seen));
  ASSERT_TRUE(Down(10, 12, seen));
  EXPECT_EQ(hit.Name(), "other");
  // A sweep leaves waiting what its mask cannot see, too.
  other->SetLayer(kHidden);
  carrier->SetPosition({0, 0, 14});
  ASSERT_TRUE(Down(0, 9, seen));
  std::vector<RaycastHit> swept = SphereCastAll({20, 50, 14}, 0.2f, {0, -1, 0}, hidden);
  ASSERT_EQ(swept.size(), 1u);
  EXPECT_EQ(swept[0].Name(), "member");
}

TEST_F(PhysicsTest, ASeenColliderReParentedIntoAWaitingBodyIsHitWhereItIs) {
  // The body has moved but holds nothing the query sees, so it would wait; the collider that
  // joins it must not appear where the body's old pose would put it.
  Object* carrier = CreateObject("carrier");
  carrier->AddComponent<Rigidbody>()->isKinematic = true;
  Box("member", {0, 0, 0}, {1, 1, 1}, carrier)->SetLayer(kIgnoreRaycastLayer);
  Object* box = Box("box", {5, 0, 0});
  ASSERT_TRUE(Down(5, 0));
  carrier->SetPosition({0, 0, 20});
  box->SetParent(carrier);  // keeps its world pose
  ASSERT_TRUE(Down(5, 0));
  EXPECT_EQ(hit.Name(), "box");
  EXPECT_FALSE(Down(5, -20));
  carrier->SetPosition({0, 0, 30});
  EXPECT_TRUE(Down(5, 10));
  EXPECT_FALSE(Down(5, 0));
}

TEST_F(PhysicsTest, AMovedSubtreeFindsTheCollidersThatJoinedOrLeftItSinceItsLastMove) {
  // A subtree as large as the runner's: the sync keeps what it found under it the first time.
  Object* pivot = CreateObject("pivot");
  Object* chain = pivot;
  for (int i = 0; i < 12; ++i) chain = CreateObject("link", chain);
  Box("own", {0, 0, 0}, {1, 1, 1}, chain);
  float z = 0;
  auto advance = [&] {
    z += 10;
    pivot->SetPosition({0, 0, z});
  };
  auto hitsAt = [&](float x, const char* name) { return Down(x, z) && hit.Name() == name; };
  advance();
  ASSERT_TRUE(hitsAt(0, "own"));
  Object* waiting = nullptr;
  struct Case {
    const char* what;
    std::function<void()> prepare;  // before the pivot's subtree is walked again
    std::function<Object*()> join;  // what the pivot carries from then on
    float x;
  };
  const Case cases[] = {
      {"re-parented from outside", [&] { waiting = Box("adopted", {3, 0, 0}); },
       [&] {
         waiting->SetParent(chain);
         return waiting;
       }, 3},
      {"created in it", [] {}, [&] { return Box("made", {0, 0, 0}, {1, 1, 1}, chain); }, 4},
      {"switched on in it",
       [&] {
         waiting = Box("dormant", {0, 0, 0}, {1, 1, 1}, chain);
         waiting->GetComponent<BoxCollider>()->SetEnabled(false);
       },
       [&] {
         waiting->GetComponent<BoxCollider>()->SetEnabled(true);
         return waiting;
       }, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    advance();
    ASSERT_TRUE(hitsAt(0, "own"));
    Object* joined = c.join();
    joined->SetLocalPosition({c.x, 0, 0});
    joined->SetName("joined");
    advance();  // the first move after joining also has the joiner's own write listed
    EXPECT_TRUE(hitsAt(c.x, "joined"));
    advance();  // only the pivot moved
    EXPECT_TRUE(hitsAt(c.x, "joined"));
    EXPECT_TRUE(hitsAt(0, "own"));
    // Leaving it again: it stays behind, the pivot goes on.
    joined->SetParent(nullptr);
    advance();
    advance();
    EXPECT_FALSE(Down(c.x, z) && hit.Name() == "joined");
    EXPECT_TRUE(Down(c.x, z - 20));
    Destroy(joined);
    rt.scene.FlushDestroys();
  }
  // A collider destroyed in the subtree is gone from the next move's list.
  Object* doomed = Box("doomed", {0, 0, 0}, {1, 1, 1}, chain);
  doomed->SetLocalPosition({9, 0, 0});
  advance();
  ASSERT_TRUE(hitsAt(9, "doomed"));
  Destroy(doomed);
  rt.scene.FlushDestroys();
  advance();
  EXPECT_FALSE(Down(9, z));
  EXPECT_TRUE(hitsAt(0, "own"));
}

TEST(PhysicsWaitingTest, QueriesBetweenMovesAndStepsChangeNoContactNorPose) {
  // The same moves and steps, once with rays cast after every move (which leave the unseen
  // kinematic blade, its bare parent body and the trigger waiting) and once without: the
  // messages and the poses written back must agree bit for bit.
  struct Result {
    std::vector<std::string> events;
    std::vector<float> poses;
    bool operator==(const Result&) const = default;
  };
  auto run = [](bool withRays) {
    Runtime rt;
    PhysicsSystem& physics = *rt.GetSystem<PhysicsSystem>();
    auto box = [](const std::string& name, Vec3 at, Vec3 size, Object* parent = nullptr) {
      Object* o = CreateObject(name, parent);
      o->SetPosition(at);
      o->AddComponent<BoxCollider>()->size = size;
      return o;
    };
    box("floor", {0, -0.5f, 0}, {40, 1, 40});
    Object* pivot = CreateObject("pivot");
    pivot->AddComponent<Rigidbody>()->isKinematic = true;
    Object* blade = box("blade", {0, 0.3f, -3}, {0.4f, 0.4f, 0.4f}, pivot);
    blade->SetLayer(kIgnoreRaycastLayer);
    blade->AddComponent<Rigidbody>()->isKinematic = true;
    Listener* bladeSide = blade->AddComponent<Listener>();
    Object* gate = box("gate", {0, 0.5f, 6}, {2, 1, 0.2f});
    gate->GetComponent<BoxCollider>()->isTrigger = true;
    Listener* gateSide = gate->AddComponent<Listener>();
    std::vector<Object*> pieces;
    for (int i = 0; i < 4; ++i) {
      Object* p = box("piece", {0.2f * i, 0.3f, 2.0f + 1.5f * i}, {0.5f, 0.5f, 0.5f});
      p->AddComponent<Rigidbody>();
      pieces.push_back(p);
    }
    RaycastHit hit;
    for (int s = 0; s < 120; ++s) {
      pivot->SetPosition({0, 0, 0.1f * s});
      gate->SetPosition({0, 0.5f, 6 + 0.02f * s});
      if (withRays) {
        Raycast({0, 1, 0.1f * s}, {0, 0, 1}, 1, hit, LayerMask{1u << 8});
        Raycast({0, 1, 0.1f * s}, {0, -1, 0}, 3, hit);
      }
      physics.FixedStep(kDt);
    }
    Result r;
    for (Listener* l : {bladeSide, gateSide})
      for (auto& e : l->events) r.events.push_back(e.kind + " " + e.other->GetObject()->Name());
    for (Object* p : pieces) {
      Vec3 v = p->Position();
      Quat q = p->Rotation();
      r.poses.insert(r.poses.end(), {v.x, v.y, v.z, q.w, q.x, q.y, q.z});
    }
    return r;
  };
  SetLogEcho(false);
  Result quiet = run(false), queried = run(true);
  SetLogEcho(true);
  EXPECT_FALSE(quiet.events.empty());
  EXPECT_NE(std::find(quiet.events.begin(), quiet.events.end(), "trigger blade"), quiet.events.end());
  EXPECT_EQ(quiet.events, queried.events);
  EXPECT_EQ(quiet.poses, queried.poses);
}

// The step looks for changed settings without walking every collider in full: a collider that
// has not moved must still take its new settings there, static or in a body, and only there.
TEST_F(PhysicsTest, SettingsChangedOnAStillColliderApplyAtTheNextStep) {
  struct Case {
    const char* what;
    float probeX;      // where a ray from above meets the collider after the change, not before
    bool hitBefore;
    Collider* (*make)(Object* o);
    void (*change)(Collider* c);
  };
  auto box = [](Object* o) -> Collider* { return o->AddComponent<BoxCollider>(); };
  const Case cases[] = {
      {"box size", 1.5f, false, box, [](Collider* c) { static_cast<BoxCollider*>(c)->size = {4, 1, 1}; }},
      {"centre", 1.5f, false, box, [](Collider* c) { c->center = {1.5f, 0, 0}; }},
      {"trigger flag", 0, true, box, [](Collider* c) { c->isTrigger = true; }},
      {"sphere radius", 1.5f, false, [](Object* o) -> Collider* { return o->AddComponent<SphereCollider>(); },
       [](Collider* c) { static_cast<SphereCollider*>(c)->radius = 2; }},
      {"capsule radius", 1.5f, false, [](Object* o) -> Collider* { return o->AddComponent<CapsuleCollider>(); },
       [](Collider* c) { static_cast<CapsuleCollider*>(c)->radius = 2, static_cast<CapsuleCollider*>(c)->height = 5; }},
  };
  for (bool inBody : {false, true})
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + (inBody ? " (kinematic body)" : " (static)");
      Object* o = CreateObject("target");
      Collider* collider = c.make(o);
      if (inBody) o->AddComponent<Rigidbody>()->isKinematic = true;
      Step(2);
      c.change(collider);
      EXPECT_EQ(Down(c.probeX, 0, kAllLayers), c.hitBefore) << what << ": applied before the step";
      Step();
      EXPECT_EQ(Down(c.probeX, 0, kAllLayers), !c.hitBefore) << what << ": not applied by the step";
      Step();
      EXPECT_EQ(Down(c.probeX, 0, kAllLayers), !c.hitBefore) << what << ": lost again";
      Destroy(o);
      rt.Frame(kDt);
    }
  EXPECT_EQ(physics.ColliderCount(), 0);
}

TEST_F(PhysicsTest, ColliderScaledFromZeroGrowsIntoRays) {
  Object* o = Box("obstacle", {0, 0, 0});
  o->SetLocalScale({0, 0, 0});
  EXPECT_FALSE(Raycast({0.2f, 5, 0}, {0, -1, 0}, 10, hit));
  o->SetLocalScale({1, 1, 1});
  EXPECT_TRUE(Raycast({0.2f, 5, 0}, {0, -1, 0}, 10, hit));
}

TEST_F(PhysicsTest, RaysIgnoreTriggersAndCollidersHoldingTheirOrigin) {
  Box("trigger", {0, 0, 3})->GetComponent<BoxCollider>()->isTrigger = true;
  Box("wall", {0, 0, 8});
  ASSERT_TRUE(Raycast({0, 0, 0}, {0, 0, 1}, 20, hit));
  EXPECT_EQ(hit.Name(), "wall");

  // From inside the wall the ray passes out through it and reaches the next one.
  Box("next", {0, 0, 12});
  ASSERT_TRUE(Raycast({0, 0, 8}, {0, 0, 1}, 20, hit));
  EXPECT_EQ(hit.Name(), "next");
  Ball("ball", {0, 0, 20}, 1);
  ASSERT_TRUE(Raycast({0, 0, 20.5f}, {0, 0, -1}, 10, hit));
  EXPECT_EQ(hit.Name(), "next");
}

TEST_F(PhysicsTest, RayStartingOnASurfaceHitsIt) {
  Box("floor", {0, -0.5f, 0}, {10, 1, 10});  // top face at y = 0
  ASSERT_TRUE(Raycast({0, 0, 0}, {0, -1, 0}, 3, hit));
  EXPECT_EQ(hit.Name(), "floor");
  EXPECT_NEAR(hit.distance, 0, 1e-3f);
}

TEST_F(PhysicsTest, RotatedAndOffsetShapes) {
  Object* o = Box("box", {0, 0, 0}, {4, 1, 1});
  o->GetComponent<BoxCollider>()->center = {0, 0, 2};  // scaled and turned with the object
  o->SetRotation(Euler(0, 90, 0));                     // local +z is world +x, local +x is world -z
  EXPECT_TRUE(Down(2, 0));
  EXPECT_TRUE(Down(2, 1.9f));
  EXPECT_FALSE(Down(0, 0));
  EXPECT_FALSE(Down(2, 2.1f));

  Object* cap = CreateObject("capsule");
  cap->SetPosition({10, 0, 0});
  cap->AddComponent<CapsuleCollider>();  // radius 0.5, height 2: top at y = 1
  ASSERT_TRUE(Down(10, 0));
  EXPECT_NEAR(hit.point.y, 1.0f, 1e-3f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);

  Ball("sphere", {20, 0, 0}, 0.5f)->SetLocalScale({1, 3, 1});  // radius grows with the largest axis
  ASSERT_TRUE(Down(20, 0));
  EXPECT_NEAR(hit.point.y, 1.5f, 1e-3f);
}

TEST_F(PhysicsTest, ConvexShapesAreMetExactly) {
  Box("box", {0, 0, 0}, {2, 4, 6})->SetRotation(Euler(0, 0, 90));  // world extents 4 x 2 x 6
  Ball("sphere", {20, 0, 0}, 1);
  Object* cap = CreateObject("capsule");
  cap->SetPosition({40, 0, 0});
  CapsuleCollider* c = cap->AddComponent<CapsuleCollider>();
  c->radius = 1;
  c->height = 6;  // round ends centred at y = +-2
  struct Case {
    Vec3 origin, direction;
    float distance;  // < 0: a miss
    Vec3 normal;
  };
  const Case cases[] = {
      {{-10, 0, 0}, {1, 0, 0}, 8, {-1, 0, 0}},
      {{0, 10, 0}, {0, -1, 0}, 9, {0, 1, 0}},
      {{0, 0, -10}, {0, 0, 1}, 7, {0, 0, -1}},
      {{-10, 1.5f, 0}, {1, 0, 0}, -1, {}},  // passes just above the turned box
      {{0, 0, 0}, {1, 0, 0}, -1, {}},       // from inside: nothing else on the way
      {{20, 0, -10}, {0, 0, 1}, 9, {0, 0, -1}},
      {{20.6f, 0, -10}, {0, 0, 1}, 10 - 0.8f, {0.6f, 0, -0.8f}},
      {{21.01f, 0, -10}, {0, 0, 1}, -1, {}},
      {{40, 0, -10}, {0, 0, 1}, 9, {0, 0, -1}},                       // the straight side
      {{40, 10, 0}, {0, -1, 0}, 7, {0, 1, 0}},                         // the top end
      {{40, -10, 0}, {0, 1, 0}, 7, {0, -1, 0}},                        // the bottom end
      {{40, 2.6f, -10}, {0, 0, 1}, 10 - 0.8f, {0, 0.6f, -0.8f}},       // a round end, off-centre
      {{40, 0, 0}, {0, 1, 0}, -1, {}},                                 // from inside
      {{40, 2.5f, 0}, {0, -1, 0}, -1, {}},                             // from inside an end
  };
  for (const Case& k : cases) {
    bool got = Raycast(k.origin, k.direction, 15, hit);
    ASSERT_EQ(got, k.distance >= 0) << k.origin.x << "," << k.origin.y << "," << k.origin.z;
    if (!got) continue;
    EXPECT_NEAR(hit.distance, k.distance, 1e-4f) << k.origin.x << "," << k.origin.y << "," << k.origin.z;
    EXPECT_NEAR(glm::length(hit.normal - k.normal), 0, 1e-4f) << k.origin.x << "," << k.origin.y << "," << k.origin.z;
    EXPECT_NEAR(glm::length(hit.point - (k.origin + k.direction * k.distance)), 0, 1e-4f);
  }
}

// ---- Mesh colliders ----------------------------------------------------------------------------

TEST_F(PhysicsTest, MeshColliderGivesTheSecondTextureCoordinate) {
  Object* plane = CreateObject("paint");
  plane->AddComponent<MeshCollider>()->mesh = "plane";  // 10 x 10, facing up
  struct Case {
    float x, z;
  };
  for (Case c : {Case{0, 0}, Case{-4.5f, 2.5f}, Case{3.25f, -1.75f}, Case{4.9f, 4.9f}}) {
    ASSERT_TRUE(Down(c.x, c.z)) << c.x << "," << c.z;
    EXPECT_NEAR(hit.textureCoord2.x, (c.x + 5) / 10, 1e-4f);
    EXPECT_NEAR(hit.textureCoord2.y, (c.z + 5) / 10, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
  }
  // Scaled and moved, the same texel lies under the same spot of the surface.
  plane->SetLocalScale({2, 1, 0.5f});
  plane->SetPosition({100, 0, 0});
  ASSERT_TRUE(Down(100 + 2 * 2.5f, 0.5f * -2.5f));
  EXPECT_NEAR(hit.textureCoord2.x, 0.75f, 1e-4f);
  EXPECT_NEAR(hit.textureCoord2.y, 0.25f, 1e-4f);
}

TEST_F(PhysicsTest, MeshBackFacesAreNotHit) {
  Object* quad = CreateObject("quad");
  quad->AddComponent<MeshCollider>()->mesh = "quad";  // faces -z
  ASSERT_TRUE(Raycast({0.25f, 0.25f, -5}, {0, 0, 1}, 10, hit));
  EXPECT_NEAR(hit.textureCoord2.x, 0.75f, 1e-4f);
  EXPECT_NEAR(hit.textureCoord2.y, 0.75f, 1e-4f);
  EXPECT_NEAR(hit.normal.z, -1, 1e-4f);
  EXPECT_FALSE(Raycast({0.25f, 0.25f, 5}, {0, 0, -1}, 10, hit));

  // From inside a closed mesh only back faces lie ahead.
  Object* cube = CreateObject("cube");
  cube->SetPosition({10, 0, 0});
  cube->AddComponent<MeshCollider>()->mesh = "cube";
  EXPECT_FALSE(Raycast({10, 0, 0}, {0, 1, 0}, 10, hit));
  EXPECT_TRUE(Raycast({10, 5, 0}, {0, -1, 0}, 10, hit));
}

TEST_F(PhysicsTest, UnknownMeshIsReportedAndTakesNoPart) {
  LogCapture log;
  Object* o = CreateObject("odd");
  o->AddComponent<MeshCollider>()->mesh = "models/missing.obj";
  EXPECT_FALSE(Down(0, 0));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "models/missing.obj"));
  Step();
  EXPECT_EQ(log.Count(LogLevel::Error), 1);  // once, not per step
  o->GetComponent<MeshCollider>()->mesh = "cube";  // settings apply at the next step
  Step();
  EXPECT_TRUE(Down(0, 0));
}

TEST(PrimitiveMeshTest, ClosedPrimitivesWindOutwardAndUnwrapInsideTheUnitSquare) {
  struct Case {
    const char* name;
    float volume;  // of the true shape; the tessellation is a little smaller
  };
  const float pi = 3.14159265f;
  for (Case c : {Case{"cube", 1}, Case{"sphere", pi / 6}, Case{"cylinder", pi * 0.25f * 2},
                 Case{"capsule", pi * 0.25f + pi / 6}}) {
    const PrimitiveMesh* m = FindPrimitiveMesh(c.name);
    ASSERT_NE(m, nullptr) << c.name;
    ASSERT_EQ(m->positions.size(), m->uv2.size());
    float volume = 0, uvArea = 0;
    for (int t = 0; t < m->TriangleCount(); ++t) {
      Vec3 a = m->positions[m->indices[3 * t]], b = m->positions[m->indices[3 * t + 1]],
           d = m->positions[m->indices[3 * t + 2]];
      volume += glm::dot(a, glm::cross(b, d)) / 6;
      Vec2 ua = m->uv2[m->indices[3 * t]], ub = m->uv2[m->indices[3 * t + 1]], ud = m->uv2[m->indices[3 * t + 2]];
      uvArea += std::fabs((ub.x - ua.x) * (ud.y - ua.y) - (ud.x - ua.x) * (ub.y - ua.y)) / 2;
    }
    EXPECT_NEAR(volume, c.volume, 0.03f * c.volume) << c.name;  // negative if wound inward
    EXPECT_LE(uvArea, 1.0f + 1e-4f) << c.name;
    for (Vec2 uv : m->uv2) {
      EXPECT_GE(std::min(uv.x, uv.y), 0.0f) << c.name;
      EXPECT_LE(std::max(uv.x, uv.y), 1.0f) << c.name;
    }
  }
  EXPECT_EQ(FindPrimitiveMesh("Cube"), nullptr);
}

// ---- Bodies ------------------------------------------------------------------------------------

TEST_F(PhysicsTest, DynamicBodyFallsUnderGravityAndWritesBack) {
  Object* o = Ball("ball", {0, 10, 0});
  Rigidbody* rb = o->AddComponent<Rigidbody>();
  EXPECT_EQ(rb->mass, 1);
  // A child read before the steps: the write-back must reach its cached world pose.
  Object* marker = CreateObject("marker", o);
  marker->SetLocalPosition({0, 2, 0});
  EXPECT_FLOAT_EQ(marker->Position().y, 12);
  Step(25);
  EXPECT_FLOAT_EQ(marker->Position().y, o->Position().y + 2);
  // Semi-implicit Euler: v_n = g n dt, y_n = y_0 + g dt^2 n (n + 1) / 2.
  const int n = 25;
  EXPECT_NEAR(rb->velocity.y, -9.81f * n * kDt, 1e-4f);
  EXPECT_NEAR(o->Position().y, 10 - 9.81f * kDt * kDt * n * (n + 1) / 2, 1e-4f);
  EXPECT_NEAR(o->Position().x, 0, 1e-6f);
  // The ray sees the body where it now is.
  ASSERT_TRUE(Down(0, 0));
  EXPECT_NEAR(hit.point.y, o->Position().y + 0.5f, 1e-3f);
}

TEST_F(PhysicsTest, BodyWithoutGravityOrKinematicStaysPut) {
  Object* floating = Ball("floating", {0, 5, 0});
  floating->AddComponent<Rigidbody>()->useGravity = false;
  Object* kinematic = Ball("kinematic", {5, 5, 0});
  kinematic->AddComponent<Rigidbody>()->isKinematic = true;
  Step(10);
  EXPECT_EQ(floating->Position(), Vec3(0, 5, 0));
  EXPECT_EQ(kinematic->Position(), Vec3(5, 5, 0));
}

TEST_F(PhysicsTest, KinematicBodyFollowsItsTransform) {
  Object* pivot = CreateObject("pivot");
  Object* jump = Box("jumpBody", {0, 0, 0}, {1, 1, 1}, pivot);
  jump->AddComponent<Rigidbody>()->isKinematic = true;
  for (int i = 1; i <= 5; ++i) {
    jump->SetLocalPosition({0, static_cast<float>(i), 0});
    pivot->SetPosition({0, 0, static_cast<float>(i)});
    Step();
    EXPECT_EQ(jump->Position(), Vec3(0, i, i));  // never written by the step
    ASSERT_TRUE(Raycast({0, 50, static_cast<float>(i)}, {0, -1, 0}, 100, hit, kAllLayers));
    EXPECT_NEAR(hit.point.y, i + 0.5f, 1e-3f);
  }
  // Moving it pushes a dynamic ball out of its way.
  Object* ball = Ball("ball", {0, 5, 7});
  ball->AddComponent<Rigidbody>()->useGravity = false;
  for (int i = 0; i < 20; ++i) {
    pivot->SetPosition(pivot->Position() + Vec3(0, 0, 0.2f));
    Step();
  }
  EXPECT_GT(ball->Position().z, 7.5f);
}

TEST_F(PhysicsTest, TeleportedKinematicBodyDoesNotFlingWhatItLandsOn) {
  Box("floor", {0, -0.5f, 0}, {20, 1, 20});
  Object* ball = Ball("ball", {0, 0.5f, 0});
  Rigidbody* rb = ball->AddComponent<Rigidbody>();
  Step(30);
  Object* jump = Box("jumpBody", {0, 0.5f, -50});
  jump->AddComponent<Rigidbody>()->isKinematic = true;
  Step();
  jump->SetPosition({0, 0.5f, -0.9f});  // 49 m in one step, ending in the ball
  Step(5);
  EXPECT_LT(glm::length(rb->velocity), 5.0f);
  EXPECT_GT(ball->Position().z, 0.05f);  // pushed out all the same
}

TEST_F(PhysicsTest, ABodyAtRestSleepsUntilSomethingWakesIt) {
  struct Case {
    const char* name;
    std::function<void(Object* floor, Object* box, Rigidbody* rb)> wake;
  };
  const Case cases[] = {
      {"floor switched off", [](Object* f, Object*, Rigidbody*) { f->SetActive(false); }},
      {"floor collider disabled", [](Object* f, Object*, Rigidbody*) { f->GetComponent<BoxCollider>()->SetEnabled(false); }},
      {"floor moved away", [](Object* f, Object*, Rigidbody*) { f->SetPosition({0, -0.5f, 40}); }},
      {"force", [](Object*, Object*, Rigidbody* rb) { rb->AddForce({0, 0, 2}, ForceMode::VelocityChange); }},
      {"velocity set", [](Object*, Object*, Rigidbody* rb) { rb->velocity = {0, 0, 2}; }},
      {"teleport", [](Object*, Object* b, Rigidbody*) { b->SetPosition({0, 3, 30}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Object* floor = Box("floor", {0, -0.5f, 0}, {6, 1, 6});
    Object* box = Box("box", {0, 0.6f, 0});
    Rigidbody* rb = box->AddComponent<Rigidbody>();
    Step(250);
    ASSERT_EQ(physics.AwakeCount(), 0);
    EXPECT_EQ(rb->velocity, Vec3(0));
    // Asleep, the step writes nothing back.
    const uint64_t stamp = box->PoseStamp();
    const Vec3 rest = box->Position();
    EXPECT_NEAR(rest.y, 0.5f, 0.05f);
    Step(10);
    EXPECT_EQ(box->PoseStamp(), stamp);
    c.wake(floor, box, rb);
    const Vec3 from = box->Position();
    Step(10);
    EXPECT_EQ(physics.AwakeCount(), 1);
    EXPECT_GT(glm::length(box->Position() - from), 0.05f);
    floor->SetActive(false);
    box->SetActive(false);
  }
}

// A static collider wakes the sleepers by where it was and by where it goes, and no others.
TEST_F(PhysicsTest, AMovedStaticColliderWakesTheSleepersAtEitherEndOfItsMove) {
  struct Case {
    const char* name;
    Vec3 from, to;
    bool wakes;
  };
  const Case cases[] = {
      {"moved against the sleeper", {0, 0.5f, 30}, {1.05f, 0.5f, 0}, true},
      {"moved away from beside the sleeper", {1.05f, 0.5f, 0}, {0, 0.5f, 30}, true},
      {"moved between places far from it", {0, 0.5f, 30}, {0, 0.5f, -30}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Object* floor = Box("floor", {0, -0.5f, 0}, {80, 1, 80});
    Object* box = Box("box", {0, 0.5f, 0});
    Rigidbody* rb = box->AddComponent<Rigidbody>();
    Object* block = Box("block", c.from);
    Step(250);
    ASSERT_TRUE(rb->IsSleeping());
    block->SetPosition(c.to);
    Step();
    EXPECT_EQ(!rb->IsSleeping(), c.wakes);
    for (Object* o : {floor, box, block}) o->SetActive(false);
  }
}

// Still for a second, a body sleeps; one that only paused is still awake just before.
TEST_F(PhysicsTest, ABodyStillForASecondFallsAsleep) {
  Box("floor", {0, -0.5f, 0}, {6, 1, 6});
  Object* box = Box("box", {0, 0.5f, 0});  // resting from the start
  Rigidbody* rb = box->AddComponent<Rigidbody>();
  Step(45);
  EXPECT_FALSE(rb->IsSleeping());
  Step(10);
  EXPECT_TRUE(rb->IsSleeping());
}

// A body that falls 1000 below every static collider and kinematic body can meet nothing any
// more: it sleeps where it is. One with something left below it falls on, or lands on it.
TEST_F(PhysicsTest, ABodyFallenFarBelowEverythingSleepsWhereItIs) {
  struct Case {
    const char* name;
    std::function<void(Object* ball)> setUp;
    bool stops;      // asleep and still, just past 1000 below the road
    float low, high; // otherwise: where it is after the steps
    int awake;
  };
  const Case cases[] = {
      {"falls off the course", [](Object*) {}, true, 0, 0, 0},
      {"a trigger only, as a cut piece's slice zone",
       [](Object* b) { b->GetComponent<SphereCollider>()->isTrigger = true; }, true, 0, 0, 0},
      {"a static box far below catches it", [](Object*) { Box("deep", {3, -1500, 0}, {4, 1, 4}); }, false, -1499.2f,
       -1498.8f, -1},
      {"a static trigger far below, fallen through, is still to be met",
       [](Object*) { Box("deepZone", {3, -1500, 0}, {4, 1, 4})->GetComponent<BoxCollider>()->isTrigger = true; },
       false, -2500, -2000, 1},
      {"a kinematic body far below catches it",
       [](Object*) { Box("lift", {3, -1500, 0}, {4, 1, 4})->AddComponent<Rigidbody>()->isKinematic = true; }, false,
       -1499.2f, -1498.8f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Box("road", {0, -0.5f, 0}, {2, 1, 2});
    Object* ball = Ball("piece", {3, 1, 0});  // beside the road: nothing under it
    Rigidbody* rb = ball->AddComponent<Rigidbody>();
    c.setUp(ball);
    Step(1100);  // 22 s: a free fall goes 2370 down
    if (c.stops) {
      EXPECT_EQ(physics.AwakeCount(), 0);
      EXPECT_EQ(rb->velocity, Vec3(0));
      EXPECT_LT(ball->Position().y, -1000.5f);
      EXPECT_GT(ball->Position().y, -1030.0f);  // one step's fall past the limit at most
      const uint64_t stamp = ball->PoseStamp();
      Step(10);
      EXPECT_EQ(ball->PoseStamp(), stamp);
      // Woken, it moves for a step and stops again.
      const float y = ball->Position().y;
      rb->velocity = {0, -5, 0};
      Step();
      EXPECT_NEAR(ball->Position().y, y - 0.1f, 0.01f);
      EXPECT_EQ(physics.AwakeCount(), 0);
      // Put back on the course, it is a body like any other: it lands on the road, or a
      // trigger falls through it again.
      ball->SetPosition({0, 2, 0});
      Step(60);
      if (ball->GetComponent<SphereCollider>()->isTrigger)
        EXPECT_LT(ball->Position().y, -5.0f);
      else
        EXPECT_NEAR(ball->Position().y, 0.5f, 0.05f);
    } else {
      EXPECT_GT(ball->Position().y, c.low);
      EXPECT_LT(ball->Position().y, c.high);
      if (c.awake >= 0) {
        EXPECT_EQ(physics.AwakeCount(), c.awake);
      }
    }
    for (Collider* k : rt.scene.FindComponents<Collider>()) k->GetObject()->SetActive(false);
  }
}

// A body thrown up from far below rises first: it stops once it turns to come down.
TEST_F(PhysicsTest, ABodyRisingFromFarBelowIsNotStopped) {
  Box("road", {0, -0.5f, 0}, {2, 1, 2});
  Object* ball = Ball("piece", {3, -1200, 0});
  Rigidbody* rb = ball->AddComponent<Rigidbody>();
  rb->velocity = {0, 20, 0};
  float highest = ball->Position().y;
  for (int i = 0; i < 400; ++i) {
    Step();
    highest = std::max(highest, ball->Position().y);
  }
  EXPECT_GT(highest, -1200 + 19.0f);  // v²/2g = 20.4
  EXPECT_EQ(physics.AwakeCount(), 0);
  EXPECT_NEAR(ball->Position().y, highest, 0.05f);
}

// Bodies are written back parents first, by how deep they lie now: one re-parented under a
// moving body after some steps keeps the pose Bullet gives it, not its new parent's move.
TEST_F(PhysicsTest, ABodyReParentedUnderAMovingBodyIsWrittenBackAfterIt) {
  Object* child = Ball("child", {3, 5, 0});  // first in the world, so first among equals
  Rigidbody* childBody = child->AddComponent<Rigidbody>();
  childBody->useGravity = false;
  Object* parent = Ball("parent", {0, 5, 0});
  Rigidbody* parentBody = parent->AddComponent<Rigidbody>();
  parentBody->useGravity = false;
  parentBody->velocity = {0, 0, 5};
  childBody->velocity = {0, 0, -5};
  Step(5);
  child->SetParent(parent);
  Step(2);
  EXPECT_NEAR(child->Position().z, -5 * 7 * kDt, 1e-4f);
  EXPECT_NEAR(parent->Position().z, 5 * 7 * kDt, 1e-4f);
}

// The write-back order is kept between steps: a body joining after some steps, and one going,
// are written back (or left alone) from the next step on.
TEST_F(PhysicsTest, BodiesJoiningAndLeavingAfterStepsAreWrittenBackFromTheNextStep) {
  Object* first = Ball("first", {0, 5, 0});
  Rigidbody* firstBody = first->AddComponent<Rigidbody>();
  firstBody->useGravity = false;
  firstBody->velocity = {0, 0, 5};
  Step(3);
  Object* later = Ball("later", {3, 5, 0});
  Rigidbody* laterBody = later->AddComponent<Rigidbody>();
  laterBody->useGravity = false;
  laterBody->velocity = {0, 0, -5};
  Step(2);
  EXPECT_NEAR(later->Position().z, -5 * 2 * kDt, 1e-4f);
  Destroy(firstBody);
  rt.Frame(kDt);  // the destroy lands at the end of the frame
  ASSERT_EQ(physics.BodyCount(), 1);
  const float firstZ = first->Position().z, laterZ = later->Position().z;
  Step(2);
  EXPECT_EQ(first->Position().z, firstZ);
  EXPECT_NEAR(later->Position().z, laterZ - 5 * 2 * kDt, 1e-4f);
}

TEST_F(PhysicsTest, ASleepingChildBodyStaysPutWhileItsParentBodyMoves) {
  Box("floor", {0, -0.5f, 0}, {6, 1, 6});
  Object* parent = Ball("parent", {0, 10, 0});
  parent->AddComponent<Rigidbody>()->useGravity = false;
  Object* child = Box("child", {0, 0.6f, 0}, {1, 1, 1}, parent);
  child->AddComponent<Rigidbody>();
  Step(250);
  ASSERT_EQ(physics.AwakeCount(), 0);  // both at rest
  const Vec3 rest = child->Position();
  parent->GetComponent<Rigidbody>()->velocity = {0, 0, 5};
  Step(20);
  EXPECT_EQ(physics.AwakeCount(), 1);
  EXPECT_GT(parent->Position().z, 1.5f);
  EXPECT_LT(glm::length(child->Position() - rest), 1e-4f);
}

// A body holding only triggers (a cut piece's slice zone), or nothing, touches nothing: nothing
// wakes it by moving near it, its own trigger included, and it keeps no body it overlaps awake.
TEST_F(PhysicsTest, ABodyHoldingOnlyTriggersNeitherWakesNorKeepsOthersAwake) {
  auto zone = [](const std::string& name, Vec3 position, Object* parent = nullptr) {
    Object* o = CreateObject(name, parent);
    o->SetPosition(position);
    auto* sphere = o->AddComponent<SphereCollider>();
    sphere->isTrigger = true;
    sphere->radius = 0.9f;
    return o->AddComponent<Rigidbody>();
  };
  {
    SCOPED_TRACE("asleep under a moving parent");
    Object* piece = Ball("piece", {0, 5, 0});
    Rigidbody* body = piece->AddComponent<Rigidbody>();
    body->useGravity = false;
    body->velocity = {0, 0, 3};
    Rigidbody* inner = zone("slice_zone", {0, 5, 0}, piece);
    Step();
    inner->Sleep();
    const Vec3 at = inner->GetObject()->Position();
    Step(20);
    EXPECT_TRUE(inner->IsSleeping());
    EXPECT_LT(glm::length(inner->GetObject()->Position() - at), 1e-4f);
    EXPECT_GT(piece->Position().z, 1.0f);
    piece->SetActive(false);
  }
  {
    SCOPED_TRACE("overlapping a body at rest");
    Box("floor", {0, -0.5f, 0}, {6, 1, 6});
    Object* box = Box("box", {0, 0.6f, 0});
    Rigidbody* rb = box->AddComponent<Rigidbody>();
    // No collider at all: a moving trigger would wake what it overlaps, as it must to find it.
    Object* empty = CreateObject("spinner");
    empty->SetPosition({0, 0.5f, 0});
    Rigidbody* spinner = empty->AddComponent<Rigidbody>();
    spinner->useGravity = false;
    spinner->angularVelocity = {0, 5, 0};  // never still, so never asleep
    Step(250);
    EXPECT_TRUE(rb->IsSleeping());
    EXPECT_FALSE(spinner->IsSleeping());
  }
}

// A body without colliders keeps no bounds of its own while it falls; the collider it is given
// later is met where the body has got to.
TEST_F(PhysicsTest, AColliderGivenToAFallingBodyIsMetWhereTheBodyIs) {
  Box("floor", {0, -0.5f, 0}, {6, 1, 6});
  Object* piece = CreateObject("piece");
  piece->SetPosition({0, 30, 0});
  piece->AddComponent<Rigidbody>();
  Step(50);  // a second of falling: some 5 m
  const float y = piece->Position().y;
  ASSERT_LT(y, 26.0f);
  piece->AddComponent<BoxCollider>();
  ASSERT_TRUE(Raycast({0, 40, 0}, {0, -1, 0}, 100, hit));
  EXPECT_EQ(hit.object.Get(), piece);
  EXPECT_NEAR(hit.point.y, y + 0.5f, 1e-3f);
  Step(200);
  EXPECT_NEAR(piece->Position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, SwitchingKinematicOffMakesTheBodyFall) {
  Object* o = Ball("jumpBody", {0, 5, 0});
  Rigidbody* rb = o->AddComponent<Rigidbody>();
  rb->isKinematic = true;
  Step(5);
  EXPECT_EQ(o->Position().y, 5);
  rb->isKinematic = false;
  rb->AddForce({0, 0, 100});
  Step();
  EXPECT_LT(o->Position().y, 5);
  EXPECT_NEAR(rb->velocity.z, 100 * kDt, 1e-4f);
}

TEST_F(PhysicsTest, ForceModesChangeVelocityForOneStep) {
  struct Case {
    ForceMode mode;
    float dv;  // for F = 10 on 2 kg over 0.02 s
  };
  for (Case c : {Case{ForceMode::Force, 10 * kDt / 2}, Case{ForceMode::Acceleration, 10 * kDt},
                 Case{ForceMode::Impulse, 10.0f / 2}, Case{ForceMode::VelocityChange, 10}}) {
    Object* o = Ball("ball", {0, 0, 0});
    Rigidbody* rb = o->AddComponent<Rigidbody>();
    rb->mass = 2;
    rb->useGravity = false;
    rb->AddForce({0, 0, 10}, c.mode);
    Step();
    EXPECT_NEAR(rb->velocity.z, c.dv, 1e-5f * std::max(1.0f, c.dv)) << static_cast<int>(c.mode);
    Step();
    EXPECT_NEAR(rb->velocity.z, c.dv, 1e-5f * std::max(1.0f, c.dv)) << "the force lasts one step";
    EXPECT_NEAR(o->Position().z, 2 * c.dv * kDt, 1e-4f * std::max(1.0f, c.dv));
    o->SetActive(false);
  }
}

TEST_F(PhysicsTest, ForcesOnKinematicOrInactiveBodiesAreIgnored) {
  Object* o = Ball("ball", {0, 0, 0});
  Rigidbody* rb = o->AddComponent<Rigidbody>();
  rb->isKinematic = true;
  rb->AddForce({0, 0, 10});
  EXPECT_EQ(rb->pendingForce, Vec3(0));
  rb->isKinematic = false;
  o->SetActive(false);
  rb->AddForce({0, 0, 10});
  EXPECT_EQ(rb->pendingForce, Vec3(0));
}

TEST_F(PhysicsTest, ExplosionForceDirectionAndFalloff) {
  struct Case {
    Vec3 body, centre;
    float radius, upwards;
    Vec3 force;  // expected pending force for strength 10
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, -4}, 8, 0, {0, 0, 5}},             // halfway out: half strength
      {{0, 0, 0}, {0, 0, -8}, 8, 0, {0, 0, 0}},             // at the radius: nothing
      {{0, 0, 0}, {0, 0, -9}, 8, 0, {0, 0, 0}},             // beyond it: nothing
      {{3, 0, 0}, {0, 0, 0}, 0, 0, {10, 0, 0}},             // radius 0: full strength, any distance
      {{300, 0, 0}, {0, 0, 0}, 0, 0, {10, 0, 0}},
      {{0, 0, 2}, {0, 0, 0}, 8, 2, {0, 7.5f * 0.70710678f, 7.5f * 0.70710678f}},  // lifted by 45 degrees
      {{1, 2, 2}, {0, 0, 0}, 0, 0, {10.0f / 3, 20.0f / 3, 20.0f / 3}},
  };
  for (const Case& c : cases) {
    Object* o = Ball("piece", c.body);
    Rigidbody* rb = o->AddComponent<Rigidbody>();
    rb->AddExplosionForce(10, c.centre, c.radius, c.upwards);
    EXPECT_NEAR(glm::length(rb->pendingForce - c.force), 0, 1e-4f)
        << "body " << c.body.x << "," << c.body.y << "," << c.body.z << " got " << rb->pendingForce.x << ","
        << rb->pendingForce.y << "," << rb->pendingForce.z;
    o->SetActive(false);
  }
}

TEST_F(PhysicsTest, ExplosionPushesBrokenPiecesForwardThroughTheStep) {
  Object* copy = CreateObject("broken");
  copy->SetPosition({0, 1, 10});
  std::vector<Rigidbody*> pieces;
  for (float x : {-0.5f, 0.5f}) {
    Object* p = Ball("piece", {x, 1, 10}, 0.2f);
    p->SetParent(copy);
    pieces.push_back(p->AddComponent<Rigidbody>());
  }
  for (Rigidbody* rb : pieces) rb->AddExplosionForce(300, copy->Position() + Vec3(0, 0, -50), 300, 0);
  Step();
  for (Rigidbody* rb : pieces) {
    EXPECT_GT(rb->velocity.z, 4.0f);  // about 250 N * 0.02 s / 1 kg
    EXPECT_LT(rb->velocity.z, 5.1f);
    EXPECT_GT(rb->velocity.x * rb->GetObject()->Position().x, 0);  // spread sideways, away from the axis
  }
}

TEST_F(PhysicsTest, BadMassIsReportedAndActsAsTheDefault) {
  LogCapture log;
  Object* o = Ball("ball", {0, 0, 0});
  Rigidbody* rb = o->AddComponent<Rigidbody>();
  rb->mass = 0;
  rb->useGravity = false;
  rb->AddForce({0, 0, 10});
  Step(3);
  EXPECT_EQ(log.Count(LogLevel::Error), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "'ball'"));
  EXPECT_NEAR(rb->velocity.z, 10 * kDt, 1e-5f);
}

// A body of one box turns about the box's centre, wherever the box sits on its object, and rests
// on it like a solid piece; a cut piece's box lies off its object's origin, on the cut face.
TEST_F(PhysicsTest, ABodyOfOneBoxHasItsCentreOfMassAtTheBoxCentre) {
  struct Case {
    const char* name;
    Vec3 centre;     // of the box on its object
    bool onChild;    // the box on a rotated child object
  };
  const Case cases[] = {
      {"at the origin", {0, 0, 0}, false},
      {"off the origin", {2, 0, 0}, false},
      {"on a turned child", {0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto make = [&](Vec3 at) {
      Object* piece = CreateObject("piece");
      piece->SetPosition(at);
      Object* holder = piece;
      if (c.onChild) {
        holder = CreateObject("part", piece);
        holder->SetLocalPosition({1.5f, 0, 0});
        holder->SetLocalRotation(Euler(0, 30, 0));
      }
      auto* box = holder->AddComponent<BoxCollider>();
      box->center = c.centre;
      return std::pair{piece->AddComponent<Rigidbody>(), box};
    };
    auto boxCentre = [](const BoxCollider* b) { return Vec3(b->GetObject()->LocalToWorld() * Vec4(b->center, 1)); };
    // Spinning freely, the box's centre stays where it is.
    auto [spun, spunBox] = make({0, 20, 0});
    spun->useGravity = false;
    spun->angularVelocity = {0, 3, 0};
    const Vec3 start = boxCentre(spunBox);
    Step(50);
    EXPECT_LT(glm::length(boxCentre(spunBox) - start), 1e-3f);
    EXPECT_GT(std::fabs(glm::eulerAngles(spun->GetObject()->Rotation()).y), 0.1f);  // it did turn
    spun->GetObject()->SetActive(false);
    // Dropped on a floor, it lands flat and sleeps without tipping.
    Object* floor = Box("floor", {0, -0.5f, 0}, {20, 1, 20});
    auto [dropped, droppedBox] = make({0, 1, 0});
    const Quat turned = droppedBox->GetObject()->Rotation();
    Step(200);
    EXPECT_TRUE(dropped->IsSleeping());
    EXPECT_NEAR(boxCentre(droppedBox).y, 0.5f, 0.05f);
    EXPECT_GT(std::fabs(glm::dot(droppedBox->GetObject()->Rotation(), turned)), 0.9999f);
    dropped->GetObject()->SetActive(false);
    floor->SetActive(false);
  }
}

TEST_F(PhysicsTest, CollidersOfChildObjectsBelongToTheBody) {
  Object* body = CreateObject("body");
  body->SetPosition({0, 10, 0});
  Rigidbody* rb = body->AddComponent<Rigidbody>();
  Object* left = Box("left", {-1, 10, 0}, {1, 1, 1}, body);
  Object* right = Box("right", {1, 10, 0}, {1, 1, 1}, body);
  Step(10);
  EXPECT_LT(body->Position().y, 10);
  EXPECT_EQ(left->LocalPosition(), Vec3(-1, 0, 0));  // carried, not simulated on their own
  EXPECT_NEAR(right->Position().y, body->Position().y, 1e-5f);
  ASSERT_TRUE(Down(1, 0));
  EXPECT_EQ(hit.Name(), "right");
  EXPECT_EQ(hit.collider.Get(), right->GetComponent<BoxCollider>());
  EXPECT_NEAR(hit.point.y, body->Position().y + 0.5f, 1e-3f);
  EXPECT_EQ(rb->GetObject(), left->GetComponent<BoxCollider>()->AttachedRigidbody()->GetObject());
}

TEST_F(PhysicsTest, BodyAddedToAStaticColliderTakesItAndRemovedLeavesItStatic) {
  Object* o = Box("slice", {0, 5, 0});
  Rigidbody* rb = o->AddComponent<Rigidbody>();
  rb->mass = 100;
  Step(10);
  EXPECT_LT(o->Position().y, 5);
  ASSERT_TRUE(Down(0, 0));
  EXPECT_NEAR(hit.point.y, o->Position().y + 0.5f, 1e-3f);
  Destroy(rb);
  rt.Frame(kDt);  // the destroy lands at the end of the frame
  EXPECT_EQ(physics.BodyCount(), 0);
  float y = o->Position().y;
  Step(10);
  EXPECT_EQ(o->Position().y, y);
  EXPECT_TRUE(Down(0, 0));
}

TEST_F(PhysicsTest, DynamicBodyRestsOnTheFloor) {
  Box("floor", {0, -0.5f, 0}, {20, 1, 20});
  Object* crate = Box("crate", {0, 3, 0});
  crate->AddComponent<Rigidbody>();
  Step(150);
  EXPECT_NEAR(crate->Position().y, 0.5f, 0.02f);
  EXPECT_NEAR(crate->GetComponent<Rigidbody>()->velocity.y, 0, 0.05f);
}

TEST_F(PhysicsTest, TeleportingADynamicBodyMovesIt) {
  Object* o = Ball("ball", {0, 5, 0});
  Rigidbody* rb = o->AddComponent<Rigidbody>();
  rb->useGravity = false;
  rb->velocity = {1, 0, 0};
  Step();
  o->SetPosition({50, 5, 0});
  Step();
  EXPECT_NEAR(o->Position().x, 50 + kDt, 1e-4f);
}

TEST(PhysicsDeterminismTest, TwoFreshWorldsAgreeBitForBit) {
  auto run = [] {
    Runtime rt;
    PhysicsSystem& physics = *rt.GetSystem<PhysicsSystem>();
    Object* floor = CreateObject("floor");
    floor->SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->size = {20, 1, 20};
    std::vector<Object*> pieces;
    for (int i = 0; i < 6; ++i) {
      Object* p = CreateObject("piece");
      p->SetPosition({0.3f * i, 1.0f + 0.6f * i, 0.1f * i});
      p->SetRotation(Euler(10.0f * i, 20.0f * i, 0));
      p->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
      p->AddComponent<Rigidbody>()->AddExplosionForce(300, {0, 0, -5}, 50);
      pieces.push_back(p);
    }
    for (int i = 0; i < 100; ++i) physics.FixedStep(kDt);
    std::vector<float> state;
    for (Object* p : pieces) {
      Vec3 v = p->Position();
      Quat q = p->Rotation();
      state.insert(state.end(), {v.x, v.y, v.z, q.w, q.x, q.y, q.z});
    }
    return state;
  };
  EXPECT_EQ(run(), run());
}

// ---- Messages ----------------------------------------------------------------------------------

TEST_F(PhysicsTest, TriggerEnterGoesToTheTriggerOnceForEachEntry) {
  Object* volume = Box("slicer", {0, 0, 5}, {2, 2, 2});
  volume->GetComponent<BoxCollider>()->isTrigger = true;
  Listener* trigger = volume->AddComponent<Listener>();
  Object* knife = Box("knife", {0, 0, 0}, {0.2f, 0.2f, 0.2f});
  knife->AddComponent<Rigidbody>()->isKinematic = true;
  Listener* knifeSide = knife->AddComponent<Listener>();
  Box("static", {0, 0, 5.5f}, {0.5f, 0.5f, 0.5f});  // overlaps the trigger but has no body

  auto moveTo = [&](float z) {
    knife->SetPosition({0, 0, z});
    Step(2);
  };
  moveTo(2);
  EXPECT_TRUE(trigger->events.empty());
  moveTo(4.5f);
  ASSERT_EQ(trigger->Count("trigger"), 1);
  EXPECT_EQ(trigger->events[0].other, knife->GetComponent<BoxCollider>());
  moveTo(5);  // still inside
  EXPECT_EQ(trigger->Count("trigger"), 1);
  moveTo(10);
  moveTo(5);  // a second entry
  EXPECT_EQ(trigger->Count("trigger"), 2);
  EXPECT_EQ(trigger->events.size(), 2u);  // and nothing else
  EXPECT_TRUE(knifeSide->events.empty());

  trigger->SetEnabled(false);  // disabled components hear nothing
  moveTo(10);
  moveTo(5);
  EXPECT_EQ(trigger->Count("trigger"), 2);
}

// Spheres against boxes, spheres and capsules are met without Bullet's narrow phase: a touch
// just inside the sum of their extents enters, one just outside does not, whichever is the trigger.
TEST_F(PhysicsTest, TriggerTouchesOfSpheresBoxesAndCapsulesAreExact) {
  enum class Shape { Sphere, Box, Capsule };
  struct Case {
    const char* name;
    Shape trigger, entering;
    Vec3 at;  // of the entering collider; the trigger sits at the origin
    bool enters;
  };
  // Trigger: sphere of radius 1, box of 2 x 2 x 2, or capsule of radius 0.5 and height 3 (along
  // y). Entering: sphere of radius 0.2, box of 0.4, capsule of radius 0.2 and height 1.
  const Case cases[] = {
      {"sphere in sphere, touching", Shape::Sphere, Shape::Sphere, {1.19f, 0, 0}, true},
      {"sphere in sphere, apart", Shape::Sphere, Shape::Sphere, {1.21f, 0, 0}, false},
      {"box at a sphere, face on, touching", Shape::Sphere, Shape::Box, {0, 1.19f, 0}, true},
      {"box at a sphere, face on, apart", Shape::Sphere, Shape::Box, {0, 1.21f, 0}, false},
      {"box deep in a sphere", Shape::Sphere, Shape::Box, {0.1f, 0, 0.2f}, true},
      {"capsule end at a sphere, touching", Shape::Sphere, Shape::Capsule, {0, -1.49f, 0}, true},
      {"capsule end at a sphere, apart", Shape::Sphere, Shape::Capsule, {0, -1.51f, 0}, false},
      {"capsule side at a sphere, touching", Shape::Sphere, Shape::Capsule, {0, 0, 1.19f}, true},
      {"sphere at a box, face on, touching", Shape::Box, Shape::Sphere, {0, 0, -1.19f}, true},
      {"sphere at a box, face on, apart", Shape::Box, Shape::Sphere, {0, 0, -1.21f}, false},
      {"sphere inside a box", Shape::Box, Shape::Sphere, {0.5f, 0.5f, 0.5f}, true},
      {"sphere off a box's corner", Shape::Box, Shape::Sphere, {1.15f, 1.15f, 1.15f}, false},
      {"sphere at a capsule's side, touching", Shape::Capsule, Shape::Sphere, {0.69f, 0.8f, 0}, true},
      {"sphere at a capsule's side, apart", Shape::Capsule, Shape::Sphere, {0.71f, 0.8f, 0}, false},
      {"sphere beyond a capsule's end, touching", Shape::Capsule, Shape::Sphere, {0, 1.69f, 0}, true},
      {"sphere beyond a capsule's end, apart", Shape::Capsule, Shape::Sphere, {0, 1.71f, 0}, false},
  };
  auto add = [](Object* o, Shape shape, bool big) -> Collider* {
    switch (shape) {
      case Shape::Sphere: {
        auto* c = o->AddComponent<SphereCollider>();
        c->radius = big ? 1.0f : 0.2f;
        return c;
      }
      case Shape::Box: {
        auto* c = o->AddComponent<BoxCollider>();
        c->size = Vec3(big ? 2.0f : 0.4f);
        return c;
      }
      case Shape::Capsule: {
        auto* c = o->AddComponent<CapsuleCollider>();
        c->radius = big ? 0.5f : 0.2f;
        c->height = big ? 3.0f : 1.0f;
        return c;
      }
    }
    return nullptr;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Object* volume = CreateObject("zone");
    add(volume, c.trigger, true)->isTrigger = true;
    Listener* heard = volume->AddComponent<Listener>();
    Object* knife = CreateObject("knife");
    knife->SetPosition(c.at);
    Collider* blade = add(knife, c.entering, false);
    knife->AddComponent<Rigidbody>()->isKinematic = true;
    Step();
    ASSERT_EQ(heard->Count("trigger"), c.enters ? 1 : 0);
    if (c.enters) {
      EXPECT_EQ(heard->events[0].other, blade);
      knife->SetPosition({0, 0, 10});  // out and back in: a second entry
      Step();
      knife->SetPosition(c.at);
      Step();
      EXPECT_EQ(heard->Count("trigger"), 2);
    }
    volume->SetActive(false);
    knife->SetActive(false);
  }
}

TEST_F(PhysicsTest, TriggerOnABodyFollowsItsWrittenBackPose) {
  Object* piece = Box("sliceable", {0, 5, 0}, {1, 1, 1});
  piece->GetComponent<BoxCollider>()->isTrigger = true;
  Listener* trigger = piece->AddComponent<Listener>();
  piece->AddComponent<Rigidbody>()->velocity = {0, 0, 10};  // flies 0.2 m per step
  piece->GetComponent<Rigidbody>()->useGravity = false;
  Object* knife = Box("knife", {0, 5, 3}, {0.2f, 0.2f, 0.2f});
  knife->AddComponent<Rigidbody>()->isKinematic = true;
  Step(10);
  EXPECT_TRUE(trigger->events.empty());
  Step(10);
  ASSERT_EQ(trigger->Count("trigger"), 1);
  EXPECT_EQ(trigger->events[0].other, knife->GetComponent<BoxCollider>());
}

TEST_F(PhysicsTest, ChildColliderOfABodyEntersATriggerAsItself) {
  Object* volume = Box("slicer", {0, 0, 5}, {2, 2, 2});
  volume->GetComponent<BoxCollider>()->isTrigger = true;
  Listener* trigger = volume->AddComponent<Listener>();
  Object* pivot = CreateObject("PlayerPivot");
  pivot->AddComponent<Rigidbody>()->isKinematic = true;
  Box("handle", {0, 0, -3}, {0.2f, 0.2f, 0.2f}, pivot);
  Object* blade = Box("blade", {0, 0, 0}, {0.2f, 0.2f, 0.2f}, pivot);
  pivot->SetPosition({0, 0, 5});
  Step(2);
  ASSERT_EQ(trigger->Count("trigger"), 1);
  EXPECT_EQ(trigger->events[0].other, blade->GetComponent<BoxCollider>());
}

TEST_F(PhysicsTest, CollisionEnterThenStayWithContactPoints) {
  Object* floor = Box("floor", {0, -0.5f, 0}, {20, 1, 20});
  Listener* floorSide = floor->AddComponent<Listener>();
  Object* ball = Ball("ball", {0, 0.6f, 0});
  ball->AddComponent<Rigidbody>();
  Listener* ballSide = ball->AddComponent<Listener>();
  Step(60);
  ASSERT_FALSE(ballSide->events.empty());
  EXPECT_EQ(ballSide->events[0].kind, "enter");
  EXPECT_EQ(ballSide->Count("enter"), 1);
  // Resting: a stay for every step after the first contact.
  int first = static_cast<int>(physics.StepCount()) - static_cast<int>(ballSide->events.size());
  EXPECT_LT(first, 20);
  EXPECT_EQ(ballSide->Count("stay"), static_cast<int>(ballSide->events.size()) - 1);
  EXPECT_EQ(floorSide->Count("enter"), 1);
  EXPECT_EQ(floorSide->Count("stay"), ballSide->Count("stay"));

  const auto& last = ballSide->events.back();
  EXPECT_EQ(last.other, floor->GetComponent<BoxCollider>());
  ASSERT_FALSE(last.contacts.empty());
  EXPECT_NEAR(last.contacts[0].normal.y, 1, 1e-3f);  // from the floor toward the ball
  EXPECT_NEAR(last.contacts[0].point.y, 0, 0.02f);   // on the floor's surface
  const auto& floorLast = floorSide->events.back();
  EXPECT_EQ(floorLast.other, ball->GetComponent<SphereCollider>());
  EXPECT_NEAR(floorLast.contacts[0].normal.y, -1, 1e-3f);

  // Lifted away, the pair stops; dropped again, it starts over with an enter.
  ball->SetPosition({0, 5, 0});
  ball->GetComponent<Rigidbody>()->velocity = Vec3(0);
  size_t before = ballSide->events.size();
  Step(2);
  EXPECT_EQ(ballSide->events.size(), before);
  Step(80);
  EXPECT_EQ(ballSide->Count("enter"), 2);
}

// Contact messages go to the components on their objects when the step's messages are gathered,
// as a phase goes to those there when it begins: one added by a handler of the same step hears
// from the next step on. A pair nobody listens to is still tracked, so a listener added later
// gets a stay, not an enter.
TEST_F(PhysicsTest, AContactListenerAddedDuringTheMessagesHearsFromTheNextStep) {
  Object* floor = Box("floor", {0, -0.5f, 0}, {20, 1, 20});
  Object* ball = Ball("ball", {0, 0.6f, 0});  // later in the world than the floor: its side comes second
  ball->AddComponent<Rigidbody>();
  Adder* adder = floor->AddComponent<Adder>();
  adder->onto = ball;
  for (int i = 0; i < 60 && !adder->added; ++i) Step();
  ASSERT_NE(adder->added, nullptr);
  EXPECT_TRUE(adder->added->events.empty());
  Step();
  ASSERT_EQ(adder->added->events.size(), 1u);
  EXPECT_EQ(adder->added->events[0].kind, "stay");
  EXPECT_EQ(adder->added->events[0].other, floor->GetComponent<BoxCollider>());
}

// Who takes a contact message is known again whenever a component comes or goes: a listener
// added to a collider's object or to its body's between steps hears the next step, one
// destroyed hears no more, and one on an object that touches nothing hears nothing.
TEST_F(PhysicsTest, ListenersAddedOrRemovedBetweenStepsHearFromTheNextStep) {
  Box("floor", {0, -0.5f, 0}, {20, 1, 20});
  Object* body = CreateObject("body");
  body->SetPosition({0, 1, 0});
  body->AddComponent<Rigidbody>();
  Object* foot = Ball("foot", {0, 0.5f, 0}, 0.5f);
  foot->SetParent(body);
  Object* aside = Box("aside", {5, 0.5f, 0});
  Step(40);  // resting, touching the floor every step, and nothing listens yet
  Listener* onFoot = foot->AddComponent<Listener>();
  Listener* onBody = body->AddComponent<Listener>();
  Listener* onAside = aside->AddComponent<Listener>();
  Step();
  EXPECT_EQ(onFoot->Count("stay"), 1);
  EXPECT_EQ(onBody->Count("stay"), 1);
  EXPECT_TRUE(onAside->events.empty());
  Destroy(onFoot);
  rt.scene.FlushDestroys();
  Step();
  EXPECT_EQ(onBody->Count("stay"), 2);
  Listener* again = foot->AddComponent<Listener>();
  Step();
  EXPECT_EQ(again->Count("stay"), 1);
  EXPECT_EQ(onBody->Count("stay"), 3);
}

TEST_F(PhysicsTest, CollisionOfAChildColliderReachesItAndItsBody) {
  Box("floor", {0, -0.5f, 0}, {20, 1, 20});
  Object* body = CreateObject("body");
  body->SetPosition({0, 1, 0});
  body->AddComponent<Rigidbody>();
  Listener* bodySide = body->AddComponent<Listener>();
  Object* foot = Ball("foot", {0, 0.5f, 0}, 0.5f);
  foot->SetParent(body);
  Listener* footSide = foot->AddComponent<Listener>();
  Step(40);
  EXPECT_EQ(footSide->Count("enter"), 1);
  EXPECT_EQ(bodySide->Count("enter"), 1);
}

TEST_F(PhysicsTest, HandlersMayDeactivateWhatTheyTouch) {
  Box("floor", {0, -0.5f, 0}, {20, 1, 20})->AddComponent<Breaker>();
  std::vector<Object*> balls;
  for (int i = 0; i < 4; ++i) {
    Object* b = Ball("ball", {i * 2.0f, 0.55f, 0});
    b->AddComponent<Rigidbody>();
    b->AddComponent<Breaker>();
    balls.push_back(b);
  }
  Step(20);
  for (Object* b : balls) EXPECT_FALSE(b->ActiveSelf());
  EXPECT_EQ(physics.BodyCount(), 0);
}

// ---- Sphere sweeps -----------------------------------------------------------------------------

TEST_F(PhysicsTest, SphereCastAllFindsEveryColliderAlongTheSweepAndAtItsStart) {
  Box("start", {0, 0, -0.8f});  // touched at the start, behind the sweep
  Box("first", {0, 0, 5});
  Box("second", {0.8f, 0, 10});  // only grazed by the radius
  Box("aside", {3, 0, 8});
  Box("trigger", {0, 0, 7})->GetComponent<BoxCollider>()->isTrigger = true;
  Box("ignored", {0, 0, 12})->SetLayer(kIgnoreRaycastLayer);
  Box("far", {0, 0, 400});

  std::vector<RaycastHit> hits = SphereCastAll({0, 0, 0}, 0.5f, {0, 0, 2});
  std::vector<std::string> names;
  for (auto& h : hits) names.push_back(h.Name());
  EXPECT_EQ(names, (std::vector<std::string>{"start", "first", "second", "far"}));
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].distance, 0);
  EXPECT_NEAR(hits[0].normal.z, 1, 1e-3f);  // from the collider toward the sphere
  EXPECT_NEAR(hits[1].distance, 4.0f, 1e-2f);
  EXPECT_NEAR(hits[1].normal.z, -1, 1e-2f);
  EXPECT_EQ(hits[1].collider.Get(), CurrentScene().Find("first")->GetComponent<BoxCollider>());

  auto masked = SphereCastAll({0, 0, 0}, 0.5f, {0, 0, 1}, LayerMask{1u << kIgnoreRaycastLayer});
  ASSERT_EQ(masked.size(), 1u);
  EXPECT_EQ(masked[0].Name(), "ignored");
}

TEST_F(PhysicsTest, SphereCastAllSeesBodiesAndMeshes) {
  Object* body = CreateObject("body");
  body->AddComponent<Rigidbody>()->isKinematic = true;
  Box("part", {0, 0, 5}, {1, 1, 1}, body);
  Object* target = CreateObject("target");
  target->SetPosition({0, 0, 10});
  target->AddComponent<MeshCollider>()->mesh = "sphere";
  Object* inside = CreateObject("around");
  inside->AddComponent<MeshCollider>()->mesh = "cube";  // the start point lies on its triangles' inside
  inside->SetLocalScale({0.8f, 0.8f, 0.8f});
  std::vector<std::string> names;
  for (auto& h : SphereCastAll({0, 0, 0}, 0.5f, {0, 0, 1})) names.push_back(h.Name());
  EXPECT_EQ(names, (std::vector<std::string>{"around", "part", "target"}));
}

TEST_F(PhysicsTest, BadQueryInputIsReportedAndFindsNothing) {
  Box("box", {0, 0, 0});
  ASSERT_TRUE(Down(0, 0));
  LogCapture log;
  EXPECT_FALSE(Raycast({0, 5, 0}, {0, 0, 0}, 10, hit));
  EXPECT_FALSE(hit.collider);
  ASSERT_TRUE(Down(0, 0));
  EXPECT_FALSE(Raycast({0, NAN, 0}, {0, -1, 0}, 10, hit));
  EXPECT_FALSE(hit.collider);
  EXPECT_FALSE(Raycast({0, 5, 0}, {0, -1, 0}, NAN, hit));
  EXPECT_TRUE(Raycast({0, 5, 0}, {0, -1, 0}, INFINITY, hit));
  EXPECT_TRUE(SphereCastAll({0, 5, 0}, 0, {0, -1, 0}).empty());
  EXPECT_TRUE(SphereCastAll({0, 5, 0}, -1, {0, -1, 0}).empty());
  EXPECT_TRUE(SphereCastAll({0, 5, 0}, 0.5f, {0, 0, 0}).empty());
  EXPECT_EQ(log.Count(LogLevel::Error), 6);
}

// ---- Runtime -----------------------------------------------------------------------------------

TEST_F(PhysicsTest, RuntimeStepsPhysicsAfterFixedUpdate) {
  // Forces added in FixedUpdate act in that same step.
  Object* o = Ball("ball", {0, 0, 0});
  Rigidbody* rb = o->AddComponent<Rigidbody>();
  rb->useGravity = false;
  o->AddComponent<Pusher>();
  uint64_t before = physics.StepCount();
  rt.Frame(kDt);
  ASSERT_EQ(physics.StepCount(), before + 1);
  EXPECT_NEAR(rb->velocity.z, 50 * kDt, 1e-5f);
  SetTimeScale(0);
  rt.Frame(kDt);
  EXPECT_EQ(physics.StepCount(), before + 1);
}

TEST_F(PhysicsTest, CopiedComponentsStartOutsideTheWorld) {
  Object* o = Box("box", {0, 0, 0});
  o->AddComponent<Rigidbody>()->isKinematic = true;
  Object* copy = Instantiate(o, {10, 0, 0}, Quat(1, 0, 0, 0));
  EXPECT_EQ(physics.ColliderCount(), 2);
  EXPECT_EQ(physics.BodyCount(), 2);
  Destroy(o);
  rt.Frame(kDt);
  EXPECT_EQ(physics.ColliderCount(), 1);
  EXPECT_TRUE(Down(10, 0));
  EXPECT_FALSE(Down(0, 0));
  EXPECT_EQ(hit.Name(), "");
  (void)copy;
}
