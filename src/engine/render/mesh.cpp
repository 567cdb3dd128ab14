// [SECTION] Mesh helpers  [SECTION] Second UV sets  [SECTION] Primitives  [SECTION] OBJ  [SECTION] Cache
#include "engine/render/mesh.h"

#include <algorithm>
#include <array>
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
  // With no vertices there is no first point to start from, so the box collapses to the origin.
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

// Sums a tangent and bitangent per triangle into its three vertices, then makes one tangent per
// vertex. It reads uv0 and normals by vertex index, so both need one entry per position; Finish
// fills them before calling this.
void Mesh::RecalculateTangents() {
  size_t n = positions.size();
  std::vector<Vec3> tan(n, Vec3(0)), bit(n, Vec3(0));
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
    Vec3 e1 = positions[b] - positions[a], e2 = positions[c] - positions[a];
    Vec2 d1 = uv0[b] - uv0[a], d2 = uv0[c] - uv0[a];
    float det = d1.x * d2.y - d2.x * d1.y;
    // A triangle whose uv corners coincide or lie on a line has no uv direction, and 1 / det would
    // blow up. It adds nothing to its vertices.
    if (std::abs(det) < 1e-12f) continue;
    float r = 1.0f / det;
    // Solves e1 = t * d1.x + s * d1.y and e2 = t * d2.x + s * d2.y, so t points along growing u
    // and s along growing v.
    Vec3 t = (e1 * d2.y - e2 * d1.y) * r, s = (e2 * d1.x - e1 * d2.x) * r;
    for (uint32_t v : {a, b, c}) {
      tan[v] += t;
      bit[v] += s;
    }
  }
  tangents.assign(n, Vec4(1, 0, 0, 1));
  for (size_t i = 0; i < n; ++i) {
    Vec3 nn = normals[i];
    // Removes the part along the normal, so the tangent stays perpendicular to it after averaging
    // over several triangles.
    Vec3 t = tan[i] - nn * glm::dot(nn, tan[i]);
    if (glm::dot(t, t) < 1e-12f) {
      // No usable uv gradient: any vector perpendicular to the normal.
      t = std::abs(nn.x) < 0.9f ? glm::cross(nn, Vec3(1, 0, 0)) : glm::cross(nn, Vec3(0, 1, 0));
    }
    t = glm::normalize(t);
    // w holds the handedness: cross(normal, tangent) * w points along the summed bitangent, and w
    // is -1 where the uv layout is mirrored.
    float w = glm::dot(glm::cross(nn, t), bit[i]) < 0 ? -1.0f : 1.0f;
    tangents[i] = Vec4(t, w);
  }
}

// Fills in whatever a mesh lacks. An array that already has one entry per position is kept, so
// clear normals or tangents first if they must be recomputed after an edit. Normals and uv0 come
// before tangents because RecalculateTangents reads both.
void Mesh::Finish() {
  size_t n = positions.size();
  if (normals.size() != n) {
    normals.assign(n, Vec3(0));
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
      uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
      // The cross product is left unnormalised, so its length is twice the triangle's area and
      // large triangles weigh more in the shared normal.
      Vec3 f = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
      normals[a] += f;
      normals[b] += f;
      normals[c] += f;
    }
    // A vertex used by no triangle, or only by ones without area, has a zero sum that cannot be
    // normalised; it gets straight up instead.
    for (auto& v : normals) v = glm::dot(v, v) > 0 ? glm::normalize(v) : Vec3(0, 1, 0);
  }
  if (uv0.size() != n) uv0.assign(n, Vec2(0));
  if (uv1.size() != n) uv1 = uv0;
  if (tangents.size() != n) RecalculateTangents();
  if (submeshes.empty()) submeshes.push_back({0, static_cast<uint32_t>(indices.size())});
  RecalculateBounds();
  // Every call takes a new number, even if nothing else changed, so a changed mesh can be told
  // from its earlier state.
  version = NextMeshVersion();
}

uint64_t NextMeshVersion() {
  // Atomic, so meshes finished on several threads at once never share a number. The first one
  // handed out is 1000.
  static std::atomic<uint64_t> next{1000};
  return next++;
}

