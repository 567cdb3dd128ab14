// engine/physics (private): triangle data of the primitive meshes, for mesh colliders.
//
// Front faces wind counter-clockwise about their outward normal: cross(b - a, c - a) points out.
// uv2 is a non-overlapping unwrap inside [0, 1]^2, so a texel of it belongs to one surface spot.
#pragma once

#include "engine/math/math.h"

#include <string_view>
#include <vector>

namespace engine {

struct PrimitiveMesh {
  std::vector<Vec3> positions;
  std::vector<Vec2> uv2;
  std::vector<int> indices;  // three per triangle
  int TriangleCount() const { return static_cast<int>(indices.size() / 3); }
};

// "cube" (edge 1), "sphere" (diameter 1), "cylinder" and "capsule" (diameter 1, height 2, along
// y), "plane" (10 x 10 in xz, facing +y), "quad" (1 x 1 in xy, facing -z); all centred on the
// origin. Null for any other name.
const PrimitiveMesh* FindPrimitiveMesh(std::string_view name);

}  // namespace engine
