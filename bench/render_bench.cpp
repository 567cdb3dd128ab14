// Rendering one frame of level 1 with the GL device (SDL's offscreen driver; Mesa's llvmpipe
// here): the CPU time of building the frame's draw lists from the scene and handing them to the
// device, and the number of draw calls. Goal: under 1 ms and under 200 draw calls.
//
//   SDL_VIDEODRIVER=offscreen MESA_GL_VERSION_OVERRIDE=3.3 build/dev/twinrun_bench --benchmark_filter=Render
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/app/runtime.h"
#include "engine/app/window.h"
#include "engine/log/log.h"
#include "engine/random/random.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_input.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"

namespace {

// A window, a runtime with the game scene at level 1, and `warmup` frames played with the
// finger held from frame 10 (the run in progress).
struct Level1 {
  std::unique_ptr<engine::Window> window;
  std::unique_ptr<engine::Runtime> rt;
  engine::RenderSystem* render = nullptr;
  std::string error;

  explicit Level1(int warmup, bool gl = true) {
    engine::SetLogEcho(false);
    std::unique_ptr<engine::RenderDevice> device;
    if (gl) {
      window = engine::Window::Open({.width = 540, .height = 960, .offscreen = true, .resizable = false}, error);
      if (!window) return;
      device = engine::MakeGlDevice(engine::DefaultAssetRoot() / "shaders", error);
      if (!device) return;
    } else {
      device = engine::MakeNullDevice();
    }
    RegisterGameComponents();
    engine::RandomSeed(1);  // the same course decoration and effects every run
    rt = std::make_unique<engine::Runtime>();
    render =
        static_cast<engine::RenderSystem*>(rt->AddSystem(std::make_unique<engine::RenderSystem>(std::move(device))));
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
      if (window) window->Present();
    }
  }
};

void RenderLevel1(benchmark::State& state, bool gl) {
  Level1 level(90, gl);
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
    if (level.window) {
      state.PauseTiming();
      level.window->Present();
      level.render->Device().Finish();
      state.ResumeTiming();
    }
  }
  state.counters["draw_calls"] = draws;
  state.counters["items"] = items;
  state.counters["build_ms"] = n ? build / static_cast<double>(n) : 0;
  state.counters["submit_ms"] = n ? submit / static_cast<double>(n) : 0;
}
void BM_RenderFrameLevel1_GL(benchmark::State& state) { RenderLevel1(state, true); }
void BM_RenderFrameLevel1_Null(benchmark::State& state) { RenderLevel1(state, false); }
BENCHMARK(BM_RenderFrameLevel1_Null)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_RenderFrameLevel1_GL)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

