// Frame and fixed-step dispatch of the run controller.
#include "run/GameManager.h"

#include "engine/input/input.h"
#include "screens/UI_Objs.h"
#include "services/AdsDisplay.h"
#include "services/AnalyticsTracker.h"

using namespace engine;

namespace {
int Mod(int a, int n) { return ((a % n) + n) % n; }
}  // namespace

UI_Objs* GameManager::NewScreen() {
  if (Object* old = UI_canvas.Get()) Destroy(old);
  UI_canvas = nullptr;
  if (!UI_gOver || !Canvas) return nullptr;
  UI_canvas = Instantiate(UI_gOver.Get(), Canvas.Get());
  return UI_canvas->GetComponent<UI_Objs>();
}

void GameManager::Update() {
  const float dt = DeltaTime();

  // Advert pause: it may go below 0, which makes an interstitial due.
  if (auto* ads = Ads::AdsDisplay::instance.Get()) ads->AdsCountDown -= dt;

  if (TimerT && GameOver <= 0 && TimerType == 0 && IntroAnim > 5) {
    timerCount += dt;
    TimerT->text = std::to_string(FloorToInt(timerCount));
  }

  if (LvlRes) {
    LvlRes = false;
    LvlReset();
  }

  if (CamColor_On && !bg_Colors.empty()) {
    const int n = static_cast<int>(bg_Colors.size());
    const int own = Mod(Level, n);
    if (GetKeyDown(Key::RightArrow)) {
      bgColorShift += 1;
      int i = own + bgColorShift;
      if (i > n - 1) {
        i = 0;
        bgColorShift = -own;
      }
      ApplyColorSet(i);
    }
    if (GetKeyDown(Key::LeftArrow)) {
      bgColorShift -= 1;
      int i = own + bgColorShift;
      if (i < 0) {
        i = n - 1;
        bgColorShift = n - 1 - own;
      }
      ApplyColorSet(i);
    }
  }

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

  if (GetKeyDown(Key::Backspace)) LvlReset();

  if (Moving <= -2) return;
  if (Moving <= 0) {
    ReadTouch();
    if (moveOn) {
      Moving = 1;
      continueHold = false;  // the cooldown runs from here
      camRotationId = 0;
      CamNextRotation();
    }
    return;
  }
  if (Moving == 1 && IntroAnim < 10) {
    CanControl = true;
    ReadTouch();
    MoveChars();
  } else if (Moving == 1) {
    moveOn = false;
    Moving = 2;
    if (CanControl) ReadTouch();
  } else if (CanControl) {
    ReadTouch();
  }

  runTime += dt;
  Score_S = FloorToInt(runTime);
  if (ScoreT) ScoreT->text = std::to_string(Score_S);
  Distance_S = FloorToInt(PlayerPivot->Position().z);
}

void GameManager::FixedUpdate() {
  if (Moving >= 1) {
    MoveForward();
    MoveChars();
  } else if (Moving == -1 && !continueHold) {
    ObstacleCheck();
  }
}

void GameManager::LevelCompleteSet() { GameOver = 1; }
