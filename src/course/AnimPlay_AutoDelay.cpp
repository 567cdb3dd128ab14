#include "course/AnimPlay_AutoDelay.h"

using namespace engine;

void AnimPlay_AutoDelay::Fields(FieldVisitor& v) {
  v.Field("Check_FrowardOffset", Check_FrowardOffset);
  v.Field("LocalRangeAdd", LocalRangeAdd);
  v.Field("No_AllCollectText", No_AllCollectText);
}

void AnimPlay_AutoDelay::Methods(MethodTable& t) {
  t.Add("ParentToCoinsList", [this] { ParentToCoinsList(); });
}

void AnimPlay_AutoDelay::TrampCoins() {
  No_AllCollectText = false;
  LocalRangeAdd = 1;
  // The row's other coins are placed after this one; list them once they all exist.
  Invoke("ParentToCoinsList", 0.5f);
}

void AnimPlay_AutoDelay::ParentToCoinsList() {
  coins.clear();
  if (Object* parent = GetObject()->Parent())
    for (int i = 0; i < parent->ChildCount(); ++i) coins.push_back(parent->Child(i));
  allCollectedShown = 0;
}
