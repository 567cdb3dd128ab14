// AnimPlay_AutoDelay: a group of coins on the course. It keeps the coins not yet taken and hands
// them to the run's pickup as the runners pass; the builder also puts single coins over
// trampoline rows and turns each into a picker for every coin of its row holder (TrampCoins).
#pragma once

#include "engine/scene/scene.h"

#include <vector>

class AnimPlay_AutoDelay final : public engine::ComponentOf<AnimPlay_AutoDelay> {
 public:
  static constexpr const char* kTypeName = "AnimPlay_AutoDelay";
  void Fields(engine::FieldVisitor& v) override;
  void Methods(engine::MethodTable& t) override;

  void TrampCoins();                 // a coin over a trampoline: wider pickup, row list in 0.5 s
  void ParentToCoinsList();          // every coin under the parent, in child order

  float Check_FrowardOffset = 0.5f;  // pickup point ahead of character 1, world units
  float LocalRangeAdd = 0;           // added to the run's pickup range
  bool No_AllCollectText = false;    // no praise text when the group is emptied

  const std::vector<engine::Ref<engine::Object>>& Coins() const { return coins; }

 private:
  std::vector<engine::Ref<engine::Object>> coins;     // not yet taken
  std::vector<engine::Ref<engine::Object>> unsorted;  // work list of the start-up sort
  engine::Ref<engine::Object> nearest;
  float pickedZ = -1;
  int allCollectedShown = 0;
};