namespace {

// A stand-in for a full level while the course content grows: 480 objects on 6 meshes and
// 16 shared materials (road panels, coins, obstacles, arches, scenery), 4 trails, 2 particle
// systems, 6 labels and a canvas of 8 elements, seen by the main camera from behind the runners.
// gl: the GL device (on llvmpipe its submit time includes Mesa's software vertex processing);
// null: the same frame built and handed to the null device, i.e. the engine's own CPU share.
void SyntheticLevel(benchmark::State& state, bool gl) {
  engine::SetLogEcho(false);
  std::string error;
  std::unique_ptr<engine::Window> window;
  std::unique_ptr<engine::RenderDevice> device;
  if (gl) {
    window = engine::Window::Open({.width = 540, .height = 960, .offscreen = true, .resizable = false}, error);
    device = window ? engine::MakeGlDevice(engine::DefaultAssetRoot() / "shaders", error) : nullptr;
    if (!device) {
      state.SkipWithError(("no GL context: " + error).c_str());
      return;
    }
  } else {
    device = engine::MakeNullDevice();
  }
  engine::RandomSeed(1);  // particles and effects draw from the shared generator
  engine::Runtime rt;
  auto* render = static_cast<engine::RenderSystem*>(rt.AddSystem(
      std::make_unique<engine::RenderSystem>(std::move(device), engine::RenderSystemDesc{.walkWithNullDevice = true})));
  render->SetDrawableSize(540, 960);
  engine::Object* cam = engine::CreateObject("Main Camera");
  cam->SetTag("MainCamera");
  cam->SetPosition({0, 14, -16});
  cam->SetLocalRotation(engine::Euler(35, 0, 0));
  cam->AddComponent<engine::Camera>();
  std::vector<engine::MaterialRef> mats;
  for (int i = 0; i < 16; ++i) {
    auto m = std::make_shared<engine::Material>();
    m->name = std::string("m").append(std::to_string(i));
    m->SetMainColor({0.2f + 0.05f * i, 0.8f - 0.04f * i, 0.5f, 1});
    if (i >= 14) m->renderQueue = 3000, m->SetMainColor({1, 1, 1, 0.5f});
    mats.push_back(m);
  }
  const char* meshes[] = {"cube", "sphere", "cylinder", "torus", "wedge", "quad"};
  for (int i = 0; i < 480; ++i) {
    engine::Object* o = engine::CreateObject("o");
    o->SetPosition({static_cast<float>((i % 8) - 4) * 2.5f, static_cast<float>(i % 3) * 0.5f,
                    static_cast<float>(i / 8) * 3.0f - 10});
    auto* r = o->AddComponent<engine::MeshRenderer>();
    r->mesh = meshes[i % 6];
    r->SetSharedMaterial(mats[i % 16]);
  }
  for (int i = 0; i < 4; ++i) {
    engine::Object* t = engine::CreateObject("trail");
    auto* tr = t->AddComponent<engine::TrailRenderer>();
    tr->time = 1.43f;
    tr->SetSharedMaterial(mats[14]);
    for (int k = 0; k < 40; ++k) tr->points.push_back({{static_cast<float>(i) * 2 - 3, 0.1f, k * 0.3f}, k * 0.03f});
  }
  for (int i = 0; i < 2; ++i) {
    engine::Object* p = engine::CreateObject("splash");
    auto* ps = p->AddComponent<engine::ParticleSystem>();
    for (int k = 0; k < 60; ++k) ps->particles.push_back({{k * 0.1f, 1, 5}, {0, 0, 0}, {1, 0.5f, 0, 1}, 0, 1, 0.3f});
  }
  for (int i = 0; i < 6; ++i) {
    engine::Object* t = engine::CreateObject("reward_text");
    t->SetPosition({static_cast<float>(i) * 3 - 7, 1, 60});
    t->AddComponent<engine::TextMesh>()->text = std::string("x").append(std::to_string(i + 1));
  }
  engine::Object* canvas = engine::CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  for (int i = 0; i < 8; ++i) {
    engine::Object* e = engine::CreateObject("ui", canvas);
    e->SetLocalPosition({0, 880.0f - i * 120, 0});
    e->AddComponent<engine::RectTransform>()->size = {600, 100};
    if (i % 2)
      e->AddComponent<engine::Image>()->color = {1, 1, 1, 0.5f};
    else
      e->AddComponent<engine::Text>()->text =
          std::string("Level ").append(std::to_string(i)).append(" <sprite name=coin>");
  }
  rt.Frame(1.0f / 30);
  if (window) window->Present();
  double build = 0, submit = 0;
  int64_t n = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    render->RenderNow();
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    build += render->LastFrame().buildMs;
    submit += render->LastFrame().submitMs;
    ++n;
    if (window) {
      state.PauseTiming();
      window->Present();
      render->Device().Finish();
      state.ResumeTiming();
    }
  }
  state.counters["draw_calls"] = render->LastFrame().drawCalls;
  state.counters["items"] = render->LastFrame().items;
  state.counters["build_ms"] = n ? build / static_cast<double>(n) : 0;
  state.counters["submit_ms"] = n ? submit / static_cast<double>(n) : 0;
}
void BM_RenderFrameSyntheticLevel_GL(benchmark::State& state) { SyntheticLevel(state, true); }
void BM_RenderFrameSyntheticLevel_Null(benchmark::State& state) { SyntheticLevel(state, false); }
BENCHMARK(BM_RenderFrameSyntheticLevel_GL)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_RenderFrameSyntheticLevel_Null)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
