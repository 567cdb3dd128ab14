/*
 * Moves and scales an obstacle by two progress values that grow each frame and are mapped through
 * easing curves. Update decides whether the slide advances; MoveStep switches the scale-in on, and
 * ScaleStep then runs on its own flag, even if the runners are out of reach again.
 */
#include "course/ObstacleAnim.h"

#include "engine/time/time.h"
#include "run/GameManager.h"

using namespace engine;

namespace {
// Rates are written for a forward speed of 0.05.
constexpr float kReferenceSpeed = 0.05f;
}  // namespace

void ObstacleAnim::Fields(FieldVisitor& v) {
  v.Field("DistMoveThrsh", DistMoveThrsh);
  v.Field("ForwardDistanceCheck", ForwardDistanceCheck);
  v.Field("aMoveIntro", aMoveIntro);
  v.Field("moveSpeed", moveSpeed);
  v.Field("aScaleIntro", aScaleIntro);
  v.Field("scaleSpeed", scaleSpeed);
  v.Field("EndScale", EndScale);
}

void ObstacleAnim::Start() {
  Object* self = GetObject();
  startPos = self->Position();
  if (Object* body = self->Child(0)) {
    startScale = {0, body->LocalScale().y, 0};
    body->SetLocalScale(startScale);
  }
  // The mark is a child and moves along with the obstacle, so its world position is taken once,
  // before any slide.
  for (const auto& child : self->Children())
    if (child->Name() == "Pos") {
      hasTargetPos = true;
      targetPos = child->Position();
      break;
    }
}

void ObstacleAnim::Update() {
  GameManager* gm = GameManager::instance;
  if (!gm || !gm->PlayerPivot) return;
  bool run = moveProgress > 0 && moveProgress < 1;  // a slide under way always finishes
  if (!run) {
    const Vec3 own = GetObject()->Position();
    const Vec3 pivot = gm->PlayerPivot->Position();
    const float reach = DistMoveThrsh + gm->obst_ActivationObstaclesAdd;
    // With a reach of 30, an obstacle at z 100 starts once the pivot passes z 70. The forward test
    // also holds for an obstacle behind the pivot, where the difference is negative.
    run = ForwardDistanceCheck ? own.z - pivot.z < reach : glm::distance(own, pivot) < reach;
  }
  if (run) MoveStep();
  if (scaling) ScaleStep();
}

void ObstacleAnim::MoveStep() {
  GameManager* gm = GameManager::instance;
  Object* self = GetObject();
  // With moveSpeed 2, an add-on factor of 1 and the reference speed, progress grows by 2 per
  // second; double the run speed gives 4.
  moveProgress += gm->obst_MoveSpeedAdd * DeltaTime() * moveSpeed * (gm->MoveSpeed / kReferenceSpeed);
  if (self->ChildCount() > 0 && moveProgress < 1 && hasTargetPos) {
    const float t = Clamp01(aMoveIntro.Evaluate(moveProgress));
    self->SetPosition(startPos + (targetPos - startPos) * t);
  }
  // After the scale-in has ended this may set the flag again, and ScaleStep clears it in the same
  // Update.
  if (moveProgress > scaleStartAt) scaling = true;
}

void ObstacleAnim::ScaleStep() {
  GameManager* gm = GameManager::instance;
  scaleProgress +=
      gm->obst_ScaleSpeedAdd * DeltaTime() * scaleSpeed * moveSpeed * (gm->MoveSpeed / kReferenceSpeed);
  if (scaleProgress < 1) {
    const float t = Clamp01(aScaleIntro.Evaluate(scaleProgress));
    if (Object* body = GetObject()->Child(0)) body->SetLocalScale(startScale + (EndScale - startScale) * t);
  } else {
    scaling = false;
  }
}
