#include "engine/physics/primitive_mesh.h"

#include <cmath>
#include <map>
#include <string>

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kSegments = 24;  // around the y axis
constexpr int kRings = 16;     // pole to pole

struct Builder {
  PrimitiveMesh m;
  int Vertex(Vec3 p, Vec2 uv) {
    m.positions.push_back(p);
    m.uv2.push_back(uv);
    return static_cast<int>(m.positions.size()) - 1;
  }
  void Triangle(int a, int b, int c) {
    // Poles collapse a grid row to a point; a zero-area triangle has no face to hit.
    Vec3 n = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    if (glm::dot(n, n) < 1e-12f) return;
    m.indices.insert(m.indices.end(), {a, b, c});
  }
  // A grid of rows x cols quads whose vertices come from at(i, j); i runs along the first
  // tangent, j along the second, and their cross product points out.
  template <class At>
  void Grid(int cols, int rows, At at) {
    int base = static_cast<int>(m.positions.size());
    for (int j = 0; j <= rows; ++j)
      for (int i = 0; i <= cols; ++i) {
        auto [p, uv] = at(i, j);
        Vertex(p, uv);
      }
    auto idx = [&](int i, int j) { return base + j * (cols + 1) + i; };
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < cols; ++i) {
        Triangle(idx(i, j), idx(i + 1, j), idx(i + 1, j + 1));
        Triangle(idx(i, j), idx(i + 1, j + 1), idx(i, j + 1));
      }
  }
};

// Each face gets a cell of a 3 x 2 atlas, inset so neighbouring faces never share a texel.
PrimitiveMesh Cube() {
  struct Face { Vec3 n, u, v; };
  // u x v = n for every face.
  const Face faces[6] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
  };
  constexpr float kInset = 0.02f;
  Builder b;
  for (int f = 0; f < 6; ++f) {
    const Face& face = faces[f];
    Vec2 cell{static_cast<float>(f % 3) / 3.0f, static_cast<float>(f / 3) / 2.0f};
    b.Grid(1, 1, [&](int i, int j) {
      float s = static_cast<float>(i), t = static_cast<float>(j);
      Vec3 p = face.n * 0.5f + face.u * (s - 0.5f) + face.v * (t - 0.5f);
      Vec2 uv = cell + Vec2((kInset + s * (1 - 2 * kInset)) / 3.0f, (kInset + t * (1 - 2 * kInset)) / 2.0f);
      return std::pair{p, uv};
    });
  }
  return b.m;
}

// Latitude-longitude grid: u follows the longitude, v the latitude.
PrimitiveMesh Sphere() {
  Builder b;
  b.Grid(kSegments, kRings, [](int i, int j) {
    float lon = 2 * kPi * static_cast<float>(i) / kSegments;
    float lat = -kPi / 2 + kPi * static_cast<float>(j) / kRings;
    Vec3 p = 0.5f * Vec3(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
    return std::pair{p, Vec2(static_cast<float>(i) / kSegments, static_cast<float>(j) / kRings)};
  });
  return b.m;
}

// The side takes the lower half of uv2; the caps are discs in the two upper quarters.
PrimitiveMesh Cylinder() {
  Builder b;
  b.Grid(kSegments, 1, [](int i, int j) {
    float a = 2 * kPi * static_cast<float>(i) / kSegments;
    Vec3 p{0.5f * std::sin(a), j == 0 ? -1.0f : 1.0f, 0.5f * std::cos(a)};
    return std::pair{p, Vec2(static_cast<float>(i) / kSegments, 0.01f + 0.48f * static_cast<float>(j))};
  });
  for (int cap = 0; cap < 2; ++cap) {
    float y = cap == 0 ? 1.0f : -1.0f;
    Vec2 mid{cap == 0 ? 0.25f : 0.75f, 0.75f};
    int centre = b.Vertex({0, y, 0}, mid);
    int first = static_cast<int>(b.m.positions.size());
    for (int i = 0; i < kSegments; ++i) {
      float a = 2 * kPi * static_cast<float>(i) / kSegments;
      Vec3 p{0.5f * std::sin(a), y, 0.5f * std::cos(a)};
      b.Vertex(p, mid + 0.48f * Vec2(p.x, p.z));
    }
    for (int i = 0; i < kSegments; ++i) {
      int p = first + i, q = first + (i + 1) % kSegments;
      if (cap == 0)
        b.Triangle(centre, p, q);
      else
        b.Triangle(centre, q, p);
    }
  }
  return b.m;
}

// A sphere split at its equator, the halves moved 0.5 apart; v follows the arc length.
PrimitiveMesh Capsule() {
  constexpr int kHalf = kRings / 2;
  const float arc = kPi * 0.5f;           // a quarter circle of radius 0.5, per hemisphere
  const float total = 2 * arc + 1.0f;     // plus the straight part
  Builder b;
  b.Grid(kSegments, kRings + 1, [&](int i, int j) {
    float lon = 2 * kPi * static_cast<float>(i) / kSegments;
    // Rows 0..kHalf: lower hemisphere; kHalf+1..kRings+1: upper one.
    int k = j <= kHalf ? j : j - 1;
    float lat = -kPi / 2 + kPi * static_cast<float>(k) / kRings;
    float shift = j <= kHalf ? -0.5f : 0.5f;
    Vec3 p =
        Vec3(0.5f * std::cos(lat) * std::sin(lon), 0.5f * std::sin(lat) + shift, 0.5f * std::cos(lat) * std::cos(lon));
    float along = 0.5f * (lat + kPi / 2) + (j <= kHalf ? 0.0f : 1.0f);
    return std::pair{p, Vec2(static_cast<float>(i) / kSegments, along / total)};
  });
  return b.m;
}

PrimitiveMesh Plane() {
  constexpr int kCells = 10;
  Builder b;
  // i runs along +z and j along +x, so that their cross product is +y.
  b.Grid(kCells, kCells, [](int i, int j) {
    float z = -5.0f + static_cast<float>(i), x = -5.0f + static_cast<float>(j);
    return std::pair{Vec3(x, 0, z), Vec2((x + 5) / 10, (z + 5) / 10)};
  });
  return b.m;
}

PrimitiveMesh Quad() {
  Builder b;
  // i along +y, j along +x: cross(+y, +x) = -z, the side the quad shows.
  b.Grid(1, 1, [](int i, int j) {
    float y = static_cast<float>(i) - 0.5f, x = static_cast<float>(j) - 0.5f;
    return std::pair{Vec3(x, y, 0), Vec2(x + 0.5f, y + 0.5f)};
  });
  return b.m;
}

}  // namespace

const PrimitiveMesh* FindPrimitiveMesh(std::string_view name) {
  static const std::map<std::string, PrimitiveMesh, std::less<>> meshes{
      {"cube", Cube()},         {"sphere", Sphere()}, {"cylinder", Cylinder()},
      {"capsule", Capsule()},   {"plane", Plane()},   {"quad", Quad()},
  };
  auto it = meshes.find(name);
  return it == meshes.end() ? nullptr : &it->second;
}

}  // namespace engine
