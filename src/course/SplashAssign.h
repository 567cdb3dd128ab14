// SplashAssign: a splash effect under a sliceable object. Silent from its creation; at its start
// it takes the object's own splash colour (Vars::SplashGradient), or the main colour of the
// object's cut-face material when Vars::Different_Color is set, and starts emitting.
#pragma once

#include "course/Vars.h"
#include "engine/scene/scene.h"

class SplashAssign final : public engine::ComponentOf<SplashAssign> {
 public:
  static constexpr const char* kTypeName = "SplashAssign";
  void Awake() override;             // every particle system under the parent stops emitting
  void Start() override;             // colours and starts its own and its children's
  engine::Ref<Vars> varsObj;         // the record on the parent, else on the grand-parent

 private:
  void AssignSplashColor(engine::Object* t);
};
