/*
 * Shuffles the multipliers, then walks the holder's children and gives each row of equal z the
 * next value. The name prefix written by Give doubles as the mark that a target is done, so
 * targetIndex counts rows rather than children. With the order 3, 1, 10, 5, 2 and two targets in
 * the first row, both get 3 and the third child gets 1.
 */
#include "course/Reward_Targets.h"

#include "engine/random/random.h"

#include <utility>

using namespace engine;

void Reward_Targets::Fields(FieldVisitor& v) { v.Field("MatColors", MatColors); }

void Reward_Targets::Start() {
  // The last multiplier is held back from the shuffle; with four values shuffled, it is then
  // inserted at index 1, 2 or 3.
  order.assign(multipliers.begin(), multipliers.end() - 1);
  const int count = static_cast<int>(order.size());
  for (int i = 0; i < count; ++i) std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(RandomRange(i, count))]);
  // The top value goes somewhere in the middle: never first, never last.
  order.insert(order.begin() + RandomRange(1, count), multipliers.back());

  Object* holder = GetObject();
  if (holder->ChildCount() == 0) return;
  targetIndex = 0;
  // Naming changes no hierarchy, so the children can be walked as they stand.
  for (int i = 0; i < holder->ChildCount(); ++i) {
    Object* target = holder->Child(i);
    if (target->Name().find("reward_") != std::string::npos) continue;
    // Rows beyond the end of the order keep the value given last.
    if (targetIndex < static_cast<int>(order.size())) currentValue = order[static_cast<size_t>(targetIndex)];
    Give(target);
    // Row partners are filled only when a material matches; otherwise each gets a value at its own
    // turn.
    if (MaterialRef m = FindRewardMat(currentValue)) {
      if (auto* r = target->GetComponent<MeshRenderer>()) r->SetSharedMaterial(m);
      const Vec3 p = target->Position();
      for (int j = 0; j < holder->ChildCount(); ++j) {
        Object* other = holder->Child(j);
        const Vec3 q = other->Position();
        if (other == target || q.z != p.z || q.x == p.x) continue;
        Give(other);
        if (auto* r = other->GetComponent<MeshRenderer>()) r->SetSharedMaterial(m);
      }
    }
    targetIndex += 1;
  }
}

void Reward_Targets::Give(Object* target) const {
  target->SetName("reward_" + currentValue);
  for (const auto& child : target->Children())
    if (child->Name() == "text") {
      if (auto* label = child->GetComponent<TextMesh>()) label->text = "x" + currentValue;
      break;
    }
}

MaterialRef Reward_Targets::FindRewardMat(const std::string& value) const {
  for (const MaterialRef& m : MatColors)
    if (m && m->name == "x" + value) return m;
  return nullptr;
}
