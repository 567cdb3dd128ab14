// Slicing: the geometry of a cut (volumes, closed halves, caps) and the cut of scene objects.
#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/slicing/slicing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace engine;

namespace {

// ---- Mesh checks ----------------------------------------------------------------------------
double Volume(const Mesh& m) {
  double v = 0;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const glm::dvec3 a(m.positions[m.indices[i]]), b(m.positions[m.indices[i + 1]]), c(m.positions[m.indices[i + 2]]);
    v += glm::dot(a, glm::cross(b, c)) / 6.0;
  }
  return v;
}

// Closed: with points closer than tol taken as one, every edge is run once each way as often
// as the other (two triangles share it, facing the same way round).
::testing::AssertionResult Closed(const Mesh& m, float tol) {
  std::vector<int> id(m.positions.size());
  std::vector<Vec3> reps;
  for (size_t i = 0; i < m.positions.size(); ++i) {
    int found = -1;
    for (size_t r = 0; r < reps.size() && found < 0; ++r)
      if (glm::length(reps[r] - m.positions[i]) <= tol) found = static_cast<int>(r);
    if (found < 0) {
      found = static_cast<int>(reps.size());
      reps.push_back(m.positions[i]);
    }
    id[i] = found;
  }
  std::map<std::pair<int, int>, int> edges;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3)
    for (int e = 0; e < 3; ++e) {
      const int a = id[m.indices[i + e]], b = id[m.indices[i + (e + 1) % 3]];
      if (a != b) ++edges[{a, b}];
    }
  for (auto [e, n] : edges) {
    auto back = edges.find({e.second, e.first});
    const int m2 = back == edges.end() ? 0 : back->second;
    if (m2 != n)
      return ::testing::AssertionFailure() << "edge " << "(" << reps[e.first].x << "," << reps[e.first].y << "," << reps[e.first].z << ")" << " -> "
                                           << "(" << reps[e.second].x << "," << reps[e.second].y << "," << reps[e.second].z << ")" << " runs " << n << " times, back "
                                           << m2;
  }
  return ::testing::AssertionSuccess();
}

bool AllFinite(const Mesh& m) {
  auto ok = [](auto v) {
    for (int i = 0; i < v.length(); ++i)
      if (!std::isfinite(v[i])) return false;
    return true;
  };
  for (size_t i = 0; i < m.positions.size(); ++i)
    if (!ok(m.positions[i]) || !ok(m.normals[i]) || !ok(m.tangents[i]) || !ok(m.uv0[i]) || !ok(m.uv1[i])) return false;
  return true;
}

Vec3 FaceNormal(const Mesh& m, size_t i) {
  return glm::cross(m.positions[m.indices[i + 1]] - m.positions[m.indices[i]],
                    m.positions[m.indices[i + 2]] - m.positions[m.indices[i]]);
}

// An L-shaped prism (shared vertices): a 2 x 1 foot with a 1 x 1 arm on its left end, depth 1;
// the two end faces are a second submesh.
MeshRef LShape() {
  auto m = std::make_shared<Mesh>();
  m->name = "L";
  const Vec2 outline[6] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};  // in x, y
  for (float z : {0.0f, 1.0f})
    for (const Vec2& p : outline) m->positions.push_back({p.x, p.y, z});
  // Sides: quad k joins outline points k and k+1 on both ends.
  for (uint32_t k = 0; k < 6; ++k) {
    const uint32_t a = k, b = (k + 1) % 6, c = b + 6, d = a + 6;
    // The outline runs counter-clockwise about +z, so (a, b, c) faces out.
    m->indices.insert(m->indices.end(), {a, b, c, a, c, d});
  }
  const uint32_t sideCount = static_cast<uint32_t>(m->indices.size());
  // End faces: the L split into the foot square pair and the arm square.
  const uint32_t front[3][4] = {{0, 1, 2, 3}, {0, 3, 4, 5}, {0, 0, 0, 0}};
  for (int q = 0; q < 2; ++q) {
    const uint32_t* f = front[q];
    // z = 0 faces -z: (f0, f1, f2) counter-clockwise from +z points +z, so reverse.
    m->indices.insert(m->indices.end(), {f[0], f[2], f[1], f[0], f[3], f[2]});
    m->indices.insert(m->indices.end(), {f[0] + 6, f[1] + 6, f[2] + 6, f[0] + 6, f[2] + 6, f[3] + 6});
  }
  m->submeshes = {{0, sideCount}, {sideCount, static_cast<uint32_t>(m->indices.size()) - sideCount}};
  m->Finish();
  return m;
}

struct GeometryCase {
  std::string name;
  MeshRef mesh;
  SlicePlane plane;
};

