/*
 * Asks the object's knife for a new slice; without a knife nothing happens.
 */
#include "course/Slicer.h"

#include "engine/slicing/slicing.h"

void Slicer::StartSlice() {
  if (auto* knife = GetObject()->GetComponent<engine::Knife>()) knife->BeginNewSlice();
}
