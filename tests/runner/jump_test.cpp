/*
 * Drives the jump by hand and checks its state number after each call: 2 in flight, 4 in the
 * squash or bounce, 5 while settling and 0 when done. Launch places the runners, writes j_Pos and
 * the extras and calls JumpStart; after that At moves the runners and Update makes one step.
 * Progress follows from where the runners stand between the two ends in j_Pos, so At has to come
 * before Update. A launch during flight is ignored, which is why tests that launch in a loop reset
 * Jump first. The final-jump tests build on the same helpers but let the take-off choose the
 * landing mark.
 */
#include "runner_world.h"

#include "engine/anim/anim.h"

using namespace engine;

namespace {

// The finish is put at 1000, far from the landings, because a landing close to it skips the ground
// ray. The road from -20 to 500 gives that ray something to hit.
struct JumpTest : ::testing::Test {
  RunnerWorld w;
  GameManager* gm = nullptr;
  void SetUp() override {
    gm = &w.Load();
    w.SkipIntro(10);
    gm->finDist = 1000;
    gm->SetEnabled(false);
    w.Road(-20, 500);
  }
  // SkipIntro takes the z to stand at, so it also serves to move the runners during a test.
  void At(float z) { w.SkipIntro(z); }
  void Update() {
    w.InFixedStep([&] { w.probe().JumpUpdate(); });
  }
  void Start() {
    w.InFixedStep([&] { gm->JumpStart(); });
  }
  // Launches as a spring does: it writes the jump's values, then calls JumpStart.
  void Launch(float from, float to, float heightAdd = 0, float speedAdd = 0) {
    At(from);
    gm->j_Pos = {from, to};
    gm->JumpHeightAdd = heightAdd;
    gm->JumpSpeedAdd = speedAdd;
    Start();
  }
  float BodyY() { return gm->jumpBody->LocalPosition().y; }
  int Splashes() {
    int n = 0;
    for (const auto& c : gm->BG_Parent->Children()) n += c->Name() == "rn_splash(Clone)";
    return n;
  }
};

}  // namespace

TEST_F(JumpTest, NormalJumpStatesPerCall) {
  Launch(10, 30);
  EXPECT_EQ(gm->Jump, 2) << "take-off runs once and hands on to the flight in the same call";
  EXPECT_EQ(gm->speedBonus, 0);
  EXPECT_TRUE(gm->char1Anim->GetObject()->FindChild("air_Trail")->ActiveSelf());
  EXPECT_TRUE(gm->char1Anim->GetBool("air") && gm->char2Anim->GetBool("air")) << "the air pose with the air trails";

  // Halfway between 10 and 30, so the progress is 0.5 and the height is at its peak.
  At(20);
  Update();
  EXPECT_EQ(gm->Jump, 2);
  EXPECT_NEAR(BodyY(), gm->JumpHeight, 1e-4f) << "peak at the middle of the jump";
  EXPECT_NEAR(gm->jumpAdd, 0.5f, 1e-5f);

  At(30.2f);
  Update();
  EXPECT_EQ(gm->Jump, 4) << "landed (3) and into the squash (4) in one call";
  EXPECT_EQ(gm->tmpName, "road");
  EXPECT_EQ(Splashes(), 2);
  EXPECT_FALSE(gm->char1Anim->GetObject()->FindChild("air_Trail")->ActiveSelf());
  EXPECT_FALSE(gm->char1Anim->GetBool("air") || gm->char2Anim->GetBool("air"));

  // Squash: until squashTime passes 10 (2.5 s) and jumpAdd_2 passes 0.9.
  int squash = 0;
  // The cap of 1000 calls turns a state that never ends into a failed check and not a hang.
  while (gm->Jump == 4 && squash < 1000) {
    Update();
    ++squash;
  }
  // 2.5 s is 125 calls of 0.02 s. The tolerance is just over one step, because rounding can push a
  // strict bound to the next call.
  EXPECT_NEAR(squash * 0.02f, 2.5f, 0.021f);
  EXPECT_EQ(gm->Jump, 5);
  // Starts at 1 because the call that ended the squash counts as the first settling step. 0.9 s is
  // then 45 calls.
  int settle = 1;
  while (gm->Jump == 5 && settle < 1000) {
    Update();
    ++settle;
  }
  EXPECT_NEAR(settle * 0.02f, 0.9f, 0.021f);
  EXPECT_EQ(gm->Jump, 0) << "6 passes to 0 in the same call";
  EXPECT_EQ(BodyY(), 0);
  EXPECT_EQ(gm->char1Mesh->LocalScale(), Vec3(1));
  EXPECT_EQ(gm->spinT, 0);
}