std::vector<GeometryCase> Cases() {
  const MeshRef cube = MakePrimitive("cube"), cylinder = MakePrimitive("cylinder"), torus = MakePrimitive("torus");
  const MeshRef l = LShape();
  const MeshRef sphere = MakePrimitive("sphere");
  return {
      {"cube_mid_x", cube, {{0, 0, 0}, {1, 0, 0}}},
      {"cube_offset_y", cube, {{0, 0.2f, 0}, {0, 1, 0}}},
      {"cube_oblique", cube, {{0.1f, 0, 0}, {1, 0.7f, 0.3f}}},
      {"cube_through_diagonal_vertices", cube, {{0, 0, 0}, {1, -1, 0}}},
      {"cube_through_an_edge", cube, {{0.5f, 0.5f, 0}, {1, 1, 0}}},  // touches one edge only: a miss
      {"cube_corner_to_corner", cube, {{0, 0, 0}, {1, 1, 1}}},
      {"cylinder_across_axis", cylinder, {{0, 0.3f, 0}, {0, 1, 0}}},
      {"cylinder_along_axis", cylinder, {{0, 0, 0}, {1, 0, 0}}},
      {"cylinder_oblique", cylinder, {{0, 0, 0}, {0.3f, 1, 0.2f}}},
      {"l_through_arm_and_foot", l, {{0.5f, 0, 0}, {1, 0, 0}}},
      {"l_at_its_step", l, {{0, 1, 0}, {0, 1, 0}}},  // the foot's top face lies in the plane
      {"l_at_its_step_flipped", l, {{0, 1, 0}, {0, -1, 0}}},
      {"l_through_the_arm_only", l, {{0, 1.5f, 0}, {0, 1, 0}}},
      {"l_at_the_inner_wall", l, {{1, 0, 0}, {1, 0, 0}}},
      {"l_oblique", l, {{1, 1, 0.5f}, {1, 1, 0.4f}}},
      {"torus_through_hole", torus, {{0, 0, 0}, {1, 0, 0}}},  // two separate discs
      {"torus_equator", torus, {{0, 0, 0}, {0, 0, 1}}},       // a ring with a hole
      {"torus_off_equator", torus, {{0, 0, 0.05f}, {0, 0.2f, 1}}},
      {"torus_one_side", torus, {{0.5f, 0, 0}, {1, 0, 0}}},
      {"sphere_oblique", sphere, {{0.1f, 0.05f, 0}, {0.4f, 1, -0.3f}}},
  };
}

// Planes through random points of a mesh's bounds with random directions; every fifth normal is
// rounded onto the axes (planes along faces) and every seventh plane goes through a vertex.
class RandomPlanes {
 public:
  explicit RandomPlanes(uint32_t seed) : state_(seed) {}
  SlicePlane Next(const Mesh& mesh, int k) {
    const Vec3 mid = (mesh.boundsMin + mesh.boundsMax) * 0.5f, half = (mesh.boundsMax - mesh.boundsMin) * 0.5f;
    SlicePlane plane{mid + half * Vec3(Rnd(), Rnd(), Rnd()) * 0.8f, {Rnd(), Rnd(), Rnd()}};
    if (k % 5 == 0) plane.normal = Vec3(std::round(plane.normal.x), std::round(plane.normal.y), std::round(plane.normal.z));
    if (k % 7 == 0) plane.point = mesh.positions[static_cast<size_t>(k) % mesh.positions.size()];
    return plane;
  }

 private:
  float Rnd() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
  }
  uint32_t state_;
};

}  // namespace

// ---- Geometry --------------------------------------------------------------------------------
TEST(SliceMesh, HalvesAreClosedCappedAndAddUpToTheWhole) {
  ASSERT_NEAR(Volume(*LShape()), 3.0, 1e-6);
  ASSERT_TRUE(Closed(*LShape(), 1e-6f));
  for (const GeometryCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Mesh& whole = *c.mesh;
    const double volume = Volume(whole);
    MeshSlice s;
    const bool cut = SliceMesh(whole, c.plane, whole.submeshes.size(), s);
    if (c.name == "cube_through_an_edge") {
      EXPECT_FALSE(cut);
      continue;
    }
    ASSERT_TRUE(cut);
    const Vec3 n = glm::normalize(c.plane.normal);
    const double vp = Volume(*s.positive), vn = Volume(*s.negative);
    EXPECT_GT(vp, 0);
    EXPECT_GT(vn, 0);
    EXPECT_NEAR((vp + vn) / volume, 1.0, 1e-4) << vp << " + " << vn << " vs " << volume;
    for (const auto& [half, capFaces] : {std::pair{s.positive, -n}, std::pair{s.negative, n}}) {
      EXPECT_TRUE(Closed(*half, 1e-4f));
      EXPECT_TRUE(AllFinite(*half));
      ASSERT_EQ(half->submeshes.size(), whole.submeshes.size() + 1);
      const SubMesh cap = half->submeshes.back();
      EXPECT_GT(cap.indexCount, 0u);
      for (size_t i = cap.indexStart; i < cap.indexStart + cap.indexCount; i += 3) {
        const Vec3 f = FaceNormal(*half, i);
        if (glm::length(f) < 1e-5f) continue;  // a sliver between points on a straight stretch of rim
        EXPECT_GT(glm::dot(glm::normalize(f), capFaces), 0.999f)
            << "cap triangle " << i << " of " << (half == s.positive ? "positive" : "negative") << " area " << glm::length(f);
        EXPECT_NEAR(glm::dot(half->normals[half->indices[i]], capFaces), 1.0f, 1e-5f);
      }
      // Every vertex of the half lies on its side of the plane.
      const float side = capFaces == -n ? 1.0f : -1.0f;
      for (const Vec3& p : half->positions) EXPECT_GE(side * glm::dot(n, p - c.plane.point), -1e-4f);
    }
  }
}

