/*
 * Checks how game time drives components, routines and delayed calls, then how input scripts are
 * parsed and replayed and how a runtime looks up its systems. The timing tests share a fixture
 * that holds one runtime and one object, and they advance it by hand in frames of 1/30 s, so
 * expected counts follow from arithmetic and not from a clock. Small probe components count what
 * the runtime calls on them. Routines and delayed calls are started on a component first, and
 * frames are then run to see which of them progress. The last tests use an input state or a
 * runtime of their own.
 */
#include "engine/app/runtime.h"
#include "engine/input/input.h"
#include "engine/physics/physics_system.h"
#include "engine/scene/scene.h"
#include "engine/time/time.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Probe component whose counters tell apart fixed steps, frames, delayed calls and routine
// progress. Only the names registered in Methods can be reached by string; AfterSeconds and
// AfterFlag are started by calling them directly.
struct Clockwork final : ComponentOf<Clockwork> {
  static constexpr const char* kTypeName = "Clockwork";
  int fixed = 0, frames = 0, calls = 0, frameSteps = 0, secondsDone = 0, untilDone = 0;
  bool flag = false;
  void FixedUpdate() override { ++fixed; }
  void Update() override { ++frames; }
  void Methods(MethodTable& t) override {
    t.Add("Ping", [this] { ++calls; });
    // The lambda builds a new routine at each start by name, so two starts do not share one
    // coroutine.
    t.AddRoutine("Counter", [this] { return Counter(); });
  }
  Routine Counter() {
    // Never finishes by itself, so it ends only when it is stopped or its object is deactivated or
    // destroyed. The first pass runs inside the start, so n frames leave frameSteps at n + 1.
    for (;;) {
      ++frameSteps;
      co_await WaitFrame{};
    }
  }
  Routine AfterSeconds(float s) {
    co_await WaitSeconds{s};
    ++secondsDone;
  }
  Routine AfterFlag() {
    // The lambda reads the member at each poll, so a test can set flag between frames and have it
    // seen on the next one.
    co_await WaitUntil{[this] { return flag; }};
    ++untilDone;
  }
};

struct TimeTest : ::testing::Test {
  // Members are initialised in declaration order: the runtime must exist before the object is
  // created, and the object before the component is added to it.
  Runtime rt;
  Object* o = CreateObject("clock");
  Clockwork* c = o->AddComponent<Clockwork>();
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // Input is opened before the frame runs, the same order a test must keep when it injects a
      // press itself.
      rt.input.BeginFrame();
      rt.Frame(1.0f / 30);
    }
  }
};

}  // namespace

TEST_F(TimeTest, FixedStepsAccumulateAtPointZeroTwoSeconds) {
  Frames(30);  // one second: 50 fixed steps
  EXPECT_EQ(c->frames, 30);
  EXPECT_EQ(c->fixed, 50);
  EXPECT_FLOAT_EQ(FixedDeltaTime(), 0.02f);
}

TEST_F(TimeTest, TimeScaleZeroFreezesFixedStepsWaitsAndCallsButNotFramesOrRoutineSteps) {
  c->StartRoutine(c->Counter());
  c->StartRoutine(c->AfterSeconds(0.5f));
  c->Invoke("Ping", 0.5f);
  EXPECT_EQ(c->frameSteps, 1);  // the first step runs inside the start
  SetTimeScale(0);
  Frames(60);
  EXPECT_EQ(c->fixed, 0);
  EXPECT_EQ(c->frames, 60);
  // One step inside the start plus 60 frames: a frame wait counts frames, not game time.
  EXPECT_EQ(c->frameSteps, 61);
  EXPECT_EQ(c->secondsDone, 0);
  EXPECT_EQ(c->calls, 0);
  EXPECT_FLOAT_EQ(DeltaTime(), 0.0f);
  SetTimeScale(1);
  // 16 / 30 is about 0.533 s; 15 frames would land right on 0.5 s, where rounding could decide the
  // result.
  Frames(16);  // a little over 0.5 s of game time
  EXPECT_EQ(c->secondsDone, 1);
  EXPECT_EQ(c->calls, 1);
}

TEST_F(TimeTest, InputIsReadWhileFrozen) {
  SetTimeScale(0);
  // Frames() is not used here because the press has to fall between BeginFrame and Frame.
  rt.input.BeginFrame();
  rt.input.PressPointer();
  rt.Frame(1.0f / 30);
  EXPECT_TRUE(GetMouseButtonDown(0));
  EXPECT_EQ(TouchCount(), 1);
}