// ---- [SECTION] Second UV sets ---------------------------------------------------------------
void UnwrapSecondUv(Mesh& m) {
  // Groups neighbouring triangles of equal facing into charts, flattens each chart, packs the
  // boxes into a square and splits the vertices that charts share. Submesh ranges and uv0 values
  // are kept. Bounds and version are left alone, so callers run Finish afterwards.
  size_t triCount = m.indices.size() / 3;
  if (triCount == 0) return;
  // Facing of each triangle: the axis direction (+x, -x, +y, -y, +z, -z) nearest its normal.
  std::vector<int> facing(triCount);
  for (size_t t = 0; t < triCount; ++t) {
    uint32_t a = m.indices[3 * t], b = m.indices[3 * t + 1], c = m.indices[3 * t + 2];
    Vec3 n = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    // A triangle with almost no area has no usable normal of its own, so the vertex normals decide
    // its facing if they exist.
    if (glm::dot(n, n) < 1e-20f && a < m.normals.size()) n = m.normals[a] + m.normals[b] + m.normals[c];
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (std::abs(n[k]) > std::abs(n[axis])) axis = k;
    // Packs axis and sign into one number: a normal of (0, -3, 1) has axis 1 and a negative sign,
    // giving 3. Dividing by 2 gets the axis back later.
    facing[t] = 2 * axis + (n[axis] < 0 ? 1 : 0);
  }
  // Triangles meet across an edge when their corners share positions (uv0 seams split vertices).
  std::map<std::array<int64_t, 3>, uint32_t> weldIds;
  std::vector<uint32_t> weld(m.positions.size());
  for (size_t i = 0; i < m.positions.size(); ++i) {
    // Snaps positions to a grid of 0.00001 units so that tiny rounding differences still weld: 0.5
    // and 0.500001 both become 50000.
    Vec3 p = m.positions[i] * 1e5f;
    std::array<int64_t, 3> key{std::llround(p.x), std::llround(p.y), std::llround(p.z)};
    weld[i] = weldIds.try_emplace(key, static_cast<uint32_t>(weldIds.size())).first->second;
  }
  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> edges;
  for (size_t t = 0; t < triCount; ++t)
    for (int k = 0; k < 3; ++k) {
      uint32_t a = weld[m.indices[3 * t + k]], b = weld[m.indices[3 * t + (k + 1) % 3]];
      // The smaller id goes first, so two triangles that run along an edge in opposite directions
      // land under the same key. A list allows for more than two triangles on one edge.
      edges[{std::min(a, b), std::max(a, b)}].push_back(static_cast<uint32_t>(t));
    }
  std::vector<int> chartOf(triCount, -1);
  std::vector<std::vector<uint32_t>> charts;
  // Flood fill: each triangle not yet in a chart starts one, which spreads over shared edges to
  // triangles of the same facing. Equal facings that do not touch end up in separate charts.
  for (size_t seed = 0; seed < triCount; ++seed) {
    if (chartOf[seed] >= 0) continue;
    int id = static_cast<int>(charts.size());
    charts.emplace_back();
    std::vector<uint32_t> stack{static_cast<uint32_t>(seed)};
    // Marked when pushed rather than when popped, so a triangle reachable over several edges
    // enters the stack only once.
    chartOf[seed] = id;
    while (!stack.empty()) {
      uint32_t t = stack.back();
      stack.pop_back();
      charts[id].push_back(t);
      for (int k = 0; k < 3; ++k) {
        uint32_t a = weld[m.indices[3 * t + k]], b = weld[m.indices[3 * t + (k + 1) % 3]];
        for (uint32_t o : edges[{std::min(a, b), std::max(a, b)}])
          if (chartOf[o] < 0 && facing[o] == facing[t]) {
            chartOf[o] = id;
            stack.push_back(o);
          }
      }
    }
  }
  // Each chart is projected onto the plane of its axis; its box is packed in mesh units.
  struct Chart {
    int axis;
    // Starts inside out, so the first projected point sets both corners.
    Vec2 lo{1e30f}, hi{-1e30f};
    Vec2 at{0, 0};  // packed corner
  };
  // Drops the coordinate along the axis: x leaves (z, y), y leaves (x, z) and z leaves (x, y).
  auto project = [](Vec3 p, int axis) { return axis == 0 ? Vec2(p.z, p.y) : axis == 1 ? Vec2(p.x, p.z) : Vec2(p.x, p.y); };
  std::vector<Chart> boxes(charts.size());
  float area = 0;
  for (size_t c = 0; c < charts.size(); ++c) {
    // All triangles of a chart have the same facing, so the first one gives the axis for the whole
    // chart.
    boxes[c].axis = facing[charts[c][0]] / 2;
    for (uint32_t t : charts[c])
      for (int k = 0; k < 3; ++k) {
        Vec2 q = project(m.positions[m.indices[3 * t + k]], boxes[c].axis);
        boxes[c].lo = glm::min(boxes[c].lo, q);
        boxes[c].hi = glm::max(boxes[c].hi, q);
      }
    Vec2 size = boxes[c].hi - boxes[c].lo;
    // The floor keeps a chart that is flat in one direction from counting as no area at all.
    area += std::max(size.x, 1e-6f) * std::max(size.y, 1e-6f);
  }
  std::vector<size_t> order(charts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Tallest first, so the first box on a shelf sets its height and the later ones fit under it
  // with less waste.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return boxes[a].hi.y - boxes[a].lo.y > boxes[b].hi.y - boxes[b].lo.y;
  });
  // Shelf packing; the gap is a share of the final side, so the side is found in a few rounds.
  constexpr float kGap = 1.0f / 64.0f;
  // First guess at the side. The small addend keeps it above zero, as the final uvs are divided by
  // it. A single 1 x 1 chart gives a side of 1.2 and a gap of 0.01875.
  float side = std::sqrt(area) * 1.2f + 1e-6f, gap = kGap * side;
  for (int round = 0; round < 6; ++round) {
    float widest = 0;
    for (const Chart& b : boxes) widest = std::max(widest, b.hi.x - b.lo.x);
    // A row is at least wide enough for the widest box with a gap on both sides, even if the
    // guessed side is too small.
    float rowWidth = std::max(side - gap, widest + 2 * gap);
    float x = gap, y = gap, shelf = 0;
    float usedW = 0;
    for (size_t i : order) {
      Vec2 size = boxes[i].hi - boxes[i].lo;
      // Starts a new shelf only when the current one already holds a box, so no empty shelf is
      // made.
      if (x > gap && x + size.x + gap > rowWidth) {
        x = gap;
        y += shelf + gap;
        shelf = 0;
      }
      boxes[i].at = {x, y};
      x += size.x + gap;
      usedW = std::max(usedW, x);
      shelf = std::max(shelf, size.y);
    }
    float needed = std::max(usedW, y + shelf + gap);
    // Done when the layout fits the side and the gap is still its full share of the space needed.
    // For the single 1 x 1 chart, needed is 1 + 2 * 0.01875 = 1.0375, below 1.2, so one round is
    // enough.
    bool fits = needed <= side * 1.0001f && gap >= kGap * needed * 0.999f;
    // The side only grows and is never less than the last layout needed, so the uvs stay within
    // 0..1 even if the rounds run out.
    side = std::max(needed, side);
    if (fits) break;
    gap = kGap * side;
  }
  // New vertices: one per (old vertex, chart).
  Mesh out = m;
  // The copy keeps the name, submeshes and index array. Indices are overwritten in place below, so
  // the submesh ranges stay valid.
  out.positions.clear(), out.normals.clear(), out.tangents.clear(), out.uv0.clear(), out.uv1.clear();
  std::map<std::pair<uint32_t, int>, uint32_t> remap;
  for (size_t t = 0; t < triCount; ++t)
    for (int k = 0; k < 3; ++k) {
      uint32_t v = m.indices[3 * t + k];
      int c = chartOf[t];
      // A vertex used by two charts needs two uv1 values and so becomes two vertices; within one
      // chart it stays shared.
      auto [it, fresh] = remap.try_emplace({v, c}, static_cast<uint32_t>(out.positions.size()));
      if (fresh) {
        out.positions.push_back(m.positions[v]);
        if (v < m.normals.size()) out.normals.push_back(m.normals[v]);
        if (v < m.tangents.size()) out.tangents.push_back(m.tangents[v]);
        out.uv0.push_back(v < m.uv0.size() ? m.uv0[v] : Vec2(0));
        Vec2 q = project(m.positions[v], boxes[c].axis) - boxes[c].lo + boxes[c].at;
        out.uv1.push_back(q / side);
      }
      out.indices[3 * t + k] = it->second;
    }
  // An array that did not cover every vertex is now out of step with the positions. Emptying it
  // lets Finish rebuild it.
  if (out.normals.size() != out.positions.size()) out.normals.clear();
  if (out.tangents.size() != out.positions.size()) out.tangents.clear();
  m = std::move(out);
}

