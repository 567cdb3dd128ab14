// Ending a run by breaking or falling, the broken pieces' materials, and landing splashes.
#include "run/GameManager.h"

#include "course/Effects.h"

#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/random/random.h"

#include <algorithm>
#include <cctype>

using namespace engine;

namespace {
// The string is taken by value, so the caller's name keeps its case. The unsigned char parameter
// matters because tolower is undefined for negative values, which a plain char can hold.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
}  // namespace

// A break swaps each visible body for loose pieces, while a fall skips that and only changes draw
// order. Both then move the safe position back, take control away, hand jumpBody to physics and
// end with GameOver at 2, where JumpUpdate uses 1 for a run completed without payout.
void GameManager::HitFail(bool fall) {
  hitCooldown = AfterHitShiled_Time;
  if (!fall) {
    // The pairing is crossed: the first body breaks into BrokenSphere2 and the second into
    // BrokenSphere1.
    const std::pair<Object*, Object*> sides[] = {{char1Body.Get(), BrokenSphere2.Get()},
                                                 {char2Body.Get(), BrokenSphere1.Get()}};
    for (auto [body, pieces] : sides)
      if (body)
        if (Object* visible = body->Child(0)) visible->SetActive(false);
    for (auto [body, pieces] : sides) {
      if (!body) continue;
      // Renamed first, so a search for "broken" later in this frame finds only the new pieces.
      if (Object* old = body->FindChild("broken")) {
        old->SetName(old->Name() + "1");
        if (Object* gone = body->FindChild("broken1")) Destroy(gone);
      }
      if (!pieces) continue;
      Object* copy = Instantiate(pieces, body->Position(), body->Rotation(), body);
      copy->SetName("broken");
      // If the body had no other child, Child(0) is the copy itself, and using it would halve its
      // own height. Otherwise a visible part at height 1 puts the pieces at 0.5.
      if (Object* visible = body->Child(0); visible && visible != copy) {
        const Vec3 p = visible->Position();
        copy->SetPosition({p.x, p.y * 0.5f, p.z});
        copy->SetRotation(visible->Rotation());
      }
      // The blast starts 50 units behind the pieces, so it throws them forward along z.
      // KnivesExplode_Force also fills the radius argument, so tuning it changes reach as well as
      // strength.
      const Vec3 centre = copy->Position() + Vec3(0, 0, -50);
      for (const auto& piece : copy->Children())
        if (auto* rb = piece->GetComponent<Rigidbody>())
          rb->AddExplosionForce(KnivesExplode_Force, centre, KnivesExplode_Force, 0, ForceMode::Force);
      copy->SetActive(true);
    }
  }

  lastSafePos.z -= Gameover_BackOffset;
  CanControl = false;
  if (jumpBody) {
    auto* rb = jumpBody->GetComponent<Rigidbody>();
    // An existing Rigidbody is reused, so failing again in the same run does not stack a second
    // one.
    if (!rb) rb = jumpBody->AddComponent<Rigidbody>();
    rb->isKinematic = false;
    rb->AddForce({0, 0, MoveSpeed * 1000}, ForceMode::Force);
  }
  if (fall) {
    // Lower queues draw first, so after a fall the body materials at 1999 draw before the
    // character materials at 2002.
    for (const MaterialRef& m : {Char1Mat, Char2Mat})
      if (m) m->renderQueue = 2002;
    for (const MaterialRef& m : {Char1bMat, Char2bMat})
      if (m) m->renderQueue = 1999;
  }
  GameOver = 2;
}

// Relies on the name "broken" that HitFail gives its copies, and changes nothing unless both
// bodies have one. The pieces share the body materials, so a blend running in ColorsLerp shows on
// them too.
void GameManager::Assign_brokenMats() {
  Object* broken1 = char1Body ? char1Body->FindChild("broken") : nullptr;
  Object* broken2 = char2Body ? char2Body->FindChild("broken") : nullptr;
  if (!broken1 || !broken2) return;
  const std::pair<Object*, MaterialRef> sets[] = {{broken1, Char1bMat}, {broken2, Char2bMat}};
  for (const auto& [broken, mat] : sets)
    for (const auto& piece : broken->Children())
      if (auto* r = piece->GetComponent<MeshRenderer>()) r->SetSharedMaterial(mat);
}

void GameManager::GroundSplashes(float fade) {
  // One ray under Char1M decides for both characters, and it overwrites the shared rayHit.
  if (!Raycast(Char1M->Position(), {0, -1, 0}, 5, rayHit)) return;
  const std::string name = rayHit.Name();
  const Object* ground = rayHit.object.Get();
  if (Lower(name).find("trampoline") != std::string::npos) return;
  if (ground && ground->Parent() && Lower(ground->Parent()->Name()).find("trampoline") != std::string::npos) return;
  LogInfo("GroundSplashChk: " + name);
  if (!pSplashLand || !BG_Parent) return;
  const float y = LastJump ? 0.27f : 0.1f;
  for (const Ref<Object>& character : {Char1M, Char2M}) {
    const Vec3 p = character->Position();
    Object* splash = Instantiate(pSplashLand.Get(), {p.x, y, p.z + 0.15f}, Quat(1, 0, 0, 0), BG_Parent.Get());
    splash->SetLocalRotation(Euler(90, static_cast<float>(RandomRange(0, 360)), 0));
    const float s = RandomRange(gSplash_ScaleRandom.x, gSplash_ScaleRandom.y);
    splash->SetLocalScale({s, s, 1});
    Object* holder = splash->Child(0);
    Object* mesh = holder ? holder->Child(0) : nullptr;
    if (!mesh) continue;
    if (auto* r = mesh->GetComponent<MeshRenderer>())
      if (MaterialRef own = r->GetMaterial()) own->renderQueue = 3002;
    // A fade of 0 adds no FadeObj; the final bounce in JumpUpdate asks for that.
    if (fade > 0) mesh->AddComponent<FadeObj>()->FadeTime = fade;
    mesh->SetActive(true);
  }
}
