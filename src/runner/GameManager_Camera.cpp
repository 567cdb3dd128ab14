// The camera holder: turns between presets, follows the jumping body, flies to the end pose.
#include "run/GameManager.h"

using namespace engine;

void GameManager::CamNextRotation() {
  const int n = static_cast<int>(camRotations.size());
  if (n == 0) return;
  camRotationId = camRotationId < n - 1 ? camRotationId + 1 : 0;
  StopRoutine(camRoutine);
  camRoutine = StartRoutine(CamRotateTo(camRotations[static_cast<size_t>(camRotationId)], camFov));
}

// Rotation arrives at t = 1, the field of view already at t = 0.5; the roll is 0.
Routine GameManager::CamRotateTo(Vec3 angles, float fov) {
  mainCam = Camera::Main();
  float t = 0;
  const float startFov = mainCam ? mainCam->fieldOfView : fov;
  const Quat start = mCam ? mCam->LocalRotation() : Quat(1, 0, 0, 0);
  const Quat target = Euler(angles.x, angles.y, 0);
  while (t < 1) {
    t += DeltaTime() * CamLerpSpeed * (Moving > 1 ? 1.0f : IntroCamLerp);
    if (mCam) mCam->SetRotation(Nlerp(start, target, aCamCurve.Evaluate(t)));
    if (Camera* cam = mainCam.Get()) cam->fieldOfView = Lerp(startFov, fov, 2 * t);
    co_await WaitFrame{};
  }
}

void GameManager::CamFollow() {
  Object* const holder = mCam.Get();
  Object* const pivot = PlayerPivot.Get();
  if (IntroAnim < 1 || !holder || !pivot) return;
  camFollowT = Clamp(camFollowT + DeltaTime() * camFollowGradeSpeed, camFollowGrade.x, camFollowGrade.y);
  if (Object* body = pivot->Child(0)) holder->SetPosition(Lerp(holder->Position(), body->Position(), Clamp01(camFollowT)));
}

// Runs while the final jump is under way: the position arrives at half the jump. The rotation
// blends in the camera's own frame, the frame its start value was read in.
Routine GameManager::EndCamMove(Vec3 angles, Vec3 localPos, float fov) {
  mainCam = Camera::Main();
  const Object* child = mCam ? mCam->Child(0) : nullptr;
  const float startFov = mainCam ? mainCam->fieldOfView : fov;
  const Quat startRot = child ? child->LocalRotation() : Quat(1, 0, 0, 0);
  const Vec3 startPos = child ? child->LocalPosition() : Vec3(0);
  const Quat target = Euler(angles);
  while (jumpAdd < 1) {
    if (Camera* cam = mainCam.Get()) {
      Object* o = cam->GetObject();
      o->SetLocalPosition(startPos + (localPos - startPos) * Clamp(2 * jumpAdd, 0.0f, 1.0f));
      o->SetLocalRotation(Nlerp(startRot, target, aCamCurve.Evaluate(jumpAdd)));
      cam->fieldOfView = Lerp(startFov, fov, jumpAdd);
    }
    co_await WaitFrame{};
  }
}
