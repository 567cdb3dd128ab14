// The ray checks of one fixed step against a course of static boxes: the runner moves (a pose
// write, so the world must look for what moved), then casts its four rays.
#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/physics/physics_system.h"

#include <benchmark/benchmark.h>

namespace {

using namespace engine;

constexpr int kObstacleLayer = 8;

struct Course {
  Runtime rt;
  PhysicsSystem& physics = *rt.GetSystem<PhysicsSystem>();
  Object* pivot = nullptr;
  Object* char1 = nullptr;
  LayerMask obstacles{1u << kObstacleLayer};

  // Pieces 4 m long, each a road box with obstacles and side rails: boxes / 4 pieces.
  explicit Course(int boxes) {
    SetLogEcho(false);
    Object* root = CreateObject("BG_Parent");
    for (int i = 0; i * 4 < boxes; ++i) {
      Object* piece = CreateObject("piece", root);
      piece->SetLocalPosition({0, 0, 4.0f * i});
      auto add = [&](const char* name, Vec3 at, Vec3 size, int layer) {
        Object* o = CreateObject(name, piece);
        o->SetLocalPosition(at);
        o->SetLayer(layer);
        o->AddComponent<BoxCollider>()->size = size;
      };
      add("road", {0, -0.5f, 0}, {4, 1, 4}, 0);
      add("obstacle", {(i % 3) - 1.0f, 0.5f, 1}, {1, 1, 0.5f}, kObstacleLayer);
      add("railL", {-2.2f, 0.25f, 0}, {0.2f, 0.5f, 4}, 0);
      add("railR", {2.2f, 0.25f, 0}, {0.2f, 0.5f, 4}, 0);
    }
    pivot = CreateObject("PlayerPivot");
    Object* jump = CreateObject("jumpBody", pivot);
    jump->AddComponent<Rigidbody>()->isKinematic = true;
    char1 = CreateObject("Char1M", jump);
    char1->SetLocalPosition({-0.5f, 0, 0});
    // The runner's knives sit on the ignore-rays layer, under the pivot.
    for (float x : {-0.5f, 0.5f}) {
      Object* knife = CreateObject("knife", jump);
      knife->SetLocalPosition({x, 0.3f, 0.4f});
      knife->SetLayer(kIgnoreRaycastLayer);
      knife->AddComponent<BoxCollider>()->size = {0.1f, 0.4f, 0.6f};
    }
    // The course is built once per level and then stepped for a long time.
    for (int i = 0; i < 10; ++i) physics.FixedStep(0.02f);
  }

  // What one fixed step of the runner's checks does.
  int Checks(RaycastHit& hit) {
    Vec3 p = char1->Position();
    int hits = 0;
    hits += Raycast(p + Vec3(0, 3, 0), {0, -1, 0}, 5, hit);           // landing
    hits += Raycast(p - Vec3(0, 0, 0.3f), {0, 0, 1}, 3, hit, obstacles);  // forward
    hits += Raycast(p + Vec3(0, 0, 0.1f), {0, -1, 0}, 3, hit);        // ground
    hits += Raycast(p, {0, 0, 1}, 2, hit, obstacles);                  // final target
    return hits;
  }
};

// The runner advances, then casts its four rays.
void BM_RayChecksPerStep(benchmark::State& state) {
  Course course(static_cast<int>(state.range(0)));
  RaycastHit hit;
  float z = 0;
  for (auto _ : state) {
    z += 0.25f;
    if (z > static_cast<float>(state.range(0))) z = 0;  // the course is that many metres long
    course.pivot->SetPosition({0, 0, z});
    benchmark::DoNotOptimize(course.Checks(hit));
  }
}
BENCHMARK(BM_RayChecksPerStep)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same rays with nothing moved in between: the cost of the rays alone.
void BM_RayChecksNothingMoved(benchmark::State& state) {
  Course course(static_cast<int>(state.range(0)));
  RaycastHit hit;
  course.pivot->SetPosition({0, 0, 20});
  for (auto _ : state) benchmark::DoNotOptimize(course.Checks(hit));
}
BENCHMARK(BM_RayChecksNothingMoved)->Arg(300)->Unit(benchmark::kMicrosecond);

// A whole physics step of that course (sync, Bullet, write-back, messages).
void BM_FixedStep(benchmark::State& state) {
  Course course(static_cast<int>(state.range(0)));
  float z = 0;
  for (auto _ : state) {
    z += 0.25f;
    course.pivot->SetPosition({0, 0, z});
    course.physics.FixedStep(0.02f);
  }
}
BENCHMARK(BM_FixedStep)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
