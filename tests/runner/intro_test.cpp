// The run-in's rates and the tutorial prompts of levels 1 and 2.
#include "runner_world.h"

#include "engine/assets/assets.h"
#include "engine/time/time.h"
#include "screens/UI_Objs.h"

using namespace engine;

namespace {

// The manager is disabled after loading, so the intro advances only when a test calls it and every
// expected value can be worked out from the number of calls.
struct IntroTest : ::testing::Test {
  RunnerWorld w;
  GameManager* gm = nullptr;
  void SetUp() override {
    gm = &w.Load();
    gm->SetEnabled(false);
  }
  // One intro call as a fixed step makes it.
  bool Call(bool held) {
    // The finger reaches the intro in two ways, as moveOn and as the argument b1, and both must
    // say the same.
    gm->moveOn = held;
    bool b1 = held;
    bool goOn = false;
    // The callback's result is not returned by InFixedStep, so it leaves through the captured
    // goOn.
    w.InFixedStep([&] { goOn = w.probe().IntroSteps(b1, 0.02f); });
    return goOn;
  }
};

}  // namespace

TEST_F(IntroTest, RunInStartsFromTheCharactersSideAndRisesWithTheFinger) {
  EXPECT_FALSE(Call(true)) << "the call ends inside the run-in";
  EXPECT_EQ(gm->IntroAnim, 0);
  EXPECT_EQ(gm->LerpEase, 50);
  EXPECT_TRUE(gm->Stencil_BG->ActiveSelf());
  // One held step of 0.02 s at rate 5.5 moves LerpPos from 0 to 0.11, which puts the pivot 1.1
  // past StartPos in the check further down.
  EXPECT_NEAR(gm->LerpPos, 1 * 0.02f * 5.5f, 1e-6f);
  // Character 1 at x 0 counts as left of centre: the swing goes to -A first.
  EXPECT_LT(gm->Char1->LocalPosition().x, 0);
  EXPECT_FLOAT_EQ(gm->Char2->LocalPosition().x, -gm->Char1->LocalPosition().x);
  EXPECT_FLOAT_EQ(gm->PlayerPivot->LocalPosition().z, gm->StartPos + 10 * gm->LerpPos);
  EXPECT_EQ(gm->PaintP1->GetComponent<TrailRenderer>()->time, 1.43f);
}

// The two starting points lie on either side of the threshold. Lifted at 0.4 the run-in must fall
// back on every call, and lifted at 0.55 it must leave state 0 within 60 calls.
TEST_F(IntroTest, LiftedEarlyTheRunInSlidesBackPastTheThresholdItFinishes) {
  Call(true);
  struct Case { float from; bool wantDone; } cases[] = {{0.4f, false}, {0.55f, true}};
  for (auto& c : cases) {
    gm->IntroAnim = 0;
    gm->LerpPos = c.from;
    float last = c.from;
    for (int i = 0; i < 60 && gm->IntroAnim == 0; ++i) {
      Call(false);
      if (!c.wantDone) {
        ASSERT_LT(gm->LerpPos, last) << "slides back toward 0";
        last = gm->LerpPos;
      }
    }
    EXPECT_EQ(gm->IntroAnim != 0, c.wantDone) << c.from;
    if (!c.wantDone) {
      // Each call takes off 0.6 * 5.5 * 0.02 = 6.6 % of what is left, so 60 calls leave 0.4 *
      // 0.934^60, about 0.007. The value nears 0 without reaching it.
      EXPECT_NEAR(gm->LerpPos, c.from * std::pow(1 - 0.6f * 5.5f * 0.02f, 60.0f), 1e-4f);
    }
  }
}

TEST_F(IntroTest, HandOverSetUpStepsTheColoursAndSwingsBeforeHandingOver) {
  Call(true);
  // Written by hand to put the run-in near its end without stepping there. The next held call must
  // pass through the set-up and into state 2, and it returns true where a call inside the run-in
  // returns false.
  gm->LerpPos = 0.76f;
  const int cId = gm->cId;
  EXPECT_TRUE(Call(true));
  EXPECT_EQ(gm->IntroAnim, 2) << "set-up and swing in the same call";
  EXPECT_EQ(gm->OndulateStep, 2);
  EXPECT_FALSE(gm->CanControl);
  EXPECT_NE(gm->cId, cId);
  EXPECT_FALSE(gm->Stencil_BG->ActiveSelf());
  gm->LerpPos = 0.68f;
  Call(true);
  EXPECT_EQ(gm->IntroAnim, 10);
  EXPECT_EQ(gm->btnPress, 5);
  EXPECT_TRUE(gm->CanControl);
  EXPECT_EQ(gm->LerpEase, gm->easeDefault);
}

