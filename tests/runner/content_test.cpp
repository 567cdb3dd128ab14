// The default scene carries what the runner looks up by name and child order.
#include "course/KnifeContactSlicer.h"
#include "course/Slicer.h"
#include "course/SplashAssign.h"
#include "course/Vars.h"
#include "engine/anim/anim.h"
#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/slicing/slicing.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Each test gets a freshly loaded "game" scene. If the ASSERT in SetUp fails, gtest skips the test
// body but still runs TearDown, so the log echo that was turned off here comes back on either way.
struct GameSceneTest : ::testing::Test {
  Runtime rt;
  GameManager* gm = nullptr;
  void SetUp() override {
    RegisterGameComponents();
    SetLogEcho(false);
    rt.LoadSceneNow("game");
    // One frame runs before the instance is read, so the tests see the manager and its references
    // after a first update and not merely after loading.
    rt.Frame(1.0f / 30);
    gm = GameManager::instance;
    ASSERT_NE(gm, nullptr);
  }
  void TearDown() override { SetLogEcho(true); }
};

}  // namespace

TEST_F(GameSceneTest, CreationFindsEveryCharacterPart) {
  // Both runners go through the same checks. The tuple pairs each body with its own animator,
  // paint and mask, and the parts dereferenced below are asserted first so that a missing one ends
  // the test and does not crash it.
  for (auto [body, anim, paint, mask] : {std::tuple{gm->char1Body, gm->char1Anim, gm->PaintP1, gm->trailMask1},
                                         std::tuple{gm->char2Body, gm->char2Anim, gm->paintP2, gm->trailMask2}}) {
    ASSERT_TRUE(body);
    ASSERT_TRUE(anim);
    ASSERT_TRUE(paint);
    EXPECT_TRUE(mask);
    EXPECT_NE(anim->GetObject(), body.Get()) << "the spin and the facing need two objects";
    EXPECT_EQ(body->Child(0), anim->GetObject()) << "child 0 of the body is what a break hides";
    Object* air = anim->GetObject()->FindChild("air_Trail");
    ASSERT_NE(air, nullptr);
    for (const char* t : {"air_Trail_1", "air_Trail_2"}) {
      ASSERT_NE(air->FindChild(t), nullptr) << t;
      EXPECT_NE(air->FindChild(t)->GetComponent<TrailRenderer>(), nullptr) << t;
    }
    EXPECT_NE(paint->GetComponent<TrailRenderer>(), nullptr);
    // FindParameter gives an index, and 0 is a valid one, so the check is for 0 or more.
    EXPECT_GE(anim->Controller()->FindParameter("shine"), 0);
  }
  // The two names differ in their first letter's case, and the comparison is exact.
  EXPECT_EQ(gm->PaintP1->Name(), "PaintP1");
  EXPECT_EQ(gm->paintP2->Name(), "paintP2");
  EXPECT_TRUE(gm->jumpBody);
  ASSERT_TRUE(gm->mCam);
  EXPECT_NE(gm->mCam->Child(0)->GetComponent<Camera>(), nullptr);
  ASSERT_FALSE(gm->pEndCam.empty());
  EXPECT_NE(gm->pEndCam[0]->GetComponent<Camera>(), nullptr);
}

TEST_F(GameSceneTest, TemplatesHaveTheChildrenTheRunnerUses) {
  for (const Ref<Object>& t : {gm->BrokenSphere1, gm->BrokenSphere2}) {
    ASSERT_TRUE(t);
    // An empty template would pass the loop below without a single check, so it has to fail here.
    ASSERT_GT(t->ChildCount(), 0);
    for (const auto& piece : t->Children()) {
      EXPECT_NE(piece->GetComponent<Rigidbody>(), nullptr) << piece->Name();
      EXPECT_NE(piece->GetComponent<MeshRenderer>(), nullptr) << piece->Name();
      EXPECT_EQ(piece->Layer(), kIgnoreRaycastLayer) << "pieces must not stop the runner's rays";
    }
  }
  ASSERT_TRUE(gm->pSplashLand);
  // The splash's renderer sits two levels down, on child 0 of child 0. Each level is asserted
  // before the next one is reached through it.
  ASSERT_NE(gm->pSplashLand->Child(0), nullptr);
  ASSERT_NE(gm->pSplashLand->Child(0)->Child(0), nullptr);
  EXPECT_NE(gm->pSplashLand->Child(0)->Child(0)->GetComponent<MeshRenderer>(), nullptr);
  EXPECT_TRUE(gm->OneUp);
  EXPECT_TRUE(gm->pConfettiCam);
  EXPECT_TRUE(gm->UI_Cam);
  // The colour cycle leaves out the last entry of cm_1, so a partner list may be one shorter: with
  // 5 entries in cm_1 the indexes 0 to 3 are used and 4 partners are enough. Adding 1 on the left
  // avoids the unsigned wrap that size() - 1 would give for an empty list.
  EXPECT_GE(gm->cm_2.size() + 1, gm->cm_1.size());
  EXPECT_GE(gm->cm_Rainbow.size() + 1, gm->cm_1.size());
  EXPECT_FALSE(gm->aCamCurve.Empty());
  EXPECT_FALSE(gm->aTrailJump.Empty());
  EXPECT_FALSE(gm->aSquishCurve.Empty());
}

