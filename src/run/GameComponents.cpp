/*
 * Fills the engine's registries with the game's component and behaviour types through one explicit
 * list inside a single function. The types come from the course, paint, run, screens and services
 * headers, so a new type joins the list with its include and one line in the lambda. A once-flag
 * guards the whole list, which therefore runs as a unit and not type by type.
 */
#include "run/GameComponents.h"

#include "course/AnimPlay_AutoDelay.h"
#include "course/Effects.h"
#include "course/ObstacleAnim.h"
#include "course/KnifeContactSlicer.h"
#include "course/Slicer.h"
#include "course/SplashAssign.h"
#include "course/Reward_Targets.h"
#include "course/Spawner.h"
#include "course/Spring_Jump.h"
#include "course/Vars.h"
#include "engine/anim/anim.h"
#include "engine/scene/scene.h"
#include "paint/PaintExample.h"
#include "paint/PaintTarget.h"
#include "paint/Painters.h"
#include "run/GameManager.h"
#include "screens/AdTimer.h"
#include "screens/UI_Objs.h"
#include "services/AdsConfigProvider.h"
#include "services/AdsDisplay.h"
#include "services/AdsScreen.h"
#include "services/AnalyticsTracker.h"

#include <mutex>

void RegisterGameComponents() {
  // The flag is shared by all callers: a second thread arriving during the first call waits until
  // the list is finished, and later calls return at once. If a registration throws, the flag stays
  // unset and the next call starts again from the first entry.
  static std::once_flag once;
  std::call_once(once, [] {
    using engine::ComponentRegistry;
    ComponentRegistry::Register<GameManager>();
    // Course pieces
    ComponentRegistry::Register<Spring_Jump>();
    ComponentRegistry::Register<AnimPlay_AutoDelay>();
    ComponentRegistry::Register<Vars>();
    ComponentRegistry::Register<ObstacleAnim>();
    ComponentRegistry::Register<Reward_Targets>();
    ComponentRegistry::Register<Spawner>();
    // Small effects
    ComponentRegistry::Register<FadeObj>();
    ComponentRegistry::Register<FadeText>();
    ComponentRegistry::Register<Destroy_Timer>();
    ComponentRegistry::Register<LookAt_Cam>();
    ComponentRegistry::Register<RandomRotate>();
    ComponentRegistry::Register<TrailClear_Limiter>();
    // The one entry that goes to BehaviourRegistry instead of ComponentRegistry, hence the full
    // qualification.
    engine::BehaviourRegistry::Register<Set_Float>();
    ComponentRegistry::Register<Slicer>();
    ComponentRegistry::Register<SplashAssign>();
    ComponentRegistry::Register<KnifeContactSlicer>();
    // Screens, adverts and analytics
    ComponentRegistry::Register<UI_Objs>();
    ComponentRegistry::Register<AdTimer>();
    ComponentRegistry::Register<Ads::AdsConfigProvider>();
    ComponentRegistry::Register<Ads::AdsDisplay>();
    ComponentRegistry::Register<AdsScreen>();
    // No include bears this type's name; its declaration arrives through one of the headers above.
    ComponentRegistry::Register<AdCard>();
    ComponentRegistry::Register<AnalyticsTracker>();
    // Paint surfaces
    ComponentRegistry::Register<PaintTarget>();
    ComponentRegistry::Register<RayPainter>();
    ComponentRegistry::Register<CollisionPainter>();
    ComponentRegistry::Register<ParticlePainter>();
    ComponentRegistry::Register<PaintExample>();
  });
}
