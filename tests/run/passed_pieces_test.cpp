// Course pieces left behind: a piece asleep far behind the main camera is removed, so it leaves
// the simulation; a cut piece's slice zone that has fallen out of the knives' reach is put to
// sleep; pieces in view, awake, kinematic, not part of the course, or that draw or touch
// something are left as they are.
#include "course/KnifeContactSlicer.h"
#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_system.h"
#include "engine/render/render.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

struct PassedPieces : ::testing::Test {
  Runtime rt;
  GameManager* gm = nullptr;
  PassedPieces() {
    SetLogEcho(false);
    RegisterGameComponents();
    rt.onSceneCreated = [](const std::vector<Object*>& roots) {
      for (Object* r : roots)
        for (GameManager* g : r->GetComponentsInChildren<GameManager>(true)) {
          g->ForceLevel = 1;
          g->SaveLoad = false;
          g->IntroTutorial = false;
        }
    };
    rt.LoadSceneNow("game");
    Frames(2);  // the course is built; nobody touches, so the pair and the camera wait
    gm = GameManager::instance;
  }
  ~PassedPieces() override { SetLogEcho(true); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      rt.input.BeginFrame();
      rt.Frame(1.0f / 30);
    }
  }
  // A box piece resting on a floor of its own, high above the course, at z.
  Object* Piece(const std::string& name, Object* parent, float x, float z) {
    Object* floor = CreateObject(name + "_floor", parent);
    floor->SetPosition({x, 40, z});
    floor->AddComponent<BoxCollider>()->size = {3, 1, 3};
    Object* piece = CreateObject(name, parent);
    piece->SetPosition({x, 41.1f, z});
    piece->AddComponent<BoxCollider>();
    piece->AddComponent<Rigidbody>()->mass = 100;
    return piece;
  }
};

TEST_F(PassedPieces, APieceAsleepFarBehindTheCameraLeavesTheSimulationAndTheRestStay) {
  ASSERT_NE(gm, nullptr);
  Object* course = gm->BG_Parent.Get();
  ASSERT_NE(course, nullptr);
  const Camera* cam = Camera::Main();
  ASSERT_NE(cam, nullptr);
  const float camZ = cam->GetObject()->Position().z;
  const float behind = camZ - GameManager::kPassedPieceMargin - 5;
  const float justBehind = camZ - GameManager::kPassedPieceMargin + 5;  // within the margin

  Ref<Object> passed = Piece("passed", course, 0, behind);
  Object* margin = Piece("margin", course, 10, justBehind);
  Object* ahead = Piece("ahead", course, 20, camZ + 40);
  Object* elsewhere = Piece("elsewhere", CreateObject("notTheCourse"), 30, behind);
  Object* kinematic = Piece("kinematic", course, 40, behind);
  kinematic->GetComponent<Rigidbody>()->isKinematic = true;
  Object* drifting = Piece("drifting", course, 50, behind);  // never at rest: no gravity, moving
  auto* drift = drifting->GetComponent<Rigidbody>();
  drift->useGravity = false;
  drifting->SetPosition({50, 60, behind});
  drift->velocity = {0, 0, -1};

  Frames(5);
  ASSERT_NE(passed.Get(), nullptr) << "not yet asleep";
  for (Object* o : {margin, ahead, elsewhere, kinematic, drifting}) {
    SCOPED_TRACE(o->Name());
    EXPECT_TRUE(o->ActiveSelf());
  }
  const int colliders = rt.physics->ColliderCount();
  Frames(150);  // 5 s: the boxes on floors fall asleep after 2 s at rest
  EXPECT_EQ(passed.Get(), nullptr);
  EXPECT_EQ(rt.physics->ColliderCount(), colliders - 1);
  for (Object* o : {margin, ahead, elsewhere, kinematic, drifting}) {
    SCOPED_TRACE(o->Name());
    EXPECT_TRUE(o->ActiveSelf());
  }
  EXPECT_TRUE(margin->GetComponent<Rigidbody>()->IsSleeping());
  EXPECT_TRUE(ahead->GetComponent<Rigidbody>()->IsSleeping());
  EXPECT_FALSE(drift->IsSleeping());
  EXPECT_NEAR(ahead->Position().y, 41, 0.05f);  // untouched where it came to rest
}

// A slice zone (a trigger with its knife contact slicer, given a body by the cut) falling below
// the course stops once it is 10 below the pair and its ground; falling bodies that draw, touch or
// listen for more fall on.
TEST_F(PassedPieces, ASliceZoneFallenOutOfTheKnivesReachStopsAndOtherFallingPiecesFallOn) {
  ASSERT_NE(gm, nullptr);
  Object* course = gm->BG_Parent.Get();
  ASSERT_NE(course, nullptr);
  const float z = Camera::Main()->GetObject()->Position().z + 40;  // in view
  auto faller = [&](const std::string& name, float x, bool trigger, bool slicer) {
    Object* o = CreateObject(name, course);
    o->SetPosition({x, -3, z});
    o->AddComponent<SphereCollider>()->isTrigger = trigger;
    if (slicer) o->AddComponent<KnifeContactSlicer>();
    o->AddComponent<Rigidbody>()->mass = 100;
    return Ref<Object>(o);
  };
  Ref<Object> zone = faller("slice_zone", 0, true, true);
  Ref<Object> drawn = faller("drawn_zone", 5, true, true);
  CreateObject("mesh", drawn.Get())->AddComponent<MeshRenderer>();
  Ref<Object> solid = faller("solid_zone", 10, false, true);
  Ref<Object> plain = faller("plain_trigger", 15, true, false);
  Frames(15);  // half a second: 1.2 down, still within reach
  EXPECT_FALSE(zone->GetComponent<Rigidbody>()->IsSleeping());
  Frames(45);  // two seconds: 19 down
  auto* rb = zone->GetComponent<Rigidbody>();
  EXPECT_TRUE(rb->IsSleeping());
  EXPECT_EQ(rb->velocity, Vec3(0));
  const float y = zone->Position().y;
  EXPECT_LT(y, -10.0f);
  EXPECT_GT(y, -13.5f);  // stopped within a frame's fall of the depth
  Frames(10);
  EXPECT_EQ(zone->Position().y, y);
  for (const Ref<Object>& r : {drawn, solid, plain}) {
    ASSERT_NE(r.Get(), nullptr);
    EXPECT_LT(r->Position().y, -15.0f) << r->Name() << " fell on";
  }
}

}  // namespace
