/*
 * Checks single calls of gm->MoveForward() against tables of expected values for speed, missed
 * arches, the forced final jump, trail masks, the progress marker and the camera. The fixture
 * loads the scene, places the pivot with SkipIntro and then disables the controller, so the pair
 * advances by the steps a test asks for. Tests write controller fields directly, call Step and
 * read the fields back. The cases of a table share one controller, so a loop has to set again
 * whatever the case before it changed.
 */
#include "runner_world.h"

using namespace engine;

namespace {

struct MotionTest : ::testing::Test {
  RunnerWorld w;
  GameManager* gm = nullptr;
  void SetUp() override {
    gm = &w.Load();
    w.SkipIntro(20);
    // Keeps the finish far ahead of the pivot at z 20, so that no final jump is forced in tests
    // that don't set finDist.
    gm->finDist = 1000;
    gm->SetEnabled(false);
  }
  void Step() {
    // MoveForward scales by DeltaTime(), which gives the fixed step length only inside
    // InFixedStep.
    w.InFixedStep([&] { gm->MoveForward(); });
  }
  float PivotZ() { return gm->PlayerPivot->Position().z; }
};

}  // namespace

TEST_F(MotionTest, SpeedEasesTowardTheTargetWithinTheLimitsThenTakesTheBonus) {
  // The factor is 0.002 per step, so from 0.2 toward 0.5 the gap of 0.3 closes by 0.0006 and the
  // speed becomes 0.2006.
  const float ease = 0.1f * 0.02f;  // move_targetLerp * fixed step
  struct Case { const char* what; float speed, target, bonus; Vec2 limits; float want; } cases[] = {
      {"eases up", 0.2f, 0.5f, 0, {0.16f, 1}, 0.2f + 0.3f * ease},
      {"eases down", 0.5f, 0.2f, 0, {0.16f, 1}, 0.5f - 0.3f * ease},
      {"clamped to the lower limit", 0.1f, 0.1f, 0, {0.16f, 1}, 0.16f},
      {"clamped to the upper limit", 1.5f, 1.5f, 0, {0.16f, 1}, 1},
      {"bonus rides above the upper limit", 1, 1, 0.2f, {0.16f, 1}, 1.2f},
      {"negative bonus below the lower limit", 0.16f, 0.16f, -0.3f, {0.16f, 1}, -0.14f},
  };
  for (auto& c : cases) {
    gm->MoveSpeed = c.speed;
    gm->move_targetSpeed = c.target;
    gm->speedBonus = c.bonus;
    gm->move_Limits = c.limits;
    // The pivot is not put back between cases, so the advance is measured from where this case
    // starts.
    const float z0 = PivotZ();
    Step();
    EXPECT_NEAR(gm->MoveSpeed, c.want, 1e-6f) << c.what;
    EXPECT_NEAR(PivotZ() - z0, c.want / gm->MoveAmp, 1e-5f) << c.what << ": advance per step, not per second";
  }
}

TEST_F(MotionTest, TheBonusIsNotAccumulated) {
  struct Case { float target, want; } cases[] = {
      {1, 1.2f},        // at the upper limit
      {0.5f, 0.7f},     // below it: the held bonus must not push the speed up to the limit
      {0.16f, 0.36f},
  };
  for (auto& c : cases) {
    gm->MoveSpeed = c.target;
    gm->move_targetSpeed = c.target;
    gm->speedBonus = 0.2f;
    // With target 0.5 the speed must still read 0.7 after 500 steps, which is long enough for a
    // bonus that leaks into the eased value to show.
    for (int i = 0; i < 500; ++i) Step();
    EXPECT_NEAR(gm->MoveSpeed, c.want, 1e-4f) << c.target;
    // The bonus ends: the speed is back at the target at once.
    gm->speedBonus = 0;
    Step();
    EXPECT_NEAR(gm->MoveSpeed, c.target, 1e-4f) << c.target;
  }
}

