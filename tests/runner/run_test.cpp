// Whole runs, frame by frame with scripted touches, on small courses of box colliders.
#include "runner_world.h"

#include "engine/input/input.h"
#include "engine/random/random.h"

#include <functional>

using namespace engine;

namespace {

// Leaves the controller enabled, so intro, steering, jumps and failures all come from running
// frames. Load already runs one frame without any course, so a test must lay its road before it
// calls StartAndHandOver.
struct RunTest : ::testing::Test {
  RunnerWorld w;
  GameManager* gm = nullptr;
  void SetUp() override {
    gm = &w.Load();
    // Far enough that runs ending before z 300 never meet the forced final jump.
    gm->finDist = 300;
    gm->IntroTutorial = false;
  }
  float PivotZ() { return gm->PlayerPivot->Position().z; }
  float BodyY() { return gm->jumpBody->LocalPosition().y; }
  // First touch, held through the intro until the pair is handed over.
  void StartAndHandOver() {
    // Only this frame presses; later frames pass no touch change, so the finger stays down until a
    // test calls Frame(false).
    w.Frame(true);
    ASSERT_TRUE(w.RunUntil([&] { return gm->Moving == 2; }, 60));
  }
  // Failed in a fixed step, and the frame step that followed handed the run to a new screen.
  void ExpectFailedAndHandedOff() {
    // GameOver holds 2 only between the fixed step and the frame step after it. The watch looks
    // after every fixed step, so it catches a value that is already gone when the frame ends.
    ASSERT_TRUE(w.watch().First(2).has_value());
    EXPECT_EQ(w.watch().First(20), w.watch().First(2));
    EXPECT_EQ(gm->GameOver, 20);
    EXPECT_EQ(gm->Moving, -2);
  }
  // Stops at the first frame at or past z, so the pivot may overshoot by up to a frame's travel.
  // The cap of 20000 frames turns a stalled run into a failure, not a hang.
  void RunTo(float z) { ASSERT_TRUE(w.RunUntil([&] { return PivotZ() >= z; }, 20000)) << z; }
  // A launch as a spring does it.
  void Spring(float length) {
    // Holds the take-off z and the landing mark: Spring(25) at z 20 gives {20, 45}. It must be set
    // before JumpStart.
    gm->j_Pos = {PivotZ(), PivotZ() + length};
    gm->JumpStart();
  }
};

}  // namespace

TEST_F(RunTest, IntroRunsInAndHandsOverToSteering) {
  w.Road(-20, 400);
  w.Frame(true);
  EXPECT_EQ(gm->Moving, 1);
  // A value outside the accepted range of 5 to 7, so the check fails if the run-in never ends.
  float runInEndZ = -100;
  int runInFrames = 0;
  while (gm->IntroAnim <= 0 && runInFrames < 30) {
    w.Frame();
    ++runInFrames;
    // Read in the very frame in which the phase changes, because the pivot keeps moving
    // afterwards.
    if (gm->IntroAnim > 0) runInEndZ = PivotZ();
  }
  // Three frames of 1/30 s are 0.1 s, the first frame count that leaves some room above 0.07 s.
  EXPECT_LE(runInFrames, 3) << "about 0.07 s with the finger held";
  EXPECT_GT(runInEndZ, 5);
  EXPECT_LT(runInEndZ, 7);
  EXPECT_FALSE(gm->Stencil_BG->ActiveSelf()) << "hidden in the hand-over swing";
  ASSERT_TRUE(w.RunUntil([&] { return gm->IntroAnim == 10; }, 60));
  EXPECT_EQ(gm->btnPress, 5);
  EXPECT_TRUE(gm->CanControl);
  EXPECT_EQ(gm->LerpEase, gm->easeDefault);
  w.Frame();
  EXPECT_EQ(gm->Moving, 2);
  // The pair is steered as a mirror image: character 2 takes the negated x of character 1.
  EXPECT_EQ(gm->Char2M->LocalPosition().x, -gm->Char1M->LocalPosition().x);
}

