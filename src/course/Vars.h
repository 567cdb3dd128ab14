// Vars: the record carried by every sliceable course object. The builder counts these records
// to know how much of the course can be sliced, and marks the ones whose splashes take the
// colour of their cut-face material.
#pragma once

#include "engine/render/render.h"
#include "engine/scene/scene.h"

class Vars final : public engine::ComponentOf<Vars> {
 public:
  static constexpr const char* kTypeName = "Vars";
  void Fields(engine::FieldVisitor& v) override;

  engine::ParticleColor SplashGradient;  // the object's own splash colour
  int SlicedCount = 0;                   // times counted as sliced (0 or 1)
  bool Different_Color = false;          // splashes take the cut-face material's main colour
};
