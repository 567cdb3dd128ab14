#include "run/GameComponents.h"

#include "course/AnimPlay_AutoDelay.h"
#include "course/Spring_Jump.h"
#include "course/Vars.h"
#include "engine/scene/scene.h"
#include "run/GameManager.h"

#include <mutex>

void RegisterGameComponents() {
  static std::once_flag once;
  std::call_once(once, [] {
    using engine::ComponentRegistry;
    ComponentRegistry::Register<GameManager>();
    ComponentRegistry::Register<Spring_Jump>();
    ComponentRegistry::Register<AnimPlay_AutoDelay>();
    ComponentRegistry::Register<Vars>();
  });
}
