// Frame and fixed-step dispatch of the run controller.
#include "run/GameManager.h"

#include "screens/UI_Objs.h"
#include "services/AdsDisplay.h"
#include "services/AnalyticsTracker.h"

using namespace engine;

UI_Objs* GameManager::NewScreen() {
  if (Object* old = UI_canvas.Get()) Destroy(old);
  UI_canvas = nullptr;
  if (!UI_gOver || !Canvas) return nullptr;
  UI_canvas = Instantiate(UI_gOver.Get(), Canvas.Get());
  return UI_canvas->GetComponent<UI_Objs>();
}

void GameManager::Update() {
  // Advert pause: it may go below 0, which makes an interstitial due.
  if (auto* ads = Ads::AdsDisplay::instance.Get()) ads->AdsCountDown -= DeltaTime();

  // Result hand-off, once per result: afterwards GameOver is 20.
  if (GameOver >= 1 && GameOver <= 9) Moving = -2;
  if (GameOver == 1) {
    if (UI_Objs* screen = NewScreen()) screen->Completed();
    GameOver = 20;
    AnalyticsTracker::TrackLevelCompleted(Level);
  } else if (GameOver >= 2 && GameOver <= 19) {
    if (UI_Objs* screen = NewScreen()) screen->AdOn();
    GameOver = 20;
    AnalyticsTracker::TrackLevelFailed(PlayerPivot ? PlayerPivot->Position().z / finDist : 0.0f, Distance_S,
                                       rayHit.Name());
  }
}

void GameManager::FixedUpdate() {}

void GameManager::LevelCompleteSet() { GameOver = 1; }
