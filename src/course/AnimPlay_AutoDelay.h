// AnimPlay_AutoDelay: a group of coins on the course. It keeps the coins not yet taken and hands
// them to the run's pickup as the runners pass, a whole row of equal z at once, and shows one
// praise text when the group is emptied. The builder also puts single coins over trampoline rows
// and turns each into a picker for every coin of its row holder (TrampCoins).
#pragma once

#include "engine/scene/scene.h"

#include <vector>

class AnimPlay_AutoDelay final : public engine::ComponentOf<AnimPlay_AutoDelay> {
 public:
  static constexpr const char* kTypeName = "AnimPlay_AutoDelay";
  void Fields(engine::FieldVisitor& v) override;
  void Methods(engine::MethodTable& t) override;
  void Start() override;             // sorts the children by z when there are any
  void Update() override;            // the pickup step

  void TrampCoins();                 // a coin over a trampoline: wider pickup, row list in 0.5 s
  void ParentToCoinsList();          // every coin under the parent, in child order

  float Check_FrowardOffset = 0.5f;  // pickup point ahead of character 1, world units
  float LocalRangeAdd = 0;           // added to the run's pickup range
  bool No_AllCollectText = false;    // no praise text when the group is emptied

  const std::vector<engine::Ref<engine::Object>>& Coins() const { return coins; }
  bool PraiseShown() const { return allCollectedShown != 0; }

 private:
  void SortCoinsByZ();
  bool TakenAlready(engine::Object* coin) const;
  void Take(engine::Object* coin);   // hands one coin to the run unless it was taken already
  void Praise();

  std::vector<engine::Ref<engine::Object>> coins;     // not yet taken, ascending z after start-up
  std::vector<engine::Ref<engine::Object>> walk_;     // Update's snapshot of coins, kept to reuse its memory
  std::vector<engine::Ref<engine::Object>> rest_;     // the same for the rest of a row taken at once
  std::vector<engine::Ref<engine::Object>> unsorted;  // work list of the start-up sort
  engine::Ref<engine::Object> nearest;
  float pickedZ = -1;
  int allCollectedShown = 0;
  // Groups over trampolines share their coins: only a group that took a coin of its list praises.
  bool filledWithCoins = false;
  bool tookAny = false;
};
