#include "engine/slicing/slicing.h"

namespace engine {
namespace {
Sliceable::CutHook& Hook() {
  static Sliceable::CutHook hook;
  return hook;
}
// Process-wide, so slices never repeat an identifier across knives or scene reloads.
int gNextSliceId = 1;
}  // namespace

void Sliceable::Fields(FieldVisitor& v) { v.Field("sliceMaterial", sliceMaterial_); }
void Sliceable::SetCutHook(CutHook hook) { Hook() = std::move(hook); }
const Sliceable::CutHook& Sliceable::GetCutHook() { return Hook(); }

void Knife::Fields(FieldVisitor&) {}

void Knife::BeginNewSlice() { sliceId_ = gNextSliceId++; }

}  // namespace engine
