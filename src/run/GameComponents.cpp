#include "run/GameComponents.h"

#include "course/AnimPlay_AutoDelay.h"
#include "course/Spring_Jump.h"
#include "course/Vars.h"
#include "engine/scene/scene.h"
#include "run/GameManager.h"
#include "screens/AdTimer.h"
#include "screens/UI_Objs.h"
#include "services/AdsConfigProvider.h"
#include "services/AdsDisplay.h"
#include "services/AdsScreen.h"
#include "services/AnalyticsTracker.h"

#include <mutex>

void RegisterGameComponents() {
  static std::once_flag once;
  std::call_once(once, [] {
    using engine::ComponentRegistry;
    ComponentRegistry::Register<GameManager>();
    // Course pieces
    ComponentRegistry::Register<Spring_Jump>();
    ComponentRegistry::Register<AnimPlay_AutoDelay>();
    ComponentRegistry::Register<Vars>();
    // Screens, adverts and analytics
    ComponentRegistry::Register<UI_Objs>();
    ComponentRegistry::Register<AdTimer>();
    ComponentRegistry::Register<Ads::AdsConfigProvider>();
    ComponentRegistry::Register<Ads::AdsDisplay>();
    ComponentRegistry::Register<AdsScreen>();
    ComponentRegistry::Register<AdCard>();
    ComponentRegistry::Register<AnalyticsTracker>();
  });
}