TEST_F(RunTest, HoldingSwingsThePairAcrossAndReleasingSendsItToRest) {
  w.Road(-20, 400);
  StartAndHandOver();
  int crossings = 0;
  float lo = 0, hi = 0;
  float prev = gm->Char1M->LocalPosition().x;
  for (int i = 0; i < 150; ++i) {  // 5 s held
    w.Frame();
    const float x = gm->Char1M->LocalPosition().x;
    // Counts changes of side between frames, by comparing the signs of the old and the new x.
    crossings += (x > 0) != (prev > 0);
    lo = std::min(lo, x);
    hi = std::max(hi, x);
    prev = x;
    // Checked in every frame, so the mirror rule must hold during the swing and not just at its
    // ends.
    ASSERT_FLOAT_EQ(gm->Char2M->LocalPosition().x, -x);
  }
  EXPECT_GE(crossings, 6);
  EXPECT_LT(lo, -1.5f);
  EXPECT_GT(hi, 1.5f);
  EXPECT_GE(std::abs(gm->OndulateStep), 1);
  // Noted before the release, because the side character 1 is on at that moment decides whether it
  // comes to rest at 7 or at -7.
  const bool right = gm->Char1M->LocalPosition().x > 0;
  w.Frame(false);
  // 240 frames are 8 s, time for the swing to settle into the rest state, -2.
  w.Frames(240);
  EXPECT_EQ(gm->OndulateStep, -2);
  EXPECT_NEAR(gm->Char1M->LocalPosition().x, right ? 7 : -7, 0.3f);
  EXPECT_EQ(gm->GameOver, 0);
}

TEST_F(RunTest, AKnotStartsOnReleaseAfterALongHoldAndEndsOnItsOwn) {
  w.Road(-20, 400);
  StartAndHandOver();
  w.Frame(false);
  w.Frames(120);  // at rest
  ASSERT_EQ(gm->OndulateStep, -2);
  w.Frame(true);
  // With the frame that pressed, the finger is down for 9 frames, or 0.3 s.
  w.Frames(8);  // 0.3 s
  w.Frame(false);
  EXPECT_EQ(gm->btnPress, 0) << "this frame's fixed steps still saw the finger";
  // The release is seen by the fixed steps of the following frame, so the knot starts one frame
  // after the finger goes up.
  w.Frame();
  EXPECT_EQ(gm->btnPress, 1) << "the knot runs";
  EXPECT_FALSE(gm->CanControl);
  // No touch is sent while the knot runs, so the return to state 5 has to come from the knot
  // itself.
  ASSERT_TRUE(w.RunUntil([&] { return gm->btnPress == 5; }, 120));
  EXPECT_TRUE(gm->CanControl);
  w.Frames(240);
  EXPECT_EQ(gm->OndulateStep, -2);
}

TEST_F(RunTest, ASlopeJumpLiftsThePairAndLandsItOnTheRoad) {
  w.Road(-20, 400);
  StartAndHandOver();
  RunTo(20);
  Spring(25);
  float peak = 0;
  // RunUntil evaluates the predicate before each frame, so it can sample the height along the way;
  // the peak is found without knowing its frame.
  ASSERT_TRUE(w.RunUntil([&] {
    peak = std::max(peak, BodyY());
    return gm->Jump == 4;
  }, 2000));
  EXPECT_NEAR(peak, gm->JumpHeight, 0.3f);
  // State 4 is entered only once the pivot is beyond the landing mark.
  EXPECT_GT(PivotZ(), gm->j_Pos.y);
  ASSERT_TRUE(w.RunUntil([&] { return gm->Jump == 0; }, 300));
  EXPECT_EQ(gm->GameOver, 0);
  EXPECT_EQ(BodyY(), 0);
  w.Frame();
  EXPECT_NEAR(gm->lastSafePos.z, PivotZ(), 0.2f) << "the safe point follows the pair on the ground";
}

TEST_F(RunTest, LandingOverAGapFailsAsAFall) {
  // The road is missing from z 30 to 60. A spring of 20 from z 22 aims at 42, well inside the gap.
  w.Road(-20, 30);
  w.Road(60, 400);
  StartAndHandOver();
  RunTo(22);
  Spring(20);
  ASSERT_TRUE(w.RunUntil([&] { return gm->GameOver != 0; }, 2000));
  ExpectFailedAndHandedOff();
  EXPECT_EQ(gm->Jump, 0);
  // Child 0 is the whole model, which a crash hides and replaces with a "broken" child; after a
  // fall it stays visible.
  EXPECT_TRUE(gm->char1Body->Child(0)->ActiveSelf()) << "fallen, not broken";
}

