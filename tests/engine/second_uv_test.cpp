// The second UV set (the paint layout): it never overlaps on primitives and OBJ meshes, and on
// the primitives that mesh colliders know it is the colliders' own layout, so that a ray's
// second texture coordinate names the texel the renderer paints there.
#include <gtest/gtest.h>

#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh.h"

using namespace engine;

namespace {

// True when the interiors of two triangles of the layout overlap (separating-axis test on
// triangles shrunk a little toward their centres, so shared edges and corners do not count).
bool Overlap(std::array<Vec2, 3> a, std::array<Vec2, 3> b) {
  auto shrink = [](std::array<Vec2, 3>& t) {
    Vec2 c = (t[0] + t[1] + t[2]) / 3.0f;
    for (Vec2& p : t) p = c + (p - c) * 0.999f;
  };
  shrink(a);
  shrink(b);
  for (const auto* t : {&a, &b})
    for (int i = 0; i < 3; ++i) {
      Vec2 e = (*t)[(i + 1) % 3] - (*t)[i], axis(-e.y, e.x);
      float amin = 1e30f, amax = -1e30f, bmin = 1e30f, bmax = -1e30f;
      for (const Vec2& p : a) amin = std::min(amin, glm::dot(p, axis)), amax = std::max(amax, glm::dot(p, axis));
      for (const Vec2& p : b) bmin = std::min(bmin, glm::dot(p, axis)), bmax = std::max(bmax, glm::dot(p, axis));
      if (amax <= bmin || bmax <= amin) return false;
    }
  return true;
}

// The first pair of overlapping triangles, or -1.
std::pair<long, long> FirstOverlap(const Mesh& m, const std::vector<Vec2>& uv) {
  std::vector<std::array<Vec2, 3>> tris;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    std::array<Vec2, 3> t{uv[m.indices[i]], uv[m.indices[i + 1]], uv[m.indices[i + 2]]};
    Vec2 e0 = t[1] - t[0], e1 = t[2] - t[0];
    if (std::abs(e0.x * e1.y - e1.x * e0.y) < 1e-10f) t[0] = Vec2(-100 - static_cast<float>(i));  // no area: skip
    tris.push_back(t);
  }
  for (size_t i = 0; i < tris.size(); ++i)
    for (size_t j = i + 1; j < tris.size(); ++j)
      if (tris[i][0].x > -50 && tris[j][0].x > -50 && Overlap(tris[i], tris[j]))
        return {static_cast<long>(i), static_cast<long>(j)};
  return {-1, -1};
}

TEST(SecondUv, PrimitivesAndObjMeshesHaveANonOverlappingLayoutInsideTheUnitSquare) {
  SetLogEcho(false);
  std::vector<std::pair<std::string, MeshRef>> meshes;
  for (const char* name : {"cube", "sphere", "cylinder", "capsule", "plane", "quad", "cone", "torus", "wedge"})
    meshes.emplace_back(name, MakePrimitive(name));
  std::string error;
  MeshRef obj = LoadObj(std::filesystem::path(TWINRUN_FIXTURES) / "meshes/step.obj", error);
  ASSERT_TRUE(obj) << error;
  EXPECT_NE(FirstOverlap(*obj, obj->uv0).first, -1) << "the fixture's own UV set overlaps, as files usually do";
  meshes.emplace_back("step.obj", obj);
  for (const auto& [name, m] : meshes) {
    ASSERT_TRUE(m) << name;
    ASSERT_EQ(m->uv1.size(), m->positions.size()) << name;
    ASSERT_EQ(m->normals.size(), m->positions.size()) << name;
    ASSERT_EQ(m->tangents.size(), m->positions.size()) << name;
    for (const Vec2& uv : m->uv1) {
      ASSERT_GE(uv.x, 0.0f) << name;
      ASSERT_LE(uv.x, 1.0f) << name;
      ASSERT_GE(uv.y, 0.0f) << name;
      ASSERT_LE(uv.y, 1.0f) << name;
    }
    auto [i, j] = FirstOverlap(*m, m->uv1);
    EXPECT_EQ(i, -1) << name << ": triangles " << i << " and " << j << " share texels";
  }
  // The OBJ keeps its shape, materials and first UV set through the split of chart borders.
  EXPECT_EQ(obj->submeshes.size(), 2u);
  EXPECT_EQ(obj->indices.size(), 2u * 6 * 2 * 3);
  for (const Vec2& uv : obj->uv0) EXPECT_TRUE(uv.x == 0 || uv.x == 1) << "first set copied unchanged";
}

TEST(SecondUv, PrimitivesUseTheMeshCollidersLayout) {
  SetLogEcho(false);
  struct Case {
    const char* name;
    float tolerance;  // the collider's triangles are not the renderer's on curved surfaces
  } cases[] = {{"cube", 1e-4f}, {"plane", 1e-4f}, {"quad", 1e-4f},
               {"sphere", 0.02f}, {"cylinder", 0.02f}, {"capsule", 0.02f}};
  for (const Case& c : cases) {
    Runtime rt;
    Object* o = CreateObject(c.name);
    o->AddComponent<MeshCollider>()->mesh = c.name;
    MeshRef m = MakePrimitive(c.name);
    int checked = 0;
    float worst = 0;
    for (size_t i = 0; i + 2 < m->indices.size(); i += 3) {
      uint32_t a = m->indices[i], b = m->indices[i + 1], d = m->indices[i + 2];
      Vec3 p = (m->positions[a] + m->positions[b] + m->positions[d]) / 3.0f;
      Vec3 n = glm::normalize(m->normals[a] + m->normals[b] + m->normals[d]);
      Vec2 uv = (m->uv1[a] + m->uv1[b] + m->uv1[d]) / 3.0f;
      if (std::abs(n.y) > 0.9f && std::string(c.name) != "cube" && std::string(c.name) != "plane" &&
          std::string(c.name) != "cylinder")
        continue;  // the poles squeeze a whole row of the layout into a point
      if (uv.x < 0.05f || uv.x > 0.95f) continue;  // a seam: either side is right
      RaycastHit hit;
      if (!Raycast(p + n * 0.3f, -n, 1, hit)) {
        ADD_FAILURE() << c.name << ": the ray toward the surface missed at " << p.x << "," << p.y << "," << p.z;
        continue;
      }
      worst = std::max(worst, glm::distance(hit.textureCoord2, uv));
      ++checked;
    }
    EXPECT_GE(checked, 2) << c.name;
    EXPECT_LT(worst, c.tolerance) << c.name;
  }
}

}  // namespace