TEST_F(TimeTest, DelayedCallsRunOncePerRequestAndZeroDelayWaitsForTheNextPass) {
  c->Invoke("Ping", 0);
  c->Invoke("Ping", 0);
  EXPECT_EQ(c->calls, 0);  // never inside the request
  Frames(1);
  EXPECT_EQ(c->calls, 2);  // calls do not merge
  c->Invoke("Ping", 1.0f);
  EXPECT_TRUE(c->IsInvoking("Ping"));
  c->CancelInvoke("Ping");
  // 40 frames are about 1.33 s, well past the cancelled call's 1 s delay, so a surviving call
  // would have raised the count to 3.
  Frames(40);
  EXPECT_EQ(c->calls, 2);
}

TEST_F(TimeTest, RoutinesAndCallsEndWithTheirObject) {
  c->StartRoutine(c->Counter());
  c->Invoke("Ping", 0.1f);
  Destroy(o);
  Frames(10);
  // Only the scheduler is asked, since c must not be touched once its object is destroyed.
  EXPECT_EQ(rt.scheduler.RoutineCount(), 0u);
}

TEST_F(TimeTest, DeactivationEndsRoutinesButDelayedCallsSurvive) {
  c->StartRoutine(c->Counter());
  c->Invoke("Ping", 0.1f);
  o->SetActive(false);
  Frames(10);
  // Still the single step from the start, while the 0.1 s call came due within the 10 frames
  // (about 0.33 s).
  EXPECT_EQ(c->frameSteps, 1);
  EXPECT_EQ(c->calls, 1);
}

TEST_F(TimeTest, WaitUntilPollsOncePerFrameAndStopEndsARoutine) {
  c->StartRoutine(c->AfterFlag());
  Frames(3);
  EXPECT_EQ(c->untilDone, 0);
  c->flag = true;
  Frames(1);
  EXPECT_EQ(c->untilDone, 1);
  RoutineHandle h = c->StartRoutine("Counter");
  Frames(2);
  c->StopRoutine(h);
  Frames(5);
  // One step in the start and two in the frames before the stop; the five later frames add none.
  EXPECT_EQ(c->frameSteps, 3);
}

TEST_F(TimeTest, UnknownNamesAreReportedNotCalled) {
  EXPECT_FALSE(c->CallMethod("Nope"));
  EXPECT_FALSE(c->StartRoutine("Nope"));
  EXPECT_FALSE(c->CallMethod("Pin"));      // names match whole
  EXPECT_FALSE(c->CallMethod("Pings"));
  EXPECT_FALSE(c->StartRoutine("Ping"));   // a method is no routine
  EXPECT_EQ(c->calls, 0);
}

namespace {
// Registers one name twice and a method and a routine under the same name.
struct Twice final : ComponentOf<Twice> {
  static constexpr const char* kTypeName = "Twice";
  int first = 0, second = 0, steps = 0;
  void Methods(MethodTable& t) override {
    t.Add("Go", [this] { ++first; });
    t.Add("Go", [this] { ++second; });
    t.AddRoutine("Go", [this] { return Step(); });
  }
  Routine Step() {
    ++steps;
    co_return;
  }
};
}  // namespace

TEST_F(TimeTest, TheLastMethodUnderANameIsCalledAndAMethodGoesBeforeARoutine) {
  auto* t = o->AddComponent<Twice>();
  EXPECT_TRUE(t->CallMethod("Go"));
  EXPECT_EQ(t->first, 0);
  EXPECT_EQ(t->second, 1);
  EXPECT_EQ(t->steps, 0);
  // The same name still reaches the routine here, because starting a routine looks past the
  // methods called Go.
  t->StartRoutine("Go");
  EXPECT_EQ(t->steps, 1);
}

namespace {
// Routines whose frames differ in size, so that ended frames are reused across sizes.
struct Sizes final : ComponentOf<Sizes> {
  static constexpr const char* kTypeName = "Sizes";
  long long sum = 0;
  Routine Small(int v) {
    co_await WaitFrame{};
    sum += v;
  }
  Routine Large(int v) {
    // The array is used after the wait, so it has to live in the coroutine frame, which makes this
    // frame much larger than Small's.
    long long pad[40];
    for (int i = 0; i < 40; ++i) pad[i] = v + i;
    co_await WaitFrame{};
    long long s = 0;
    for (long long p : pad) s += p;
    sum += s;
  }
};
}  // namespace

TEST_F(TimeTest, RoutinesStartedAgainAndAgainKeepTheirOwnState) {
  auto* s = o->AddComponent<Sizes>();
  long long want = 0;
  for (int round = 0; round < 3; ++round) {
    std::vector<RoutineHandle> stopped;
    for (int i = 0; i < 50; ++i) {
      s->StartRoutine(s->Small(i));
      s->StartRoutine(s->Large(i));
      // Large adds v + 0 to v + 39, which is 40v + 780; for i = 2 the pair adds 2 + 860 = 862.
      want += i + (40LL * i + 780);
      // Every tenth of each kind is stopped before it finishes: its frame ends early.
      if (i % 10 == 0) {
        stopped.push_back(s->StartRoutine(s->Small(1000)));
        stopped.push_back(s->StartRoutine(s->Large(1000)));
      }
    }
    // These have run only to their first wait. If one were resumed after all, it would add 1000 or
    // 40780 and the sum would be off.
    for (RoutineHandle h : stopped) s->StopRoutine(h);
    Frames(2);
    EXPECT_EQ(s->sum, want) << "round " << round;
  }
  EXPECT_EQ(rt.scheduler.RoutineCount(), 0u);
}