TEST_F(JumpTest, JumpStartIsIgnoredInTheAirAndRestartsDuringSquashOrSettle) {
  Launch(10, 30);
  // Values no real launch here would use, so it shows whether the flight took them for a new
  // take-off.
  gm->j_Pos = {99, 99};
  Start();
  EXPECT_EQ(gm->Jump, 2);
  EXPECT_EQ(gm->j_Pos, Vec2(99, 99)) << "the launcher's write stands, but no new take-off";
  // The squash and settle states are set directly, which saves playing a whole landing for each.
  for (int state : {4, 5}) {
    gm->Jump = state;
    Launch(40, 60);
    EXPECT_EQ(gm->Jump, 2) << state;
    EXPECT_EQ(gm->jumpAdd, 0) << state;
  }
}

// The spin value is 0.05 after take-off and grows by 0.05 per flight step. It is 0.85 on step 16
// and 0.9 on step 17, so 17 is the first step past 0.87.
TEST_F(JumpTest, ShineFiresAtHalfSpinAndTheSpinStartsAt087) {
  gm->spinT = 0;
  // The 30 steps below end at z 13, far short of the mark at 60, so no landing disturbs the spin.
  Launch(10, 60);
  int shineStep = -1, spinStep = -1;
  const Quat rest = gm->char1Anim->GetObject()->LocalRotation();
  for (int i = 1; i <= 30; ++i) {
    At(10 + 0.1f * static_cast<float>(i));
    Update();
    if (shineStep < 0 && gm->char1Anim->GetTrigger("shine")) shineStep = i;
    if (spinStep < 0 && gm->char1Anim->GetObject()->LocalRotation() != rest) spinStep = i;
  }
  EXPECT_EQ(shineStep, 9) << "0.05 per step from 0.05 at take-off: 0.5 on the 9th flight step";
  EXPECT_EQ(spinStep, 17);
}

TEST_F(JumpTest, OnlyAJumpLongerThan30GetsTheFarJumpBoost) {
  struct Case { float length; float want; } cases[] = {{30, 0}, {30.01f, 0.2f}, {12, 0}};
  for (auto& c : cases) {
    // Without these resets the second launch would be ignored as still in flight, and a boost from
    // one case would show up in the next.
    gm->Jump = 0;
    gm->speedBonus = 0;
    Launch(10, 10 + c.length);
    EXPECT_FLOAT_EQ(gm->speedBonus, c.want) << c.length;
  }
}

// With equal ends the length is 0 and a plain division would give NaN. NaN equals nothing, so the
// check fails on it as well.
TEST_F(JumpTest, ZeroLengthJumpHasProgressZeroThroughout) {
  Launch(10, 10);
  At(10);
  Update();
  EXPECT_EQ(gm->jumpAdd, 0);
}

TEST_F(JumpTest, LandingOverNoRoadFailsAsAFall) {
  Destroy(w.Course());
  // Destroy only marks the road; the flush removes it before the landing ray is cast.
  w.rt().scene.FlushDestroys();
  Launch(10, 30);
  At(30.5f);
  Update();
  EXPECT_EQ(gm->Jump, 0) << "no squash and no splash";
  EXPECT_EQ(Splashes(), 0);
  EXPECT_EQ(gm->GameOver, 2);
  EXPECT_FALSE(gm->CanControl);
  EXPECT_FLOAT_EQ(gm->hitCooldown, gm->AfterHitShiled_Time);
  EXPECT_FALSE(gm->jumpBody->GetComponent<Rigidbody>()->isKinematic);
  EXPECT_EQ(gm->Char1Mat->renderQueue, 2002);
  EXPECT_EQ(gm->Char1bMat->renderQueue, 1999);
  EXPECT_TRUE(gm->char1Body->Child(0)->ActiveSelf()) << "a fall does not break the pair";
}

// With the road gone, a ray would find nothing and end in a fall, as in the test above. State 4
// and the untouched tmpName therefore show that no ray was cast. The mark at 30 and the runners at
// 30.2 are both less than 1 short of the finish at 30.9.
TEST_F(JumpTest, LandingWithinOneOfTheFinishCastsNoRay) {
  gm->finDist = 30.9f;
  gm->tmpName = "kept";
  Destroy(w.Course());
  w.rt().scene.FlushDestroys();
  Launch(10, 30);
  At(30.2f);
  Update();
  EXPECT_EQ(gm->Jump, 4) << "no ray, so no fall";
  EXPECT_EQ(gm->tmpName, "kept");
}

TEST_F(JumpTest, PolysurfaceLandingLeavesNoSplash) {
  Destroy(w.Course());
  w.rt().scene.FlushDestroys();
  // The box takes the road's place under the mark, so the ray has a hit and there is no fall; what
  // it hits by name decides about the splash.
  w.Box("pPolySurface12", {0, -0.5f, 30}, {20, 1, 10});
  Launch(10, 30);
  At(30.2f);
  Update();
  EXPECT_EQ(gm->Jump, 4);
  EXPECT_EQ(Splashes(), 0);
}

