// The jump state machine: take-off, flight, landing, squash or final bounce, settle.
//
// One JumpUpdate call tests the states in the order 1..6, so a state that moves Jump on lets the
// following states run in the same call.
#include "run/GameManager.h"

#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/random/random.h"

#include <algorithm>
#include <cctype>

using namespace engine;

namespace {
// Only s is lowered, so part must be given in lower case; "PolySurface" would never match.
bool ContainsLower(std::string s, std::string_view part) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s.find(part) != std::string::npos;
}
}  // namespace

// A call during flight is ignored, but one during landing, squash or settling starts a new jump.
// Updating at once runs take-off and the first flight step in this same call.
void GameManager::JumpStart() {
  if (Jump == 2) return;
  Jump = 1;
  JumpUpdate();
}

// Only the alpha changes, so the colour in the material survives the fade.
void GameManager::SetTrailAlpha(float a) {
  for (const MaterialRef& m : {Char1Mat, Char2Mat}) {
    if (!m) continue;
    Color c = m->MainColor();
    c.a = a;
    m->SetMainColor(c);
  }
}

void GameManager::AirTrails(bool clearAndShow) {
  for (const Ref<Animator>& anim : {char1Anim, char2Anim}) {
    if (!anim) continue;
    // Characters with an air pose take it for as long as the air trails fly.
    if (const auto& c = anim->Controller(); c && c->FindParameter("air") >= 0) anim->SetBool("air", clearAndShow);
    Object* air = anim->GetObject()->FindChild("air_Trail");
    if (!air) continue;
    // Clearing comes before activation, so points left from the previous flight are not shown
    // again.
    if (clearAndShow) {
      for (const char* path : {"air_Trail_1", "air_Trail_2"})
        if (Object* o = air->FindChild(path))
          if (auto* t = o->GetComponent<TrailRenderer>()) t->Clear();
    }
    air->SetActive(clearAndShow);
  }
}

void GameManager::PaintTrailsEmit(bool on) {
  for (const Ref<Object>& o : {PaintP1, paintP2})
    if (o)
      if (auto* t = o->GetComponent<TrailRenderer>()) t->emitting = on;
}

