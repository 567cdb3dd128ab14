// [SECTION] Mesh helpers  [SECTION] Primitives  [SECTION] OBJ  [SECTION] Cache
#include "engine/render/mesh.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "engine/assets/assets.h"
#include "engine/log/log.h"

namespace engine {
namespace {
constexpr float kPi = 3.14159265358979323846f;
}

// ---- [SECTION] Mesh helpers ------------------------------------------------------------------
void Mesh::RecalculateBounds() {
  if (positions.empty()) {
    boundsMin = boundsMax = Vec3(0);
    return;
  }
  boundsMin = boundsMax = positions[0];
  for (const Vec3& p : positions) {
    boundsMin = glm::min(boundsMin, p);
    boundsMax = glm::max(boundsMax, p);
  }
}

void Mesh::RecalculateTangents() {
  size_t n = positions.size();
  std::vector<Vec3> tan(n, Vec3(0)), bit(n, Vec3(0));
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
    Vec3 e1 = positions[b] - positions[a], e2 = positions[c] - positions[a];
    Vec2 d1 = uv0[b] - uv0[a], d2 = uv0[c] - uv0[a];
    float det = d1.x * d2.y - d2.x * d1.y;
    if (std::abs(det) < 1e-12f) continue;
    float r = 1.0f / det;
    Vec3 t = (e1 * d2.y - e2 * d1.y) * r, s = (e2 * d1.x - e1 * d2.x) * r;
    for (uint32_t v : {a, b, c}) {
      tan[v] += t;
      bit[v] += s;
    }
  }
  tangents.assign(n, Vec4(1, 0, 0, 1));
  for (size_t i = 0; i < n; ++i) {
    Vec3 nn = normals[i];
    Vec3 t = tan[i] - nn * glm::dot(nn, tan[i]);
    if (glm::dot(t, t) < 1e-12f) {
      // No usable uv gradient: any vector perpendicular to the normal.
      t = std::abs(nn.x) < 0.9f ? glm::cross(nn, Vec3(1, 0, 0)) : glm::cross(nn, Vec3(0, 1, 0));
    }
    t = glm::normalize(t);
    float w = glm::dot(glm::cross(nn, t), bit[i]) < 0 ? -1.0f : 1.0f;
    tangents[i] = Vec4(t, w);
  }
}

void Mesh::Finish() {
  size_t n = positions.size();
  if (normals.size() != n) {
    normals.assign(n, Vec3(0));
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
      uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
      Vec3 f = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
      normals[a] += f;
      normals[b] += f;
      normals[c] += f;
    }
    for (auto& v : normals) v = glm::dot(v, v) > 0 ? glm::normalize(v) : Vec3(0, 1, 0);
  }
  if (uv0.size() != n) uv0.assign(n, Vec2(0));
  if (uv1.size() != n) uv1 = uv0;
  if (tangents.size() != n) RecalculateTangents();
  if (submeshes.empty()) submeshes.push_back({0, static_cast<uint32_t>(indices.size())});
  RecalculateBounds();
  version = NextMeshVersion();
}

uint64_t NextMeshVersion() {
  static std::atomic<uint64_t> next{1000};
  return next++;
}

