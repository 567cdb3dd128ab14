// engine/slicing: knives, sliceable objects and the cut that splits them.
//
// A knife carries the identifier of the slice it is making and its direction of motion; a
// sliceable carries the material its cut faces receive and a hook that the game supplies, which
// runs at the start of every cut of the object, before the mesh is split.
//
// The cut (Sliceable::Slice): the object's own mesh and the meshes of the objects whose colliders
// the hook's record names are split by the plane. The object itself becomes the piece on the
// normal's side; a copy of it (with only the parts the record names) becomes the other piece,
// next to it under the same parent with the same pose, materials, tag and layer. Cut faces are
// closed with caps in the cut-face material, solid colliders are replaced by boxes fitted to each
// piece, and both pieces are dynamic bodies moving apart. A slice cuts a piece at most once; the
// pieces remember every slice that made them.
#pragma once

#include "engine/math/math.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh.h"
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

// The two pieces of a cut; both null when nothing was cut.
struct SliceResult {
  Object* positive = nullptr;                // the original object, now the part on the normal's side
  Object* negative = nullptr;                // the new object holding the other part
  explicit operator bool() const { return positive != nullptr; }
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

  // The cut request: cuts along a world plane as part of slice sliceId. Nothing happens when
  // this piece already came out of that slice, when the normal is zero (logged as information)
  // or when the plane misses every mesh; the hook runs only when there is something to cut.
  SliceResult Slice(const SlicePlane& plane, int sliceId);
  bool CutBy(int sliceId) const;             // this piece came out of that slice
  const std::vector<int>& SliceIds() const { return sliceIds_; }
  float separationSpeed = 1;                 // m/s each piece gets away from the cut, along its normal

 private:
  MaterialRef sliceMaterial_;
  std::vector<int> sliceIds_;
};

class Knife final : public ComponentOf<Knife> {
 public:
  static constexpr const char* kTypeName = "Knife";
  void Fields(FieldVisitor& v) override;
  void Start() override;                     // takes its first position
  void Update() override;                    // direction from the last frame's move

  void BeginNewSlice();                      // takes a fresh slice identifier
  int SliceId() const { return sliceId_; }   // 0 before the first BeginNewSlice
  Vec3 direction{0, 0, 0};                   // normalised world direction of motion; zero at rest

 private:
  int sliceId_ = 0;
  bool havePosition_ = false;
  Vec3 lastPosition_{0, 0, 0};
};

// ---- Geometry --------------------------------------------------------------------------------
// The halves of a mesh split by a plane given in the mesh's own space. Each half keeps the
// submeshes of the original (some may be empty) and holds its cap triangles in submesh
// capSubmesh (added after the original ones when beyond them); caps face away from their half
// (the positive half's cap along -normal), with flat normals and planar texture coordinates.
struct MeshSlice {
  MeshRef positive, negative;                // both null when the plane does not cut
  int wholeSide = 0;                         // when not cut: +1 all on the normal's side, -1 all behind, 0 neither
};
// False when the plane misses the mesh (it only touches, or lies outside), its normal is zero or
// not finite, or the mesh is not finished (Mesh::Finish).
bool SliceMesh(const Mesh& mesh, const SlicePlane& plane, size_t capSubmesh, MeshSlice& out);

}  // namespace engine
