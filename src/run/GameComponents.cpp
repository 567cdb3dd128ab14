#include "run/GameComponents.h"

#include "engine/scene/scene.h"
#include "run/GameManager.h"

#include <mutex>

void RegisterGameComponents() {
  static std::once_flag once;
  std::call_once(once, [] {
    using engine::ComponentRegistry;
    ComponentRegistry::Register<GameManager>();
  });
}
