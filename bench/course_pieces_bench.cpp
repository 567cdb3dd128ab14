// The per-frame work of the course pieces that act on every frame: coin groups near the runners
// (distance tests and the pickup walk) and obstacles waiting for their activation. Goal: a frame's
// worth for a busy stretch of course (20 groups of 15 coins, 40 obstacles) well under 50 us.
#include "course/AnimPlay_AutoDelay.h"
#include "course/ObstacleAnim.h"
#include "engine/anim/anim.h"
#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/scene/scene.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"

#include <benchmark/benchmark.h>

#include <memory>

static void BM_CoursePiecesFrameUpdates(benchmark::State& state) {
  RegisterGameComponents();
  engine::SetLogEcho(false);
  auto rt = std::make_unique<engine::Runtime>();
  rt->LoadSceneNow("game");
  rt->Frame(1.0f / 30);
  GameManager* gm = GameManager::instance;
  gm->SetEnabled(false);  // the pivot stays put: only the pieces act
  const engine::Vec3 pivot = gm->PlayerPivot->Position();
  // Groups within 20 of the pivot, their coins out of pickup range: the whole walk every frame.
  std::vector<engine::Component*> pieces;
  for (int g = 0; g < 20; ++g) {
    engine::Object* group = engine::CreateObject("coins");
    group->SetPosition(pivot + engine::Vec3(g % 2 ? 9 : -9, 0, 2 + g * 0.8f));
    for (int c = 0; c < 15; ++c) {
      engine::Object* coin = engine::CreateObject("coin", group);
      coin->SetLocalPosition({0, 0.9f, static_cast<float>(c)});
    }
    pieces.push_back(group->AddComponent<AnimPlay_AutoDelay>());
  }
  for (int o = 0; o < static_cast<int>(state.range(0)); ++o) {
    engine::Object* obstacle = engine::CreateObject("obstacle_piece");
    obstacle->SetPosition(pivot + engine::Vec3(0, 0, 200 + o * 5.0f));  // out of reach: the test only
    engine::CreateObject("body", obstacle);
    pieces.push_back(obstacle->AddComponent<ObstacleAnim>());
  }
  rt->scene.RunPendingStarts();
  for (auto _ : state)
    for (engine::Component* c : pieces) c->Update();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pieces.size()));
}
BENCHMARK(BM_CoursePiecesFrameUpdates)->Arg(40)->Unit(benchmark::kMicrosecond);
