// Frame and fixed-step dispatch of the run controller.
#include "run/GameManager.h"

#include "course/KnifeContactSlicer.h"
#include "engine/input/input.h"
#include "screens/UI_Objs.h"
#include "services/AdsDisplay.h"
#include "services/AnalyticsTracker.h"

#include <algorithm>
#include <charconv>
#include <typeinfo>

using namespace engine;

namespace {
int Mod(int a, int n) { return ((a % n) + n) % n; }

// The counters change once a second: the text is written only when it reads otherwise.
void ShowNumber(Text& text, int value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const std::string_view shown(digits, static_cast<size_t>(end - digits));
  if (text.text != shown) text.text.assign(shown);
}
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
    ShowNumber(*TimerT, FloorToInt(timerCount));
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
  RetirePassedPieces();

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
  if (ScoreT) ShowNumber(*ScoreT, Score_S);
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

// A cut piece's slice zone is a trigger that only a knife sets off, and it draws nothing. Given a
// body by the cut, it falls away; once it is kFallenZoneDepth below the pair and the ground the
// pair last ran on, still falling, no knife can reach it again (a falling pair falls slower than
// what fell before it), and nothing shows that it stopped there: it is put to sleep.
bool GameManager::FallenKnifeZone(const Rigidbody& rb, float pairBottom) {
  const Object* o = rb.GetObject();
  if (rb.isKinematic || rb.velocity.y >= 0 || o->Position().y >= pairBottom - kFallenZoneDepth || o->ChildCount() > 0)
    return false;
  bool zone = false;
  // Checked every frame for each falling piece: the exact type test of the final class and the
  // body itself come before the one cast that needs the hierarchy.
  for (const auto& c : o->Components()) {
    const Component* k = c.get();
    if (k == &rb) continue;
    if (typeid(*k) == typeid(KnifeContactSlicer)) {
      zone = true;
    } else if (const auto* col = dynamic_cast<const Collider*>(k)) {
      if (!col->isTrigger) return false;
    } else {
      return false;  // anything else may show or act
    }
  }
  return zone;
}

// No camera looks backwards (the presets turn it at most 40 degrees aside, and the view is
// narrower than 100 degrees), so a piece wholly behind the camera is not drawn; asleep, it does
// not move until woken, and nothing behind the pair wakes it. Removed, it costs the physics step
// nothing, so a long level does not slow down as it goes.
void GameManager::RetirePassedPieces() {
  const Camera* cam = Camera::Main();
  const Object* course = BG_Parent.Get();
  if (!cam || !course) return;
  const float behind = cam->GetObject()->Position().z - kPassedPieceMargin;
  // The knives never go below the ground the pair last ran on, except with the pair when it falls.
  float pairBottom = lastSafePos.y;
  if (PlayerPivot) pairBottom = std::min(pairBottom, PlayerPivot->Position().y);
  if (jumpBody) pairBottom = std::min(pairBottom, jumpBody->Position().y);
  // Room for a frame's passed pieces from the first frame on: retiring allocates nothing in play.
  if (retired_.capacity() == 0) retired_.reserve(64);
  retired_.clear();
  for (Component* c : GetObject()->GetScene()->ComponentsOfType<Rigidbody>()) {
    auto* rb = static_cast<Rigidbody*>(c);
    Object* o = rb->GetObject();
    // What the body would come to first; the walks up its parents only for the few that qualify.
    const bool passed = rb->IsSleeping() && o->Position().z < behind;
    if (!passed && !FallenKnifeZone(*rb, pairBottom)) continue;
    if (!o->ActiveInHierarchy() || o->DestroyPendingInHierarchy() || !o->IsDescendantOf(course)) continue;
    if (passed)
      retired_.push_back(o);
    else
      rb->Sleep();
  }
  // All at once, so two halves resting on each other go together.
  for (Object* o : retired_) Destroy(o);
}
