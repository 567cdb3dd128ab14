/*
 * Checks how the runner steers its two characters by setting the controller's fields directly,
 * running single steering steps and reading back the swing state, curves and positions. Swing
 * states run from -2 (at rest) and -1 (moving out) through 0 (approach) to 1 and 2 (swings), and
 * the curve position in LerpPos belongs to whichever state is current. The knot tests read the
 * touch before each step, because the step acts on the hold flag and press state that the reading
 * leaves behind. Controller fields persist between steps, so each table row sets the ones its
 * outcome depends on.
 */
#include "runner_world.h"

#include "engine/input/input.h"

using namespace engine;

namespace {

struct SteeringTest : ::testing::Test {
  RunnerWorld w;
  GameManager* gm = nullptr;
  void SetUp() override {
    gm = &w.Load();
    w.SkipIntro(5);
    gm->noHit_Force = true;   // the steering is tested on its own, without the checks
    gm->SetEnabled(false);    // steps are driven by hand
  }
  RunnerProbe p() { return w.probe(); }
  // Puts the pair in mirrored positions, x and -x, with the other coordinates zero. The steering
  // target is not touched, so a test that depends on targetPos1 sets it as well.
  void PlaceChar1(float x) {
    gm->Char1->SetLocalPosition({x, 0, 0});
    gm->Char1M->SetLocalPosition({x, 0, 0});
    gm->Char2->SetLocalPosition({-x, 0, 0});
    gm->Char2M->SetLocalPosition({-x, 0, 0});
  }
  // MoveChars runs inside a fixed step so that it sees the fixed step time, the 0.02 s that the
  // state table adds to its expected positions.
  void Step() {
    w.InFixedStep([&] { gm->MoveChars(); });
  }
};

}  // namespace

TEST_F(SteeringTest, SwingCurveStartsOnTheSideAwayFromCharacterOne) {
  struct Case { float char1X; float amplitude; float want0, wantHalf, want1; } cases[] = {
      {3, -5, 5, -5, 5},    // right of centre: A = -amplitude
      {-3, -5, -5, 5, -5},  // left of centre: A = +amplitude
      {0, -5, -5, 5, -5},   // exactly 0 counts as left
  };
  for (auto& c : cases) {
    PlaceChar1(c.char1X);
    // A non-zero start makes the reset to 0 inside aCv visible.
    gm->LerpPos = 0.7f;
    gm->aCv(c.amplitude, 1);
    Curve& x = p().aCurveX();
    EXPECT_EQ(gm->LerpPos, 0) << c.char1X;
    EXPECT_FLOAT_EQ(x.Evaluate(0), c.want0) << c.char1X;
    EXPECT_FLOAT_EQ(x.Evaluate(0.5f), c.wantHalf) << c.char1X;
    EXPECT_FLOAT_EQ(x.Evaluate(1), c.want1) << c.char1X;
    // Reading 1.5 gives the value at 0.5, so the swing curve repeats beyond 1; a curve that held
    // its end would give want1 here.
    EXPECT_FLOAT_EQ(x.Evaluate(1.5f), c.wantHalf) << c.char1X;
  }
}

TEST_F(SteeringTest, MoveCurveEndsOnTheCharactersOwnSideForAPositiveAmplitude) {
  // The end value is the amplitude with the sign of the character's side: 7 at x = 2 ends at 7,
  // and at x = -2 it ends at -7. A negative amplitude swaps the sides, and 0 again counts as left.
  struct Case { float char1X, amplitude, wantEnd; } cases[] = {
      {2, 7, 7}, {-2, 7, -7}, {0, 7, -7}, {2, -7, -7}, {-2, -7, 7},
  };
  for (auto& c : cases) {
    PlaceChar1(c.char1X);
    gm->aCv(c.amplitude, 3);
    Curve& x = p().aCurveX();
    EXPECT_FLOAT_EQ(x.Evaluate(0), 0);
    EXPECT_FLOAT_EQ(x.Evaluate(1), c.wantEnd) << c.char1X << " " << c.amplitude;
    // Unlike the swing curve, this one holds its last value past time 1.
    EXPECT_FLOAT_EQ(x.Evaluate(3), c.wantEnd);
  }
}

