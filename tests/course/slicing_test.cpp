// Slice triggers and splash colours: SplashAssign on splashes under sliceables, Slicer on knives,
// and KnifeContactSlicer on a live runner world (physics triggers, the controller's cut hook).
#include "course/KnifeContactSlicer.h"
#include "course/Slicer.h"
#include "course/SplashAssign.h"
#include "course/Vars.h"
#include "runner/runner_world.h"

#include "engine/log/log.h"
#include "engine/render/render.h"
#include "engine/slicing/slicing.h"

using namespace engine;

namespace {

// ---- SplashAssign ------------------------------------------------------------------------------
struct SplashAssignTest : ::testing::Test {
  Runtime rt;
  std::unique_ptr<Object> splashTemplate = MakeDetachedObject("splash");
  Object* holder = nullptr;  // grand-parent of the splash
  Object* body = nullptr;    // its parent, the sliceable
  MaterialRef inside = std::make_shared<Material>();

  void SetUp() override {
    RegisterGameComponents();
    // The splash: its own system, a child with a system and a child without one (both off).
    splashTemplate->AddComponent<ParticleSystem>();
    splashTemplate->AddComponent<SplashAssign>();
    auto drops = MakeDetachedObject("drops");
    drops->AddComponent<ParticleSystem>();
    drops->SetActive(false);
    AttachDetachedChild(splashTemplate.get(), std::move(drops));
    auto marker = MakeDetachedObject("marker");
    marker->SetActive(false);
    AttachDetachedChild(splashTemplate.get(), std::move(marker));

    holder = CreateObject("holder");
    body = CreateObject("body", holder);
    body->AddComponent<ParticleSystem>();           // another effect on the object
    CreateObject("trail", body)->AddComponent<ParticleSystem>();
    inside->SetMainColor({0.1f, 0.8f, 0.2f, 1});
    body->AddComponent<Sliceable>()->SetSliceMaterial(inside);
  }
  static ParticleColor Gradient(Color a, Color b) {
    ParticleColor c;
    c.mode = ParticleColor::Mode::TwoColors;
    c.colorMin = a;
    c.colorMax = b;
    return c;
  }
  Object* Spawn(Object* parent) { return Instantiate(splashTemplate.get(), parent); }
  static ParticleSystem* PS(Object* o) { return o->GetComponent<ParticleSystem>(); }
  void Frame() { rt.Frame(1.0f / 30); }
};

}  // namespace

TEST_F(SplashAssignTest, SilentOnCreationThenOnlyItselfAndItsChildrenEmitInTheObjectsColour) {
  Vars* vars = body->AddComponent<Vars>();
  vars->SplashGradient = Gradient({1, 0, 0, 1}, {0.5f, 0, 0, 1});
  Object* splash = Spawn(body);
  // Created: every system under the parent is silent, the object's other effects too.
  EXPECT_FALSE(PS(body)->emissionEnabled);
  EXPECT_FALSE(PS(body->FindChild("trail"))->emissionEnabled);
  EXPECT_FALSE(PS(splash)->emissionEnabled);
  Frame();
  auto* s = splash->GetComponent<SplashAssign>();
  EXPECT_EQ(s->varsObj.Get(), vars);
  for (Object* o : {splash, splash->FindChild("drops")}) {
    EXPECT_TRUE(PS(o)->emissionEnabled) << o->Name();
    EXPECT_EQ(PS(o)->startColorMode.mode, ParticleColor::Mode::TwoColors);
    EXPECT_EQ(PS(o)->startColorMode.colorMin, Color(1, 0, 0, 1));
  }
  EXPECT_TRUE(splash->FindChild("drops")->ActiveSelf());
  EXPECT_TRUE(splash->FindChild("marker")->ActiveSelf()) << "a child without a system is switched on too";
  EXPECT_FALSE(PS(body)->emissionEnabled);
  EXPECT_FALSE(PS(body->FindChild("trail"))->emissionEnabled);
}

TEST_F(SplashAssignTest, DifferentColourTakesTheCutFaceMaterialsMainColour) {
  // The record on the grand-parent; the material always from the splash's own parent.
  Vars* vars = holder->AddComponent<Vars>();
  vars->SplashGradient = Gradient({1, 0, 0, 1}, {1, 0, 0, 1});
  vars->Different_Color = true;
  Object* splash = Spawn(body);
  Frame();
  EXPECT_EQ(splash->GetComponent<SplashAssign>()->varsObj.Get(), vars);
  for (Object* o : {splash, splash->FindChild("drops")}) {
    EXPECT_TRUE(PS(o)->emissionEnabled);
    EXPECT_EQ(PS(o)->startColorMode.mode, ParticleColor::Mode::Color);
    EXPECT_EQ(PS(o)->startColor, inside->MainColor());
  }
}