namespace {

// The row at 100 lies between the finish at 90 and the end at 160, and LastJump makes the next
// JumpStart a final jump.
struct FinalJumpTest : JumpTest {
  void SetUp() override {
    JumpTest::SetUp();
    Object* row = CreateObject("reward_row", gm->BG_Parent.Get());
    row->SetPosition({0, 0, 100});
    gm->finDist = 90;
    gm->finDist_End = 160;
    gm->move_targetSpeed = 0.36f;  // two speed steps above the lower limit
    gm->LastJump = true;
  }
};

}  // namespace

// The mark is the row's z plus 20 per speed step plus 10. A step is 0.1 above 0.16, so 0.36 gives
// 2 steps and 150. Targets at or below 0.16 give 0 steps and 110, and a target of 3 is held at 14
// steps, which gives 390.
TEST_F(FinalJumpTest, LandingMarkLiesBeyondTheRowByTheSpeedSteps) {
  struct Case { float target; float wantEnd; } cases[] = {
      {0.36f, 100 + 2 * 20 + 10}, {0.16f, 110}, {0.05f, 110}, {3, 100 + 14 * 20 + 10}};
  for (auto& c : cases) {
    gm->Jump = 0;
    gm->move_targetSpeed = c.target;
    LogCapture log;
    // The landing value 0 is a dummy: a final jump overwrites j_Pos.y at take-off and keeps only
    // the start.
    Launch(95, 0);
    EXPECT_EQ(gm->Jump, 2);
    EXPECT_FLOAT_EQ(gm->j_Pos.x, 95);
    EXPECT_NEAR(gm->j_Pos.y, c.wantEnd, 1e-3f) << c.target;
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Jpos:95 - ")) << c.target;
  }
}

TEST_F(FinalJumpTest, FlightEasesToTheFinalHeightAndOvershootCompletesWithoutPayout) {
  const int coins = gm->CoinsTotal;
  Launch(95, 0);
  // The last step stands at 95 + 59.7 = 154.7, past the landing mark at 150 but short of
  // finDist_End at 160. The state must still be 2, so with a row it is the row's end and not the
  // mark that ends the flight.
  for (int i = 0; i < 200; ++i) {
    At(95 + 0.3f * static_cast<float>(i));
    if (95 + 0.3f * static_cast<float>(i) > 159) break;
    Update();
    ASSERT_EQ(gm->Jump, 2);
    ASSERT_FALSE(gm->noHit_Force) << "the flight keeps the target rays on";
  }
  EXPECT_NEAR(BodyY(), gm->LastJumpHeight, 0.05f);
  At(161);
  Update();
  EXPECT_EQ(gm->GameOver, 1) << "past the end of the row";
  EXPECT_EQ(gm->Jump, 4) << "into the bounce at once";
  // The bounce writes its own start and end into j_Pos, so from here on the mark is 3 to 7 ahead
  // of its start.
  EXPECT_GE(gm->j_Pos.y - gm->j_Pos.x, 3);
  EXPECT_LE(gm->j_Pos.y - gm->j_Pos.x, 7);
  EXPECT_EQ(gm->CoinsTotal, coins);

  At(gm->j_Pos.y + 0.5f);
  Update();
  EXPECT_EQ(gm->Jump, 0) << "bounce down, settle in one step, end";
  EXPECT_EQ(gm->Moving, -2);
  EXPECT_EQ(gm->speedBonus, -(gm->MoveSpeed * gm->LastBounce_Speed));
}

// A course without a finish: the forced final jump has no row to land on.
TEST_F(FinalJumpTest, WithoutARewardRowTheFlightEndsAtItsLandingMarkAndCompletesWithoutPayout) {
  Destroy(gm->BG_Parent->FindChild("reward_row"));
  // One frame lets the destruction take effect before the take-off looks for the row.
  w.Frames(1);
  gm->finDist = 195;  // as the forced jump sets it: 100 past the pivot
  gm->finDist_End = -1;
  const int coins = gm->CoinsTotal;
  LogCapture log;
  Launch(95, 0);
  const float mark = gm->j_Pos.y;
  EXPECT_NEAR(mark, 95 + 2 * 20 + 10, 1e-3f);  // measured from the pivot
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "completes without a payout"));
  for (float z = 95; z < mark; z += 0.5f) {
    At(z);
    Update();
    ASSERT_EQ(gm->Jump, 2) << z;
    // With finDist_End at -1 there is no real end to work a speed from, so each step checks that
    // the bonus has not become infinite or NaN.
    ASSERT_TRUE(std::isfinite(gm->speedBonus)) << z;
  }
  At(mark + 0.5f);
  Update();
  EXPECT_EQ(gm->GameOver, 1);
  EXPECT_EQ(gm->Jump, 4);
  EXPECT_EQ(gm->CoinsTotal, coins);
}

TEST_F(FinalJumpTest, FlightCountsAsLandedOnceTheRunIsOver) {
  Launch(95, 0);
  // 120 is short of both the mark at 150 and the end at 160, so only GameOver can end the flight
  // here.
  At(120);
  gm->GameOver = 2;
  Update();
  EXPECT_EQ(gm->Jump, 4);
}
