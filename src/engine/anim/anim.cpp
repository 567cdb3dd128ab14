#include "engine/anim/anim.h"

namespace engine {

void Animator::Fields(FieldVisitor& v) {
  v.Field("controller", controller);
  v.Field("defaultState", defaultState);
}

void Animator::Play(std::string_view state) {
  state_ = std::string(state);
  stateTime_ = 0;
}
void Animator::CrossFade(std::string_view state, float) { Play(state); }
void Animator::SetTrigger(std::string_view name) { triggers_[std::string(name)] = true; }
void Animator::ResetTrigger(std::string_view name) { triggers_[std::string(name)] = false; }
void Animator::SetFloat(std::string_view name, float v) { floats_[std::string(name)] = v; }
void Animator::SetBool(std::string_view name, bool v) { bools_[std::string(name)] = v; }
float Animator::GetFloat(std::string_view name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}
bool Animator::GetBool(std::string_view name) const {
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}
bool Animator::GetTrigger(std::string_view name) const {
  auto it = triggers_.find(name);
  return it != triggers_.end() && it->second;
}

}  // namespace engine