// ---- [SECTION] Primitives --------------------------------------------------------------------
namespace {

// Collects vertices and fixes each triangle's winding against the normal it was meant to face.
struct Builder {
  Mesh m;
  uint32_t Vertex(Vec3 p, Vec3 n, Vec2 uv) {
    m.positions.push_back(p);
    m.normals.push_back(glm::normalize(n));
    m.uv0.push_back(uv);
    return static_cast<uint32_t>(m.positions.size() - 1);
  }
  void Triangle(uint32_t a, uint32_t b, uint32_t c) {
    Vec3 f = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    Vec3 n = m.normals[a] + m.normals[b] + m.normals[c];
    if (glm::dot(f, n) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
  }
  void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {  // a b c d around the rim
    Triangle(a, b, c);
    Triangle(a, c, d);
  }
  // A flat face: centre c, axes u and v (half extents), facing n.
  void Face(Vec3 c, Vec3 u, Vec3 v, Vec3 n) {
    uint32_t a = Vertex(c - u - v, n, {0, 0}), b = Vertex(c + u - v, n, {1, 0});
    uint32_t d = Vertex(c + u + v, n, {1, 1}), e = Vertex(c - u + v, n, {0, 1});
    Quad(a, b, d, e);
  }
  MeshRef Done(std::string name) {
    m.name = std::move(name);
    m.uv1 = m.uv0;
    m.Finish();
    return std::make_shared<Mesh>(std::move(m));
  }
};

MeshRef Cube() {
  Builder b;
  float h = 0.5f;
  b.Face({0, 0, h}, {-h, 0, 0}, {0, h, 0}, {0, 0, 1});
  b.Face({0, 0, -h}, {h, 0, 0}, {0, h, 0}, {0, 0, -1});
  b.Face({h, 0, 0}, {0, 0, h}, {0, h, 0}, {1, 0, 0});
  b.Face({-h, 0, 0}, {0, 0, -h}, {0, h, 0}, {-1, 0, 0});
  b.Face({0, h, 0}, {h, 0, 0}, {0, 0, h}, {0, 1, 0});
  b.Face({0, -h, 0}, {h, 0, 0}, {0, 0, -h}, {0, -1, 0});
  return b.Done("cube");
}

// A surface of revolution about y: profile points (radius, y) with their 2-D normals.
MeshRef Lathe(std::string name, const std::vector<Vec2>& profile, const std::vector<Vec2>& normal2, int segments) {
  Builder b;
  int rows = static_cast<int>(profile.size());
  for (int r = 0; r < rows; ++r)
    for (int s = 0; s <= segments; ++s) {
      float a = 2 * kPi * s / segments;
      Vec3 dir(std::sin(a), 0, std::cos(a));
      Vec3 p = dir * profile[r].x + Vec3(0, profile[r].y, 0);
      Vec3 n = dir * normal2[r].x + Vec3(0, normal2[r].y, 0);
      b.Vertex(p, n, {static_cast<float>(s) / segments, static_cast<float>(r) / (rows - 1)});
    }
  for (int r = 0; r + 1 < rows; ++r)
    for (int s = 0; s < segments; ++s) {
      uint32_t i0 = r * (segments + 1) + s, i1 = i0 + 1, j0 = i0 + segments + 1, j1 = j0 + 1;
      if (profile[r].x > 1e-6f) b.Triangle(i0, i1, j1);
      if (profile[r + 1].x > 1e-6f) b.Triangle(i0, j1, j0);
    }
  return b.Done(std::move(name));
}

void Cap(Builder& b, float y, float radius, int segments, bool up) {
  Vec3 n(0, up ? 1.0f : -1.0f, 0);
  uint32_t c = b.Vertex({0, y, 0}, n, {0.5f, 0.5f});
  uint32_t first = 0;
  for (int s = 0; s <= segments; ++s) {
    float a = 2 * kPi * s / segments;
    uint32_t v = b.Vertex({std::sin(a) * radius, y, std::cos(a) * radius}, n,
                          {0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a)});
    if (s == 0) first = v;
    if (s > 0) b.Triangle(c, v - 1, v);
  }
  (void)first;
}

MeshRef Sphere() {
  std::vector<Vec2> prof, norm;
  int rings = 12;
  for (int r = 0; r <= rings; ++r) {
    float a = -kPi / 2 + kPi * r / rings;
    prof.push_back({0.5f * std::cos(a), 0.5f * std::sin(a)});
    norm.push_back({std::cos(a), std::sin(a)});
  }
  return Lathe("sphere", prof, norm, 20);
}

MeshRef Capsule() {
  std::vector<Vec2> prof, norm;
  int rings = 8;
  for (int r = 0; r <= rings; ++r) {  // bottom hemisphere
    float a = -kPi / 2 + (kPi / 2) * r / rings;
    prof.push_back({0.5f * std::cos(a), -0.5f + 0.5f * std::sin(a)});
    norm.push_back({std::cos(a), std::sin(a)});
  }
  for (int r = 0; r <= rings; ++r) {  // top hemisphere
    float a = (kPi / 2) * r / rings;
    prof.push_back({0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    norm.push_back({std::cos(a), std::sin(a)});
  }
  return Lathe("capsule", prof, norm, 24);
}

MeshRef Cylinder() {
  MeshRef side = Lathe("cylinder", {{0.5f, -1}, {0.5f, 1}}, {{1, 0}, {1, 0}}, 24);
  Builder b;
  b.m = *side;
  b.m.tangents.clear();
  b.m.submeshes.clear();  // one submesh over the side and the caps
  Cap(b, 1, 0.5f, 24, true);
  Cap(b, -1, 0.5f, 24, false);
  return b.Done("cylinder");
}

MeshRef Cone() {
  float slope = std::atan2(0.5f, 1.0f);
  MeshRef side =
      Lathe("cone", {{0.5f, 0}, {0, 1}}, {{std::cos(slope), std::sin(slope)}, {std::cos(slope), std::sin(slope)}}, 24);
  Builder b;
  b.m = *side;
  b.m.tangents.clear();
  b.m.submeshes.clear();  // one submesh over the side and the caps
  Cap(b, 0, 0.5f, 24, false);
  return b.Done("cone");
}

MeshRef Plane() {
  Builder b;
  int n = 10;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x)
      b.Vertex({5.0f - x, 0, -5.0f + z}, {0, 1, 0}, {1.0f - static_cast<float>(x) / n, static_cast<float>(z) / n});
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      uint32_t a = z * (n + 1) + x;
      b.Quad(a, a + 1, a + n + 2, a + n + 1);
    }
  return b.Done("plane");
}

MeshRef QuadMesh() {
  Builder b;
  b.Face({0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, -1});
  return b.Done("quad");
}

MeshRef Torus() {
  Builder b;
  int seg = 24, tube = 10;
  float R = 0.5f, r = 0.15f;
  for (int i = 0; i <= seg; ++i) {
    float a = 2 * kPi * i / seg;
    Vec3 c(std::cos(a) * R, std::sin(a) * R, 0);
    Vec3 out(std::cos(a), std::sin(a), 0);
    for (int j = 0; j <= tube; ++j) {
      float t = 2 * kPi * j / tube;
      Vec3 n = out * std::cos(t) + Vec3(0, 0, std::sin(t));
      b.Vertex(c + n * r, n, {static_cast<float>(i) / seg, static_cast<float>(j) / tube});
    }
  }
  for (int i = 0; i < seg; ++i)
    for (int j = 0; j < tube; ++j) {
      uint32_t a = i * (tube + 1) + j, c = a + tube + 1;
      b.Quad(a, a + 1, c + 1, c);
    }
  return b.Done("torus");
}

MeshRef Wedge() {
  Builder b;
  float h = 0.5f;
  Vec3 slopeN = glm::normalize(Vec3(0, 1, -1));
  // Bottom, back (the high end at +z), slope, and the two triangular sides.
  b.Face({0, -h, 0}, {h, 0, 0}, {0, 0, -h}, {0, -1, 0});
  b.Face({0, 0, h}, {-h, 0, 0}, {0, h, 0}, {0, 0, 1});
  b.Face({0, 0, 0}, {h, 0, 0}, {0, h, h}, slopeN);
  for (float sx : {-1.0f, 1.0f}) {
    Vec3 n(sx, 0, 0);
    uint32_t a = b.Vertex({sx * h, -h, -h}, n, {0, 0}), c = b.Vertex({sx * h, -h, h}, n, {1, 0});
    uint32_t d = b.Vertex({sx * h, h, h}, n, {1, 1});
    b.Triangle(a, c, d);
  }
  return b.Done("wedge");
}

}  // namespace

