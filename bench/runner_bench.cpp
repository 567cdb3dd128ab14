// A headless minute of the default level 1, played to win with its stored script and, as a
// second figure, with a fixed script that fails; the steady play's allocations; and the ray
// checks of one fixed step on the built course. Goals: the winning minute at most 25 ms, one
// step's checks under 20 us.
#include "engine/app/runtime.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/physics/physics_system.h"
#include "engine/random/random.h"
#include "engine/ui/ui.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"
#include "runner_probe.h"
#include "level_play.h"
#include "steady_play.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <optional>


namespace {

constexpr float kFrame = 1.0f / 30;

// Press for 0.8 s, release for 0.5 s, over and over: swings, releases and knots.
engine::InputScript FixedScript() {
  std::string text;
  for (int f = 0; f < 1800; f += 39) text += std::to_string(f) + " down\n" + std::to_string(f + 24) + " up\n";
  std::string error;
  return *engine::InputScript::Parse(text, error);
}

void LoadLevel1(engine::Runtime& rt, std::function<void()> loaded = {}) {
  rt.onSceneCreated = [loaded = std::move(loaded)](const std::vector<engine::Object*>& roots) {
    for (engine::Object* r : roots)
      for (GameManager* gm : r->GetComponentsInChildren<GameManager>(true)) {
        gm->ForceLevel = 1;  // every load, so the next-level control plays level 1 again
        gm->SaveLoad = false;
        gm->IntroTutorial = false;  // no prompt waits for an answer
      }
    if (loaded) loaded();
  };
  rt.LoadSceneNow("game");
}

// The level-complete panel's next control, once it shows.
engine::Button* NextControl(const GameManager& gm) {
  if (gm.GameOver != 20) return nullptr;
  const engine::Object* screen = gm.UI_canvas.Get();
  engine::Object* next = screen ? screen->FindChild("uComplete/NextBtn") : nullptr;
  auto* button = next ? next->GetComponent<engine::Button>() : nullptr;
  return button && button->IsActiveAndEnabled() ? button : nullptr;
}

// Frames a result may show before the next run must have started (the panel comes after the
// payout's delay and, now and then, an interstitial advert).
constexpr uint64_t kMaxResultFrames = 30 * 15;

// No run failed, and every run but the last (which the minute's end may cut short) completed.
bool PlayedToTheEnd(const RunEnds& e, int runs) { return e.failed == 0 && e.completed >= 1 && e.completed >= runs - 1; }

}  // namespace

