// Rendering one frame of level 1 with the GL device (SDL's offscreen driver; Mesa's llvmpipe
// here): the CPU time of building the frame's draw lists from the scene and handing them to the
// device, and the number of draw calls. Goal: under 1 ms and under 200 draw calls.
//
//   SDL_VIDEODRIVER=offscreen MESA_GL_VERSION_OVERRIDE=3.3 build/dev/twinrun_bench --benchmark_filter=Render
#include "engine/app/runtime.h"
#include "engine/app/window.h"
#include "engine/log/log.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_input.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// A window, a runtime with the game scene at level 1, and `warmup` frames played with the
// finger held from frame 10 (the run in progress).
struct Level1 {
  std::unique_ptr<engine::Window> window;
  std::unique_ptr<engine::Runtime> rt;
  engine::RenderSystem* render = nullptr;
  std::string error;

  explicit Level1(int warmup) {
    engine::SetLogEcho(false);
    window = engine::Window::Open({.width = 540, .height = 960, .offscreen = true, .resizable = false}, error);
    if (!window) return;
    auto device = engine::MakeGlDevice(engine::DefaultAssetRoot() / "shaders", error);
    if (!device) return;
    RegisterGameComponents();
    rt = std::make_unique<engine::Runtime>();
    render = static_cast<engine::RenderSystem*>(rt->AddSystem(std::make_unique<engine::RenderSystem>(std::move(device))));
    rt->AddSystem(std::make_unique<engine::UiInputSystem>());
    render->SetDrawableSize(540, 960);
    rt->onSceneCreated = [](const std::vector<engine::Object*>& roots) {
      for (engine::Object* r : roots)
        for (GameManager* gm : r->GetComponentsInChildren<GameManager>(true)) gm->ForceLevel = 1;
    };
    rt->LoadSceneNow("game");
    for (int f = 0; f < warmup; ++f) {
      rt->input.BeginFrame();
      if (f == 10) rt->input.PressPointer();
      rt->Frame(1.0f / 30);
      window->Present();
    }
  }
};

void BM_RenderFrameLevel1_GL(benchmark::State& state) {
  Level1 level(90);
  if (!level.render) {
    state.SkipWithError(("no GL context: " + level.error).c_str());
    return;
  }
  double build = 0, submit = 0;
  int draws = 0, items = 0;
  int64_t n = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    level.render->RenderNow();
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    const engine::FrameReport& r = level.render->LastFrame();
    build += r.buildMs;
    submit += r.submitMs;
    draws = r.drawCalls;
    items = r.items;
    ++n;
    // Present outside the timing, so the GPU side (llvmpipe threads) does not pile up.
    state.PauseTiming();
    level.window->Present();
    state.ResumeTiming();
  }
  state.counters["draw_calls"] = draws;
  state.counters["items"] = items;
  state.counters["build_ms"] = n ? build / static_cast<double>(n) : 0;
  state.counters["submit_ms"] = n ? submit / static_cast<double>(n) : 0;
}
BENCHMARK(BM_RenderFrameLevel1_GL)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
