// Loading the default scene: parse once (cached), then every load copies and wakes it.
#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "run/GameComponents.h"

#include <benchmark/benchmark.h>

static void BM_LoadDefaultSceneCold(benchmark::State& state) {
  RegisterGameComponents();
  engine::SetLogEcho(false);
  for (auto _ : state) {
    engine::Runtime rt;  // a fresh asset store: files are read and parsed
    rt.LoadSceneNow("game");
    rt.Frame(1.0f / 30);  // start runs: the first level is built
    benchmark::DoNotOptimize(rt.scene.ObjectCount());
  }
}
BENCHMARK(BM_LoadDefaultSceneCold)->Unit(benchmark::kMillisecond);

static void BM_ReloadDefaultScene(benchmark::State& state) {
  RegisterGameComponents();
  engine::SetLogEcho(false);
  engine::Runtime rt;
  rt.LoadSceneNow("game");
  rt.Frame(1.0f / 30);
  for (auto _ : state) {
    rt.LoadSceneNow("game");  // what the next level does
    rt.Frame(1.0f / 30);
  }
}
BENCHMARK(BM_ReloadDefaultScene)->Unit(benchmark::kMillisecond);
