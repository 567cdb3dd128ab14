// Coins, the slice counter, cut-piece physics, the reward payout and the confetti.
#include "run/GameManager.h"

#include "engine/anim/anim.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/slicing/slicing.h"
#include "engine/storage/storage.h"
#include "course/Vars.h"

#include <algorithm>
#include <climits>

using namespace engine;

namespace {
// The coin total is stored progress: a sum past the int range stops at its end.
int AddSaturated(int total, long long add) {
  // Widened before adding, because overflow in int would be undefined and could not be clamped
  // afterwards.
  const long long sum = static_cast<long long>(total) + add;
  return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

// The search resumes where the text was cut, so "reward_5" becomes "5". The part must not be
// empty, or the loop would never end.
std::string WithoutAll(std::string s, std::string_view part) {
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at)) s.erase(at, part.size());
  return s;
}
}  // namespace

void GameManager::CoinCollect(Object* coin) {
  if (!coin || coin->DestroyPending()) return;
  Object* o = coin;
  // Goes down through first children for at most three levels, stopping at the first object with
  // an Animator. A coin with none pays nothing.
  for (int i = 0; i < 3; ++i)
    if (o->ChildCount() > 0 && !o->GetComponent<Animator>()) o = o->Child(0);
  auto* anim = o->GetComponent<Animator>();
  if (!anim) return;
  anim->CrossFade(coinA_Pick, coin_AnimCrossFade);

  if (OneUp && Canvas) {
    Object* marker = Instantiate(OneUp.Get(), Canvas.Get());
    const Camera* cam = Camera::Main();
    const auto* rect = Canvas->GetComponent<engine::Canvas>();
    if (cam && rect) {
      const Vec3 vp = cam->WorldToViewportPoint(o->Position());
      const Vec2 size = rect->RectSize();
      // Viewport positions run from 0 to 1 from a corner, while the marker is placed from the
      // canvas centre. On a canvas 1000 wide, 0.75 becomes 750 - 500 = 250.
      marker->SetLocalPosition({vp.x * size.x - size.x / 2, vp.y * size.y - size.y / 2, 0});
    }
  }
  CoinsTotal = AddSaturated(CoinsTotal, coin_PickAdd);
  if (coins_Text) coins_Text->text = std::to_string(CoinsTotal);
}

void GameManager::SliceAdd(int count) {
  // The count stays between 0 and the total: 19 of 20 plus 3 gives 20. The inner max keeps a
  // negative total from putting the upper bound below the lower one, which clamp does not allow.
  Sliced_Current = static_cast<int>(
      std::clamp<long long>(static_cast<long long>(Sliced_Current) + count, 0, std::max(Sliced_Total, 0)));
  SliceCounterUpdate();
}

void GameManager::AfterSlice_Do(Object* piece, bool noPush) {
  if (!piece) return;
  auto* rb = piece->GetComponent<Rigidbody>();
  if (!rb) rb = piece->AddComponent<Rigidbody>();
  rb->mass = 100;
  rb->isKinematic = false;
  const GameManager* gm = instance;
  if (noPush || !gm) return;
  // The blast centre lies to the piece's negative x side, so the push sends it toward positive x.
  rb->AddExplosionForce(gm->SliceExplode_Force, piece->Position() - gm->SliceExplode_SidePush * Vec3(1, 0, 0),
                        gm->SliceExplode_Radius, 0, ForceMode::Force);
}

