// Painters without a GPU: what each queues on the paint targets its source reaches. The targets'
// own updates are switched off, so the queues keep every splat for the checks.
#include <gtest/gtest.h>

#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/random/random.h"
#include "paint/PaintTarget.h"
#include "paint/Painters.h"

using namespace engine;

namespace {

MaterialRef PaintMaterial() {
  auto m = std::make_shared<Material>();
  m->name = "paint test";
  m->shader = "Paint/Splat";
  return m;
}

// Where a splat lands and which way its placement's +z points (the inverse of its matrix).
Vec3 SplatPoint(const Splat& s) { return Vec3(glm::inverse(s.splatMatrix)[3]); }
Vec3 SplatForward(const Splat& s) { return glm::normalize(Vec3(glm::inverse(s.splatMatrix) * Vec4(0, 0, 1, 0))); }
int Channel(const Splat& s) {
  for (int c = 0; c < 4; ++c)
    if (s.channelMask[c] == 1) return c;
  return -1;
}

class PaintersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogEcho(false);
    RandomSeed(11);
    floor_ = Target("Floor", {0, -0.5f, 0}, {10, 1, 10});
  }
  void TearDown() override { SetLogEcho(true); }

  // A box with a "Paint/" material, a mesh collider and a valid paint target whose own update
  // is off (its queue is not drawn).
  PaintTarget* Target(const std::string& name, Vec3 pos, Vec3 scale = {1, 1, 1}) {
    Object* o = CreateObject(name);
    o->SetPosition(pos);
    o->SetLocalScale(scale);
    o->AddComponent<MeshRenderer>()->SetSharedMaterial(PaintMaterial());
    o->AddComponent<MeshCollider>();
    auto* t = o->AddComponent<PaintTarget>();
    t->CheckValidTarget();
    t->SetEnabled(false);
    return t;
  }
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) rt_.Frame(1.0f / 30);
  }

  Runtime rt_;
  PaintTarget* floor_ = nullptr;
};

TEST_F(PaintersTest, RayPainterPaintsWhatItsShortRayMeetsOnItsLayers) {
  Object* o = CreateObject("Brush");
  o->SetPosition({1, 0.5f, 2});
  auto* p = o->AddComponent<RayPainter>();
  Frame(3);
  EXPECT_TRUE(floor_->splatQueue.empty()) << "no layers: the ray hits nothing";

  p->CollisionLayers = LayerMask{1u << 0};
  Frame(3);
  ASSERT_EQ(floor_->splatQueue.size(), 3u) << "one splat per frame";
  const float s = std::sqrt(0.5f);
  for (const Splat& sp : floor_->splatQueue) {
    EXPECT_NEAR(glm::distance(SplatPoint(sp), Vec3(1, 0, 2)), 0, 1e-4f);
    EXPECT_NEAR(glm::distance(SplatForward(sp), Vec3(s, 0, s)), 0, 1e-4f) << "45 degrees about the vertical";
    EXPECT_EQ(Channel(sp), 0);
    EXPECT_EQ(sp.brush, p->brush);
  }

  floor_->splatQueue.clear();
  struct Case {
    const char* what;
    Vec3 offset, direction;
    float length;
    int layer;
    size_t splats;
  } cases[] = {
      {"out of reach", {0, 0, 0}, {0, -1, 0}, 0.4f, 0, 0},
      {"offset down into reach", {0, -0.2f, 0}, {0, -1, 0}, 0.4f, 0, 1},
      {"an unnormalised direction", {0, 0, 0}, {0, -5, 0}, 1, 0, 1},
      {"pointing up", {0, 0, 0}, {0, 1, 0}, 1, 0, 0},
      {"the floor on another layer", {0, 0, 0}, {0, -1, 0}, 1, 4, 0},
  };
  for (const Case& c : cases) {
    p->OffsetStart = c.offset;
    p->RayDirection = c.direction;
    p->RayLenght = c.length;
    floor_->GetObject()->SetLayer(c.layer);
    Frame();
    EXPECT_EQ(floor_->splatQueue.size(), c.splats) << c.what;
    floor_->splatQueue.clear();
  }
}

