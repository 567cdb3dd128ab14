// The continue offer's countdown: its radial image empties over AdShow_Timer seconds, the skip
// control shows after Skip_Timer seconds, and when time is up the screen goes to its failed panel.
// It starts afresh each time the offer panel is shown and stops when the panel is hidden.
#pragma once

#include "engine/scene/scene.h"
#include "engine/time/time.h"
#include "engine/ui/ui.h"

class AdTimer final : public engine::ComponentOf<AdTimer> {
 public:
  static constexpr const char* kTypeName = "AdTimer";
  void Fields(engine::FieldVisitor& v) override;
  void Methods(engine::MethodTable& t) override;
  void OnEnable() override;
  engine::Routine CountDown();

  float AdShow_Timer = 5;  // seconds the offer lasts
  float Skip_Timer = 2;    // seconds before the skip control shows
  engine::Ref<engine::Object> SkipBtn;
  engine::Ref<engine::Image> TimerImg;  // the image on this object, taken at enable
};