namespace {

// Starts with the intro already handed over (IntroAnim 10), so that MoveChars gets as far as the
// tutorial check.
struct PromptTest : IntroTest {
  void SetUp() override {
    IntroTest::SetUp();
    // The prompt clones whatever UI_gOver refers to, so this template gives each prompt a name
    // that Screens can count. The cast is needed because Template hands out a const object.
    gm->UI_gOver = const_cast<Object*>(Assets().Template("rn_prompt_screen"));
    gm->IntroAnim = 10;
    gm->noHit_Force = true;  // no road here; the prompts are tested on their own
  }
  int Screens() {
    int n = 0;
    // Objects marked for destruction can still be in the child list, so they are left out of the
    // count.
    for (const auto& c : gm->Canvas->Children()) n += c->Name() == "rn_prompt_screen(Clone)" && !c->DestroyPending();
    return n;
  }
  // One tutorial check at pivot z with the finger as given.
  void At(int level, float z, bool held) {
    gm->Level = level;
    gm->moveOn = held;
    Vec3 p = gm->PlayerPivot->Position();
    gm->PlayerPivot->SetPosition({p.x, p.y, z});
    w.InFixedStep([&] { gm->MoveChars(); });
  }
};

}  // namespace

// Inside a window the finger's state is logged either way, but a screen opens only for the awaited
// finger: a held one at a release prompt, a lifted one at a cross prompt. So a row can have a
// wantLog and a wantStep of 0. A null wantLog means that z is outside the level's windows.
TEST_F(PromptTest, PromptsOnlyInTheirWindowsAndOnlyForTheAwaitedFinger) {
  struct Case { int level; float z; bool held; const char* wantLog; int wantStep; } cases[] = {
      {1, 12, true, "Tut_Release: True", 1},
      {1, 12, false, "Tut_Release: False", 0},
      {1, 25, false, "Tut_Cross: False", 2},
      {1, 25, true, "Tut_Cross: True", 0},
      {1, 10.85f, true, nullptr, 0},  // bounds are strict
      {1, 20, true, nullptr, 0},
      {2, 16, true, "Tut_Release: True", 1},
      {2, 30, false, "Tut_Cross: False", 3},
      {2, 80, true, "Tut_Release: True", 1},
      {2, 84.3f, true, nullptr, 0},  // between the second release and cross windows
      {2, 85, false, "Tut_Cross: False", 3},
      {3, 12, true, nullptr, 0},
  };
  for (auto& c : cases) {
    // A prompt sets the time scale to 0, so each case starts the clock again.
    SetTimeScale(1);
    // Screens from earlier cases may still hang under the canvas, so only the difference counts.
    const int before = Screens();
    LogCapture log;
    At(c.level, c.z, c.held);
    const auto lines = log.Texts(LogLevel::Info);
    // rfind with position 0 matches only at the start of the line, which makes it a prefix test.
    const bool logged = std::any_of(lines.begin(), lines.end(), [](auto& t) { return t.rfind("Tut_", 0) == 0; });
    EXPECT_EQ(logged, c.wantLog != nullptr) << c.level << " z " << c.z;
    if (c.wantLog) {
      EXPECT_TRUE(log.Contains(LogLevel::Info, c.wantLog)) << c.level << " z " << c.z;
    }
    EXPECT_EQ(Screens() - before, c.wantStep ? 1 : 0) << c.level << " z " << c.z;
    if (c.wantStep) {
      auto* screen = gm->UI_canvas->GetComponent<UI_Objs>();
      EXPECT_EQ(screen->tutorInput, c.wantStep > 1 ? "cross" : "release");
      EXPECT_EQ(TimeScale(), 0) << "the prompt stops the game clock";
    }
  }
  // The time scale would otherwise stay at 0 for the code that runs next.
  SetTimeScale(1);
}

TEST_F(PromptTest, NoPromptsWithTheTutorialOff) {
  gm->IntroTutorial = false;
  LogCapture log;
  // The same level, place and finger open a prompt in the table above, so the silence here comes
  // from IntroTutorial alone.
  At(1, 12, true);
  EXPECT_EQ(log.Count(LogLevel::Info), 0);
  EXPECT_EQ(Screens(), 0);
}
