// The intro run-in that opens every run, its hand-over to steering, and the tutorial prompts.
#include "run/GameManager.h"

#include <cstdio>

#include "engine/log/log.h"
#include "screens/UI_Objs.h"

using namespace engine;

namespace {
void PaintTrailsForIntro(Object* p1, Object* p2) {
  for (Object* o : {p1, p2}) {
    if (!o) continue;
    if (auto* t = o->GetComponent<TrailRenderer>()) t->time = 1.43f;
    o->SetActive(true);
  }
}
}  // namespace

// Runs the intro phases of one MoveChars call; false when the call ends inside the run-in.
bool GameManager::IntroSteps(bool& b1, float dt) {
  // A negative IntroAnim marks the one-time set-up, which falls through to the run-in within the
  // same call.
  if (IntroAnim < 0) {
    LerpEase = 50;
    b1 = false;
    float a = RestPos.x * intro_SideSize;
    // The swing starts toward the side Char1 already stands on. With RestPos.x at 1 and
    // intro_SideSize at 2, a is 2 for a positive x and -2 otherwise, x = 0 included.
    if (!(Char1->LocalPosition().x > 0)) a = -a;
    curveAmpX = a;
    // Sideways path over LerpPos: out to a at 0.34, back across the centre at 0.8, then toward -a
    // at 1.5.
    aCurveX.SetKeys({{0, 0, 0, 8 * a}, {0.34f, a, 0, 0}, {0.8f, 0, -4.75f * a, -5.5f * a}, {1.5f, -a, 0, 0}});
    if (Stencil_BG) Stencil_BG->SetActive(true);
    PaintTrailsForIntro(PaintP1.Get(), paintP2.Get());
    CanControl = true;
    LerpPos = 0;
    IntroAnim = 0;
  }

  // Until moveOn is set the rate grows with LerpPos itself, so at LerpPos 0 the pair stands still.
  // Past IntroThresh moveOn is forced on and the run-in carries on by itself at the constant rate.
  if (IntroAnim == 0) {
    float rate;
    if (LerpPos > IntroThresh) {
      moveOn = true;
      rate = IntroSpeed.x;
    } else {
      rate = moveOn ? IntroSpeed.x : LerpPos * IntroSpeed.y;
    }
    LerpPos += rate * dt * IntroSpeedB;
    const float x = aCurveX.Evaluate(LerpPos);
    Char1->SetLocalPosition({1.3f * x, 0, 0});
    Char2->SetLocalPosition({-1.3f * x, 0, 0});
    Vec3 pivot = PlayerPivot->LocalPosition();
    // The phase ends once LerpPos passes 0.75, so this places the pivot only about three quarters
    // of IntroDistance along.
    PlayerPivot->SetLocalPosition({pivot.x, pivot.y, StartPos + IntroDistance * Clamp01(LerpPos)});
    // With LerpEase at 50, a 0.01 s step closes half the gap and a step of 0.02 s or more closes
    // all of it.
    const float follow = Clamp01(dt * LerpEase);
    Char1M->SetLocalPosition(Lerp(Char1M->LocalPosition(), Char1->LocalPosition(), follow));
    Char2M->SetLocalPosition(Lerp(Char2M->LocalPosition(), Char2->LocalPosition(), follow));

    // The bodies face back along the run, or turn to face back while standing.
    const Quat halfTurn = Euler(0, 180, 0);
    const std::pair<Object*, Vec3*> sides[] = {{Char1M.Get(), &char1PrevPos}, {Char2M.Get(), &char2PrevPos}};
    Object* bodies[] = {char1Body.Get(), char2Body.Get()};
    for (int i = 0; i < 2; ++i) {
      auto [character, prev] = sides[i];
      const Vec3 now = character->Position();
      if (Object* body = bodies[i]) {
        // The z test also keeps a zero direction out of LookRotation when the character has not
        // moved.
        if (prev->z < now.z)
          body->SetRotation(LookRotation(*prev - now));
        else
          body->SetRotation(Nlerp(body->Rotation(), halfTurn, Clamp01(dt)));
      }
      *prev = now;
    }

    // The fill tops out at 0.5. LerpPos 0.2 gives 0.5 * 0.3 = 0.15, and 0.6 gives 0.5 * 0.72 =
    // 0.36.
    const float fill = 0.5f * Clamp01(LerpPos * (LerpPos < 0.3f ? 1.5f : 1.2f));
    if (IntroTrail_L) {
      IntroTrail_L->SetFillAmount(fill);
      if (Char1Mat) IntroTrail_L->color = Char1Mat->MainColor();
    }
    if (IntroTrail_R) {
      IntroTrail_R->SetFillAmount(fill);
      if (Char2Mat) IntroTrail_R->color = Char2Mat->MainColor();
    }
    b1 = false;
    // Passing 0.75 does not end the call: phases 1 and 2 run straight after it, and the result is
    // then true.
    if (LerpPos <= 0.75f) return false;
    LerpEase = 0.75f * easeDefault;
    IntroAnim = 1;
  }

  if (IntroAnim == 1) {
    b1 = false;
    // Set before ColorsNext, which adds a finished loop when it finds OndulateStep at 1.
    OndulateStep = 2;
    IntroAnim = 2;
    CanControl = false;
    ColorsNext();
    // The new curves are entered at 0.3 instead of their start, and phase 2 lasts until LerpPos
    // passes 0.67. This function does not advance LerpPos in phase 2.
    LerpPos = 0.3f;
    const float b = OndulationSize.y;
    curveAmpY = b;
    const float a = -0.75f * OndulationSize.x;
    curveAmpX = a;
    // A side-to-side wave that repeats every 1.0 of LerpPos. With OndulationSize.x at 2, a is
    // -1.5, so x runs from -1.5 to 1.5 and back. The y curve is flat at its zeros and comes to a
    // sharp point at 0.5 and 1.5.
    aCurveX.SetKeys({{0, a, 0, 0}, {0.5f, -a, 0, 0}, {1, a, 0, 0}, {1.5f, -a, 0, 0}});
    aCurveY.SetKeys({{0, 0, 0, 0}, {0.5f, b, 5 * b, -5 * b}, {1, 0, 0, 0}, {1.5f, b, 5 * b, -5 * b}});
  }

  if (IntroAnim == 2) {
    if (LerpPos > 0.67f) {
      IntroAnim = 10;
      LerpEase = easeDefault;
    } else {
      if (IntroTrail_L) IntroTrail_L->SetFillAmount(0.5f * f3);
      if (IntroTrail_R) IntroTrail_R->SetFillAmount(0.5f * f3);
      if (Stencil_BG) Stencil_BG->SetActive(false);
      // Starts at three quarters of easeDefault and closes the gap gradually; a step of 0.2 s or
      // more closes it at once.
      LerpEase += (easeDefault - LerpEase) * Clamp01(5 * dt);
      CanControl = false;
      b1 = true;
    }
    PaintTrailsForIntro(PaintP1.Get(), paintP2.Get());
    if (IntroAnim == 10) {
      b1 = false;
      btnPress = 5;
      OndulateStep = 2;
      CanControl = true;
    }
  }
  return true;
}