// Planes through random points with random directions, with every point of the rim near
// ordinary and awkward spots (through vertices, along faces).
TEST(SliceMesh, RandomPlanesKeepEveryShapeClosed) {
  RandomPlanes planes(12345);
  const std::pair<const char*, MeshRef> shapes[] = {{"cube", MakePrimitive("cube")},
                                                    {"cylinder", MakePrimitive("cylinder")},
                                                    {"torus", MakePrimitive("torus")},
                                                    {"sphere", MakePrimitive("sphere")},
                                                    {"L", LShape()}};
  for (const auto& [name, mesh] : shapes) {
    const double volume = Volume(*mesh);
    int cuts = 0;
    for (int k = 0; k < 150; ++k) {
      const SlicePlane plane = planes.Next(*mesh, k);
      if (glm::length(plane.normal) < 0.1f) continue;
      MeshSlice s;
      if (!SliceMesh(*mesh, plane, mesh->submeshes.size(), s)) continue;
      ++cuts;
      SCOPED_TRACE(std::string(name) + " plane " + std::to_string(k));
      EXPECT_NEAR((Volume(*s.positive) + Volume(*s.negative)) / volume, 1.0, 1e-4);
      EXPECT_TRUE(Closed(*s.positive, 1e-4f));
      EXPECT_TRUE(Closed(*s.negative, 1e-4f));
      EXPECT_TRUE(AllFinite(*s.positive) && AllFinite(*s.negative));
    }
    EXPECT_GT(cuts, 50) << name;
  }
}

// The exact output of a cut: vertex order, every attribute's bits, indices, submeshes and the cap
// triangulation. The checks above accept many meshes; this one accepts only the reference, so a
// rework of the split or the cap that reorders anything shows here.
uint64_t Fingerprint(const MeshSlice& s) {
  uint64_t h = 1469598103934665603ull;
  auto bytes = [&](const void* data, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
  };
  auto all = [&](const auto& v) {
    const uint64_t n = v.size();
    bytes(&n, sizeof n);
    if (n) bytes(v.data(), n * sizeof(v[0]));
  };
  for (const MeshRef& m : {s.positive, s.negative}) {
    if (!m) continue;
    all(m->positions), all(m->normals), all(m->tangents), all(m->uv0), all(m->uv1), all(m->indices);
    all(m->submeshes), bytes(&m->boundsMin, sizeof(Vec3)), bytes(&m->boundsMax, sizeof(Vec3)), all(m->name);
  }
  bytes(&s.wholeSide, sizeof s.wholeSide);
  return h;
}

// The side walls of a comb: cut across them, the cap has reflex corners at the teeth that turn
// convex as ears are clipped, and flat corners along the back and up one tooth, so the corners
// that can block an ear come and go during the clipping.
MeshRef Comb() {
  auto m = std::make_shared<Mesh>();
  m->name = "comb";
  const std::vector<Vec2> outline = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {6, 1.5f}, {6, 3},
                                     {5, 3}, {5, 1}, {4, 1}, {4, 3}, {3, 3}, {3, 1}, {2, 1}, {2, 3}, {1, 3},
                                     {1, 1}, {0, 1}};  // counter-clockwise in x, y
  const auto n = static_cast<uint32_t>(outline.size());
  for (float z : {0.0f, 4.0f})
    for (const Vec2& p : outline) m->positions.push_back({p.x, p.y, z});
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t a = k, b = (k + 1) % n;
    m->indices.insert(m->indices.end(), {a, b, b + n, a, b + n, a + n});
  }
  m->submeshes = {{0, static_cast<uint32_t>(m->indices.size())}};
  m->Finish();
  return m;
}