// Knives ride on both runners deep enough for the popup's holder, and every sliceable template
// carries what the knife contact and the cut hook look for.
TEST_F(GameSceneTest, KnivesAndSliceablesCarryWhatSlicingUses) {
  const auto knives = gm->PlayerPivot->GetComponentsInChildren<Knife>();
  // Exactly two, because knives[0] and knives[1] are compared after the loop.
  ASSERT_EQ(knives.size(), 2u);
  for (Knife* k : knives) {
    Object* o = k->GetObject();
    SCOPED_TRACE(o->Name());
    int depth = 0;
    // Counts the objects strictly between the knife and the pivot. For pivot > A > B > C > D >
    // knife the walk visits D, C, B and A, so depth is 4 and the fourth ancestor, A, is still
    // below the pivot.
    for (Object* a = o->Parent(); a && a != gm->PlayerPivot.Get(); a = a->Parent()) ++depth;
    EXPECT_GE(depth, 4) << "the popup hangs from the knife's fourth ancestor, below the pivot";
    EXPECT_NE(o->GetComponent<Slicer>(), nullptr);
    EXPECT_EQ(o->Layer(), kIgnoreRaycastLayer);
    auto* rb = o->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr) << "a trigger sees only colliders of bodies";
    EXPECT_TRUE(rb->isKinematic);
    auto* c = o->GetComponent<Collider>();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->isTrigger);
    EXPECT_NE(k->SliceId(), 0) << "the Slicer started a slice";
  }
  // Ids only tell the two slices apart if they differ, so being non-zero is not enough.
  EXPECT_NE(knives[0]->SliceId(), knives[1]->SliceId());
  ASSERT_TRUE(gm->OneUp_2);
  ASSERT_GE(gm->Splashes.size(), 2u);
  for (const Ref<Object>& s : gm->Splashes) {
    ASSERT_TRUE(s);
    EXPECT_NE(s->GetComponent<SplashAssign>(), nullptr) << s->Name();
    EXPECT_NE(s->GetComponent<ParticleSystem>(), nullptr) << s->Name();
  }
  // Counted over all templates and compared with an exact total at the end. Without it the checks
  // in the loop would pass when no template had a sliceable; adding or removing one means changing
  // that total.
  int sliceables = 0;
  for (const Ref<Object>& t : gm->pCoins) {
    // Empty entries in pCoins are allowed and skipped.
    if (!t) continue;
    for (Sliceable* s : t->GetComponentsInChildren<Sliceable>(true)) {
      ++sliceables;
      Object* body = s->GetObject();
      SCOPED_TRACE(t->Name());
      EXPECT_NE(body->GetComponent<Vars>(), nullptr);
      EXPECT_NE(body->GetComponent<MeshRenderer>(), nullptr);
      // A null material would also differ from the body's and pass the next check, so it is ruled
      // out first.
      ASSERT_TRUE(s->SliceMaterial());
      EXPECT_NE(s->SliceMaterial(), body->GetComponent<MeshRenderer>()->SharedMaterial()) << "the inside reads apart";
      EXPECT_EQ(body->Layer(), kIgnoreRaycastLayer);
      auto* zone = body->GetComponentInChildren<KnifeContactSlicer>(true);
      ASSERT_NE(zone, nullptr);
      // The collider is looked up on the zone's own object; a trigger elsewhere under the body
      // does not count.
      auto* trigger = zone->GetObject()->GetComponent<Collider>();
      ASSERT_NE(trigger, nullptr);
      EXPECT_TRUE(trigger->isTrigger);
      EXPECT_EQ(zone->GetObject()->Layer(), kIgnoreRaycastLayer);
    }
  }
  EXPECT_EQ(sliceables, 3);
}

// The runners are figures: every limb the run cycle moves is there and drawn in the body colour,
// and the air parameter (set with the air trails) puts them in their air pose.
TEST_F(GameSceneTest, RunnersAreFiguresWithARunCycleAndAnAirPose) {
  for (auto [anim, mat] : {std::pair{gm->char1Anim, gm->Char1bMat}, std::pair{gm->char2Anim, gm->Char2bMat}}) {
    ASSERT_TRUE(anim);
    EXPECT_EQ(anim->CurrentState(), "run");
    // The slashes make each entry a path below the animator's object, so a limb that is moved to
    // another parent fails here even if its name stays.
    for (const char* part : {"Visual/Torso", "Visual/Head", "Visual/LegL/Mesh", "Visual/LegR/Mesh", "Visual/ArmL/Mesh",
                             "Visual/ArmR/Mesh"}) {
      Object* o = anim->GetObject()->FindChild(part);
      ASSERT_NE(o, nullptr) << part;
      auto* r = o->GetComponent<MeshRenderer>();
      ASSERT_NE(r, nullptr) << part;
      EXPECT_EQ(r->SharedMaterial(), mat) << part << " takes the body colour";
    }
  }
  for (Animator* a : {gm->char1Anim.Get(), gm->char2Anim.Get()}) a->SetBool("air", true);
  // 15 frames of 1/30 s give the animator half a second to change state; the same time is allowed
  // for the way back.
  for (int i = 0; i < 15; ++i) rt.Frame(1.0f / 30);
  EXPECT_EQ(gm->char1Anim->CurrentState(), "air");
  EXPECT_EQ(gm->char2Anim->CurrentState(), "air");
  for (Animator* a : {gm->char1Anim.Get(), gm->char2Anim.Get()}) a->SetBool("air", false);
  for (int i = 0; i < 15; ++i) rt.Frame(1.0f / 30);
  EXPECT_EQ(gm->char1Anim->CurrentState(), "run");
}
