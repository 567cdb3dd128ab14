/*
 * Turns a knife's trigger entry into a popup, a record of the entry and a delayed cut. Start
 * resets the name list and the count but leaves Spawn1 alone, so a value of true set beforehand
 * suppresses the popup.
 */
#include "course/KnifeContactSlicer.h"

#include "engine/physics/physics.h"
#include "run/GameManager.h"

using namespace engine;

void KnifeContactSlicer::Fields(FieldVisitor& v) {
  v.Field("knives_Sliced", knives_Sliced);
  v.Field("knives_SliceCount", knives_SliceCount);
  v.Field("Spawn1", Spawn1);
}

void KnifeContactSlicer::Start() {
  knives_Sliced.clear();
  knives_SliceCount = 0;
  sliceable = GetObject()->GetComponentInParent<Sliceable>();
}

void KnifeContactSlicer::OnTriggerEnter(Collider* other) {
  Knife* knife = other ? other->GetObject()->GetComponent<Knife>() : nullptr;
  if (!knife) return;
  Object* k = knife->GetObject();
  const GameManager* gm = GameManager::instance;
  if (knives_Sliced.find(k->Name()) == std::string::npos && !Spawn1) {
    // The popup hangs from the knife's fourth ancestor, which moves with the pair.
    Object* holder = k;
    for (int i = 0; i < 4 && holder; ++i) holder = holder->Parent();
    if (gm && gm->OneUp_2) Instantiate(gm->OneUp_2.Get(), k->Position() + gm->Offset1, k->Rotation(), holder);
    Spawn1 = true;
  }
  // Entries are counted, not distinct knives: A, B, then A again gives 3 and ",A,B,A".
  knives_SliceCount += 1;
  knives_Sliced += "," + k->Name();
  StartRoutine(CutRoutine(knife));
}

Routine KnifeContactSlicer::CutRoutine(Ref<Knife> knife) {
  co_await WaitFrame{};
  // The knife may be destroyed during the wait, so it is looked up again through the Ref.
  Knife* k = knife.Get();
  if (!k) co_return;
  // Direction (0, 0, 1) crossed with up gives the normal (-1, 0, 0).
  const SlicePlane plane{k->GetObject()->Position(), glm::cross(k->direction, Vec3(0, 1, 0))};
  if (Sliceable* s = sliceable.Get()) s->Slice(plane, k->SliceId());
}
