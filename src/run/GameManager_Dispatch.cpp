// Frame and fixed-step dispatch of the run controller.
#include "run/GameManager.h"

#include "engine/input/input.h"

using namespace engine;

namespace {
int Mod(int a, int n) { return ((a % n) + n) % n; }
}  // namespace

void GameManager::Update() {
  const float dt = DeltaTime();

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

  // Result hand-off: a fresh screen for the result, once.
  if (GameOver >= 1 && GameOver <= 9) Moving = -2;
  if (GameOver >= 1 && GameOver <= 19) {
    if (UI_canvas) Destroy(UI_canvas.Get());
    UI_canvas = (UI_gOver && Canvas) ? Instantiate(UI_gOver.Get(), Canvas.Get()) : nullptr;
    GameOver = 20;
  }

  if (GetKeyDown(Key::Backspace)) LvlReset();

  if (Moving <= -2) return;
  if (Moving <= 0) {
    ReadTouch();
    if (moveOn) {
      Moving = 1;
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
  } else if (Moving == -1) {
    ObstacleCheck();
  }
}

void GameManager::LevelCompleteSet() { GameOver = 1; }