TEST_F(PaintersTest, RayPainterSkipsCollidersWithoutATargetOfTheirOwnAndInvalidTargets) {
  // A target whose collider sits on a child: the child has no target, so nothing is painted.
  Object* parent = CreateObject("Parent");
  parent->SetPosition({5, 3, 5});
  parent->AddComponent<MeshRenderer>()->SetSharedMaterial(PaintMaterial());
  auto* parentTarget = parent->AddComponent<PaintTarget>();
  parentTarget->CheckValidTarget();
  parentTarget->SetEnabled(false);
  CreateObject("Child", parent)->AddComponent<BoxCollider>();
  // An invalid target (a material that is not a paint shader).
  Object* plain = CreateObject("Plain");
  plain->SetPosition({-5, 3, 5});
  plain->AddComponent<MeshRenderer>()->SetSharedMaterial(std::make_shared<Material>());
  plain->AddComponent<BoxCollider>();
  auto* plainTarget = plain->AddComponent<PaintTarget>();
  plainTarget->CheckValidTarget();
  ASSERT_FALSE(plainTarget->validTarget);

  for (float x : {5.0f, -5.0f}) {
    Object* o = CreateObject("Brush");
    o->SetPosition({x, 4, 5});
    auto* p = o->AddComponent<RayPainter>();
    p->CollisionLayers = LayerMask{1u << 0};
  }
  Frame(2);
  EXPECT_TRUE(parentTarget->splatQueue.empty());
  EXPECT_TRUE(plainTarget->splatQueue.empty());
  EXPECT_TRUE(floor_->splatQueue.empty());
}

TEST_F(PaintersTest, RandomChannelDrawsEachPaintsChannelIntoTheBrush) {
  Object* o = CreateObject("Brush");
  o->SetPosition({0, 0.5f, 0});
  auto* p = o->AddComponent<RayPainter>();
  p->CollisionLayers = LayerMask{1u << 0};
  p->RandomChannel = true;
  Frame(60);
  std::set<int> seen;
  for (const Splat& s : floor_->splatQueue) seen.insert(Channel(s));
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(p->brush->splatChannel, Channel(floor_->splatQueue.back())) << "the brush keeps the last channel";
}

TEST_F(PaintersTest, CollisionPainterPaintsAtEachContactOnTheBodyTouched) {
  auto* p = CreateObject("Ball")->AddComponent<CollisionPainter>();
  Collision c;
  c.other = floor_->GetObject()->GetComponent<Collider>();
  c.contacts = {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{1, 0, 1}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}}};
  p->PaintCollision(c);
  ASSERT_EQ(floor_->splatQueue.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(glm::distance(SplatPoint(floor_->splatQueue[i]), c.contacts[i].point), 0, 1e-4f) << i;
    EXPECT_NEAR(glm::distance(SplatForward(floor_->splatQueue[i]), Vec3(0, 0, 1)), 0, 1e-4f) << "no rotation";
  }

  // Random channels are drawn per contact.
  floor_->splatQueue.clear();
  p->RandomChannel = true;
  for (int i = 0; i < 10; ++i) p->PaintCollision(c);
  std::set<int> seen;
  for (const Splat& s : floor_->splatQueue) seen.insert(Channel(s));
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3}));

  // A body without a target, and no contacts at all, paint nothing.
  floor_->splatQueue.clear();
  Object* rock = CreateObject("Rock");
  c.other = rock->AddComponent<BoxCollider>();
  p->PaintCollision(c);
  c.other = floor_->GetObject()->GetComponent<Collider>();
  c.contacts.clear();
  p->PaintCollision(c);
  EXPECT_TRUE(floor_->splatQueue.empty());
}

// Counts the contacts its object's collision messages carry, one entry per message.
struct ContactCounter final : ComponentOf<ContactCounter> {
  static constexpr const char* kTypeName = "ContactCounter";
  void OnCollisionEnter(const Collision& c) override { perMessage.push_back(c.contacts.size()); }
  void OnCollisionStay(const Collision& c) override { perMessage.push_back(c.contacts.size()); }
  std::vector<size_t> perMessage;
};