TEST(InputScript, ParsesAndRejectsWithTheLine) {
  std::string err;
  // Comment and blank lines give no event, and leading spaces and a carriage return are accepted,
  // which leaves four events at frames 0, 5, 7 and 12.
  auto s = InputScript::Parse("# comment\n0 down\n\n 12 up\r\n5 key Backspace\n7 click WatchBtn\n", err);
  ASSERT_TRUE(s) << err;
  ASSERT_EQ(s->events.size(), 4u);
  EXPECT_EQ(s->events[1].frame, 5u);  // sorted by frame
  EXPECT_EQ(s->Clicks(7), std::vector<std::string>{"WatchBtn"});
  EXPECT_TRUE(s->Clicks(5).empty());
  // Each text is paired with a fragment its error must contain, so a rejection for the wrong
  // reason also fails.
  struct Bad { const char* text; const char* why; } bad[] = {
      {"x down", "line 1"}, {"1 sideways", "line 1"}, {"0 down\n-3 up", "line 2"}, {"3 key Hyper", "unknown key"},
      {"4", "line 1"}, {"2 click ", "click needs"}, {"1 move", "two pixel numbers"},
      {"1 move 10", "two pixel numbers"}, {"1 move 10 20 30", "two pixel numbers"},
      {"1 move 10 y", "not 'y'"}, {"0 up\n1 move -1 5", "line 2"}, {"1 move 3 nan", "not 'nan'"},
      {"1 move inf 3", "not 'inf'"}, {"1 moveto 3 4", "unknown change"}};
  for (auto& b : bad) {
    EXPECT_FALSE(InputScript::Parse(b.text, err)) << b.text;
    EXPECT_NE(err.find(b.why), std::string::npos) << b.text << ": " << err;
  }
}

TEST(InputScript, MovesPlaceTheCursorAndAreThatFramesMotion) {
  std::string err;
  auto s = InputScript::Parse("0 move 100 200\n2 move 130.5 180\n2 down\n3 move  10\t20 \n", err);
  ASSERT_TRUE(s) << err;
  InputState in;
  // Expected state after each frame. Frame 1 has no event: the cursor stays and the motion drops
  // to zero. Frame 2 moves from (100, 200) to (130.5, 180), a delta of (30.5, -20), and the button
  // pressed there is still held in frame 3.
  struct Want { Vec2 mouse, delta; bool held; } want[] = {
      {{100, 200}, {100, 200}, false}, {{100, 200}, {0, 0}, false},
      {{130.5f, 180}, {30.5f, -20}, true}, {{10, 20}, {-120.5f, -160}, true}};
  for (uint64_t f = 0; f < 4; ++f) {
    in.BeginFrame();
    s->Apply(f, in);
    EXPECT_EQ(in.mouse, want[f].mouse) << "frame " << f;
    EXPECT_EQ(in.mouseDelta, want[f].delta) << "frame " << f;
    EXPECT_EQ(in.held[0], want[f].held) << "frame " << f;
  }
}

namespace {
struct FirstSystem : System {};
struct SecondSystem final : FirstSystem {};
struct OtherSystem final : System {};
}  // namespace

TEST(RuntimeSystems, GetSystemFindsTheFirstOfATypeAndSeesSystemsAddedLater) {
  Runtime rt;
  // A miss must not be remembered, or the lookup after the next AddSystem would still give null.
  EXPECT_EQ(rt.GetSystem<FirstSystem>(), nullptr);  // asked before it exists
  auto* second = static_cast<SecondSystem*>(rt.AddSystem(std::make_unique<SecondSystem>()));
  EXPECT_EQ(rt.GetSystem<FirstSystem>(), second);   // a derived system counts
  EXPECT_EQ(rt.GetSystem<SecondSystem>(), second);
  EXPECT_EQ(rt.GetSystem<OtherSystem>(), nullptr);
  auto* other = rt.AddSystem(std::make_unique<OtherSystem>());
  rt.AddSystem(std::make_unique<FirstSystem>());
  EXPECT_EQ(rt.GetSystem<OtherSystem>(), other);
  EXPECT_EQ(rt.GetSystem<FirstSystem>(), second);   // still the first in the list
  EXPECT_EQ(rt.GetSystem<PhysicsSystem>(), rt.physics);
}