namespace {
// The layouts of the mesh colliders' primitives (physics/primitive_mesh.cpp), so that the second
// texture coordinate a ray reports names the texel the renderer paints there.
void CubeSecondUv(Mesh& m) {
  // n is the face normal; u and v are the axes along which its texture coordinates grow. The order
  // of the table decides which cell a face gets.
  struct Face { Vec3 n, u, v; };
  const Face faces[6] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
  };
  constexpr float kInset = 0.02f;  // of a cell, so neighbouring faces never share a texel
  // Writes uv1 by index and reads normals, so it needs a mesh that has been through Finish.
  for (size_t i = 0; i < m.positions.size(); ++i) {
    int f = 0;
    for (int k = 1; k < 6; ++k)
      if (glm::dot(m.normals[i], faces[k].n) > glm::dot(m.normals[i], faces[f].n)) f = k;
    // Positions run from -0.5 to 0.5, so s and t run from 0 to 1 across the face.
    float s = glm::dot(m.positions[i], faces[f].u) + 0.5f, t = glm::dot(m.positions[i], faces[f].v) + 0.5f;
    // Three columns by two rows: face 4 (+z) gets column 1, row 1, so its cell starts at (1/3,
    // 1/2), and with the inset its u starts at about 0.34.
    Vec2 cell{static_cast<float>(f % 3) / 3.0f, static_cast<float>(f / 3) / 2.0f};
    m.uv1[i] = cell + Vec2((kInset + s * (1 - 2 * kInset)) / 3.0f, (kInset + t * (1 - 2 * kInset)) / 2.0f);
  }
}

