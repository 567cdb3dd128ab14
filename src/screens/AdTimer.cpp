/*
 * Each time the object is enabled, the image and the skip control are reset and a coroutine starts
 * counting frame time down in a local variable, so nothing carries over from an earlier showing.
 */
#include "screens/AdTimer.h"

#include <algorithm>

#include "run/GameManager.h"
#include "screens/UI_Objs.h"

using namespace engine;

void AdTimer::Fields(FieldVisitor& v) {
  v.Field("AdShow_Timer", AdShow_Timer);
  v.Field("Skip_Timer", Skip_Timer);
  v.Field("SkipBtn", SkipBtn);
}

void AdTimer::Methods(MethodTable& t) {
  t.AddRoutine("CountDown", [this] { return CountDown(); });
}

void AdTimer::OnEnable() {
  if (SkipBtn) SkipBtn->SetActive(false);
  TimerImg = GetObject()->GetComponent<Image>();
  if (TimerImg) TimerImg->SetFillAmount(1);
  StartRoutine("CountDown");
}

Routine AdTimer::CountDown() {
  float left = AdShow_Timer;
  bool skipShown = false;
  for (;;) {
    GameManager* gm = GameManager::instance;
    if (!(left > 0 && gm && gm->GameOver > 0)) break;
    left -= DeltaTime();
    // With the default of 5 seconds, 3 left gives a fill of 0.6. The clamp covers the last frame,
    // where the subtraction can take the remaining time below zero.
    if (TimerImg) TimerImg->SetFillAmount(Clamp(left / AdShow_Timer, 0.0f, 1.0f));
    // Time shown never exceeds the offer's length, so a skip time at or past the end never shows.
    if (!skipShown && AdShow_Timer - std::max(left, 0.0f) > Skip_Timer) {
      skipShown = true;
      if (SkipBtn) SkipBtn->SetActive(true);
    }
    co_await WaitFrame{};
  }
  if (TimerImg) TimerImg->SetFillAmount(0);
  if (GameManager* gm = GameManager::instance; gm && gm->UI_canvas)
    if (auto* screen = gm->UI_canvas->GetComponent<UI_Objs>()) screen->Failed();
  co_await WaitFrame{};
}
