// engine/anim: animators with controller assets (states, parameters, transitions, clips).
#pragma once

#include "engine/math/math.h"
#include "engine/scene/scene.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct AnimatorController;  // asset: states with clips, parameters, transitions (anim module)
using AnimatorControllerRef = std::shared_ptr<const AnimatorController>;

class Animator final : public ComponentOf<Animator> {
 public:
  static constexpr const char* kTypeName = "Animator";
  void Fields(FieldVisitor& v) override;

  void Play(std::string_view state);                          // jump to a state's start
  void CrossFade(std::string_view state, float normalizedDuration);  // blend over a share of the state left
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  void SetFloat(std::string_view name, float v);
  void SetBool(std::string_view name, bool v);
  float GetFloat(std::string_view name) const;
  bool GetBool(std::string_view name) const;
  bool GetTrigger(std::string_view name) const;
  const std::string& CurrentState() const { return state_; }
  float StateTime() const { return stateTime_; }              // seconds in the current state

  std::string controller;                                     // controller asset path ("" = none)
  std::string defaultState;                                   // state entered at start

 private:
  std::string state_;
  float stateTime_ = 0;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, bool, std::less<>> bools_, triggers_;
};

}  // namespace engine
