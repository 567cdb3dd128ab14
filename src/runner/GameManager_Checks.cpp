// Ray checks of each step: reward targets and obstacles ahead, the road below, the final target.
#include "run/GameManager.h"

#include "engine/anim/anim.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"

#include <cmath>

using namespace engine;

namespace {
// A ray from a point that is not finite logs an error each time it is cast.
bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string Replaced(std::string s, std::string_view what, std::string_view with) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
  return s;
}
}  // namespace

void GameManager::ObstacleCheck() {
  if (hitCooldown > 0 || noHit_Force || IntroAnim < 9) {
    hitCooldown -= DeltaTime();
    return;
  }
  const Vec3 forward{0, 0, 1};
  const Vec3 c1 = Char1M->Position();
  const float pivotZ = PlayerPivot->Position().z;

  const float reach = Obst_RayLenght + (LastJump ? LastJump_RayL : 0.0f);
  const Vec3 from = c1 + Obst_Offset - 0.3f * forward;
  bool hit = Raycast(from, forward, reach, rayHit, ObstLayers);
  // Without an offset or the final jump's extra reach the second ray would be the first one
  // again, bit for bit, and nothing has moved in between: it would miss as well.
  const Vec3 plain = c1 - 0.3f * forward;
  if (!hit && !(SameBits(from, plain) && reach == Obst_RayLenght && Finite(from)))
    hit = Raycast(plain, forward, Obst_RayLenght, rayHit, ObstLayers);
  if (hit) {
    const std::string name = rayHit.Name();
    Object* target = rayHit.object.Get();
    if (name.find("reward_") != std::string::npos) {
      // The whole row at the target's z plays the multiplier's state.
      const std::string state = Replaced(name, "reward_", "x");
      if (Object* row = target->Parent())
        for (const auto& child : row->Children())
          if (child->Position().z == target->Position().z)
            if (auto* anim = child->GetComponent<Animator>()) {
              anim->SetEnabled(true);
              anim->Play(state);
            }
      LogInfo("EndHit3");
      RewardLand(Replaced(name, "reward_", ""));
      return;
    }
    if (name.find(ob_BounceBack_Name) != std::string::npos) {
      LogInfo("obstHit: " + target->Name() + " -fDist " + FormatFloat(finDist - pivotZ));
      HitFail(false);
    }
  }

  // An obstacle hit has just set the cooldown, which skips this step's ground check.
  if ((Jump <= 0 || Jump >= 4) && !LastJump && finDist - pivotZ > 15 && hitCooldown < 0.1f) {
    if (Raycast(c1 + 0.1f * forward, {0, -1, 0}, 3, rayHit)) {
      noGroundCount = 0;
    } else if (++noGroundCount >= 13) {
      HitFail(true);
    }
  }
  if (!LastJump) return;

  if (Jump <= 0 || Jump >= 3)
    if (Raycast(c1, forward, 2, rayHit, ObstLayers) && rayHit.Name().find("reward_") != std::string::npos) {
      LogInfo("EndHit");
      RewardLand(Replaced(rayHit.Name(), "reward_", ""));
    }
}