TEST_F(SplashAssignTest, ParentRecordWinsAndWithoutAnyRecordTheSplashStaysSilent) {
  Vars* far = holder->AddComponent<Vars>();
  Vars* near = body->AddComponent<Vars>();
  Object* splash = Spawn(body);
  Frame();
  EXPECT_EQ(splash->GetComponent<SplashAssign>()->varsObj.Get(), near);
  EXPECT_NE(near, far);

  Object* bare = CreateObject("bare");
  Object* quiet = Spawn(bare);
  Frame();
  EXPECT_FALSE(PS(quiet)->emissionEnabled);
  EXPECT_FALSE(quiet->FindChild("drops")->ActiveSelf()) << "children stay as they are";

  // Without a parent the template's state stands.
  Object* alone = Spawn(nullptr);
  Frame();
  EXPECT_TRUE(PS(alone)->emissionEnabled);
}

TEST_F(SplashAssignTest, ASilencedBurstIsNotEmitted) {
  PS(body)->burst = 10;
  PS(body)->rate = 0;
  body->SetActive(false);
  body->SetActive(true);  // plays again: a burst is due
  body->AddComponent<Vars>();
  Spawn(body);
  Frame();
  Frame();
  EXPECT_TRUE(PS(body)->particles.empty());
}

// ---- Knives on a runner world ------------------------------------------------------------------
namespace {

struct KnifeContactTest : ::testing::Test {
  RunnerWorld w;
  GameManager* gm = nullptr;
  std::unique_ptr<Object> popup = MakeDetachedObject("popup");
  Object* body = nullptr;
  KnifeContactSlicer* contact = nullptr;
  int hookCalls = 0;

  void SetUp() override {
    gm = &w.Load();
    w.SkipIntro(10);
    gm->SetEnabled(false);
    gm->OneUp_2 = popup.get();
    gm->Offset1 = {0, 2, 0};
    // Count the cut requests that reach the controller's hook.
    Sliceable::SetCutHook([this](Sliceable& t, const SlicePlane& p) {
      ++hookCalls;
      return GameManager::SliceHook(t, p);
    });
    GameManager::Sliced_Total = 5;
    GameManager::Sliced_Current = 0;
    // A sliceable as the templates make it: the body with mesh, collider, record and sliceable,
    // and its trigger child.
    Object* root = CreateObject("melon");
    root->SetPosition({0, 0, 100});
    body = CreateObject("melon_body", root);
    body->SetLocalPosition({0, 1, 0});
    body->SetLayer(kIgnoreRaycastLayer);
    body->AddComponent<MeshRenderer>()->mesh = "cube";
    body->AddComponent<BoxCollider>();
    body->AddComponent<Vars>();
    body->AddComponent<Sliceable>();
    Object* zone = CreateObject("slice_zone", body);
    zone->SetLayer(kIgnoreRaycastLayer);
    zone->SetLocalScale({1.3f, 1.3f, 1.3f});
    zone->AddComponent<BoxCollider>()->isTrigger = true;
    contact = zone->AddComponent<KnifeContactSlicer>();
  }
  void TearDown() override { Sliceable::SetCutHook(&GameManager::SliceHook); }

  // A knife four levels below its holder "rig_<name>", at a world position.
  Object* Knife(const std::string& name, Vec3 at) {
    Object* o = CreateObject("rig_" + name);
    for (const char* level : {"l1", "l2", "l3"}) o = CreateObject(level, o);
    Object* k = CreateObject(name, o);
    k->SetPosition(at);
    k->SetLayer(kIgnoreRaycastLayer);
    auto* rb = k->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    k->AddComponent<BoxCollider>()->size = {0.1f, 0.5f, 0.2f};
    k->AddComponent<engine::Knife>();
    k->AddComponent<Slicer>();
    return k;
  }
  int Pieces() const { return body->Parent()->ChildCount(); }
  static int Popups(Object* holder) {
    int n = 0;
    for (const auto& c : holder->Children()) n += c->Name() == "popup(Clone)";
    return n;
  }
};

}  // namespace