MeshRef MakePrimitive(std::string_view name) {
  if (name == "cube") return Cube();
  if (name == "sphere") return Sphere();
  if (name == "cylinder") return Cylinder();
  if (name == "capsule") return Capsule();
  if (name == "plane") return Plane();
  if (name == "quad") return QuadMesh();
  if (name == "cone") return Cone();
  if (name == "torus") return Torus();
  if (name == "wedge") return Wedge();
  return nullptr;
}

// ---- [SECTION] OBJ ---------------------------------------------------------------------------
MeshRef LoadObj(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = file.string() + ": cannot open";
    return nullptr;
  }
  std::vector<Vec3> vs, vns;
  std::vector<Vec2> vts;
  Mesh m;
  m.name = file.string();
  std::map<std::tuple<int, int, int>, uint32_t> seen;
  std::string line;
  int lineNo = 0;
  bool anyNormals = true;
  auto startSubmesh = [&] {
    uint32_t at = static_cast<uint32_t>(m.indices.size());
    if (!m.submeshes.empty() && m.submeshes.back().indexStart == at) return;
    if (!m.submeshes.empty()) m.submeshes.back().indexCount = at - m.submeshes.back().indexStart;
    m.submeshes.push_back({at, 0});
  };
  auto fail = [&](const std::string& why) {
    error = file.string() + ":" + std::to_string(lineNo) + ": " + why;
    return nullptr;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    std::istringstream ls(line);
    std::string tag;
    ls >> tag;
    if (tag == "v") {
      Vec3 p;
      if (!(ls >> p.x >> p.y >> p.z)) return fail("bad vertex");
      vs.push_back({-p.x, p.y, p.z});
    } else if (tag == "vn") {
      Vec3 n;
      if (!(ls >> n.x >> n.y >> n.z)) return fail("bad normal");
      vns.push_back({-n.x, n.y, n.z});
    } else if (tag == "vt") {
      Vec2 t;
      if (!(ls >> t.x >> t.y)) return fail("bad texture coordinate");
      vts.push_back(t);
    } else if (tag == "usemtl" || tag == "g" || tag == "o") {
      if (tag == "usemtl") startSubmesh();
    } else if (tag == "f") {
      if (m.submeshes.empty()) startSubmesh();
      std::vector<uint32_t> poly;
      std::string item;
      while (ls >> item) {
        int idx[3] = {0, 0, 0};
        size_t pos = 0;
        for (int k = 0; k < 3 && pos <= item.size(); ++k) {
          size_t slash = item.find('/', pos);
          std::string part = item.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
          if (!part.empty()) {
            try {
              idx[k] = std::stoi(part);
            } catch (...) {
              return fail("bad face index '" + item + "'");
            }
          }
          if (slash == std::string::npos) break;
          pos = slash + 1;
        }
        auto resolve = [](int i, size_t n) { return i < 0 ? static_cast<int>(n) + i : i - 1; };
        int vi = resolve(idx[0], vs.size()), ti = idx[1] ? resolve(idx[1], vts.size()) : -1,
            ni = idx[2] ? resolve(idx[2], vns.size()) : -1;
        if (vi < 0 || vi >= static_cast<int>(vs.size()) || ti >= static_cast<int>(vts.size()) ||
            ni >= static_cast<int>(vns.size()))
          return fail("face index out of range '" + item + "'");
        if (ni < 0) anyNormals = false;
        auto key = std::make_tuple(vi, ti, ni);
        auto it = seen.find(key);
        if (it == seen.end()) {
          m.positions.push_back(vs[vi]);
          m.uv0.push_back(ti >= 0 ? vts[ti] : Vec2(0));
          m.normals.push_back(ni >= 0 ? vns[ni] : Vec3(0, 1, 0));
          it = seen.emplace(key, static_cast<uint32_t>(m.positions.size() - 1)).first;
        }
        poly.push_back(it->second);
      }
      if (poly.size() < 3) return fail("face with fewer than 3 corners");
      // OBJ is counter-clockwise in a right-handed frame; mirroring x makes it clockwise here.
      for (size_t k = 1; k + 1 < poly.size(); ++k) m.indices.insert(m.indices.end(), {poly[0], poly[k], poly[k + 1]});
    }
  }
  if (m.indices.empty()) return fail("no faces");
  if (!m.submeshes.empty())
    m.submeshes.back().indexCount = static_cast<uint32_t>(m.indices.size()) - m.submeshes.back().indexStart;
  std::erase_if(m.submeshes, [](const SubMesh& s) { return s.indexCount == 0; });
  if (!anyNormals) m.normals.clear();
  m.uv1 = m.uv0;
  m.Finish();
  return std::make_shared<Mesh>(std::move(m));
}

// ---- [SECTION] Cache -------------------------------------------------------------------------
namespace {
struct MeshCache {
  std::mutex mutex;
  std::filesystem::path root = DefaultAssetRoot();
  std::unordered_map<std::string, MeshRef> meshes;
};
MeshCache& Cache() {
  static MeshCache c;
  return c;
}
}  // namespace

void SetMeshAssetRoot(const std::filesystem::path& root) {
  std::lock_guard lock(Cache().mutex);
  Cache().root = root;
}

MeshRef FindMesh(std::string_view name) {
  MeshCache& c = Cache();
  std::lock_guard lock(c.mutex);
  std::string key(name);
  if (auto it = c.meshes.find(key); it != c.meshes.end()) return it->second;
  MeshRef m = MakePrimitive(name);
  if (!m) {
    std::string error;
    m = LoadObj(c.root / key, error);
    if (!m) LogError("MESH: [" + key + "] " + error + "; not drawn");
  }
  c.meshes.emplace(key, m);  // a failure is cached too, so it is logged once
  return m;
}

}  // namespace engine
