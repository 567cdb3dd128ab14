// engine/slicing: knives and sliceable objects (the data of the mesh-slicing service).
//
// A knife carries the identifier of the slice it is making and its direction of motion; a
// sliceable carries the material its cut faces receive and a hook that the game supplies, which
// runs at the start of every cut of the object, before the mesh is split.
#pragma once

#include "engine/math/math.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"

#include <functional>
#include <vector>

namespace engine {

// A cutting plane: every point p with dot(normal, p - point) == 0.
struct SlicePlane {
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 1, 0};                      // need not be normalised; may be zero
};

// What the start-of-cut hook hands back to the service: the object to cut, the plane and the
// colliders whose objects take part in the cut.
struct CutAttempt {
  Ref<Object> object;
  SlicePlane plane;
  std::vector<Ref<Collider>> colliders;
};

class Sliceable final : public ComponentOf<Sliceable> {
 public:
  static constexpr const char* kTypeName = "Sliceable";
  using CutHook = std::function<CutAttempt(Sliceable& target, const SlicePlane& plane)>;
  void Fields(FieldVisitor& v) override;

  const MaterialRef& SliceMaterial() const { return sliceMaterial_; }  // given to cut faces
  void SetSliceMaterial(MaterialRef m) { sliceMaterial_ = std::move(m); }
  static void SetCutHook(CutHook hook);      // the game's hook, shared by every sliceable
  static const CutHook& GetCutHook();        // empty until the game sets one

 private:
  MaterialRef sliceMaterial_;
};

class Knife final : public ComponentOf<Knife> {
 public:
  static constexpr const char* kTypeName = "Knife";
  void Fields(FieldVisitor& v) override;

  void BeginNewSlice();                      // takes a fresh slice identifier
  int SliceId() const { return sliceId_; }   // 0 before the first BeginNewSlice
  Vec3 direction{0, 0, 0};                   // world direction of motion; zero at rest

 private:
  int sliceId_ = 0;
};

}  // namespace engine