// Side in the lower half (u around from +z toward +x), caps as discs in the two upper quarters.
void CylinderSecondUv(Mesh& m) {
  for (size_t i = 0; i < m.positions.size(); ++i) {
    Vec3 p = m.positions[i];
    float ny = m.normals[i].y;
    // Side normals are level and cap normals vertical, so ny tells them apart. The side's y from
    // -1 to 1 maps to v from 0.01 to 0.49; a cap of radius 0.5 becomes a disc of radius 0.24.
    if (std::abs(ny) < 0.5f)
      m.uv1[i] = {m.uv0[i].x, 0.01f + 0.48f * (p.y + 1) * 0.5f};
    else
      m.uv1[i] = Vec2(ny > 0 ? 0.25f : 0.75f, 0.75f) + 0.48f * Vec2(p.x, p.z);
  }
}

// Latitude-longitude, v along the arc length from the bottom pole over the straight part.
void CapsuleSecondUv(Mesh& m) {
  const float total = kPi + 1.0f;  // two quarter circles of radius 0.5 and the straight part
  for (size_t i = 0; i < m.positions.size(); ++i) {
    float y = m.positions[i].y;
    bool upper = y > 0;
    // Rounding can push the sine slightly past 1 at a pole, where asin would return NaN; the clamp
    // prevents that.
    float lat = std::asin(std::clamp(2 * (y - (upper ? 0.5f : -0.5f)), -1.0f, 1.0f));
    float along = 0.5f * (lat + kPi / 2) + (upper ? 1.0f : 0.0f);
    m.uv1[i] = {m.uv0[i].x, along / total};
  }
}
}  // namespace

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
  // The corners may come in either order, because the pair b, c is swapped when the face would
  // point away from the vertex normals. Those normals must already be set.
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
  // Moves the mesh out, so the builder is spent after this call.
  MeshRef Done(std::string name) {
    m.name = std::move(name);
    m.uv1 = m.uv0;
    m.Finish();
    return std::make_shared<Mesh>(std::move(m));
  }
};