TEST(SliceMesh, CombCapsMatchTheirReference) {
  const MeshRef comb = Comb();
  uint64_t h = 0;
  int cuts = 0;
  for (int k = 0; k < 12; ++k) {
    const Vec3 normal(0.05f * static_cast<float>(k % 3 - 1), 0.04f * (static_cast<float>(k % 4) - 1.5f), 1);
    MeshSlice s;
    cuts += SliceMesh(*comb, {{3, 1.5f, 0.5f + 0.25f * static_cast<float>(k)}, k % 2 ? -normal : normal}, 1, s);
    h = h * 31 + Fingerprint(s);
  }
  EXPECT_EQ(cuts, 12);
  EXPECT_EQ(h, 0xdcbff8a1a12b1bb1ull);
}

TEST(SliceMesh, EveryCutMatchesItsReference) {
  std::map<std::string, uint64_t> got;
  for (const GeometryCase& c : Cases()) {
    MeshSlice s;
    SliceMesh(*c.mesh, c.plane, c.mesh->submeshes.size(), s);
    got[c.name] = Fingerprint(s);
  }
  // The sphere as the course's fruit use it, cut upright in many directions, and random planes
  // through every shape (through vertices and along faces too), each shape's cuts together.
  const MeshRef sphere = MakePrimitive("sphere");
  for (int k = 0; k < 24; ++k) {
    const float a = 0.26f * k;
    MeshSlice s;
    SliceMesh(*sphere, {{0.02f * (k % 5) - 0.04f, 0.01f * k, 0.03f}, {std::cos(a), 0, std::sin(a)}}, 1, s);
    got["sphere_upright_" + std::to_string(k)] = Fingerprint(s);
  }
  RandomPlanes planes(777);
  for (const char* name : {"cube", "cylinder", "torus", "sphere", "capsule", "cone", "wedge"}) {
    const MeshRef mesh = MakePrimitive(name);
    uint64_t h = 0;
    for (int k = 0; k < 60; ++k) {
      const SlicePlane plane = planes.Next(*mesh, k);
      MeshSlice s;
      SliceMesh(*mesh, plane, mesh->submeshes.size() + static_cast<size_t>(k % 2), s);
      h = h * 31 + Fingerprint(s);
    }
    got[std::string("random_") + name] = h;
  }
  const MeshRef l = LShape();
  uint64_t h = 0;
  for (int k = 0; k < 40; ++k) {
    MeshSlice s;
    SliceMesh(*l, {{0.25f * (k % 8), 0.25f * (k / 8), 0.5f}, {k % 3 == 0 ? 1.0f : 0.3f, k % 3 == 1 ? 1.0f : -0.2f, 0.1f * (k % 4)}}, k % 3, s);
    h = h * 31 + Fingerprint(s);
  }
  got["random_L"] = h;

  const std::map<std::string, uint64_t> reference = {
    {"cube_corner_to_corner", 0xb8b5d8f21a5bdad9ull},
    {"cube_mid_x", 0x46154d9bfaff7873ull},
    {"cube_oblique", 0xf4f3c74cd11872ceull},
    {"cube_offset_y", 0x48981cb24ec03a53ull},
    {"cube_through_an_edge", 0x445918642857068full},
    {"cube_through_diagonal_vertices", 0x5099270dbfa1105ull},
    {"cylinder_across_axis", 0xf5eeac772e54e793ull},
    {"cylinder_along_axis", 0x85095578f1422682ull},
    {"cylinder_oblique", 0x704fe5327d7ebb3bull},
    {"l_at_its_step", 0xec8533ba17b486a7ull},
    {"l_at_its_step_flipped", 0x8dd927814fc7f15ull},
    {"l_at_the_inner_wall", 0x77803355fd70742eull},
    {"l_oblique", 0x9581cfa1f43ac0fcull},
    {"l_through_arm_and_foot", 0x61350ffc79d8f4a2ull},
    {"l_through_the_arm_only", 0x41562a5eca939876ull},
    {"random_L", 0xa6fe47dbc7dfe1b1ull},
    {"random_capsule", 0xd9cc64da2549da82ull},
    {"random_cone", 0xddf64806aced0f66ull},
    {"random_cube", 0x1ff99dba0f52d000ull},
    {"random_cylinder", 0x98e9ab026f6341daull},
    {"random_sphere", 0xb5aa9cf89ad81720ull},
    {"random_torus", 0x1506161d74a096d3ull},
    {"random_wedge", 0x62061a1953f3c119ull},
    {"sphere_oblique", 0x99b1a77c4d31805full},
    {"sphere_upright_0", 0x76dfe35b61f347cdull},
    {"sphere_upright_1", 0x55aa520572f846e0ull},
    {"sphere_upright_10", 0x29693a4511c25ad2ull},
    {"sphere_upright_11", 0xad247ccf8450248full},
    {"sphere_upright_12", 0x8d9d0b4313c3909dull},
    {"sphere_upright_13", 0x4a22db0789a86a99ull},
    {"sphere_upright_14", 0x925852ff2462258aull},
    {"sphere_upright_15", 0xef07da3abaa4d277ull},
    {"sphere_upright_16", 0xdd42f845f2fef9c9ull},
    {"sphere_upright_17", 0x23d784c27cb79b02ull},
    {"sphere_upright_18", 0x792d94832f1f4eb0ull},
    {"sphere_upright_19", 0x3ec839df91a419a7ull},
    {"sphere_upright_2", 0x34765a84b7e6c4e7ull},
    {"sphere_upright_20", 0x34a11911b7f754c6ull},
    {"sphere_upright_21", 0x88d033e13b0527dfull},
    {"sphere_upright_22", 0x9c31b0949d83822aull},
    {"sphere_upright_23", 0x38c4a1277d94e1eull},
    {"sphere_upright_3", 0x9fd0ab13b30f4d75ull},
    {"sphere_upright_4", 0xb23e73c66de2843eull},
    {"sphere_upright_5", 0x8205732979e5a3aeull},
    {"sphere_upright_6", 0xf8770f7c4192b098ull},
    {"sphere_upright_7", 0xc98f19c02bf93f74ull},
    {"sphere_upright_8", 0x1867721ae3e8c65eull},
    {"sphere_upright_9", 0xff495dd59a088a98ull},
    {"torus_equator", 0xe6b6668ee6d33a30ull},
    {"torus_off_equator", 0x1df5f2032f0fe255ull},
    {"torus_one_side", 0xc0d5d20f8f2b6ed1ull},
    {"torus_through_hole", 0x3fd56d3a33bac70aull},
  };
  for (const auto& [name, value] : got) {
    const auto it = reference.find(name);
    if (it == reference.end()) {
      ADD_FAILURE() << "no reference for " << name << ": {\"" << name << "\", 0x" << std::hex << value << "ull},";
      continue;
    }
    EXPECT_EQ(it->second, value) << name;
  }
}