// Does nothing while Jump is 0 or negative. An ordinary jump needs its start and landing z in
// j_Pos beforehand, because take-off only reads them; the final jump works out its own.
void GameManager::JumpUpdate() {
  const float dt = DeltaTime();
  auto pivotZ = [&] { return PlayerPivot->Position().z; };
  // Share of the jump covered along z: from 10 to 30, a pivot at 15 gives 0.25.
  auto progress = [&] { return InverseLerp(j_Pos.x, j_Pos.y, pivotZ()); };
  Object* anims[] = {char1Anim ? char1Anim->GetObject() : nullptr, char2Anim ? char2Anim->GetObject() : nullptr};
  const Quat animRest[] = {char1AnimRot, char2AnimRot};

  if (Jump == 1) {
    jumpAdd = 0;
    jumpAdd_2 = 0;
    Jump = 2;
    AirTrails(true);
    PaintTrailsEmit(false);
    shineDone = 0;
    if (LastJump) {
      if (!pEndCam.empty() && pEndCam[0]) {
        Object* end = pEndCam[0].Get();
        const Camera* cam = end->GetComponent<Camera>();
        // The earlier camera move is stopped first, so two routines never drive the end camera
        // together.
        StopRoutine(endCamRoutine);
        endCamRoutine =
            StartRoutine(EndCamMove(ToEuler(end->LocalRotation()), end->LocalPosition(), cam ? cam->fieldOfView : camFov));
      }
      Object* rowStart = nullptr;
      if (BG_Parent)
        for (const auto& child : BG_Parent->Children())
          if (NameContains(child.get(), "reward")) {
            rowStart = child.get();
            break;
          }
      // Counts the speed steps still held above the minimum, so each cut made in MoveForward
      // shortens the final flight by one spacing. A target of 16 with a minimum of 10 and a step
      // of 2 gives 3 spacings; 14 is the most that count.
      const float steps = (move_targetSpeed - move_Limits.x) / move_SpeedSub;
      const float rowZ = rowStart ? rowStart->Position().z : pivotZ();
      j_Pos = {pivotZ(), rowZ + endLand_Spacing * Clamp(steps, 0.0f, 14.0f) + endLand_PosOffset};
      LogInfo("Jpos:" + FormatFloat(j_Pos.x) + " - " + FormatFloat(j_Pos.y) + " -- " + FormatFloat(steps));
      // Without a reward row ahead the flight ends at its landing mark, or it would never end.
      flightEnd = rowStart && finDist_End > j_Pos.x ? finDist_End : j_Pos.y;
      if (!rowStart)
        LogWarning("final jump: no reward row under BG_Parent; landing measured from the pivot, the flight ends at z " +
                   FormatFloat(flightEnd) + " and the level completes without a payout");
      else if (finDist_End <= j_Pos.x)
        LogWarning("final jump: the reward row ends behind the pair; the flight ends at z " + FormatFloat(flightEnd) +
                   " and the level completes without a payout");
      StopRoutine(rewardRoutine);
      rewardRoutine = StartRoutine(RewardLandWait());
    } else {
      const float length = j_Pos.y - j_Pos.x;
      // The keys sit at world z, not at 0 to 1, so the curve must be read with the pivot's z. A
      // jump from 10 to 30 peaks at 20 with value 1, which the flight multiplies by the jump
      // height.
      aJumpCurve.SetKeys({{j_Pos.x, 0, 0, 0.1f}, {j_Pos.x + length * 0.5f, 1, 0, 0}, {j_Pos.y, 0, -0.14f, 0}});
      LogInfo("jumpDist: " + FormatFloat(length) + " -start " + FormatFloat(j_Pos.x) + " -end " + FormatFloat(j_Pos.y));
      if (length > 30) speedBonus = FarJump_MoveBoost;
    }
  }

  if (Jump == 2) {
    // Reaches 1 after 0.4 s, so the shine fires at about 0.2 s and the spin starts at about 0.35
    // s.
    spinT = Clamp01(spinT + 2.5f * dt);
    const float z = pivotZ();
    bool landed;
    if (LastJump) {
      noHit_Force = false;
      speedBonus = Lerp(speedBonus, LastJump_Speed, (z - finDist) / (flightEnd - finDist));
      // The final jump eases toward its height and stays up there, with no curve to bring it down.
      // It ends when the pivot passes flightEnd or when GameOver is set elsewhere.
      jumpBody->SetLocalPosition({0, Lerp(jumpBody->LocalPosition().y, LastJumpHeight, dt * LastJumpHeight_Lerp), 0});
      if (z / flightEnd > 1) {
        GameOver = 1;  // carried past the end of the row: completed, with no payout
        landed = true;
      } else {
        landed = GameOver != 0;
      }
    } else {
      jumpBody->SetLocalPosition({0, Lerp(0, JumpHeight + JumpHeightAdd, aJumpCurve.Evaluate(z)), 0});
      // Both tests are needed: the body is also below 1 right after take-off, and only the z ratio
      // tells that from landing.
      landed = jumpBody->Position().y < 1 && z / j_Pos.y > 1;
    }
    SetTrailAlpha(aTrailJump.Evaluate(progress()));
    if (spinT >= 0.5f && shineDone < 1) {
      shineDone = 1;
      if (char1Anim) char1Anim->SetTrigger("shine");
      if (char2Anim) char2Anim->SetTrigger("shine");
    }
    if (spinT >= 0.87f)
      for (Object* o : anims)
        if (o) o->Rotate(JumpSpin_Direction * -spinT);
    jumpAdd = progress();

    if (landed) {
      Jump = 3;
      if (LastJump) {
        if (!ContainsLower(tmpName, "polysurface")) GroundSplashes(LastSplash_OffDelay);
      } else {
        // Cleared before the ground check, because HitFail sets a fresh hitCooldown that must
        // survive this step.
        noHit_Force = false;
        hitCooldown = 0;
        bool fell = false;
        // Within 1 unit of the finish, or past it, the ground check is skipped and tmpName keeps
        // its earlier value. Elsewhere the ray starts 3 above Char1M and reaches 2 below it.
        if (finDist - z > 1) {
          if (!Raycast(Char1M->Position() + Vec3(0, 3, 0), {0, -1, 0}, 5, rayHit)) {
            HitFail(true);  // came down beside the road
            // Going to 0 instead of 3 keeps a failed landing out of the squash and settle states
            // below.
            Jump = 0;
            fell = true;
          } else {
            tmpName = rayHit.Name();
            LogInfo("jumpLand 1: " + tmpName);
          }
        }
        if (!fell && !ContainsLower(tmpName, "polysurface")) GroundSplashes(Splashes_OffDelay);
      }
    }
  }

  if (Jump == 3) {
    squashTime = 0;
    Jump = 4;
    if (LastJump) {
      const float z = pivotZ();
      // j_Pos now describes the bounce, so progress() and the landing test in state 4 measure from
      // here. From z 500 with a random 20, the bounce ends at 520.
      j_Pos = {z, z + RandomRange(LastBounce_Distance.x, LastBounce_Distance.y)};
      aJumpCurve.SetKeys({{j_Pos.x, 0, 0, 0.5f},
                          {j_Pos.x + (j_Pos.y - j_Pos.x) * 0.5f, LastBounce_Height, 0, 0},
                          {j_Pos.y, 0, -0.5f, 0}});
    } else {
      speedBonus = 0;
    }
  }

  if (Jump == 4) {
    AirTrails(false);
    if (jumpAdd_2 > 0.05f) PaintTrailsEmit(true);
    const float z = pivotZ();
    if (LastJump) {
      // A negative bonus slows the pair: MoveSpeed 10 with LastBounce_Speed 0.5 gives -5.
      speedBonus = -(MoveSpeed * LastBounce_Speed);
      const float v = aJumpCurve.Evaluate(z);
      // For v between 0 and 1 this is v squared, so 0.5 lifts the body only 0.25.
      jumpBody->SetLocalPosition({0, Lerp(0, v, v), 0});
      SetTrailAlpha(aTrailJump.Evaluate(progress()));
      // Left above 0.9 so that state 5 finishes on its first call after the bounce.
      jumpAdd = 1;
      if (jumpBody->Position().y < 1 && z / j_Pos.y > 1) {
        Jump = 5;
        GroundSplashes(0);
        TrailsClear();
        if (PaintP1) PaintP1->SetActive(true);
        if (paintP2) paintP2->SetActive(true);
      }
    } else {
      // 0 means no override and counts as normal rate; 2 would fill jumpAdd_2 in half the time.
      const float rate = JumpSpeedAdd == 0 ? 1.0f : JumpSpeedAdd;
      jumpAdd_2 += dt * rate;
      // The flight curve's keys lie at world z, so this reads its first key: the body rests.
      jumpBody->SetLocalPosition({0, Lerp(0, JumpHeight + JumpHeightAdd, aJumpCurve.Evaluate(Clamp01(jumpAdd_2))), 0});
      SetTrailAlpha(Clamp01(2 * jumpAdd_2));
      squashTime += dt * SquishSpeed;
      const float w = Clamp01(aSquishCurve.Evaluate(squashTime / 10));
      // A weight of 0 keeps the normal size and 1 gives SquishScale1. With a y scale of 0.6 there,
      // a weight of 0.5 gives 0.8.
      const Vec3 scale = Vec3(1) + (SquishScale1 - Vec3(1)) * w;
      if (char1Mesh) char1Mesh->SetLocalScale(scale);
      if (char2Mesh) char2Mesh->SetLocalScale(scale);
      // The squash clock and the recovery clock must both run out, whichever is slower. At
      // SquishSpeed 20 the squash takes 0.5 s, but the recovery at rate 1 still needs 0.9 s.
      if (squashTime > 10 && jumpAdd_2 > 0.9f) {
        jumpAdd = 0;
        jumpAdd_2 = 0;
        Jump = 5;
      }
    }
    // The ratio is close to 1 or above it by now, so most of the leftover spin goes quickly; state
    // 5 then sets the exact rest rotation.
    for (int i = 0; i < 2; ++i)
      if (anims[i]) anims[i]->SetLocalRotation(Nlerp(anims[i]->LocalRotation(), animRest[i], z / j_Pos.y));
  }

  // An ordinary jump arrives with jumpAdd at 0 and stays for about 0.9 s, with the rest pose
  // written again on each call.
  if (Jump == 5) {
    for (int i = 0; i < 2; ++i)
      if (anims[i]) anims[i]->SetLocalRotation(animRest[i]);
    spinT = 0;
    shineDone = 1;
    JumpHeightAdd = 0;
    JumpSpeedAdd = 0;
    jumpBody->SetLocalPosition({0, 0, 0});
    if (char1Mesh) char1Mesh->SetLocalScale({1, 1, 1});
    if (char2Mesh) char2Mesh->SetLocalScale({1, 1, 1});
    jumpAdd += dt;
    if (jumpAdd > 0.9f) {
      jumpAdd = 0;
      Jump = 6;
    }
    if (LastJump) {
      noHit_Force = false;
      Moving = -2;
      hitCooldown = 0;
    }
  }

  // State 6 lasts no time of its own: the call that enters it also returns Jump to idle.
  if (Jump == 6) Jump = 0;
}
