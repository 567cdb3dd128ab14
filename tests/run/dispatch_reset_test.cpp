// Frame and fixed-step dispatch, level reset and continue, on the runner fixture scene.
#include "../runner/runner_world.h"

#include "engine/input/input.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

using namespace engine;

namespace {

// Puts GameManager into a chosen state by writing its fields, steps the RunnerWorld scene frame by
// frame, then reads back fields, canvas texts and the camera. SetUp loads the scene, lays road
// from -20 to 400 and sets the finish at 300. GameOver, Moving and IntroAnim are the shared state
// most of the tests turn on: Moving goes from -1 (waiting) through 1 (intro) to 2 (running), and
// GameOver ends at 20 once a result has been handled. Frames last 1/30 s and fixed steps 0.02 s,
// and the expected numbers follow from these.
struct DispatchTest : ::testing::Test {
  RunnerWorld w;
  GameManager* gm = nullptr;
  void SetUp() override {
    gm = &w.Load();
    w.Road(-20, 400);
    gm->finDist = 300;
  }
  // The name must be a direct child of Canvas that carries a Text, since neither lookup is checked
  // before use.
  std::string TextOf(const char* name) {
    return w.rt().scene.FindByPath(std::string("/Canvas/") + name)->GetComponent<Text>()->text;
  }
};

}  // namespace

TEST_F(DispatchTest, ResultIsHandedOffOnceOnTheNextFrame) {
  // Three different results must all end as 20. That value marks the result as handled, so the
  // frames after it must not build another screen.
  struct Case { int gameOver; } cases[] = {{1}, {2}, {5}};
  for (auto& c : cases) {
    gm->LvlReset();
    gm->finDist = 300;
    w.Frame();
    Object* before = gm->UI_canvas.Get();
    gm->GameOver = c.gameOver;
    w.Frame();
    EXPECT_EQ(gm->GameOver, 20) << c.gameOver;
    EXPECT_EQ(gm->Moving, -2) << c.gameOver;
    ASSERT_TRUE(gm->UI_canvas) << c.gameOver;
    EXPECT_NE(gm->UI_canvas.Get(), before) << "a fresh screen";
    Object* shown = gm->UI_canvas.Get();
    w.Frames(3);
    EXPECT_EQ(gm->UI_canvas.Get(), shown) << "once per result";
  }
}

TEST_F(DispatchTest, RunClockAndTimerCountOnlyWhileTheyShould) {
  w.Frames(30);
  EXPECT_EQ(gm->runTime, 0) << "waiting for the first touch";
  EXPECT_EQ(GameManager::Score_S, 0);
  gm->IntroAnim = 10;
  // IntroAnim 10 with Moving 2 is the state the intro ends in, so the clocks can be tested without
  // playing it.
  gm->Moving = 2;
  gm->CanControl = false;
  // 45 frames of 1/30 s make 1.5 s: timerCount keeps the fraction while the Timer text shows the
  // whole second, 1.
  w.Frames(45);
  EXPECT_EQ(GameManager::Score_S, 1);
  EXPECT_EQ(TextOf("Score"), "1");
  EXPECT_EQ(GameManager::Distance_S, static_cast<int>(std::floor(gm->PlayerPivot->Position().z)));
  EXPECT_NEAR(gm->timerCount, 1.5f, 1e-3f);
  EXPECT_EQ(TextOf("Timer"), "1");
  gm->GameOver = 2;
  const float timer = gm->timerCount;
  w.Frames(5);
  EXPECT_EQ(gm->timerCount, timer) << "the timer stops as soon as the run is over";
  gm->LvlReset();
  EXPECT_EQ(gm->timerCount, 0);
  EXPECT_EQ(TextOf("Timer"), "1") << "the reset leaves the timer text";
  EXPECT_EQ(TextOf("Score"), "0");
}

TEST_F(DispatchTest, FirstTouchStartsTheRunAndTurnsTheCamera) {
  w.Frames(3);
  EXPECT_EQ(gm->Moving, -1);
  // Passing true puts the finger down, and a later Frame() without an argument keeps it there;
  // passing false lifts it.
  w.Frame(true);
  EXPECT_EQ(gm->Moving, 1);
  EXPECT_EQ(gm->camRotationId, 1);
}