TEST(SliceMesh, PlaneOutsideOrTouchingLeavesTheMeshWhole) {
  const MeshRef cube = MakePrimitive("cube");
  struct Case {
    SlicePlane plane;
    int side;
  } cases[] = {
      {{{0, 2, 0}, {0, 1, 0}}, -1},     // above, the mesh behind the normal
      {{{0, -2, 0}, {0, 1, 0}}, 1},     // below
      {{{0.5f, 0, 0}, {1, 0, 0}}, -1},  // on a face
      {{{0, 0, 0}, {0, 0, 0}}, 0},      // no direction
  };
  for (const Case& c : cases) {
    MeshSlice s;
    EXPECT_FALSE(SliceMesh(*cube, c.plane, 1, s));
    EXPECT_FALSE(s.positive);
    EXPECT_FALSE(s.negative);
    EXPECT_EQ(s.wholeSide, c.side);
  }
}

TEST(SliceMesh, EdgeVerticesInterpolateAttributesAndSubmeshesKeepTheirTriangles) {
  const MeshRef l = LShape();
  MeshSlice s;
  ASSERT_TRUE(SliceMesh(*l, {{0.5f, 0, 0}, {1, 0, 0}}, 2, s));
  // Both halves keep a side submesh and an end-face submesh, plus the cap.
  for (const MeshRef& h : {s.positive, s.negative}) {
    ASSERT_EQ(h->submeshes.size(), 3u);
    EXPECT_GT(h->submeshes[0].indexCount, 0u);
    EXPECT_GT(h->submeshes[1].indexCount, 0u);
  }
  // A box cut at x = 0.25 of a unit cube: the new vertices on the +y face (uv runs 0..1 across
  // the face) sit a quarter of the way along.
  const MeshRef cube = MakePrimitive("cube");
  ASSERT_TRUE(SliceMesh(*cube, {{-0.25f, 0, 0}, {1, 0, 0}}, 1, s));
  int onTop = 0;
  for (size_t i = 0; i < s.negative->positions.size(); ++i) {
    const Vec3 p = s.negative->positions[i];
    if (std::abs(p.x + 0.25f) > 1e-5f || std::abs(p.y - 0.5f) > 1e-5f) continue;
    if (glm::dot(s.negative->normals[i], Vec3(0, 1, 0)) < 0.99f) continue;  // top-face vertex, not the cap
    ++onTop;
    EXPECT_NEAR(glm::length(s.negative->normals[i]), 1.0f, 1e-5f);
    const float u = s.negative->uv0[i].x, v = s.negative->uv0[i].y;
    EXPECT_TRUE(std::abs(u - 0.25f) < 1e-4f || std::abs(u - 0.75f) < 1e-4f ||
                std::abs(v - 0.25f) < 1e-4f || std::abs(v - 0.75f) < 1e-4f)
        << u << ", " << v;
  }
  EXPECT_GE(onTop, 2);
}