// Each face brings its own four vertices, 24 in all, which keeps the edges hard and lets
// CubeSecondUv pick a face from the normal.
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
  // The profile needs at least two points, since v divides by rows - 1.
  int rows = static_cast<int>(profile.size());
  for (int r = 0; r < rows; ++r)
    for (int s = 0; s <= segments; ++s) {
      // Angle 0 is at +z and turns toward +x. The last column repeats the first position with u =
      // 1, so the texture does not run backwards across the seam.
      float a = 2 * kPi * s / segments;
      Vec3 dir(std::sin(a), 0, std::cos(a));
      Vec3 p = dir * profile[r].x + Vec3(0, profile[r].y, 0);
      Vec3 n = dir * normal2[r].x + Vec3(0, normal2[r].y, 0);
      b.Vertex(p, n, {static_cast<float>(s) / segments, static_cast<float>(r) / (rows - 1)});
    }
  for (int r = 0; r + 1 < rows; ++r)
    for (int s = 0; s < segments; ++s) {
      // i0 and i1 lie on this row, j0 and j1 above them on the next. With 24 segments a row has 25
      // vertices, so r = 1, s = 0 gives i0 = 25 and j0 = 50.
      uint32_t i0 = r * (segments + 1) + s, i1 = i0 + 1, j0 = i0 + segments + 1, j1 = j0 + 1;
      // Where a row has shrunk to a pole, the triangle with an edge on that row has no area and is
      // left out. The threshold is above zero because the cosine at a pole is not exactly 0 in
      // floats.
      if (profile[r].x > 1e-6f) b.Triangle(i0, i1, j1);
      if (profile[r + 1].x > 1e-6f) b.Triangle(i0, j1, j0);
    }
  return b.Done(std::move(name));
}

// The cap gets vertices of its own, because its normals differ from the side's. With the same
// radius and segment count as the Lathe, the rim positions line up.
void Cap(Builder& b, float y, float radius, int segments, bool up) {
  Vec3 n(0, up ? 1.0f : -1.0f, 0);
  uint32_t c = b.Vertex({0, y, 0}, n, {0.5f, 0.5f});
  uint32_t first = 0;
  for (int s = 0; s <= segments; ++s) {
    float a = 2 * kPi * s / segments;
    uint32_t v = b.Vertex({std::sin(a) * radius, y, std::cos(a) * radius}, n,
                          {0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a)});
    if (s == 0) first = v;
    // Rim vertices are added one after another, so v - 1 is the previous one and the fan needs no
    // index table.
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

// Both hemispheres have a ring of radius 0.5, at y = -0.5 and y = 0.5. Lathe joins these two
// neighbouring rows, which makes the straight part; the whole runs from y = -1 to 1.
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
  // Starts from a copy of the finished side, so the cap vertices are numbered after it.
  b.m = *side;
  b.m.tangents.clear();
  b.m.submeshes.clear();  // one submesh over the side and the caps
  Cap(b, 1, 0.5f, 24, true);
  Cap(b, -1, 0.5f, 24, false);
  return b.Done("cylinder");
}

MeshRef Cone() {
  // Tilts the normal up to stand square on the side: about (0.894, 0.447), perpendicular to the
  // profile's step of (-0.5, 1).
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
      // A row has n + 1 vertices, so a + n + 1 is the vertex one step further along z.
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
      // c is the same tube position one step further around the ring. Both directions repeat their
      // first vertices at the end, so no index has to wrap.
      uint32_t a = i * (tube + 1) + j, c = a + tube + 1;
      b.Quad(a, a + 1, c + 1, c);
    }
  return b.Done("torus");
}

