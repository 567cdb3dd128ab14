// engine/render: meshes (CPU side): primitives, OBJ files, two UV sets, tangents, submeshes.
//
// Winding: a triangle is front-facing when it runs clockwise seen from its front (the usual rule
// of a left-handed world): cross(b - a, c - a) points out of the front face.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/math.h"

namespace engine {

struct SubMesh {
  uint32_t indexStart = 0;  // first index in Mesh::indices
  uint32_t indexCount = 0;  // a multiple of 3
};

struct Mesh {
  std::string name;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec4> tangents;      // xyz tangent, w = handedness of the binormal (+1 or -1)
  std::vector<Vec2> uv0, uv1;      // uv1 is the second set (the paint layout), never overlapping on primitives and OBJ files
  std::vector<uint32_t> indices;   // triangle list
  std::vector<SubMesh> submeshes;  // at least one
  Vec3 boundsMin{0, 0, 0}, boundsMax{0, 0, 0};
  uint64_t version = 1;  // unique per content; Finish() renews it, so devices re-upload

  size_t VertexCount() const { return positions.size(); }
  void RecalculateBounds();    // from positions
  void RecalculateTangents();  // from positions, normals and uv0
  void Finish();  // fills missing normals/uvs/tangents, bounds, one submesh if none; call after every change
};
uint64_t NextMeshVersion();  // a process-wide unique version number
// Gives m a non-overlapping second UV set inside [0, 1]^2 (the paint layout): triangles facing
// the same way along one of the six axis directions form connected charts, each projected onto
// that axis's plane and packed with a gap of 1/64 between charts, at one scale for the whole mesh.
// Vertices on chart borders are split; call Finish() afterwards.
void UnwrapSecondUv(Mesh& m);
using MeshRef = std::shared_ptr<Mesh>;

// ---- Loading ---------------------------------------------------------------------------------
// Primitive names: "cube" (1 unit), "sphere" (diameter 1), "cylinder" (diameter 1, height 2),
// "capsule" (diameter 1, height 2), "plane" (10 x 10 in xz, facing +y), "quad" (1 x 1 in xy,
// facing -z), "cone" (diameter 1, height 1), "torus" (radius 0.5, tube 0.15, in xy),
// "wedge" (1 unit ramp rising toward +z). Null for an unknown name.
MeshRef MakePrimitive(std::string_view name);
// A Wavefront OBJ file (v, vt, vn, f with polygons; "usemtl" and "g" start submeshes). OBJ is
// right-handed, so x is mirrored on load. Null and error set ("file:line: why") on failure.
MeshRef LoadObj(const std::filesystem::path& file, std::string& error);
// A primitive or an OBJ path relative to the asset root; cached, so every renderer of the same
// name shares one mesh. Logs once and returns null for a bad name.
MeshRef FindMesh(std::string_view name);
void SetMeshAssetRoot(const std::filesystem::path& root);  // where OBJ paths are looked up

}  // namespace engine