TEST(SliceMesh, DegenerateTrianglesAndSplitDuplicatesGiveNoCracksOrNaN) {
  // A cube with a zero-area triangle on a face and a repeated-corner triangle crossing the plane,
  // and every vertex of one face duplicated (split) a hair apart.
  auto m = std::make_shared<Mesh>(*MakePrimitive("cube"));
  const uint32_t n = static_cast<uint32_t>(m->positions.size());
  m->indices.insert(m->indices.end(), {0, 1, 1, 2, 2, 2});
  for (uint32_t i = 0; i < 4; ++i) {
    m->positions.push_back(m->positions[i] + Vec3(1e-7f));
    m->normals.push_back(m->normals[i]);
    m->tangents.push_back(m->tangents[i]);
    m->uv0.push_back(m->uv0[i]);
    m->uv1.push_back(m->uv1[i]);
  }
  for (size_t k = 0; k < m->indices.size(); ++k)
    if (m->indices[k] < 4 && k % 2 == 0) m->indices[k] += n;  // some corners use the duplicates
  m->submeshes = {{0, static_cast<uint32_t>(m->indices.size())}};
  m->Finish();
  for (const SlicePlane& plane : {SlicePlane{{0, 0, 0}, {1, 0, 0}}, SlicePlane{{0, 0.1f, 0}, {0.2f, 1, 0.5f}},
                                  SlicePlane{{0, 0, 0}, {0, 0, 1}}}) {
    MeshSlice s;
    ASSERT_TRUE(SliceMesh(*m, plane, 1, s));
    for (const MeshRef& h : {s.positive, s.negative}) {
      EXPECT_TRUE(AllFinite(*h));
      EXPECT_TRUE(Closed(*h, 1e-4f));
    }
    EXPECT_NEAR(Volume(*s.positive) + Volume(*s.negative), Volume(*m), 1e-4);
  }
}

// ---- Knife -----------------------------------------------------------------------------------
TEST(Slicing, EverySliceTakesAFreshIdentifier) {
  Runtime rt;
  Knife* a = CreateObject("a")->AddComponent<Knife>();
  Knife* b = CreateObject("b")->AddComponent<Knife>();
  EXPECT_EQ(a->SliceId(), 0);
  a->BeginNewSlice();
  b->BeginNewSlice();
  const int first = a->SliceId();
  EXPECT_NE(first, 0);
  EXPECT_NE(b->SliceId(), first);
  a->BeginNewSlice();
  EXPECT_NE(a->SliceId(), first);
  EXPECT_NE(a->SliceId(), b->SliceId());
}

TEST(Slicing, KnifeDirectionFollowsItsMotion) {
  Runtime rt;
  Object* o = CreateObject("knife");
  Knife* k = o->AddComponent<Knife>();
  rt.Frame(1.0f / 30);
  EXPECT_EQ(k->direction, Vec3(0));
  o->SetPosition({0, 0, 2});
  rt.Frame(1.0f / 30);
  EXPECT_NEAR(glm::distance(k->direction, Vec3(0, 0, 1)), 0, 1e-6f);
  o->SetPosition({3, 0, 6});
  rt.Frame(1.0f / 30);
  EXPECT_NEAR(glm::distance(k->direction, Vec3(0.6f, 0, 0.8f)), 0, 1e-6f);
  rt.Frame(1.0f / 30);
  EXPECT_EQ(k->direction, Vec3(0));  // at rest
}

TEST(Slicing, CutHookIsSharedAndReplaceable) {
  Runtime rt;
  Sliceable* s = CreateObject("s")->AddComponent<Sliceable>();
  Sliceable::SetCutHook([](Sliceable& target, const SlicePlane& plane) {
    return CutAttempt{target.GetObject(), plane, {}};
  });
  ASSERT_TRUE(Sliceable::GetCutHook());
  CutAttempt r = Sliceable::GetCutHook()(*s, SlicePlane{{1, 2, 3}, {0, 0, 1}});
  EXPECT_EQ(r.object.Get(), s->GetObject());
  EXPECT_EQ(r.plane.point, Vec3(1, 2, 3));
  Sliceable::SetCutHook(nullptr);
  EXPECT_FALSE(Sliceable::GetCutHook());
}