TEST_F(SteeringTest, TrailCurveComesWithTheSwingCurvesOnlyWhenTrailMoveTypeIsZeroOrLess) {
  gm->OndulationSize = {5, 2, 0};
  PlaceChar1(3);
  // A single key makes the curve a constant 42, a value no rebuild here would produce, so it shows
  // whether aCv replaced the curve.
  p().aCurveY() = Curve({{0, 42, 0, 0}});
  gm->TrailMove_Type = 1;
  gm->aCv(-5, 1);
  EXPECT_EQ(p().aCurveY().Evaluate(0.5f), 42) << "left alone";
  gm->TrailMove_Type = 0;
  gm->aCv(-5, 1);
  // Right of centre: B = OndulationSize.y, negated by TwistRight.
  EXPECT_FLOAT_EQ(p().curveAmpY(), -2);
  EXPECT_FLOAT_EQ(p().aCurveY().Evaluate(0.5f), -2);
  EXPECT_FLOAT_EQ(p().aCurveY().Evaluate(1), 0);
  // Without TwistRight the sign is not negated, so the same side and size give 2 instead of -2.
  gm->TwistRight = false;
  gm->aCv(-5, 1);
  EXPECT_FLOAT_EQ(p().aCurveY().Evaluate(0.5f), 2);
}

TEST_F(SteeringTest, TrailCurveIsRebuiltOnlyWhenCharacterOneChangesSide) {
  gm->OndulationSize = {5, 2, 0};
  PlaceChar1(3);
  // -1 means that no trail curve has been built yet; afterwards the value is 1 or 0 for the side
  // it was built for.
  ASSERT_EQ(p().trailCurveDir(), -1);
  gm->TrailCurveY();  // the first call builds at once
  EXPECT_EQ(p().trailCurveDir(), 1);
  // aCv_Y(2, 5, 1), character right of centre: keys (-5, 2), (0, 0), (5, 2).
  EXPECT_FLOAT_EQ(p().aCurveY().Evaluate(-5), 2);
  EXPECT_FLOAT_EQ(p().aCurveY().Evaluate(0), 0);
  EXPECT_FLOAT_EQ(p().aCurveY().Evaluate(5), 2);

  // The rows run in order, and each starts from the direction the previous one left. With prev at
  // 1 the limit is 1.5, so 1.4 switches the direction to 0 and 1.6 switches it back to 1, although
  // x stays right of centre throughout.
  struct Case { float prev, x; int wantDir; } steps[] = {
      {1, 2, 1},     // moving right while built for the right: nothing
      {1, 1.4f, 0},  // x below prev * 1.5: built for the other side
      {1, 1.4f, 0},  // and not again
      {1, 1.6f, 1},  // back
  };
  for (auto& s : steps) {
    p().prevChar1X() = s.prev;
    PlaceChar1(s.x);
    gm->TrailCurveY();
    EXPECT_EQ(p().trailCurveDir(), s.wantDir) << s.prev << " " << s.x;
  }
}

TEST_F(SteeringTest, DefaultTrailCurveIsReadAtZeroToOneSoItNeverReachesItsAmplitude) {
  gm->OndulationSize = {5, 1, 0};  // B = -1 right of centre with TwistRight
  gm->TrailMove_Type = 1;
  PlaceChar1(7);
  gm->TrailCurveY();
  // Position 0 maps to t = 0.5, a tenth of the way from the key at 0 to the key at 5. A smooth
  // rise to 1 gives 3 * 0.1^2 - 2 * 0.1^3 = 0.028 there, and at t = 1 it gives 0.104. The outer
  // key at 5 lies far beyond the range that is read.
  struct Case { float char1X; float want; } cases[] = {{-5, 0}, {0, 0.028f}, {5, 0.104f}};
  for (auto& c : cases) {
    float t = InverseLerp(-5, 5, c.char1X);
    EXPECT_NEAR(p().aCurveY().Evaluate(t), c.want, 0.002f) << c.char1X;
  }
}

