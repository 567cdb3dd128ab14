// KnifeContactSlicer: on the trigger volume of a sliceable course object. A knife entering it
// shows the "+1" popup (once per object) and, one frame later, asks the object's sliceable to
// cut along the vertical plane through the knife that holds its direction of motion.
#pragma once

#include "engine/scene/scene.h"
#include "engine/slicing/slicing.h"
#include "engine/time/time.h"

#include <string>

class KnifeContactSlicer final : public engine::ComponentOf<KnifeContactSlicer> {
 public:
  static constexpr const char* kTypeName = "KnifeContactSlicer";
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;
  void OnTriggerEnter(engine::Collider* other) override;

  std::string knives_Sliced;         // names of the knives that entered, each after a ","
  int knives_SliceCount = 0;         // knife entries handled
  bool Spawn1 = false;               // this object's popup has been shown
  engine::Ref<engine::Sliceable> sliceable;  // on this object or its nearest ancestor

 private:
  engine::Routine CutRoutine(engine::Ref<engine::Knife> knife);
};