// A minute of real play: level 1 with its stored winning script; once the level is complete
// the panel's next control is pressed, which plays level 1 again (ForceLevel), and the script
// starts over with each new run. Every run must complete: a minute that fails stops the bench.
static void BM_HeadlessMinuteOfLevel1(benchmark::State& state) {
  RegisterGameComponents();
  engine::SetLogEcho(false);
  std::string error;
  const std::optional<engine::InputScript> script = StoredWinningScript(1, error);
  if (!script) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::unique_ptr<engine::Runtime> rt;
  RunEnds ends;
  int runs = 0;
  bool stalled = false;
  for (auto _ : state) {
    state.PauseTiming();  // loading and the last run's teardown are not play
    rt.reset();
    engine::RandomSeed(kSolverSeed);
    rt = std::make_unique<engine::Runtime>();
    bool loaded = false;
    LoadLevel1(*rt, [&loaded] { loaded = true; });
    stalled = false;
    runs = 0;
    state.ResumeTiming();
    uint64_t runStart = 0, resultFrames = 0;
    bool tapDue = false, tapped = false;
    for (uint64_t f = 0; f < 1800; ++f) {
      if (loaded) {  // a scene load, here or at the end of the last frame: a new run
        loaded = false;
        runStart = f;
        resultFrames = 0;
        tapDue = tapped = false;
        ++runs;
      }
      // A result screen that never leads to a new run would turn the minute into a still picture.
      if (GameManager::instance->GameOver == 20 && ++resultFrames > kMaxResultFrames) {
        stalled = true;
        break;
      }
      rt->input.BeginFrame();
      script->Apply(f - runStart, rt->input);
      // The player lifts the finger and taps the control in the frame after it shows.
      const bool tap = tapDue;
      if (tap) rt->input.ReleasePointer();
      rt->Frame(kFrame);
      if (tap) {
        if (engine::Button* next = NextControl(*GameManager::instance)) next->Click();
        tapDue = false;
        tapped = true;
      } else if (!tapped && NextControl(*GameManager::instance)) {
        tapDue = true;
      }
    }
    benchmark::DoNotOptimize(GameManager::instance->PlayerPivot->Position());
    state.PauseTiming();
    ends = CountRunEnds();
    state.ResumeTiming();
    if (stalled || !PlayedToTheEnd(ends, runs)) break;
  }
  state.counters["runs"] = runs;
  state.counters["completed"] = ends.completed;
  state.counters["failed"] = ends.failed;
  state.counters["bodies"] = rt->physics->BodyCount();
  state.counters["awake"] = rt->physics->AwakeCount();
  if (stalled) {
    state.SkipWithError("the complete panel's next control did not start a new run of level 1");
  } else if (!PlayedToTheEnd(ends, runs)) {
    error = "level 1 was not played to the end: of " + std::to_string(runs) + " runs " + std::to_string(ends.completed) +
            " completed and " + std::to_string(ends.failed) + " failed (" + kResolveHint + ")";
    state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_HeadlessMinuteOfLevel1)->Unit(benchmark::kMillisecond);

// The same minute steered by the fixed script, which fails at the first obstacles: failures,
// broken pieces, the continue offer and the restarts are play too.
static void BM_HeadlessMinuteOfLevel1_Failing(benchmark::State& state) {
  RegisterGameComponents();
  engine::SetLogEcho(false);
  const engine::InputScript script = FixedScript();
  std::unique_ptr<engine::Runtime> rt;
  for (auto _ : state) {
    state.PauseTiming();  // loading and the last run's teardown are not play
    rt.reset();
    engine::RandomSeed(1);
    rt = std::make_unique<engine::Runtime>();
    LoadLevel1(*rt);
    state.ResumeTiming();
    for (uint64_t f = 0; f < 1800; ++f) {
      rt->input.BeginFrame();
      script.Apply(f, rt->input);
      rt->Frame(kFrame);
    }
    benchmark::DoNotOptimize(GameManager::instance->PlayerPivot->Position());
  }
  // What the minute played: the pivot's last z and the last run state (20: a result shows).
  const RunEnds ends = CountRunEnds();
  state.counters["completed"] = ends.completed;
  state.counters["failed"] = ends.failed;
  state.counters["bodies"] = rt->physics->BodyCount();
  state.counters["awake"] = rt->physics->AwakeCount();
  state.counters["pivotZ"] = GameManager::instance->PlayerPivot->Position().z;
  state.counters["GameOver"] = GameManager::instance->GameOver;
}
BENCHMARK(BM_HeadlessMinuteOfLevel1_Failing)->Unit(benchmark::kMillisecond);

// Steady play on the null device as `--headless` plays it (steady_play.h): a level's stored
// winning script played once, which grows the engine's reusable buffers, then again from the
// scene loaded anew, as a retry does; the counters are the second play's. allocs_per_steady_frame
// (goal 0) over steady_frames, from 2 s in to the final jump; the frames that create or destroy
// objects are counted apart (event_frames, allocs_per_event_frame); first_play_steady_allocs is
// what the first play's steady frames allocated while the buffers grew; heap_blocks_per_steady_frame
// counts every block taken from the C heap, the libraries' (Bullet's) included. walk 1 also builds
// the draw lists on the null device, as a rendered frame does.
static void BM_SteadyPlayAllocations(benchmark::State& state) {
  SteadyPlay play(static_cast<int>(state.range(0)), state.range(1) != 0);
  const SteadyPlayTally first = play.Play();
  SteadyPlayTally t;
  for (auto _ : state) t = play.Play();
  auto per = [](uint64_t n, int frames) { return frames ? static_cast<double>(n) / frames : 0.0; };
  state.counters["allocs_per_steady_frame"] = per(t.steadyAllocations, t.steadyFrames);
  state.counters["heap_blocks_per_steady_frame"] = per(t.steadyHeapBlocks, t.steadyFrames);
  state.counters["steady_frames"] = t.steadyFrames;
  state.counters["event_frames"] = t.eventFrames;
  state.counters["allocs_per_event_frame"] = per(t.eventAllocations, t.eventFrames);
  state.counters["first_play_steady_allocs"] = static_cast<double>(first.steadyAllocations);
  state.counters["presses"] = t.presses;
  state.counters["releases"] = t.releases;
  state.counters["z_from"] = t.fromZ;
  state.counters["z_to"] = t.toZ;
  state.counters["GameOver"] = t.finalGameOver;
}
BENCHMARK(BM_SteadyPlayAllocations)
    ->ArgNames({"level", "walk"})
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({1, 1})
    ->Args({3, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

static void BM_RayChecksOfOneFixedStep(benchmark::State& state) {
  RegisterGameComponents();
  engine::SetLogEcho(false);
  engine::Runtime rt;
  LoadLevel1(rt);
  rt.Frame(kFrame);
  GameManager& gm = *GameManager::instance;
  // Running on the course, a few panels in, with every check armed.
  gm.IntroAnim = 10;
  gm.Moving = 2;
  gm.PlayerPivot->SetPosition({0, 0.25f, 20});
  RunnerProbe probe{gm};
  rt.clock.inFixed = true;
  float z = 20;
  for (auto _ : state) {
    // One step's advance, so the checks see the pair where it has just moved to.
    z = z > 90 ? 20 : z + 0.1f;
    gm.PlayerPivot->SetPosition({0, 0.25f, z});
    gm.hitCooldown = 0;
    gm.noGroundCount = 0;
    gm.GameOver = 0;
    probe.ObstacleCheck();
  }
  rt.clock.inFixed = false;
}
BENCHMARK(BM_RayChecksOfOneFixedStep)->Unit(benchmark::kMicrosecond);