TEST_F(DispatchTest, FixedStepWhileWaitingRunsOnlyTheChecks) {
  gm->Moving = -1;
  gm->IntroAnim = 10;
  gm->hitCooldown = 0.5f;
  const float z = gm->PlayerPivot->Position().z;
  w.Frames(3);  // five fixed steps
  // Three frames last 0.1 s, which is five steps of 0.02 s, so the cooldown falls from 0.5 to 0.4.
  // One step more or less would miss by 0.02, far beyond the tolerance.
  EXPECT_NEAR(gm->hitCooldown, 0.5f - 5 * 0.02f, 1e-4f);
  EXPECT_EQ(gm->PlayerPivot->Position().z, z);
  gm->Moving = 0;
  w.Frames(3);
  EXPECT_NEAR(gm->hitCooldown, 0.4f, 1e-4f) << "nothing at all before the first reset's waiting";
}

TEST_F(DispatchTest, ResetFlagAndKeyResetTheLevelAndTheKeyLeavesAResultScreen) {
  gm->Moving = 2;
  gm->LvlRes = true;
  w.Frame();
  // The frame must clear the flag itself, or each following frame would reset the level again.
  EXPECT_FALSE(gm->LvlRes);
  EXPECT_EQ(gm->Moving, -1);
  gm->GameOver = 2;
  w.Frame();
  Object* screen = gm->UI_canvas.Get();
  ASSERT_EQ(gm->GameOver, 20);
  // The key's reset clears the result but leaves the screen object in place, so the pointer taken
  // before it must still match.
  w.Frame(std::nullopt, Key::Backspace);
  EXPECT_EQ(gm->GameOver, 0);
  EXPECT_EQ(gm->UI_canvas.Get(), screen);
}

TEST_F(DispatchTest, DebugColourKeysStepThroughTheSetsAndWrap) {
  std::vector<MaterialRef> sets;
  for (int i = 0; i < 4; ++i) {
    auto m = std::make_shared<Material>();
    // The red channel carries the set's index divided by ten, so shown() can read the index back
    // from the camera background.
    m->SetColor("_Tint", {static_cast<float>(i) / 10, 0, 0, 1});
    sets.push_back(m);
  }
  gm->bg_Colors = sets;
  gm->CamColor_On = true;
  gm->Level = 6;  // its own set is 6 mod 4 = 2
  auto shown = [&] { return static_cast<int>(std::lround(Camera::Main()->background.r * 10)); };
  std::vector<int> right, left;
  for (int i = 0; i < 5; ++i) {
    w.Frame(std::nullopt, Key::RightArrow);
    right.push_back(shown());
  }
  // Back to no shift, so the left presses start from the level's own set 2 and the first one shows
  // 1.
  gm->bgColorShift = 0;
  for (int i = 0; i < 4; ++i) {
    w.Frame(std::nullopt, Key::LeftArrow);
    left.push_back(shown());
  }
  EXPECT_EQ(right, (std::vector<int>{3, 0, 1, 2, 3}));
  // The third press left goes below set 0 and must wrap to 3, so a plain remainder of a negative
  // number would not do.
  EXPECT_EQ(left, (std::vector<int>{1, 0, 3, 2}));
}

TEST_F(DispatchTest, IntroRunsOnBothClocksUntilItHandsOver) {
  w.Frame(true);
  ASSERT_EQ(gm->Moving, 1);
  w.Frame();  // one frame step plus one or two fixed steps
  EXPECT_GE(gm->IntroAnim, 0);
  // The bound is 5.5 * (0.0333 + 0.02) = 0.293. Counted from zero, the frame step alone gives
  // 0.183 and two fixed steps alone 0.22, so passing it takes both clocks.
  EXPECT_GT(gm->LerpPos, 5.5f * (1.0f / 30 + 0.02f) - 1e-4f);
  ASSERT_TRUE(w.RunUntil([&] { return gm->IntroAnim == 10; }, 60));
  w.Frame();
  EXPECT_EQ(gm->Moving, 2);
}

