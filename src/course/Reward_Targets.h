// Reward_Targets: a holder of reward targets that gives them their multipliers in a random order
// at start. Each target is named "reward_" + its value (the name the reward landing reads), shows
// "x" + the value on its label and takes that value's material; targets side by side share one.
#pragma once

#include "engine/render/render.h"
#include "engine/scene/scene.h"

#include <string>
#include <vector>

class Reward_Targets final : public engine::ComponentOf<Reward_Targets> {
 public:
  static constexpr const char* kTypeName = "Reward_Targets";
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;             // orders the values and gives them out

  std::vector<engine::MaterialRef> MatColors;  // "x1", "x2", "x3", "x5", "x10"

  const std::vector<std::string>& Order() const { return order; }

 private:
  engine::MaterialRef FindRewardMat(const std::string& value) const;
  void Give(engine::Object* target) const;

  std::vector<std::string> multipliers{"1", "2", "3", "5", "10"};  // the last is placed apart
  std::vector<std::string> order;
  std::string currentValue;
  int targetIndex = 0;
};