TEST_F(RunTest, AnObstacleBreaksThePairAndTheNextFrameHandsTheRunOn) {
  w.Road(-20, 400);
  // The box is as wide as the road, so it is hit wherever the swing has taken the pair. Being 1
  // deep around z 40, it has its front face at 39.5.
  w.Box("obstacle_spikes", {0, 1, 40}, {20, 2, 1}, RunnerWorld::kObstacleLayer);
  StartAndHandOver();
  ASSERT_TRUE(w.RunUntil([&] { return gm->GameOver != 0; }, 3000));
  ExpectFailedAndHandedOff();
  EXPECT_NE(gm->char1Body->FindChild("broken"), nullptr);
  EXPECT_FALSE(gm->char1Body->Child(0)->ActiveSelf());
  EXPECT_EQ(gm->rayHit.Name(), "obstacle_spikes");
  const auto events = w.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "Start: 00001");
  // Rounded down: a pivot at 38.8 with finDist 300 is 12.93 percent and is reported as 12.
  const int percent = static_cast<int>(std::floor(PivotZ() / gm->finDist * 100));
  EXPECT_EQ(events[1].rfind("Fail: Progress_" + std::to_string(percent), 0), 0u) << events[1];
  EXPECT_NE(events[1].find(" Distance_" + std::to_string(GameManager::Distance_S) + " | HitObstacle_obstacle_spikes"),
            std::string::npos)
      << events[1];
  EXPECT_NEAR(gm->Char1M->Position().z, 40 - 0.5f - 0.7f, 0.1f) << "seen up to 0.7 ahead of character 1";
  // Ten further frames must leave the pivot exactly here, which shows that the run has really
  // stopped.
  const float z = gm->PlayerPivot->Position().z;
  w.Frames(10);
  EXPECT_EQ(gm->PlayerPivot->Position().z, z) << "stopped";
}

TEST_F(RunTest, ThirteenStepsOffTheRoadFailTheRun) {
  w.Road(-20, 40);
  StartAndHandOver();
  // Released so that the pair goes to rest and runs straight off the end of the road at z 40.
  w.Frame(false);
  ASSERT_TRUE(w.RunUntil([&] { return gm->GameOver != 0; }, 3000));
  ExpectFailedAndHandedOff();
  EXPECT_EQ(gm->noGroundCount, 13);
  // Character 1's ray is 0.1 ahead of it; 13 steps at MoveSpeed / MoveAmp each.
  const float perStep = gm->MoveSpeed / gm->MoveAmp;
  // The pivot, not the pair: the failure hands the jump body to physics with a push. A frame's
  // second fixed step may still advance the pivot before the frame step stops the run.
  EXPECT_NEAR(PivotZ() + 0.1f, 40 + 13 * perStep, 2 * perStep);
}

TEST_F(RunTest, PastTheFinishWithoutASpringTheFinalJumpIsForced) {
  w.Road(-20, 400);
  // The forced jump takes its landing mark from this row, so the row has to exist before the pivot
  // passes the finish.
  CreateObject("reward_row", gm->BG_Parent.Get())->SetPosition({0, 0, 80});
  gm->finDist = 60;
  gm->finDist_End = 500;
  LogCapture log;
  StartAndHandOver();
  ASSERT_TRUE(w.RunUntil([&] { return gm->LastJump; }, 5000));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "ForceEnd jump"));
  EXPECT_GT(PivotZ(), 60 * 1.004f);
  // The threshold is 60.24. The narrow window shows that the jump is forced within a few steps of
  // passing it.
  EXPECT_LT(PivotZ(), 60 * 1.004f + 0.1f);
  EXPECT_NEAR(gm->finDist - 100, PivotZ(), 2 * gm->MoveSpeed / gm->MoveAmp) << "100 past the pivot at the time";
  EXPECT_EQ(gm->Jump, 2);
  EXPECT_NEAR(gm->j_Pos.y, 80 + 10, 1e-3f) << "landing mark 10 past the row start at the lowest speed";
}