MeshRef Wedge() {
  Builder b;
  float h = 0.5f;
  // The slope climbs from the low edge at -z to the high edge at +z, so its normal leans toward
  // -z.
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

// The sphere, plane, quad and torus keep their first UV set as the second: it never overlaps
// (and matches the mesh colliders' layout for the sphere, plane and quad).
MeshRef MakePrimitive(std::string_view name) {
  // Stays null for an unknown name, which FindMesh takes as a sign to try a file.
  MeshRef m;
  void (*secondUv)(Mesh&) = nullptr;
  if (name == "cube") m = Cube(), secondUv = CubeSecondUv;
  else if (name == "sphere") m = Sphere();
  else if (name == "cylinder") m = Cylinder(), secondUv = CylinderSecondUv;
  else if (name == "capsule") m = Capsule(), secondUv = CapsuleSecondUv;
  else if (name == "plane") m = Plane();
  else if (name == "quad") m = QuadMesh();
  else if (name == "cone") m = Cone(), secondUv = UnwrapSecondUv;
  else if (name == "torus") m = Torus();
  else if (name == "wedge") m = Wedge(), secondUv = UnwrapSecondUv;
  // The second layout runs on a finished mesh because it relies on normals and a full uv1. The
  // second Finish keeps those arrays and gives the mesh a new version.
  if (m && secondUv) {
    secondUv(*m);
    m->Finish();
  }
  return m;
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
  // Turns false at the first corner without a normal. All normals are then dropped and computed by
  // Finish, so file normals and placeholders never mix.
  bool anyNormals = true;
  // Closes the open range at the current index count and starts another there. A material change
  // after 12 indices gives the old range a count of 12 and starts the new one at 12. A range that
  // is still empty is reused.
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
      // Mirrors x to change handedness; normals below get the same flip so they keep matching the
      // surface.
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
      // Faces may come before any material line, and they still need a range to belong to.
      if (m.submeshes.empty()) startSubmesh();
      std::vector<uint32_t> poly;
      std::string item;
      while (ls >> item) {
        // Zero means the part is absent, as OBJ counts from 1. "7//3" gives 7, 0, 3: a position
        // and a normal without a texture coordinate.
        int idx[3] = {0, 0, 0};
        size_t pos = 0;
        for (int k = 0; k < 3 && pos <= item.size(); ++k) {
          size_t slash = item.find('/', pos);
          std::string part = item.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
          if (!part.empty()) {
            // stoi throws on text that is not a number and on values too large for int; both
            // become a load error.
            try {
              idx[k] = std::stoi(part);
            } catch (...) {
              return fail("bad face index '" + item + "'");
            }
          }
          if (slash == std::string::npos) break;
          pos = slash + 1;
        }
        // Positive indices count from 1 and negative ones back from the latest entry: with 8
        // vertices, 1 becomes 0 and -1 becomes 7. An absent position gives -1 and is rejected
        // below.
        auto resolve = [](int i, size_t n) { return i < 0 ? static_cast<int>(n) + i : i - 1; };
        int vi = resolve(idx[0], vs.size()), ti = idx[1] ? resolve(idx[1], vts.size()) : -1,
            ni = idx[2] ? resolve(idx[2], vns.size()) : -1;
        if (vi < 0 || vi >= static_cast<int>(vs.size()) || ti >= static_cast<int>(vts.size()) ||
            ni >= static_cast<int>(vns.size()))
          return fail("face index out of range '" + item + "'");
        if (ni < 0) anyNormals = false;
        // Corners with the same position, uv and normal share one vertex; a difference in any of
        // them makes a new one.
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
      // A larger polygon is split as a fan from its first corner: four corners give (0, 1, 2) and
      // (0, 2, 3).
      if (poly.size() < 3) return fail("face with fewer than 3 corners");
      // OBJ is counter-clockwise in a right-handed frame; mirroring x makes it clockwise here.
      for (size_t k = 1; k + 1 < poly.size(); ++k) m.indices.insert(m.indices.end(), {poly[0], poly[k], poly[k + 1]});
    }
  }
  if (m.indices.empty()) return fail("no faces");
  if (!m.submeshes.empty())
    m.submeshes.back().indexCount = static_cast<uint32_t>(m.indices.size()) - m.submeshes.back().indexStart;
  // Only a material line with no faces after it can leave an empty range. The last count must be
  // set before this, or the last range would be dropped too.
  std::erase_if(m.submeshes, [](const SubMesh& s) { return s.indexCount == 0; });
  if (!anyNormals) m.normals.clear();
  m.uv1 = m.uv0;
  // Runs before the unwrap so that normals and tangents exist and are carried over to the split
  // vertices.
  m.Finish();
  UnwrapSecondUv(m);  // OBJ files carry one UV set; the paint layout must not overlap
  m.Finish();
  return std::make_shared<Mesh>(std::move(m));
}

// ---- [SECTION] Cache -------------------------------------------------------------------------
namespace {
// The mutex guards both the root and the map.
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
  // Applies to names not looked up yet; cached meshes and cached failures stay as they are.
  Cache().root = root;
}

MeshRef FindMesh(std::string_view name) {
  MeshCache& c = Cache();
  // Held during loading too, so two threads asking for the same new name load it once. The mutex
  // is not recursive, so nothing called below may come back into FindMesh.
  std::lock_guard lock(c.mutex);
  std::string key(name);
  if (auto it = c.meshes.find(key); it != c.meshes.end()) return it->second;
  // Built-in names win over files of the same name. The result is shared by all callers, so a
  // change to it shows everywhere.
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
