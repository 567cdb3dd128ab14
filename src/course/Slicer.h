// Slicer: gives the knife on its object a fresh slice when it starts, so the cuts that knife
// makes belong to a slice of their own.
#pragma once

#include "engine/scene/scene.h"

class Slicer final : public engine::ComponentOf<Slicer> {
 public:
  static constexpr const char* kTypeName = "Slicer";
  void Start() override { StartSlice(); }
  void StartSlice();                 // the knife on this object takes a new slice identifier
};