// ---- The cut of an object --------------------------------------------------------------------
namespace {
struct SliceObjectTest : ::testing::Test {
  Runtime rt;
  MaterialRef outside = std::make_shared<Material>(), inside = std::make_shared<Material>();
  int hookCalls = 0;
  SlicePlane hookPlane;

  void SetUp() override {
    outside->name = "outside";
    inside->name = "inside";
    Sliceable::SetCutHook([this](Sliceable& target, const SlicePlane& plane) {
      ++hookCalls;
      hookPlane = plane;
      CutAttempt a{target.GetObject(), plane, {}};
      for (Collider* c : target.GetObject()->GetComponentsInChildren<Collider>()) a.colliders.emplace_back(c);
      return a;
    });
  }
  void TearDown() override { Sliceable::SetCutHook(nullptr); }

  // A 2-unit cube at (0, 1, 5) under a parent, on layer 2 with a tag.
  Object* Block(Object* parent) {
    Object* o = CreateObject("block", parent);
    o->SetLocalPosition({0, 1, 5});
    o->SetLocalScale({2, 2, 2});
    o->SetLayer(2);
    o->SetTag("Fruit");
    auto* r = o->AddComponent<MeshRenderer>();
    r->mesh = "cube";
    r->SetSharedMaterial(outside);
    o->AddComponent<BoxCollider>();
    Sliceable* s = o->AddComponent<Sliceable>();
    s->SetSliceMaterial(inside);
    return o;
  }
};

const Mesh& MeshOf(Object* o) { return *o->GetComponent<MeshRenderer>()->ResolvedMesh(); }
}  // namespace

TEST_F(SliceObjectTest, CutMakesTwoCappedDynamicPiecesWithFittedColliders) {
  Object* parent = CreateObject("parent");
  Object* block = Block(parent);
  auto* original = block->GetComponent<BoxCollider>();
  const SlicePlane plane{{0.5f, 0, 0}, {1, 0, 0}};  // x = 0.5 in the world: local x = 0.25
  SliceResult r = block->GetComponent<Sliceable>()->Slice(plane, 7);
  ASSERT_TRUE(r);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(hookPlane.point, plane.point);
  EXPECT_EQ(r.positive, block);
  ASSERT_NE(r.negative, nullptr);
  EXPECT_EQ(r.negative->Parent(), parent);
  EXPECT_EQ(parent->ChildCount(), 2);
  for (Object* piece : {r.positive, r.negative}) {
    EXPECT_EQ(piece->Name(), "block");
    EXPECT_EQ(piece->Layer(), 2);
    EXPECT_EQ(piece->Tag(), "Fruit");
    EXPECT_EQ(piece->LocalPosition(), Vec3(0, 1, 5));
    EXPECT_EQ(piece->LocalScale(), Vec3(2, 2, 2));
    const auto& mats = piece->GetComponent<MeshRenderer>()->SharedMaterials();
    ASSERT_EQ(mats.size(), 2u);
    EXPECT_EQ(mats[0], outside);
    EXPECT_EQ(mats[1], inside);
    auto* rb = piece->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_FALSE(rb->isKinematic);
    EXPECT_TRUE(piece->GetComponent<Sliceable>()->CutBy(7));
  }
  // The positive piece (x > 0.25 locally) is 0.25 wide, the other 0.75, in local units.
  EXPECT_NEAR(MeshOf(r.positive).boundsMin.x, 0.25f, 1e-5f);
  EXPECT_NEAR(MeshOf(r.negative).boundsMax.x, 0.25f, 1e-5f);
  EXPECT_FALSE(original->Enabled());
  auto fitted = [](Object* o) {
    for (auto& c : o->Components())
      if (auto* b = dynamic_cast<BoxCollider*>(c.get()); b && b->Enabled()) return b;
    return static_cast<BoxCollider*>(nullptr);
  };
  ASSERT_NE(fitted(r.positive), nullptr);
  ASSERT_NE(fitted(r.negative), nullptr);
  EXPECT_NEAR(fitted(r.positive)->size.x, 0.25f, 1e-5f);
  EXPECT_NEAR(fitted(r.positive)->center.x, 0.375f, 1e-5f);
  EXPECT_NEAR(fitted(r.negative)->size.x, 0.75f, 1e-5f);
  EXPECT_NEAR(fitted(r.negative)->center.x, -0.125f, 1e-5f);
  // They move apart, and gravity takes them.
  EXPECT_GT(r.positive->GetComponent<Rigidbody>()->velocity.x, 0);
  EXPECT_LT(r.negative->GetComponent<Rigidbody>()->velocity.x, 0);
  for (int f = 0; f < 10; ++f) rt.Frame(1.0f / 30);
  EXPECT_LT(r.positive->Position().y, 1);
  EXPECT_GT(r.positive->Position().x - r.negative->Position().x, 0.2f);
}