TEST_F(MotionTest, MissedArchesCostOneSpeedDropPerTwo) {
  struct Case { int misses; float target; int wantMisses, wantDrops; float wantTarget; } cases[] = {
      {1, 0.5f, 1, 0, 0.5f},
      {2, 0.5f, 0, 1, 0.4f},
      {3, 0.5f, 0, 1, 0.4f},   // the surplus miss is lost
      {2, 0.16f, 0, 1, 0.16f}, // already at the lower limit: stays, the drop still counts
  };
  for (auto& c : cases) {
    // The drop counter adds up across calls, so it is cleared for wantDrops to mean this case
    // alone.
    gm->missCount = 0;
    gm->ar_MissCount = c.misses;
    gm->move_targetSpeed = c.target;
    Step();
    EXPECT_EQ(gm->ar_MissCount, c.wantMisses) << c.misses;
    EXPECT_EQ(gm->missCount, c.wantDrops) << c.misses;
    EXPECT_FLOAT_EQ(gm->move_targetSpeed, c.wantTarget) << c.misses;
  }
}

TEST_F(MotionTest, FinalJumpIsForcedOnlyPastTheFinishAndOnlyOnce) {
  struct Case { float z; int jump; bool lastJump; bool wantForced; } cases[] = {
      {251, 0, false, false},     // exactly 1.004 x finDist
      {251.05f, 0, false, true},
      {251.05f, 4, false, false},  // a jump under way
      {251.05f, 0, true, false},   // already the final jump
  };
  for (auto& c : cases) {
    // A forced jump moves finDist to 100 past the pivot (351.05 here), so it must go back to 250
    // or the later cases would lie before the finish.
    gm->finDist = 250;
    gm->Jump = c.jump;
    gm->LastJump = c.lastJump;
    gm->MoveSpeed = gm->move_targetSpeed = 0.2f;
    w.SkipIntro(c.z);
    gm->Jump = c.jump;
    LogCapture log;
    Step();
    EXPECT_EQ(log.Contains(LogLevel::Info, "ForceEnd jump"), c.wantForced) << c.z;
    if (c.wantForced) {
      EXPECT_TRUE(gm->LastJump);
      EXPECT_EQ(gm->Jump, 2) << "took off in the same call";
      EXPECT_FLOAT_EQ(gm->finDist, c.z + 100);
    }
  }
}

TEST_F(MotionTest, TrailMasksShowOnlyBeforeZ8) {
  struct Case { float z; bool want; } cases[] = {{7.9f, true}, {8, false}, {30, false}, {-2, true}};
  for (auto& c : cases) {
    gm->MoveSpeed = gm->move_targetSpeed = 0.16f;
    // The bonus cancels the speed exactly; otherwise the step could carry the pivot from 7.9
    // toward the boundary at 8.
    gm->speedBonus = -0.16f;  // stands still
    w.SkipIntro(c.z);
    Step();
    EXPECT_EQ(gm->trailMask1->ActiveSelf(), c.want) << c.z;
    EXPECT_EQ(gm->trailMask2->ActiveSelf(), c.want) << c.z;
  }
}

TEST_F(MotionTest, ProgressMarkerFollowsPivotOverFinDist) {
  // With finDist 1000, z 500 is half way: -140 + 280 * 0.5 = 0. Ratios outside 0 to 1 are clamped,
  // so z 2000 gives 140 and z -5 gives -140.
  gm->progressRange = {-140, 140};
  struct Case { float z; float want; } cases[] = {{0, -140}, {500, 0}, {1000, 140}, {2000, 140}, {-5, -140}};
  for (auto& c : cases) {
    w.SkipIntro(c.z);
    Step();
    EXPECT_NEAR(gm->progress_point->LocalPosition().x, c.want, 0.5f) << c.z;
    EXPECT_FLOAT_EQ(gm->progress_point->LocalPosition().y, 5) << "y kept";
  }
}

TEST_F(MotionTest, CameraFollowFactorGrowsFromItsFloorAndThenSitsOnTheBody) {
  gm->camFollowT = 0;
  gm->IntroAnim = 0;
  Step();
  EXPECT_FLOAT_EQ(gm->camFollowT, 0) << "no follow before the intro's first phase is over";
  gm->IntroAnim = 10;
  Step();
  EXPECT_FLOAT_EQ(gm->camFollowT, 0.1f);
  // The first follow step lifts the factor to its floor of 0.1, then 45 steps of 0.02 add 0.9. The
  // float sum may miss 1 slightly, so exact equality is tested only after one more step.
  for (int i = 0; i < 45; ++i) Step();
  EXPECT_NEAR(gm->camFollowT, 1, 1e-5f) << "0.9 s of follow steps";
  Step();
  EXPECT_EQ(gm->camFollowT, 1) << "held at its ceiling";
  EXPECT_EQ(gm->mCam->Position(), gm->jumpBody->Position());
}