CutAttempt GameManager::SliceHook(Sliceable& target, const SlicePlane& plane) {
  Object* object = target.GetObject();
  CutAttempt attempt{object, plane, {}};
  const std::vector<Collider*> colliders = object->GetComponentsInChildren<Collider>();
  // Without colliders the attempt goes back with an empty list, and nothing is counted or pushed.
  if (colliders.empty()) return attempt;
  for (Collider* c : colliders) attempt.colliders.emplace_back(c);

  // Counted once: a second cut of the same object still splits it, but adds nothing.
  GameManager* gm = instance;
  // Looked up through the parents, so parts under one Vars share a single count.
  Vars* vars = object->GetComponentInParent<Vars>();
  if (gm && vars && vars->SlicedCount <= 0) {
    vars->SlicedCount += 1;
    gm->SliceAdd(1);
    // Splashes needs its fruit effect at index 1 and the general one at 0; a missing entry just
    // shows no splash.
    const size_t pick = object->Tag() == "Fruit" ? 1 : 0;
    if (pick < gm->Splashes.size() && gm->Splashes[pick])
      Instantiate(gm->Splashes[pick].Get(), object->Position(), object->Rotation(), object);
  }
  // Every collider's object becomes a moving body, but only the first is pushed.
  for (size_t i = 0; i < colliders.size(); ++i) AfterSlice_Do(colliders[i]->GetObject(), i != 0);
  return attempt;
}

// Waits out HappyEnd_Delay, then checks the ground once a frame from 1 above and 2 ahead of the
// pivot. Only a name containing "fin_" ends the watch from inside; otherwise it runs until
// RewardLand or a new final jump stops it.
Routine GameManager::RewardLandWait() {
  float waited = 0;
  while (waited < HappyEnd_Delay) {
    waited += DeltaTime();
    co_await WaitFrame{};
  }
  while (true) {
    if (PlayerPivot &&
        Raycast(PlayerPivot->Position() + Vec3(0, 1, 0) + Vec3(0, 0, 2), {0, -1, 0}, 50, rayHit, ObstLayers)) {
      const std::string name = rayHit.Name();
      if (name == "ball") {
        LogError("rewardCol: BUG " + name);
      } else {
        LogInfo("rewardCol: " + name);
        if (name.find("fin_") != std::string::npos) {
          LogInfo("EndHit2");
          Invoke("ConfettiSpawn", Confetti_Delay);
          RewardLand(WithoutAll(name, "reward_"));
          co_return;
        }
      }
    }
    co_await WaitFrame{};
  }
}

void GameManager::RewardLand(const std::string& multiplierText) {
  // One payout per run: whichever of the target check and the landing watch comes first.
  StopRoutine(rewardRoutine);
  rewardRoutine = {};
  Reward_Multiplier = multiplierText;
  // Reset first, so text that does not parse as a number pays nothing.
  CoinsCurrent = 0;
  noHit_Force = true;
  if (auto m = ParseInt(multiplierText)) CoinsCurrent = *m;
  // Multiplied in long long, so a large product reaches the saturating add intact. A multiplier of
  // 5 with 12 slices adds 60.
  CoinsTotal = AddSaturated(CoinsTotal, static_cast<long long>(CoinsCurrent) * Sliced_Current);
  if (coins_Text) coins_Text->text = std::to_string(CoinsTotal);
  // One save of both, so a kill cannot leave the coins paid and the level not advanced.
  if (SaveLoad) PrefsSetInts({{CoinsKey(), CoinsTotal}, {LevelKey(), AddSaturated(Level, 1)}});
  moveOn = false;
  CanControl = false;
  Moving = -2;
  LogInfo("RewardLand: " + std::to_string(-90));

  for (const Ref<Object>& body : {char1Body, char2Body})
    if (body) body->SetLocalRotation(Quat(1, 0, 0, 0));
  for (const Ref<Animator>& anim : {char1Anim, char2Anim})
    if (anim) anim->GetObject()->SetLocalRotation(Euler(-90, -90, 0));

  if (pFinish.size() > 1 && pFinish[1] && BG_Parent) {
    const Vec3 p = PlayerPivot->Position();
    Instantiate(pFinish[1].Get(), {p.x, 0.6f, p.z}, Quat(1, 0, 0, 0), BG_Parent.Get());
  }
  Invoke("LevelCompleteSet", HappyEnd_Delay);
}

void GameManager::ConfettiSpawn() {
  // Either reference may be unset, and the level end carries on without confetti.
  if (!pConfettiCam || !UI_Cam) return;
  Object* confetti = Instantiate(pConfettiCam.Get(), UI_Cam.Get());
  confetti->SetLocalPosition({0, 0, 0});
  confetti->SetLocalRotation(Quat(1, 0, 0, 0));
}
