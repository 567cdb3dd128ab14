// Animator evaluation: a course's worth of spinning coins among other components, per frame.
#include "engine/anim/anim.h"
#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/render/render.h"

#include <benchmark/benchmark.h>

static void BM_EvaluateCoinAnimators(benchmark::State& state) {
  engine::SetLogEcho(false);
  engine::Runtime rt;
  auto* sys = rt.GetSystem<engine::AnimationSystem>();
  for (int i = 0; i < state.range(0); ++i) {
    engine::Object* coin = engine::CreateObject("coin");
    engine::Object* visual = engine::CreateObject("Visual", coin);
    visual->AddComponent<engine::MeshRenderer>();
    auto a = std::make_unique<engine::Animator>();
    a->controller = "animators/coin.json";
    coin->AddComponent(std::move(a));
  }
  // Scenery the system walks past: components that are not animators.
  for (int i = 0; i < 4 * state.range(0); ++i) engine::CreateObject("panel")->AddComponent<engine::MeshRenderer>();
  for (auto _ : state) sys->PostUpdate(1.0f / 30);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EvaluateCoinAnimators)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
