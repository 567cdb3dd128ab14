// Mirrored steering: the touch reading, the swing and move curves, knots and the steering step.
//
// [SECTION] index: ReadTouch, curve builders (aCv, aCv_Y, TrailCurveY), MoveChars and its
// held / released branches, facing.
#include "run/GameManager.h"

#include "engine/input/input.h"

#include <cmath>

using namespace engine;

namespace {
// Writing back the value already held would only stamp the object as moved, which sends its
// subtree through the next physics sync for nothing.
void PlaceLocal(Object* o, Vec3 p) {
  if (!SameBits(o->LocalPosition(), p)) o->SetLocalPosition(p);
}
}  // namespace

// ---- Touch -----------------------------------------------------------------------------------
void GameManager::ReadTouch() {
  const int n = TouchCount();
  moveOn = n > 0;
  if (n == 0) {
    touchState = -1;
    return;
  }
  if (touchState < 0) {
    if (OndulateStep == 0) OndulateStep = 1;
    loopsFinished = 0;
    tapHoldAdd = 0;
    knotArmed = 0;
    btnPress = 0;
    touchState = 1;
    startNearCentre = std::abs(Char1M->Position().x) < NoLoopThresh;
  }
  tapHoldAdd += 5 * DeltaTime();
}

// ---- Curve builders --------------------------------------------------------------------------
void GameManager::aCv(float amplitude, int mode) {
  const bool right = Char1M->LocalPosition().x > 0;
  const float a = right ? -amplitude : amplitude;
  const float b = (right ? OndulationSize.y : -OndulationSize.y) * (TwistRight ? -1.0f : 1.0f);
  curveAmpX = a;
  curveAmpY = b;
  LerpPos = 0;
  const bool withY = TrailMove_Type <= 0;
  aCurveX.Clear();
  if (withY) aCurveY.Clear();
  if (mode == 1) {
    aCurveX.SetKeys({{0, a, 0, 0}, {0.5f, -a, 0, 0}, {1, a, 0, 0}, {1.5f, -a, 0, 0}});
    if (withY) aCurveY.SetKeys({{0, 0, 0, 0}, {0.5f, b, 5 * b, -5 * b}, {1, 0, 0, 0}, {1.5f, b, 5 * b, -5 * b}});
  } else if (mode == 3) {
    aCurveX.SetKeys({{0, 0, 0, 0}, {1, -a, 0, 0}, {1.5f, -a, 0, 0}});
    if (withY)
      aCurveY.SetKeys({{0, PaintP1->LocalPosition().y, 0, 0}, {0.5f, b, b, 0}, {1, 0, 0, 0}, {1.5f, b, 5 * b, -5 * b}});
  }
}

void GameManager::aCv_Y(float height, float halfWidth, int mode) {
  if (mode != 1) return;
  const float b = (Char1M->LocalPosition().x > 0 ? height : -height) * (TwistRight ? -1.0f : 1.0f);
  curveAmpY = b;
  aCurveY.SetKeys({{-halfWidth, -b, 0, 0}, {0, 0, 0, 0}, {halfWidth, -b, 0, 0}});
}

void GameManager::TrailCurveY() {
  const float x = Char1M->LocalPosition().x;
  const float r = prevChar1X * tempCoef;
  if (x < r && trailCurveDir == 1) {
    trailCurveDir = 0;
    aCv_Y(OndulationSize.y, OndulationSize.x, 1);
  } else if ((x > r && trailCurveDir == 0) || trailCurveDir < 0) {
    trailCurveDir = 1;
    aCv_Y(OndulationSize.y, OndulationSize.x, 1);
  }
}