TEST_F(SliceObjectTest, MissesZeroNormalsAndRepeatedSlicesCutNothing) {
  Object* block = Block(nullptr);
  Sliceable* s = block->GetComponent<Sliceable>();
  LogCapture log;
  EXPECT_FALSE(s->Slice({{5, 0, 0}, {1, 0, 0}}, 1));  // beside it
  EXPECT_FALSE(s->Slice({{0, 1, 5}, {0, 0, 0}}, 1));  // no direction (a knife moving straight up)
  EXPECT_EQ(hookCalls, 0);
  EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "the plane has no direction"));
  EXPECT_FALSE(block->GetComponent<Rigidbody>());
  EXPECT_EQ(block->GetComponent<MeshRenderer>()->ResolvedMesh(), FindMesh("cube"));

  SliceResult first = s->Slice({{0, 1, 5}, {1, 0, 0}}, 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(hookCalls, 1);
  // The same slice again, on either piece, does nothing.
  EXPECT_FALSE(first.positive->GetComponent<Sliceable>()->Slice({{0.5f, 1, 5}, {1, 0, 0}}, 1));
  EXPECT_FALSE(first.negative->GetComponent<Sliceable>()->Slice({{-0.5f, 1, 5}, {1, 0, 0}}, 1));
  EXPECT_EQ(hookCalls, 1);
  // A later slice cuts a piece again; the cap slot is shared, so the piece keeps two materials.
  SliceResult second = first.negative->GetComponent<Sliceable>()->Slice({{-0.5f, 1, 5}, {0, 1, 0.3f}}, 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(hookCalls, 2);
  for (Object* piece : {second.positive, second.negative}) {
    EXPECT_TRUE(piece->GetComponent<Sliceable>()->CutBy(1));
    EXPECT_TRUE(piece->GetComponent<Sliceable>()->CutBy(2));
    EXPECT_EQ(piece->GetComponent<MeshRenderer>()->SharedMaterials().size(), 2u);
    EXPECT_TRUE(Closed(MeshOf(piece), 1e-4f));
  }
  EXPECT_FALSE(first.positive->GetComponent<Sliceable>()->CutBy(2));
}

TEST_F(SliceObjectTest, RecordNamesWhichChildrenAreCutAndCopied) {
  Object* block = Block(nullptr);
  // A child mesh with a collider (named by the record), one without (not named), and a trigger.
  Object* named = CreateObject("named", block);
  named->AddComponent<MeshRenderer>()->mesh = "cube";
  named->AddComponent<BoxCollider>();
  Object* decoration = CreateObject("decoration", block);
  decoration->SetLocalPosition({0, 0.4f, 0});
  decoration->AddComponent<MeshRenderer>()->mesh = "sphere";
  Object* zone = CreateObject("zone", block);
  zone->AddComponent<BoxCollider>()->isTrigger = true;

  SliceResult r = block->GetComponent<Sliceable>()->Slice({{0, 1, 5}, {1, 0, 0}}, 3);
  ASSERT_TRUE(r);
  Object* namedCopy = r.negative->FindChild("named");
  ASSERT_NE(namedCopy, nullptr);
  EXPECT_NE(r.negative->FindChild("zone"), nullptr);
  EXPECT_EQ(r.negative->FindChild("decoration"), nullptr);
  // The named child is cut on both sides; the decoration stays whole on the original.
  EXPECT_NE(named->GetComponent<MeshRenderer>()->ResolvedMesh(), FindMesh("cube"));
  EXPECT_NE(namedCopy->GetComponent<MeshRenderer>()->ResolvedMesh(), FindMesh("cube"));
  EXPECT_EQ(decoration->GetComponent<MeshRenderer>()->ResolvedMesh(), FindMesh("sphere"));
  // The trigger keeps its shape and stays a trigger in both pieces.
  EXPECT_TRUE(zone->GetComponent<BoxCollider>()->Enabled());
  EXPECT_TRUE(r.negative->FindChild("zone")->GetComponent<BoxCollider>()->isTrigger);
}

TEST_F(SliceObjectTest, WithoutAHookThePiecesStillBecomeBodies) {
  Sliceable::SetCutHook(nullptr);
  Object* block = Block(nullptr);
  SliceResult r = block->GetComponent<Sliceable>()->Slice({{0, 1, 5}, {0.2f, 1, 0}}, 4);
  ASSERT_TRUE(r);
  EXPECT_NE(r.positive->GetComponent<Rigidbody>(), nullptr);
  EXPECT_NE(r.negative->GetComponent<Rigidbody>(), nullptr);
  EXPECT_EQ(hookCalls, 0);
}
