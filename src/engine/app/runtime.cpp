#include "engine/app/runtime.h"

#include "engine/ads/ads.h"
#include "engine/analytics/analytics.h"
#include "engine/anim/anim.h"
#include "engine/log/log.h"
#include "engine/physics/physics_system.h"

#include <algorithm>
#include <cassert>
#include <mutex>

namespace engine {
namespace {
Runtime* gCurrent = nullptr;

void LoadControllersUnder(const Object* root, AnimationSystem& anim, std::vector<const Object*>& stack) {
  stack.assign(1, root);
  while (!stack.empty()) {
    const Object* o = stack.back();
    stack.pop_back();
    for (auto& c : o->Components())
      if (auto* a = dynamic_cast<const Animator*>(c.get()); a && !a->controller.empty()) {
        // A faulty controller fails where it is used, as it would without this.
        try {
          anim.Controller(a->controller);
        } catch (...) {
        }
      }
    for (auto& ch : o->Children()) stack.push_back(ch.get());
  }
}
}  // namespace

// The controllers a scene's objects and the loaded templates name are parsed with the scene's
// first load, not when the first copy of a template wakes in play.
void Runtime::LoadControllersOf(const SceneAsset& asset) {
  if (std::find(controllersLoadedFor_.begin(), controllersLoadedFor_.end(), &asset) != controllersLoadedFor_.end())
    return;
  controllersLoadedFor_.push_back(&asset);
  AnimationSystem* anim = GetSystem<AnimationSystem>();
  if (!anim || gCurrent != this) return;  // the controllers load through the current runtime's store
  std::vector<const Object*> stack;
  for (auto& r : asset.roots) LoadControllersUnder(r.get(), *anim, stack);
  for (const Object* t : assets.LoadedTemplates()) LoadControllersUnder(t, *anim, stack);
}

Runtime::Runtime(const RuntimeDesc& desc)
    : assets(desc.assetRoot), prefs(desc.prefsFile.empty() ? PrefStore() : PrefStore(desc.prefsFile)),
      previous_(gCurrent) {
  static std::once_flag registered;
  std::call_once(registered, RegisterEngineComponents);
  gCurrent = this;
  physics = static_cast<PhysicsSystem*>(AddSystem(std::make_unique<PhysicsSystem>()));
  AddSystem(std::make_unique<AnimationSystem>());
  AddSystem(MakeAdsSystem());
  AddSystem(MakeAnalyticsSystem());
}

Runtime::~Runtime() {
  // Components may reach the runtime while they are destroyed.
  scene.DestroyAll(false);
  scheduler.Clear();
  physics = nullptr;
  systemOfType_.clear();
  systems.clear();
  gCurrent = previous_;
}

System* Runtime::AddSystem(std::unique_ptr<System> s) {
  systems.push_back(std::move(s));
  return systems.back().get();
}

void Runtime::Frame(float unscaledDelta) {
  ++clock.frame;
  clock.unscaledDelta = unscaledDelta;
  clock.delta = unscaledDelta * clock.timeScale;
  clock.time += clock.delta;

  // Fixed steps from scaled time; a long frame runs at most maxFixedStepsPerFrame of them.
  clock.accumulator += clock.delta;
  int steps = 0;
  while (clock.accumulator >= clock.fixedDelta && clock.timeScale > 0) {
    clock.accumulator -= clock.fixedDelta;
    if (++steps > clock.maxFixedStepsPerFrame) {
      clock.accumulator = 0;
      break;
    }
    scene.RunPendingStarts();
    clock.inFixed = true;
    scene.Dispatch(kFixedUpdateMessage);
    for (auto& s : systems) s->FixedStep(clock.fixedDelta);
    clock.inFixed = false;
  }

  scene.RunPendingStarts();
  scene.Dispatch(kUpdateMessage);
  scheduler.Step();
  for (auto& s : systems) s->PostUpdate(clock.delta);
  scene.RunPendingStarts();
  scene.Dispatch(kLateUpdateMessage);
  // Several GUI passes, as immediate-mode GUIs have: the GUI system feeds input to the first.
  for (int pass = 0; pass < guiPasses; ++pass) {
    for (auto& s : systems) s->BeginGuiPass(pass, guiPasses);
    scene.Dispatch(kOnGUIMessage);
    for (auto& s : systems) s->EndGuiPass(pass, guiPasses);
  }
  scene.FlushDestroys();
  if (!pendingScene_.empty()) {
    std::string name = std::move(pendingScene_);
    pendingScene_.clear();
    LoadSceneNow(name);
  }
  for (auto& s : systems) s->EndFrame();
}

void Runtime::LoadSceneNow(const std::string& name) {
  const SceneAsset& asset = assets.Scene(name);  // may throw before anything is torn down
  LoadControllersOf(asset);
  scene.DestroyAll(true);
  for (auto& s : systems) s->SceneUnloaded();
  scene.SetName(asset.name);
  std::vector<const Object*> protos;
  for (auto& r : asset.roots) protos.push_back(r.get());
  auto copies = CopyTrees(protos);
  // Attach every root before any wakes, so creation messages can see the whole scene.
  std::vector<Object*> roots;
  for (auto& c : copies) roots.push_back(c.get());
  std::vector<bool> active;
  for (auto& c : copies) {
    active.push_back(c->ActiveSelf());
    c->SetActive(false);
  }
  for (auto& c : copies) scene.Adopt(std::move(c), nullptr);
  if (onSceneCreated) onSceneCreated(roots);
  for (size_t i = 0; i < roots.size(); ++i)
    if (active[i]) roots[i]->SetActive(true);
}

void Runtime::RequestSceneLoad(const std::string& name) { pendingScene_ = name; }

Runtime& CurrentRuntime() {
  assert(gCurrent && "no engine::Runtime exists: create one first (the app or the test fixture does)");
  return *gCurrent;
}
bool HasRuntime() { return gCurrent != nullptr; }
void LoadScene(const std::string& name) { CurrentRuntime().RequestSceneLoad(name); }
const std::string& ActiveSceneName() { return CurrentRuntime().scene.Name(); }
const AppInfo& Application() { return CurrentRuntime().app; }

}  // namespace engine
