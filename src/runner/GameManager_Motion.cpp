// Forward motion: progress marker, the forced final jump, scenery upkeep, speed and advance.
#include "run/GameManager.h"

#include "engine/log/log.h"

using namespace engine;

void GameManager::MoveForward() {
  const float dt = DeltaTime();
  Object* const pivot = PlayerPivot.Get();
  const float z = pivot->Position().z;
  ProgressMarkerUpdate();

  // A course that launched no final jump gets one once the pivot is past the finish.
  if (z / finDist > 1.004f && Jump <= 0 && !LastJump) {
    LogInfo("ForceEnd jump");
    LastJump = true;
    finDist = z + 100;
    Jump = 1;
    JumpUpdate();
  }

  const bool masks = z < 8;
  if (Object* mask = trailMask1.Get()) mask->SetActive(masks);
  if (Object* mask = trailMask2.Get()) mask->SetActive(masks);

  if (envPanels.empty()) EnvPanelsUpdate();
  if (!envPanels.empty())
    if (Object* e = envPanels.front().Get(); e && z - e->Position().z > MaxDist + e->LocalScale().z * EnvSpacing)
      EnvPanelsUpdate();

  if (ar_MissCount >= ar_MissSubtract) {
    ar_MissCount = 0;
    missCount += 1;
    move_targetSpeed = Clamp(move_targetSpeed - move_SpeedSub, move_Limits.x, move_Limits.y);
  }

  // The bonus rides on top of the clamped speed, so it can carry MoveSpeed past the limits; it is
  // taken out again before the next ease (a speed written elsewhere since is eased as it is).
  const float base = MoveSpeed == movedSpeed ? MoveSpeed - movedBonus : MoveSpeed;
  MoveSpeed = Clamp(base + (move_targetSpeed - base) * Clamp01(move_targetLerp * dt), move_Limits.x, move_Limits.y) +
              speedBonus;
  movedSpeed = MoveSpeed;
  movedBonus = speedBonus;
  pivot->Translate(moveDir * (-MoveSpeed / MoveAmp));

  CamFollow();
}