// One steering step from each swing state, held or released.
TEST_F(SteeringTest, SwingStateTable) {
  // A step changes state first and then advances the curve, so rows that enter a new state expect
  // its start position plus one dt: 0.4 for a swing, 0.3 for moving out.
  const float dt = 0.02f;
  struct Case {
    const char* what;
    int from;
    float lerpPos;
    bool held;
    float char1X;
    int want;
    float wantLerpPos;
  } cases[] = {
      {"at rest, held: approach", -2, 0, true, 7, 0, dt},
      {"moving out, held: approach", -1, 0.6f, true, 7, 0, dt},
      {"approach, curve time past 0.35: swing", 0, 0.36f, true, 7, 1, 0.4f + dt},
      {"approach near the centre: swing", 0, 0.1f, true, 0.3f, 1, 0.4f + dt},
      {"approach", 0, 0.1f, true, 7, 0, 0.1f + dt},
      {"swing", 1, 0.5f, true, 7, 1, 0.5f + dt},
      {"swing at f_ThStart + 1: rebuilt", 1, 1.2f, true, 7, 1, 0.2f + dt},
      {"swing at 0: rebuilt", 1, 0, true, 7, 1, 0.2f + dt},
      {"intro swing held behaves as swing", 2, 0.5f, true, 7, 2, 0.5f + dt},
      {"swing released: moving out", 1, 0.5f, false, 7, -1, 0.3f + dt},
      {"intro swing released: moving out", 2, 0.5f, false, 7, -1, 0.3f + dt},
      {"approach released: moving out", 0, 0.2f, false, 7, -1, 0.3f + dt},
      {"moving out", -1, 0.5f, false, 7, -1, 0.5f + dt},
      {"moving out done: at rest", -1, 1, false, 7, -2, 0},
      {"at rest stays", -2, 0.4f, false, 7, -2, 0.4f},
  };
  for (auto& c : cases) {
    PlaceChar1(c.char1X);
    gm->OndulateStep = c.from;
    gm->LerpPos = c.lerpPos;
    gm->moveOn = c.held;
    // 5 is the value left by a finished knot. It keeps knots out of the table, so a released row
    // shows only the change of swing state.
    gm->btnPress = 5;
    Step();
    EXPECT_EQ(gm->OndulateStep, c.want) << c.what;
    EXPECT_NEAR(gm->LerpPos, c.wantLerpPos, 1e-5f) << c.what;
  }
}

TEST_F(SteeringTest, NewTouchTurnsApproachIntoSwingAndResetsTheHold) {
  gm->OndulateStep = 0;
  // Both counters start away from 0 so that the resets caused by the new touch can be seen.
  gm->loopsFinished = 3;
  gm->btnPress = 5;
  w.rt().input.ReleasePointer();
  gm->ReadTouch();
  EXPECT_EQ(p().touchState(), -1);
  EXPECT_FALSE(gm->moveOn);
  w.rt().input.PressPointer();
  gm->ReadTouch();
  EXPECT_TRUE(gm->moveOn);
  EXPECT_EQ(gm->OndulateStep, 1);
  EXPECT_EQ(gm->loopsFinished, 0);
  EXPECT_EQ(gm->btnPress, 0);
  EXPECT_EQ(p().touchState(), 1);
  // Other swing states are left to the steering step.
  for (int s : {-2, -1, 1, 2}) {
    // A frame with the pointer up has to come first, or the next press would be a continued hold
    // and not a new touch.
    w.rt().input.ReleasePointer();
    gm->ReadTouch();
    gm->OndulateStep = s;
    w.rt().input.PressPointer();
    gm->ReadTouch();
    EXPECT_EQ(gm->OndulateStep, s);
  }
}

