// Building a course: the largest default level (most objects), from its level text to the
// scenery panels, as the level reset and the continue do it, and up to the point where the new
// objects are ready for their first step: their Start messages and the physics world's inserts.
#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/physics/physics_system.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"

#include <benchmark/benchmark.h>

namespace {
size_t CountUnder(const engine::Object* o) {
  size_t n = 0;
  for (const auto& c : o->Children()) n += 1 + CountUnder(c.get());
  return n;
}

void RemoveCourse(engine::Runtime& rt, GameManager& gm) {
  engine::Destroy(gm.BG_Parent.Get());
  gm.roadPanels.clear();
  gm.envPanels.clear();
  rt.scene.FlushDestroys();
}

void BM_BuildLargestDefaultLevel(benchmark::State& state) {
  engine::SetLogEcho(false);
  RegisterGameComponents();
  engine::Runtime rt;
  rt.LoadSceneNow("game");
  rt.scene.RunPendingStarts();
  GameManager* gm = rt.scene.FindComponent<GameManager>();

  int largest = 1;
  size_t most = 0;
  for (int level = 1; level <= 22; ++level) {
    RemoveCourse(rt, *gm);
    gm->Level = level;
    gm->BuildLevel();
    rt.scene.RunPendingStarts();
    if (size_t n = CountUnder(gm->BG_Parent.Get()); n > most) most = n, largest = level;
  }
  gm->Level = largest;
  engine::PhysicsSystem& physics = *rt.GetSystem<engine::PhysicsSystem>();
  for (auto _ : state) {
    state.PauseTiming();
    RemoveCourse(rt, *gm);
    physics.SyncTransforms();  // the old course's removals are not part of the build
    state.ResumeTiming();
    gm->BuildLevel();
    rt.scene.RunPendingStarts();
    physics.SyncTransforms();  // inserts the new colliders into Bullet's tree
  }
  state.counters["level"] = largest;
  state.counters["objects"] = static_cast<double>(most);
}
BENCHMARK(BM_BuildLargestDefaultLevel)->Unit(benchmark::kMillisecond);

// A level text of N plain segments, built and then removed: both must grow linearly with N
// (segments_per_s stays flat from 5k to 20k segments).
void BM_BuildAndRemoveLongCourse(benchmark::State& state) {
  engine::SetLogEcho(false);
  RegisterGameComponents();
  engine::Runtime rt;
  rt.LoadSceneNow("game");
  rt.scene.RunPendingStarts();
  GameManager* gm = rt.scene.FindComponent<GameManager>();
  std::string text = "notes#";
  for (int64_t i = 0; i < state.range(0); ++i) text += "r1/";
  text += "f;2,1#";
  gm->SpawnTxt = std::make_shared<engine::TextAsset>(engine::TextAsset{"long", text});
  gm->AfterSequenceTxt = nullptr;
  gm->Level = 1;
  for (auto _ : state) {
    RemoveCourse(rt, *gm);
    gm->BuildLevel();
  }
  RemoveCourse(rt, *gm);
  state.counters["segments_per_s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildAndRemoveLongCourse)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(2);
}  // namespace
