// Level 15 of the default content played whole, headless, with its stored winning script (the
// solver's seed), until the level is complete; a run that fails or does not complete stops the
// bench. Each frame is timed on its own; the counters compare the median frame of the last tenth
// of the run with that of the first tenth (goal: under 1.3, so the cost does not grow as the
// course goes by and what the pair has passed piles up behind it).
#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/physics/physics_system.h"
#include "engine/random/random.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"
#include "level_play.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_PlayLevel15Whole(benchmark::State& state) {
  RegisterGameComponents();
  engine::SetLogEcho(false);
  std::string error;
  const std::optional<engine::InputScript> script = StoredWinningScript(15, error);
  if (!script) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::unique_ptr<engine::Runtime> rt;
  std::vector<double> frameTimes;
  double firstTenth = 0, lastTenth = 0;
  int64_t frames = 0;
  RunEnds ends;
  for (auto _ : state) {
    state.PauseTiming();
    rt.reset();
    engine::RandomSeed(kSolverSeed);
    rt = std::make_unique<engine::Runtime>();
    rt->onSceneCreated = [](const std::vector<engine::Object*>& roots) {
      for (engine::Object* r : roots)
        for (GameManager* gm : r->GetComponentsInChildren<GameManager>(true)) {
          gm->ForceLevel = 15;
          gm->SaveLoad = false;
          gm->IntroTutorial = false;
        }
    };
    rt->LoadSceneNow("game");
    state.ResumeTiming();
    frameTimes.clear();
    // Until the run's result shows (or 4 minutes have gone).
    for (uint64_t f = 0; f < 30 * 240; ++f) {
      rt->input.BeginFrame();
      script->Apply(f, rt->input);
      auto t0 = std::chrono::steady_clock::now();
      rt->Frame(1.0f / 30);
      frameTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      if (GameManager::instance && GameManager::instance->GameOver == 20) break;
    }
    const size_t tenth = std::max<size_t>(1, frameTimes.size() / 10);
    firstTenth = Median({frameTimes.begin(), frameTimes.begin() + static_cast<std::ptrdiff_t>(tenth)});
    lastTenth = Median({frameTimes.end() - static_cast<std::ptrdiff_t>(tenth), frameTimes.end()});
    frames = static_cast<int64_t>(frameTimes.size());
    state.PauseTiming();
    ends = CountRunEnds();
    state.ResumeTiming();
    if (ends.failed != 0 || ends.completed != 1) break;
  }
  if (ends.failed != 0 || ends.completed != 1) {
    error = "level 15 was not played whole: " + std::to_string(ends.failed) + " failures, " +
            std::to_string(ends.completed) + " completions in " + std::to_string(frames) + " frames (" + kResolveHint + ")";
    state.SkipWithError(error.c_str());
    return;
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["first_tenth_us"] = firstTenth * 1e6;
  state.counters["last_tenth_us"] = lastTenth * 1e6;
  state.counters["last_over_first"] = firstTenth > 0 ? lastTenth / firstTenth : 0;
  state.counters["GameOver"] = GameManager::instance ? GameManager::instance->GameOver : -1;
  state.counters["bodies"] = rt->physics->BodyCount();
  state.counters["awake"] = rt->physics->AwakeCount();
  state.counters["pivotZ"] = GameManager::instance ? GameManager::instance->PlayerPivot->Position().z : 0;
}
BENCHMARK(BM_PlayLevel15Whole)->Unit(benchmark::kMillisecond);

}  // namespace