TEST_F(SteeringTest, TargetsStayWithinRestPosAndCharacterTwoMirrorsCharacterOne) {
  gm->LerpSpeed = 1000;  // anchors land on their targets in one step
  gm->RestPos = {7, 0, 0};
  gm->OndulateStep = 1;
  gm->moveOn = true;
  gm->btnPress = 5;
  PlaceChar1(7);
  float lo = 0, hi = 0;
  // 300 steps cover 6 s of fixed time, long enough for the target to reach both ends of the swing.
  for (int i = 0; i < 300; ++i) {
    Step();
    const float x1 = p().targetPos1().x;
    lo = std::min(lo, x1);
    hi = std::max(hi, x1);
    ASSERT_LE(std::abs(gm->Char1->LocalPosition().x), 7.0f);
    ASSERT_FLOAT_EQ(gm->Char2->LocalPosition().x, -gm->Char1->LocalPosition().x);
  }
  EXPECT_NEAR(lo, -5, 0.05f);  // the held swing spans +-OndulationSize.x
  EXPECT_NEAR(hi, 5, 0.05f);
}

TEST_F(SteeringTest, ReleaseSendsEachCharacterToTheRestPositionOnItsSide) {
  gm->LerpEase = 50;
  for (float start : {2.0f, -2.0f}) {
    PlaceChar1(start);
    gm->OndulateStep = 1;
    gm->LerpPos = 0.6f;
    gm->moveOn = false;
    gm->btnPress = 5;
    // 400 steps are 8 s, enough to pass through moving out (-1), come to rest (-2) and settle
    // within 0.05 of the rest position.
    for (int i = 0; i < 400; ++i) Step();
    EXPECT_EQ(gm->OndulateStep, -2);
    EXPECT_NEAR(gm->Char1M->LocalPosition().x, start > 0 ? 7 : -7, 0.05f) << start;
    EXPECT_NEAR(gm->Char2M->LocalPosition().x, start > 0 ? -7 : 7, 0.05f) << start;
  }
}

namespace {

// Frames of touch reading, each followed by one steering step.
struct KnotTest : SteeringTest {
  // The pointer is set once and then left alone, so the first frame can be a new touch and the
  // remaining ones are a continued hold.
  void HoldFrames(int n, bool down) {
    if (down)
      w.rt().input.PressPointer();
    else
      w.rt().input.ReleasePointer();
    for (int i = 0; i < n; ++i) {
      gm->ReadTouch();  // frame time 1/30 s
      Step();
    }
  }
  // The target is moved along with the character so that no earlier target pulls it away. The last
  // reading is made with the pointer up, which makes the next press count as new.
  void StartAtRest(float char1X) {
    PlaceChar1(char1X);
    p().targetPos1() = {char1X, 0, 0};
    gm->OndulateStep = -2;
    gm->btnPress = 5;
    gm->CanControl = true;
    w.rt().input.ReleasePointer();
    gm->ReadTouch();
  }
};

}  // namespace

TEST_F(KnotTest, AHoldLongerThanTheThresholdStartsAKnotOnTheFirstStepAfterRelease) {
  // The hold timer reaches 1 after 0.2 s, so 6 frames of 1/30 s give exactly 1 and 9 frames give
  // 1.5; only a value above 1 starts a knot. A loops value of -1 leaves the crossing counter as
  // the hold produced it.
  struct Case { const char* what; int holdFrames; float startX; int loops; bool wantKnot; } cases[] = {
      {"0.3 s hold from the side", 9, 7, -1, true},
      {"0.2 s tap: hold timer exactly 1", 6, 7, -1, false},
      {"begun near the centre", 9, 0.05f, -1, false},
      {"two crossings counted", 9, 7, 2, false},
      {"one crossing counted", 9, 7, 1, true},
  };
  for (auto& c : cases) {
    StartAtRest(c.startX);
    HoldFrames(c.holdFrames, true);
    // The counter is set after the hold because the new touch resets it to 0.
    if (c.loops >= 0) gm->loopsFinished = c.loops;
    ASSERT_EQ(gm->btnPress, 0) << c.what;
    w.rt().input.ReleasePointer();
    gm->ReadTouch();
    Step();
    EXPECT_EQ(gm->btnPress == 1, c.wantKnot) << c.what;
    EXPECT_EQ(gm->CanControl, !c.wantKnot) << c.what;
    if (c.wantKnot) {
      EXPECT_EQ(p().touchState(), 2) << c.what;
    }
  }
}