namespace {

// Adds nothing to the fixture; it gives the reset and continue tests a suite name of their own.
struct ResetTest : DispatchTest {};

}  // namespace

TEST_F(ResetTest, LevelStartSpeedRisesFromLevel151AndStopsAt241) {
  // The speed gains 0.001 per level above 151, so level 200 gives 0.16 + 49 * 0.001 = 0.209, and
  // level 241 reaches the cap of 0.25. The levels on either side of 151 pin down where the rise
  // begins.
  struct Case { int level; float want; } cases[] = {
      {1, 0.16f}, {150, 0.16f}, {151, 0.16f}, {152, 0.161f}, {200, 0.209f}, {241, 0.25f}, {300, 0.25f}};
  for (auto& c : cases) {
    gm->Level = c.level;
    gm->LvlReset();
    EXPECT_NEAR(gm->MoveSpeed, c.want, 1e-5f) << c.level;
    EXPECT_NEAR(gm->move_targetSpeed, c.want, 1e-5f) << c.level;
    EXPECT_FLOAT_EQ(gm->move_Limits.x, 0.16f) << "demoBuild keeps the tuned lower bound";
  }
  // Without demoBuild the lower speed bound follows the level too, so at level 200 it equals the
  // start speed, 0.209.
  gm->demoBuild = false;
  gm->Level = 200;
  gm->LvlReset();
  EXPECT_NEAR(gm->move_Limits.x, 0.209f, 1e-5f);
}

TEST_F(ResetTest, ResetPutsThePairOnTheStartLineAndTheCameraOnPresetZero) {
  gm->PlayerPivot->SetPosition({1, 3, 50});
  gm->jumpBody->SetLocalPosition({0, 4, 0});
  gm->char1Mesh->SetLocalScale({1.8f, 0.6f, 1.8f});
  gm->mCam->SetPosition({2, 3, 40});
  gm->Jump = 4;
  gm->LastJump = true;
  gm->GameOver = 20;
  gm->LvlReset();
  // The reset keeps the pivot's x, while height and z return to the start line. The camera
  // likewise keeps x and y and loses just its z.
  EXPECT_EQ(gm->PlayerPivot->Position(), Vec3(1, 0.25f, -2.5f));
  EXPECT_EQ(gm->jumpBody->LocalPosition(), Vec3(0));
  EXPECT_EQ(gm->char1Mesh->LocalScale(), Vec3(1)) << "no squash carried into the new run";
  EXPECT_EQ(gm->mCam->Position(), Vec3(2, 3, 0));
  // A quaternion and its negative are the same rotation, so the absolute value of the dot product
  // is compared.
  EXPECT_GT(std::abs(glm::dot(gm->mCam->Rotation(), Euler(0, 90, 0))), 0.99999f);
  EXPECT_EQ(gm->camRotationId, -1);
  EXPECT_TRUE(gm->jumpBody->GetComponent<Rigidbody>()->isKinematic);
  EXPECT_EQ(gm->Jump, 0);
  EXPECT_FALSE(gm->LastJump);
  EXPECT_EQ(gm->Moving, -1);
  EXPECT_EQ(gm->IntroAnim, -1);
  EXPECT_FALSE(gm->CanControl);
  EXPECT_EQ(TextOf("LevelText"), "Level " + std::to_string(gm->Level));
  EXPECT_EQ(TextOf("LvlN"), std::to_string(gm->Level + 1));
}

TEST_F(ResetTest, ResetEndsThePreviousRunsTurnsBlendsWatchAndPendingCompletion) {
  w.SkipIntro(40);
  GameManager::Sliced_Total = GameManager::Sliced_Current = 1;
  w.probe().RewardLand("2");  // LevelCompleteSet pending in 2 s
  gm->camRotationId = 0;
  // A camera turn and a colour blend are both under way when the reset comes.
  gm->CamNextRotation();
  gm->ColorsNext();
  gm->LvlReset();
  const Quat held = gm->mCam->Rotation();
  const Color body = gm->Char1bMat->MainColor();
  // 90 frames are 3 s, longer than the 2 s the pending completion waits, so one that survived the
  // reset would show up here.
  w.Frames(90);
  EXPECT_EQ(gm->GameOver, 0) << "the old payout does not complete the new run";
  EXPECT_EQ(gm->mCam->Rotation(), held);
  EXPECT_EQ(gm->Char1bMat->MainColor(), body);
}