TEST_F(KnifeContactTest, AKnifeEnteringCutsOneFrameLaterShowsOnePopupAndCountsOnce) {
  Object* k = Knife("knife", {0.2f, 1, 97});
  w.Frame();
  EXPECT_NE(k->GetComponent<engine::Knife>()->SliceId(), 0) << "Slicer gave it a slice";
  // Run through the object along +z.
  int contactFrame = -1;
  for (int f = 0; f < 12 && contactFrame < 0; ++f) {
    k->SetPosition(k->Position() + Vec3(0, 0, 0.5f));
    w.Frame();
    if (contact->knives_SliceCount > 0) contactFrame = f;
  }
  ASSERT_GE(contactFrame, 0) << "the trigger saw the knife";
  EXPECT_EQ(contact->knives_Sliced, ",knife");
  EXPECT_TRUE(contact->Spawn1);
  Object* rig = w.rt().scene.FindByPath("/rig_knife");
  ASSERT_EQ(Popups(rig), 1) << "under the knife's fourth ancestor";
  Object* shown = nullptr;
  for (const auto& c : rig->Children())
    if (c->Name() == "popup(Clone)") shown = c.get();
  EXPECT_NEAR(glm::distance(shown->Position(), k->Position() + Vec3(0, 2, 0)), 0, 0.51f);
  EXPECT_EQ(Pieces(), 1) << "not in the contact frame";
  EXPECT_EQ(hookCalls, 0);

  k->SetPosition(k->Position() + Vec3(0, 0, 0.5f));
  w.Frame();
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(Pieces(), 2);
  EXPECT_EQ(GameManager::Sliced_Current, 1);
  // The plane holds the motion (+z) and world up: the pieces lie on either side of the knife.
  const Mesh& kept = *body->GetComponent<MeshRenderer>()->ResolvedMesh();
  EXPECT_NEAR(kept.boundsMax.x, 0.2f, 1e-4f);  // the normal (z × up) points along -x

  // Running on through the pieces: the new piece's trigger sees the knife again, but the same
  // slice cuts nothing twice and shows no second popup.
  for (int f = 0; f < 10; ++f) {
    k->SetPosition(k->Position() + Vec3(0, 0, 0.5f));
    w.Frame();
  }
  EXPECT_EQ(Pieces(), 2);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(GameManager::Sliced_Current, 1);
  EXPECT_EQ(Popups(rig), 1);
}

TEST_F(KnifeContactTest, TwoKnivesInOneFrameGiveOnePopupTwoEntriesAndTwoCuts) {
  Object* a = Knife("knife_a", {0, 1.2f, 98.9f});
  Object* b = Knife("knife_b", {-0.8f, 0.8f, 99.2f});
  w.Frame();
  // Both enter in the same step: a straight ahead, b across at 45 degrees through the middle,
  // so each plane crosses whichever piece the other leaves.
  a->SetPosition({0, 1.2f, 99.6f});
  b->SetPosition({0, 0.8f, 100});
  w.Frame();
  EXPECT_EQ(contact->knives_SliceCount, 2);
  EXPECT_EQ(contact->knives_Sliced.size(), std::string(",knife_a,knife_b").size());
  EXPECT_NE(contact->knives_Sliced.find(",knife_a"), std::string::npos);
  EXPECT_NE(contact->knives_Sliced.find(",knife_b"), std::string::npos);
  EXPECT_EQ(Popups(w.rt().scene.FindByPath("/rig_knife_a")) + Popups(w.rt().scene.FindByPath("/rig_knife_b")), 1);
  EXPECT_EQ(hookCalls, 0);
  a->SetPosition({0, 1.2f, 99.7f});
  b->SetPosition({0.05f, 0.8f, 100.05f});
  w.Frame();
  EXPECT_EQ(hookCalls, 2) << "two cut requests, each a frame after its contact";
  EXPECT_EQ(Pieces(), 3);
  EXPECT_EQ(GameManager::Sliced_Current, 1) << "the object counts once";
}

TEST_F(KnifeContactTest, OtherCollidersAreIgnoredAndAVerticalKnifeCutsNothing) {
  // A body without a knife.
  Object* ball = CreateObject("ball");
  ball->SetPosition({0, 1, 97});
  ball->AddComponent<Rigidbody>()->isKinematic = true;
  ball->AddComponent<SphereCollider>();
  w.Frame();
  ball->SetPosition({0, 1, 100});
  w.Frame();
  w.Frame();
  EXPECT_EQ(contact->knives_SliceCount, 0);
  EXPECT_FALSE(contact->Spawn1);

  // A knife that rises into the object: the request is made with a zero normal and cuts nothing.
  Object* k = Knife("", {0.1f, -3, 100});
  w.Frame();
  LogCapture log;
  for (int f = 0; f < 8; ++f) {
    k->SetPosition(k->Position() + Vec3(0, 0.6f, 0));
    w.Frame();
  }
  EXPECT_EQ(contact->knives_SliceCount, 1);
  EXPECT_EQ(contact->knives_Sliced, ",");
  EXPECT_FALSE(contact->Spawn1) << "an empty name is always 'contained': no popup";
  EXPECT_EQ(Pieces(), 1);
  EXPECT_EQ(hookCalls, 0);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "the plane has no direction"));
  EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0);
}
