// A live world for the runner tests: the fixture scene "runner" (a character pair, camera, canvas
// and a configured GameManager), its own asset root, memory-only preferences, frames of 1/30 s.
#pragma once

#include "engine/analytics/analytics.h"
#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

// Reaches the steering's private state; the tests check the state tables through it.
struct RunnerProbe {
  GameManager& gm;
  engine::Curve& aCurveX() { return gm.aCurveX; }
  engine::Curve& aCurveY() { return gm.aCurveY; }
  float& tapHoldAdd() { return gm.tapHoldAdd; }
  int& touchState() { return gm.touchState; }
  int& knotArmed() { return gm.knotArmed; }
  bool& startNearCentre() { return gm.startNearCentre; }
  int& trailCurveDir() { return gm.trailCurveDir; }
  float& prevChar1X() { return gm.prevChar1X; }
  float& curveAmpY() { return gm.curveAmpY; }
  engine::Vec3& targetPos1() { return gm.targetPos1; }
  void JumpUpdate() { gm.JumpUpdate(); }
  void ObstacleCheck() { gm.ObstacleCheck(); }
  void HitFail(bool fall) { gm.HitFail(fall); }
  void GroundSplashes(float fade) { gm.GroundSplashes(fade); }
  void RewardLand(const std::string& m) { gm.RewardLand(m); }
  bool IntroSteps(bool& b1, float dt) { return gm.IntroSteps(b1, dt); }
};

// Records the frame in which GameOver first took each value, looking after every fixed step and
// at the end of every frame (a failure in a fixed step is handed off in the same frame's step).
struct GameOverWatch final : engine::System {
  std::map<int, uint64_t> first;
  void FixedStep(float) override { Observe(); }
  void EndFrame() override { Observe(); }
  void Observe() {
    if (GameManager* g = GameManager::instance) first.try_emplace(g->GameOver, engine::FrameCount());
  }
  std::optional<uint64_t> First(int v) const {
    auto it = first.find(v);
    return it == first.end() ? std::nullopt : std::optional<uint64_t>(it->second);
  }
};

class RunnerWorld {
 public:
  static constexpr float kFrame = 1.0f / 30.0f;
  static constexpr int kObstacleLayer = 8;  // the fixture's ObstLayers

  RunnerWorld() : rt_(engine::RuntimeDesc{.assetRoot = TWINRUN_FIXTURES, .prefsFile = {}}) {
    RegisterGameComponents();
    engine::SetLogEcho(false);
    engine::SetTimeScale(1);
    watch_ = static_cast<GameOverWatch*>(rt_.AddSystem(std::make_unique<GameOverWatch>()));
  }
  ~RunnerWorld() { engine::SetLogEcho(true); }

  // Loads the fixture scene; the first frame runs the controller's start and the first reset.
  GameManager& Load(const std::function<void(GameManager&)>& configure = {}) {
    rt_.onSceneCreated = [configure](const std::vector<engine::Object*>& roots) {
      if (!configure) return;
      for (engine::Object* r : roots)
        for (GameManager* g : r->GetComponentsInChildren<GameManager>(true)) configure(*g);
    };
    rt_.LoadSceneNow("runner");
    Frame();
    return *GameManager::instance;
  }
  GameManager& gm() { return *GameManager::instance; }
  RunnerProbe probe() { return RunnerProbe{gm()}; }
  engine::Runtime& rt() { return rt_; }
  GameOverWatch& watch() { return *watch_; }

  // One frame; touch changes (true: finger down) apply at its start.
  void Frame(std::optional<bool> touch = std::nullopt, std::optional<engine::Key> key = std::nullopt) {
    rt_.input.BeginFrame();
    for (engine::Key k : std::set<engine::Key>(rt_.input.keysHeld)) rt_.input.ReleaseKey(k);
    if (touch) *touch ? rt_.input.PressPointer() : rt_.input.ReleasePointer();
    if (key) rt_.input.PressKey(*key);
    rt_.Frame(kFrame);
    ++frames_;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Runs frames until pred holds; false when it did not within maxFrames.
  bool RunUntil(const std::function<bool()>& pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      Frame();
    }
    return pred();
  }
  int frames() const { return frames_; }
  // Analytics events sent so far, as "Status: text | text".
  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    for (const auto& e : engine::Analytics().Events()) {
      std::string line = std::string(engine::ProgressionStatusName(e.status)) + ":";
      for (size_t i = 1; i < e.texts.size(); ++i) line += (i > 1 ? " | " : " ") + e.texts[i];
      out.push_back(line);
    }
    return out;
  }

  // Runs fn as inside a fixed step, so DeltaTime() is the fixed step length.
  template <class F>
  void InFixedStep(F&& fn) {
    rt_.clock.inFixed = true;
    fn();
    rt_.clock.inFixed = false;
  }

  // Static colliders of a test course, under their own root so resets leave them alone.
  engine::Object* Box(const std::string& name, engine::Vec3 centre, engine::Vec3 size, int layer = 0) {
    if (!course_) course_ = engine::CreateObject("TestCourse");
    engine::Object* o = engine::CreateObject(name, course_.Get());
    o->SetPosition(centre);
    o->SetLayer(layer);
    o->AddComponent<engine::BoxCollider>()->size = size;
    return o;
  }
  // Road from z0 to z1, 20 wide, its top at y = 0.
  engine::Object* Road(float z0, float z1, const std::string& name = "road") {
    return Box(name, {0, -0.5f, (z0 + z1) / 2}, {20, 1, z1 - z0});
  }
  engine::Object* Course() { return course_.Get(); }

  // Puts the run straight into the steering phase, past the intro, at pivot z.
  void SkipIntro(float z) {
    GameManager& g = gm();
    g.IntroAnim = 10;
    g.Moving = 2;
    g.CanControl = true;
    g.btnPress = 5;
    g.OndulateStep = -2;
    engine::Vec3 p = g.PlayerPivot->Position();
    g.PlayerPivot->SetPosition({p.x, p.y, z});
  }

 private:
  engine::Runtime rt_;
  engine::Ref<engine::Object> course_;
  GameOverWatch* watch_ = nullptr;
  int frames_ = 0;
};
