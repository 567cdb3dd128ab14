// engine/app: the runtime that owns one game world and runs its frames.
//
// One Runtime is current at a time (the app makes one; each test makes its own). Game code
// reaches it only through the engine's free functions (DeltaTime(), TouchCount(), ...).
#pragma once

#include "engine/assets/assets.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/storage/storage.h"
#include "engine/time/scheduler.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace engine {

struct Clock {
  float delta = 0;               // scaled frame time
  float unscaledDelta = 0;       // real frame time
  float fixedDelta = 0.02f;      // fixed step length, seconds
  float time = 0;                // scaled seconds since start
  float timeScale = 1;
  float accumulator = 0;         // scaled time not yet consumed by fixed steps
  int maxFixedStepsPerFrame = 8; // after a long frame the rest of the backlog is dropped
  int targetFrameRate = -1;      // frames per second; -1 means as fast as possible
  uint64_t frame = 0;            // frames begun
  bool inFixed = false;
};

// An engine service stepped by the frame (physics, animation, audio, rendering...).
class PhysicsSystem;

class System {
 public:
  virtual ~System() = default;
  virtual void FixedStep(float /*dt*/) {}   // after the components' FixedUpdate
  virtual void PostUpdate(float /*dt*/) {}  // after Update and routines (animators)
  virtual void EndFrame() {}                // after deferred destroys
  virtual void BeginGuiPass(int /*pass*/, int /*passes*/) {}  // before each GUI pass's OnGUI
  virtual void EndGuiPass(int /*pass*/, int /*passes*/) {}    // after it
  virtual void SceneUnloaded() {}           // the scene was cleared for a reload
};

// Application facts.
struct AppInfo {
  std::string productName = "TwinRun";
  std::string version = TWINRUN_VERSION;
  enum class Platform { Android, IPhone, Other } platform = Platform::Other;
};

struct RuntimeDesc {
  std::filesystem::path assetRoot;   // empty: the built-in assets directory
  std::filesystem::path prefsFile;   // empty: preferences kept in memory only
};

class Runtime {
 public:
  explicit Runtime(const RuntimeDesc& desc = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void Frame(float unscaledDelta);           // one whole frame, in the documented order
  void LoadSceneNow(const std::string& name);  // throws AssetError for a bad scene file
  void RequestSceneLoad(const std::string& name);  // after the current frame's destroys
  template <class T> T* GetSystem() const;  // the first system that is a T, or null
  System* AddSystem(std::unique_ptr<System> s);

  Clock clock;
  InputState input;
  AssetStore assets;
  PrefStore prefs;
  Scene scene;
  Scheduler scheduler;
  AppInfo app;
  std::vector<std::unique_ptr<System>> systems;
  PhysicsSystem* physics = nullptr;          // one of the systems, reached by every query
  std::filesystem::path dataDir;             // where sinks write (empty: nowhere)
  int guiPasses = 2;                         // OnGUI passes per frame (engine/gui)
  // Called by every scene load after the scene's objects exist and before any of them wakes.
  std::function<void(const std::vector<Object*>& roots)> onSceneCreated;

 private:
  void LoadControllersOf(const SceneAsset& asset);
  std::string pendingScene_;
  Runtime* previous_;
  std::vector<const SceneAsset*> controllersLoadedFor_;  // scenes whose controllers are parsed
  // GetSystem's answers by type (asked every frame by the ads, the GUI and the animators), valid
  // while the list of systems keeps its length.
  mutable std::vector<std::pair<const std::type_info*, System*>> systemOfType_;
  mutable size_t systemOfTypeFor_ = 0;
};

Runtime& CurrentRuntime();                   // asserts that one exists
bool HasRuntime();
void LoadScene(const std::string& name);     // deferred reload of a scene by name
const std::string& ActiveSceneName();
const AppInfo& Application();

template <class T>
T* Runtime::GetSystem() const {
  if (systemOfTypeFor_ != systems.size()) {
    systemOfType_.clear();
    systemOfTypeFor_ = systems.size();
  }
  const std::type_info* type = &typeid(T);
  for (auto& [t, s] : systemOfType_)
    if (t == type) return static_cast<T*>(s);
  T* found = nullptr;
  for (auto& s : systems)
    if ((found = dynamic_cast<T*>(s.get()))) break;
  systemOfType_.emplace_back(type, found);
  return found;
}

}  // namespace engine