TEST_F(ResetTest, ContinueResumesTwelveBehindTheLastSafePointWithTheChecksHeld) {
  // Run, then fail by an obstacle.
  w.Frame(true);
  ASSERT_TRUE(w.RunUntil([&] { return gm->Moving == 2; }, 60));
  // The run must be well past 12 units before it fails, so that the safe point has course behind
  // the pair to lie on.
  ASSERT_TRUE(w.RunUntil([&] { return gm->PlayerPivot->Position().z > 30; }, 2000));
  const Vec3 c = gm->Char1M->Position();
  w.Box("obstacle_block", {c.x, c.y, c.z + 2}, {1, 2, 1}, RunnerWorld::kObstacleLayer);
  ASSERT_TRUE(w.RunUntil([&] { return gm->GameOver == 20; }, 60));
  const Vec3 safe = gm->lastSafePos;
  const float failedZ = gm->PlayerPivot->Position().z;
  EXPECT_NEAR(safe.z, failedZ - 12, 0.2f);
  w.Course()->FindChild("obstacle_block")->SetPosition({50, 0, 0});  // out of the way, still named
  // Lifts the finger, so that the touch after the continue counts as a new one.
  w.Frame(false);

  gm->LvlContinue();
  EXPECT_EQ(w.Events().back().rfind("Undefined: Continue From AdProgress_", 0), 0u) << w.Events().back();
  EXPECT_NE(w.Events().back().find("HitObstacle_obstacle_block"), std::string::npos) << "the hit kept in rayHit";
  gm->finDist = 300;
  EXPECT_EQ(gm->GameOver, 0);
  EXPECT_EQ(gm->Moving, -1);
  EXPECT_EQ(gm->IntroAnim, 10) << "kept";
  EXPECT_TRUE(gm->CanControl);
  EXPECT_EQ(gm->PlayerPivot->Position(), Vec3(safe.x, 0.25f, safe.z));
  EXPECT_TRUE(gm->char1Body->Child(0)->ActiveSelf());
  EXPECT_TRUE(gm->jumpBody->GetComponent<Rigidbody>()->isKinematic);
  // The checks are held, cooldown and all, for as long as the pair waits: an obstacle right
  // ahead and no ground below fail nothing before the first touch.
  const Vec3 c2 = gm->Char1M->Position();
  w.Box("obstacle_again", {c2.x, c2.y, c2.z + 0.5f}, {1, 2, 0.5f}, RunnerWorld::kObstacleLayer);
  w.Course()->SetActive(false);  // no road under the standing pair either
  // 150 frames are 5 s, more than the 2 s cooldown. If it ran down while waiting, the obstacle or
  // the missing ground would end the run within this time.
  w.Frames(150);
  EXPECT_EQ(gm->GameOver, 0) << "an idle player lost the paid-for continue";
  EXPECT_EQ(gm->Moving, -1);
  EXPECT_FLOAT_EQ(gm->hitCooldown, 2);
  EXPECT_EQ(gm->PlayerPivot->Position(), Vec3(safe.x, 0.25f, safe.z));
  w.Course()->SetActive(true);
  // Road back and obstacle gone before the touch, because from then on the checks count again.
  Destroy(w.Course()->FindChild("obstacle_again"));
  // The first touch skips the intro and steers at once; the cooldown runs from there.
  const float x1 = gm->Char1M->Position().x;
  w.Frame(true);
  EXPECT_EQ(gm->Moving, 1);
  EXPECT_FALSE(gm->continueHold);
  w.Frame();  // the finger stays down
  EXPECT_EQ(gm->Moving, 2);
  w.Frames(5);
  EXPECT_NE(gm->Char1M->Position().x, x1) << "the held finger swings the pair";
  // The seven frames since the touch last about 0.23 s, so the cooldown has started but has most
  // of its 2 s left.
  EXPECT_LT(gm->hitCooldown, 2);
  EXPECT_GT(gm->hitCooldown, 1);
}
