// The paint demo's frame on the null device: an idle frame (its two GUI passes each pick under
// the cursor: two ray casts, no read-back) and a frame that paints under the held button (a ray
// and a sphere sweep more, one splat queued and drawn by the target's batch).
//
//   build/dev/twinrun_bench --benchmark_filter=PaintDemo
#include <benchmark/benchmark.h>

#include "engine/app/runtime.h"
#include "engine/gui/gui_system.h"
#include "engine/log/log.h"
#include "engine/render/render.h"
#include "engine/render/render_system.h"
#include "run/GameComponents.h"

namespace {

struct Demo {
  engine::Runtime rt;
  explicit Demo(bool gui) {
    engine::SetLogEcho(false);
    RegisterGameComponents();
    rt.AddSystem(std::make_unique<engine::RenderSystem>(engine::MakeNullDevice()));
    // The panel's widgets run without drawing; without a GUI system they are no-ops.
    if (gui) rt.AddSystem(std::make_unique<engine::GuiSystem>(engine::GuiSystemDesc{.draw = false}));
    engine::Camera::screenSize = {540, 960};
    engine::Camera::aspect = 540.0f / 960.0f;
    rt.LoadSceneNow("paint_demo");
    rt.input.mouse = {300, 300};  // over the floor
    for (int f = 0; f < 5; ++f) Frame();
  }
  void Frame() {
    rt.input.BeginFrame();
    rt.Frame(1.0f / 30);
  }
};

void BM_PaintDemoIdleFrame(benchmark::State& state) {
  Demo d(state.range(0) != 0);
  for (auto _ : state) d.Frame();
}
BENCHMARK(BM_PaintDemoIdleFrame)->Arg(0)->Arg(1)->ArgName("gui")->Unit(benchmark::kMicrosecond);

void BM_PaintDemoPaintingFrame(benchmark::State& state) {
  Demo d(true);
  d.rt.input.PressPointer();
  for (auto _ : state) d.Frame();
}
BENCHMARK(BM_PaintDemoPaintingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