// ---- Steering step ---------------------------------------------------------------------------
void GameManager::MoveChars() {
  const float dt = DeltaTime();
  bool b1 = moveOn;
  if (IntroAnim <= 3 && !IntroSteps(b1, dt)) return;
  TutorialPrompts();
  // Nothing in a step re-targets these handles or frees what they name: one lookup each.
  Object* const char1 = Char1.Get();
  Object* const char2 = Char2.Get();
  Object* const char1M = Char1M.Get();
  Object* const char2M = Char2M.Get();

  // A knot starts on the first step after a long enough hold is released.
  if (!b1 && IntroAnim >= 5 && btnPress == 0 && CanControl && tapHoldAdd > FirstKnotTimeTap && loopsFinished <= 1 &&
      OndulateStep >= -1 && !startNearCentre) {
    knotArmed = 1;
    btnPress = -1;
    touchState = 2;
  }
  if (btnPress < 0) {
    b1 = true;
    btnPress = 1;
    CanControl = false;
  }
  if (btnPress == 1) {
    b1 = true;
    const bool backAtCentre = !moveOn && LerpPos < CenterBackLoop && std::abs(char1M->Position().x) < 0.3f;
    if (LerpPos > 1.1f || backAtCentre) {
      if (backAtCentre) {
        OndulateStep = 0;
        ColorsNext();
      }
      btnPress = 5;
      b1 = false;
      CanControl = true;
    }
  }
  if (ForceMoveDebug) {
    b1 = true;
    btnPress = 0;
  }

  if (TrailMove_Type >= 1) TrailCurveY();
  prevChar1X = btnPress >= 3 ? char1->LocalPosition().x : char1M->LocalPosition().x;

  if (b1)
    SteerHeld(dt);
  else
    SteerReleased(dt);

  // Limits, and character 2 on the mirror image of character 1.
  targetPos1.x = Clamp(targetPos1.x, -RestPos.x, RestPos.x);
  Vec3 anchor = char1->LocalPosition();
  PlaceLocal(char1, {Clamp(anchor.x, -RestPos.x, RestPos.x), anchor.y, anchor.z});
  targetPos2.x = -targetPos1.x;
  targetPos2.z = targetPos1.z;

  // Colour band around the centre; the toggle rearms every second step inside it.
  if (std::abs(char1M->LocalPosition().x) < ColorChangeThresh) {
    if (colorCh == 1) {
      colorCh = 0;
    } else {
      colorCh = 1;
      centreLatch = true;
      ColorsNext();
    }
  } else {
    colorCh = 0;
  }

  // Jump hand-off; the safe point is taken only with the pair on the ground.
  if (Jump >= 5) {
    if (GameOver <= 0) lastSafePos = PlayerPivot->Position();
    JumpUpdate();
  } else if (Jump >= 1) {
    JumpUpdate();
  } else {
    if (GameOver <= 0) lastSafePos = PlayerPivot->Position();
    if (GetKeyDown(Key::Space)) Jump = 1;
  }
  ObstacleCheck();

  const float close = Clamp01(dt * LerpSpeed);
  PlaceLocal(char1, char1->LocalPosition() + (targetPos1 - char1->LocalPosition()) * close);
  PlaceLocal(char2, char2->LocalPosition() + (targetPos2 - char2->LocalPosition()) * close);

  // Paint-trail height, mirrored on character 2.
  const float t =
      TrailMove_Type != 0 ? InverseLerp(-OndulationSize.x, OndulationSize.x, char1M->LocalPosition().x) : LerpPos;
  const float h = aCurveY.Evaluate(t);
  if (Object* paint1 = PaintP1.Get()) {
    Vec3 p = paint1->LocalPosition();
    PlaceLocal(paint1, {p.x, h, p.z});
    if (Object* paint2 = paintP2.Get()) PlaceLocal(paint2, {p.x, -h, p.z});
  }

  const float follow = Clamp01(dt * LerpEase);
  PlaceLocal(char1M, Lerp(char1M->LocalPosition(), char1->LocalPosition(), follow));
  PlaceLocal(char2M, Lerp(char2M->LocalPosition(), char2->LocalPosition(), follow));

  FaceBodies();
}

void GameManager::SteerHeld(float dt) {
  if (OndulateStep < 0) {
    OndulateStep = 0;
    aCv(-OndulationSize.x, 3);
  }
  if (OndulateStep == 0) {
    if (LerpPos > 0.35f || std::abs(Char1M->Position().x) < 0.5f) {
      aCv(-OndulationSize.x, 1);
      OndulateStep = 1;
      LerpPos = 0.4f;
    } else {
      LerpPos += dt * OndulationSpeed.x;
      const Vec3 a = Char1->LocalPosition();
      targetPos1 = {aCurveX.Evaluate(LerpPos * MoveInSpeed), a.y, a.z};
    }
  }
  if (OndulateStep >= 1) {
    if (LerpPos <= 0 || LerpPos >= f_ThStart + 1) {
      aCv(-(OndulationSize.x * (IntroAnim < 10 ? 1.5f : 1.0f)), 1);
      LerpPos = f_ThStart;
    }
    LerpPos += dt * OndulationSpeed.x;
    const Vec3 a = Char1->LocalPosition();
    targetPos1 = {aCurveX.Evaluate(LerpPos), a.y, a.z};
    const float x = Char1M->LocalPosition().x;
    if (std::abs(x) < 0.1f && !centreLatch) {
      centreLatch = true;
      ColorsNext();
    } else if (std::abs(x) > 0.75f * OndulationSize.x) {
      centreLatch = false;
    }
  }
}

void GameManager::SteerReleased(float dt) {
  if (OndulateStep >= 0) {
    // After a knot, a release early in the swing sends character 1 across to the other side.
    const bool across = OndulateStep != 0 && LerpPos < 0.5f && IntroAnim >= 5 && knotArmed >= 1;
    aCv(across ? -RestPos.x : RestPos.x, 3);
    LerpPos = 0.3f;
    OndulateStep = -1;
  }
  if (OndulateStep == -1) {
    if (LerpPos < 1) {
      LerpPos += dt * OndulationSpeed.x;
      const Vec3 a = Char1->LocalPosition();
      targetPos1 = {aCurveX.Evaluate(LerpPos * MoveOutSpeed), a.y, a.z};
    } else {
      OndulateStep = -2;
      LerpPos = 0;
    }
  }
}

// Each body's forward axis points from where its character is back to where it was.
void GameManager::FaceBodies() {
  const Vec3 now1 = Char1M->Position();
  const Vec3 now2 = Char2M->Position();
  Object* const body1 = char1Body.Get();
  Object* const body2 = char2Body.Get();
  if (Jump == 2 || Jump == 3) {
    if (body1) body1->SetRotation(Quat(1, 0, 0, 0));
    if (body2) body2->SetRotation(Quat(1, 0, 0, 0));
  } else {
    if (body1) body1->SetRotation(LookRotation(char1PrevPos - now1));
    if (body2) body2->SetRotation(LookRotation(char2PrevPos - now2));
  }
  char1PrevPos = now1;
  char2PrevPos = now2;
}