void GameManager::TutorialPrompts() {
  // Prompts belong to levels below 3 and wait for phase 2 to hand over by setting IntroAnim to 10.
  if (!(Level < 3 && IntroAnim >= 10 && IntroAnim <= 14 && IntroTutorial)) return;
  const float z = PlayerPivot->Position().z;
  if (Level <= 1) {
    // The stretches are open at both ends and a release stretch stops at the cross mark. With
    // marks at 20 and 23, release covers 20 to 23 and cross covers 23 to 28.
    if (tut1_ReleaseZ < z && z < tut1_ReleaseZ + 5 && z < tut1_CrossZ) TutorialPrompt(true, 1);
    if (tut1_CrossZ < z && z < tut1_CrossZ + 5) TutorialPrompt(false, 2);
  } else {
    if (tut2_ReleaseZ < z && z < tut2_ReleaseZ + 6) TutorialPrompt(true, 1);
    if (tut2_CrossZ < z && z < tut2_CrossZ + 6) TutorialPrompt(false, 3);
    // The second release stretch has no fixed length: it lasts right up to the second cross mark.
    if (tut2_ReleaseZ2 < z && z < tut2_CrossZ2) TutorialPrompt(true, 1);
    if (tut2_CrossZ2 < z && z < tut2_CrossZ2 + 6) TutorialPrompt(false, 3);
  }
}

// A release prompt shows while the finger is down, a cross prompt while it is up; the screen
// stops the game clock until the player does what it asks.
void GameManager::TutorialPrompt(bool release, int step) {
  // Logged on every step inside the prompt's stretch: built without a heap string.
  char line[32];
  // The longest result, "Tut_Release: False", is 18 characters and fits with its terminator.
  std::snprintf(line, sizeof line, "%s%s", release ? "Tut_Release: " : "Tut_Cross: ", moveOn ? "True" : "False");
  LogInfo(line);
  if (moveOn != release || !UI_gOver || !Canvas) return;
  UI_canvas = Instantiate(UI_gOver.Get(), Canvas.Get());
  if (auto* screen = UI_canvas->GetComponent<UI_Objs>()) screen->Intro_Tut(step);
}
