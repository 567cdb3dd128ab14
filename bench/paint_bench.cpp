// Paint surfaces on the GL device (SDL's offscreen driver; Mesa's llvmpipe here): one batch of 10
// splats on a 1024 x 1024 paint target, the world-data bake, and a pick with and without the
// read-back (a pick reads the paint back only when it changed since the last pick). Each timing
// waits for the GPU (glFinish), so it is the whole cost, not just the submission.
//
//   SDL_VIDEODRIVER=offscreen MESA_GL_VERSION_OVERRIDE=3.3 build/dev/twinrun_bench --benchmark_filter='Paint(SplatBatch|Bake|Pick)'
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/app/runtime.h"
#include "engine/app/window.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/render/render_system.h"
#include "paint/PaintTarget.h"

namespace {

using namespace engine;

// A window, a runtime and one painted sphere with a mesh collider, set up and baked.
struct PaintScene {
  std::unique_ptr<Window> window;
  std::unique_ptr<Runtime> rt;
  RenderSystem* render = nullptr;
  PaintTarget* target = nullptr;
  std::string error;

  PaintScene(int paintSide, int worldSide) {
    SetLogEcho(false);
    window = Window::Open({.width = 64, .height = 64, .offscreen = true, .resizable = false}, error);
    if (!window) return;
    auto device = MakeGlDevice(DefaultAssetRoot() / "shaders", error);
    if (!device) return;
    rt = std::make_unique<Runtime>();
    render = static_cast<RenderSystem*>(rt->AddSystem(std::make_unique<RenderSystem>(std::move(device))));
    Object* o = CreateObject("sphere");
    o->SetLocalScale(Vec3(2));
    auto* r = o->AddComponent<MeshRenderer>();
    r->mesh = "sphere";
    auto m = std::make_shared<Material>();
    m->shader = "Paint/Splat";
    r->SetSharedMaterial(m);
    o->AddComponent<MeshCollider>()->mesh = "sphere";
    target = o->AddComponent<PaintTarget>();
    target->paintTextureSize = static_cast<PaintTextureSize>(paintSide);
    target->renderTextureSize = static_cast<PaintTextureSize>(worldSide);
    target->SetupOnStart = true;
    rt->Frame(1.0f / 30);
    render->Device().Finish();
  }
  bool Ready(benchmark::State& state) const {
    if (target && target->setupComplete) return true;
    state.SkipWithError(("no GL context: " + error).c_str());
    return false;
  }
};

template <class F>
void Timed(benchmark::State& state, PaintScene& s, F&& work) {
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    work();
    s.render->Device().Finish();
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
}

// args: paint side, world-data side
void PaintSplatBatch(benchmark::State& state) {
  PaintScene s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!s.Ready(state)) return;
  auto brush = std::make_shared<Brush>();
  brush->splatScale = 0.3f;
  int i = 0;
  Timed(state, s, [&] {
    for (int k = 0; k < PaintTarget::kMaxSplatsPerBatch; ++k, ++i) {
      brush->splatChannel = i % 2;
      float a = 0.7f * static_cast<float>(i);
      PaintTarget::PaintObject(s.target, Vec3(std::sin(a), 0.3f * std::cos(a), -std::cos(a)), Vec3(0, 1, 0), brush);
    }
    s.target->RenderSplats();
  });
  state.counters["splats"] = PaintTarget::kMaxSplatsPerBatch;
}
BENCHMARK(PaintSplatBatch)->Args({1024, 256})->Args({1024, 1024})->UseManualTime()->Unit(benchmark::kMillisecond);

void PaintBake(benchmark::State& state) {
  PaintScene s(1024, static_cast<int>(state.range(0)));
  if (!s.Ready(state)) return;
  Timed(state, s, [&] { s.target->BakeWorldTextures(); });
}
BENCHMARK(PaintBake)->Arg(256)->Arg(1024)->UseManualTime()->Unit(benchmark::kMillisecond);

// arg 1: the paint changed before every pick (a read-back each time); 0: it did not (CPU copy).
void PaintPick(benchmark::State& state) {
  PaintScene s(1024, 256);
  if (!s.Ready(state)) return;
  bool changed = state.range(0) != 0;
  PaintRayDesc ray{{0, 0, -5}, {0, 0, 1}};
  int channel = 0;
  int before = s.target->readBacks;
  Timed(state, s, [&] {
    if (changed) s.target->splatTexPickDirty = true;
    channel += PaintTarget::RayChannel(ray);
  });
  benchmark::DoNotOptimize(channel);
  state.counters["readbacks_per_pick"] =
      static_cast<double>(s.target->readBacks - before) / static_cast<double>(state.iterations());
}
BENCHMARK(PaintPick)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