TEST_F(KnotTest, AKnotSwingsAsIfHeldThenEndsAndReleasesInTheSameStep) {
  StartAtRest(7);
  HoldFrames(9, true);
  w.rt().input.ReleasePointer();
  gm->ReadTouch();
  int steps = 0;
  // The bound of 500 steps turns a knot that does not end into a failed assertion instead of an
  // endless loop.
  while (gm->btnPress != 5 && steps < 500) {
    Step();
    ++steps;
    if (gm->btnPress == 1) {
      ASSERT_GE(gm->OndulateStep, 0) << "held while knotting";
    }
  }
  ASSERT_EQ(gm->btnPress, 5);
  EXPECT_TRUE(gm->CanControl);
  EXPECT_EQ(gm->OndulateStep, -1) << "released in the step the knot ended";
  // Blocked until a new touch: a finger already down when the knot ended is not new.
  HoldFrames(3, true);
  EXPECT_EQ(gm->btnPress, 5);
  // Three held frames left the block in place. One frame with the pointer up followed by one with
  // it down makes a new touch, which brings btnPress back to 0.
  HoldFrames(1, false);
  HoldFrames(1, true);
  EXPECT_EQ(gm->btnPress, 0) << "a new touch frees it";
}

TEST_F(KnotTest, AKnotBackAtTheCentreEndsEarlyWithAColourStep) {
  gm->OndulateStep = 1;
  // The knot is set up by hand part-way through a swing, with the character 0.2 from the centre,
  // so a single step is enough to end it.
  gm->LerpPos = 0.4f;
  gm->btnPress = 1;
  gm->moveOn = false;
  PlaceChar1(0.2f);
  const int cId = gm->cId;
  Step();
  EXPECT_EQ(gm->btnPress, 5);
  EXPECT_NE(gm->cId, cId);
  EXPECT_EQ(gm->OndulateStep, -1);
}

TEST_F(KnotTest, AfterAKnotAReleaseEarlyInTheSwingSendsCharacterOneAcross) {
  // The character stands at 3, right of centre, so a plain release ends at 7. With knotArmed at 1,
  // the same release at curve position 0.3 ends at -7.
  struct Case { int knotArmed; float want; } cases[] = {{1, -7}, {0, 7}};
  for (auto& c : cases) {
    PlaceChar1(3);
    gm->OndulateStep = 1;
    gm->LerpPos = 0.3f;
    gm->btnPress = 5;
    gm->moveOn = false;
    p().knotArmed() = c.knotArmed;
    Step();
    EXPECT_FLOAT_EQ(p().aCurveX().Evaluate(1), c.want) << c.knotArmed;
  }
}

TEST_F(SteeringTest, ColoursStepOnEveryOtherStepInsideTheBand) {
  PlaceChar1(0.1f);
  // With target and character both at 0.1 and the swing at rest, the character stays inside the
  // band for all six steps.
  p().targetPos1() = {0.1f, 0, 0};
  gm->OndulateStep = -2;
  gm->moveOn = false;
  gm->cId = 0;
  std::vector<int> ids;
  for (int i = 0; i < 6; ++i) {
    Step();
    ids.push_back(gm->cId);
  }
  // The first step already changes the colour and the next one skips, so six steps give three
  // changes.
  EXPECT_EQ(ids, (std::vector<int>{1, 1, 2, 2, 3, 3}));
}