TEST_F(RunTest, TheRewardLandingPaysStoresAndCompletesTheLevelLater) {
  // The road ends at 100, short of the target at 130, so only the final jump can reach the reward.
  w.Road(-20, 100);
  CreateObject("reward_row", gm->BG_Parent.Get())->SetPosition({0, 0, 110});
  Object* row = CreateObject("targets", w.Course());
  // The part of the name after "reward_" becomes the multiplier, "5" here.
  w.Box("reward_5", {0, 11, 130}, {20, 4, 1}, RunnerWorld::kObstacleLayer)->SetParent(row);
  gm->finDist = 100;
  gm->finDist_End = 200;
  gm->Level = 3;
  GameManager::Sliced_Total = 8;
  // The payout multiplies the slices made, not the total: 6 * 5 = 30 coins.
  GameManager::Sliced_Current = 6;
  const int coins = gm->CoinsTotal;
  StartAndHandOver();
  RunTo(95);
  // Must be set before the launch, since JumpStart treats the jump as the final one by this flag.
  gm->LastJump = true;  // the finish spring
  Spring(0);
  ASSERT_TRUE(w.RunUntil([&] { return gm->Moving == -2; }, 3000));
  EXPECT_EQ(gm->CoinsTotal, coins + 30);
  EXPECT_EQ(GameManager::Reward_Multiplier, "5");
  EXPECT_EQ(w.rt().prefs.GetInt("TwinRun_Coins"), coins + 30);
  EXPECT_EQ(w.rt().prefs.GetInt("TwinRun_Level"), 4);
  // Coins and level are stored at the landing, but the level counts as completed only after
  // HappyEnd_Delay.
  EXPECT_EQ(gm->GameOver, 0);
  const int paidAt = w.frames();
  ASSERT_TRUE(w.RunUntil([&] { return gm->GameOver != 0; }, 200));
  EXPECT_NEAR((w.frames() - paidAt) / 30.0f, gm->HappyEnd_Delay, 2.0f / 30);
  EXPECT_EQ(gm->GameOver, 1);
  // GameOver 1 lasts until the next frame's step, which shows the result and sends the event.
  w.Frame();
  EXPECT_EQ(gm->GameOver, 20);
  EXPECT_EQ(w.Events().back(), "Complete: 00003");
}

TEST_F(RunTest, NextLevelReloadsTheSceneAndPlaysTheStoredLevel) {
  // Written after Load, so the running controller still has level 1. That separates its own raised
  // value, 2, from the stored 7.
  w.rt().prefs.SetInt("TwinRun_Level", 7);
  gm->runTime = 99;  // marks this controller
  gm->NextLevel();
  EXPECT_EQ(gm->Level, 2) << "raised, but the reload reads the store";
  // The reload happens in this frame and replaces the controller, so from here on w.gm() must be
  // used instead of gm.
  w.Frame();
  ASSERT_NE(GameManager::instance, nullptr);
  EXPECT_EQ(w.gm().runTime, 0) << "a new controller";
  // The new controller needs a frame of its own to start and read the stored level.
  w.Frame();
  EXPECT_EQ(w.gm().Level, 7);
  EXPECT_EQ(w.gm().Moving, -1);
  EXPECT_EQ(w.rt().scene.Name(), "runner");
}

TEST_F(RunTest, SameScriptSameRun) {
  // Plays 900 frames (30 s) with a touch cycle of 40 frames: down at 0, up at 25, so 25 held and
  // 15 free.
  auto play = [](RunnerWorld& world) {
    GameManager& g = world.Load();
    g.finDist = 300;
    world.Road(-20, 400);
    world.Box("obstacle_late", {0, 1, 90}, {20, 2, 1}, RunnerWorld::kObstacleLayer);
    for (int f = 0; f < 900; ++f) {
      std::optional<bool> touch;
      if (f % 40 == 0) touch = true;
      if (f % 40 == 25) touch = false;
      world.Frame(touch);
    }
    const Vec3 p = g.PlayerPivot->Position();
    const Vec3 c = g.Char1M->Position();
    // The floats are later compared exactly, without a tolerance, so even the smallest drift
    // between the two runs fails the test.
    return std::vector<float>{p.x, p.y, p.z, c.x, c.y, c.z, g.MoveSpeed, static_cast<float>(g.GameOver),
                              static_cast<float>(g.cId), g.LerpPos};
  };
  RandomSeed(7);
  RunnerWorld a;
  auto first = play(a);
  // Seeded again before the second world is built, so that loading and playing both draw the same
  // random sequence as the first time.
  RandomSeed(7);
  RunnerWorld b;
  EXPECT_EQ(first, play(b));
}