TEST_F(PaintersTest, ARestingBodyPaintsItsContactsOnEveryStep) {
  Object* box = CreateObject("Box");
  box->SetPosition({0, 0.6f, 0});
  box->AddComponent<BoxCollider>();
  box->AddComponent<Rigidbody>();
  box->AddComponent<CollisionPainter>();
  auto* counter = box->AddComponent<ContactCounter>();
  Frame(30);  // it falls onto the floor and settles
  counter->perMessage.clear();
  size_t before = floor_->splatQueue.size();
  ASSERT_GT(before, 0u);
  Frame(3);  // five fixed steps of 0.02 s in three frames of 1/30 s
  ASSERT_EQ(counter->perMessage.size(), 5u) << "one message on every step while it rests";
  size_t contacts = 0;
  for (size_t n : counter->perMessage) {
    EXPECT_GT(n, 0u);
    contacts += n;
  }
  EXPECT_EQ(floor_->splatQueue.size() - before, contacts) << "one splat per contact per step";
  for (size_t i = before; i < floor_->splatQueue.size(); ++i)
    EXPECT_NEAR(SplatPoint(floor_->splatQueue[i]).y, 0, 0.02f) << "on the floor's surface";
}

TEST_F(PaintersTest, ParticlePainterPaintsWhereItsParticlesHit) {
  Target("Block", {4, 0.5f, 0});  // top at y = 1
  Object* rock = CreateObject("Rock");
  rock->SetPosition({-4, 0.5f, 0});
  rock->AddComponent<BoxCollider>();
  Object* emitter = CreateObject("Emitter");
  auto* ps = emitter->AddComponent<ParticleSystem>();
  ps->rate = 0;
  ps->gravity = 0;
  ps->collision = true;
  auto* p = emitter->AddComponent<ParticlePainter>();
  Frame();  // start: the painter takes its system
  ASSERT_EQ(p->partSystem.Get(), ps);
  auto drop = [&](float x, float z) { ps->particles.push_back({{x, 1.6f, z}, {0, -30, 0}, {1, 1, 1, 1}, 0, 10, 0.3f}); };
  drop(1, 1);
  drop(2, -1);
  drop(-4, 0);  // the rock has no target
  drop(4, 0.2f);
  Frame(2);  // the block's top is met in the first frame, the floor in the second
  ASSERT_EQ(floor_->splatQueue.size(), 2u);
  EXPECT_NEAR(glm::distance(SplatPoint(floor_->splatQueue[0]), Vec3(1, 0, 1)), 0, 1e-4f);
  EXPECT_NEAR(glm::distance(SplatPoint(floor_->splatQueue[1]), Vec3(2, 0, -1)), 0, 1e-4f);
  PaintTarget* block = CurrentScene().Find("Block")->GetComponent<PaintTarget>();
  ASSERT_EQ(block->splatQueue.size(), 1u);
  EXPECT_NEAR(glm::distance(SplatPoint(block->splatQueue[0]), Vec3(4, 1, 0.2f)), 0, 1e-4f);

  // With RandomChannel one call gives every splat the same channel, 0 or 1.
  p->RandomChannel = true;
  std::set<int> seen;
  for (int round = 0; round < 12; ++round) {
    floor_->splatQueue.clear();
    for (int i = 0; i < 5; ++i) drop(-2.0f + i, 2);
    Frame(2);
    ASSERT_EQ(floor_->splatQueue.size(), 5u);
    for (const Splat& s : floor_->splatQueue) EXPECT_EQ(Channel(s), Channel(floor_->splatQueue[0]));
    seen.insert(Channel(floor_->splatQueue[0]));
  }
  EXPECT_EQ(seen, (std::set<int>{0, 1}));
}

TEST_F(PaintersTest, CopiesOfAPainterPaintWithTheirOwnBrush) {
  Object* o = CreateObject("Brush");
  auto* p = o->AddComponent<RayPainter>();
  p->brush->splatScale = 2;
  for (Object* copy : {Instantiate(o), Instantiate(o)}) {
    auto* c = copy->GetComponent<RayPainter>();
    EXPECT_NE(c->brush, p->brush);
    EXPECT_EQ(c->brush->splatScale, 2);
    c->brush->splatChannel = 3;
  }
  EXPECT_EQ(p->brush->splatChannel, 0);
}

}  // namespace
