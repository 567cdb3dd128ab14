// Splitting a mesh by a plane.
// [SECTION] Classification  [SECTION] Triangles  [SECTION] Welding  [SECTION] Loops
// [SECTION] Triangulation   [SECTION] Entry point
//
// Every vertex gets a side (+1, -1, or 0 within a tolerance of the plane). Triangles wholly on one
// side go to that half; straddling ones are split at their crossing edges, each crossing edge
// giving one new vertex shared by the triangles on both sides of it. Each half then looks at its
// own edges that lie in the plane: those without a twin running the other way are its open rim,
// which is chained into loops and filled (holes bridged, then ear clipping). Working per half keeps
// faces lying in the plane (an L-shape cut at its step) on the side they face away from.
#include "engine/slicing/slicing.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace engine {
namespace {

// ---- [SECTION] Classification ----------------------------------------------------------------
struct VertexData {
  Vec3 position, normal;
  Vec4 tangent;
  Vec2 uv0, uv1;
};

struct Source {
  const Mesh& mesh;
  std::vector<float> distance;
  std::vector<signed char> side;
  VertexData Vertex(uint32_t i) const {
    return {mesh.positions[i], mesh.normals[i], mesh.tangents[i], mesh.uv0[i], mesh.uv1[i]};
  }
};

// A corner of an output triangle: an original vertex (>= 0) or a crossing vertex (~index).
using Corner = int64_t;
constexpr Corner Crossing(int i) { return ~static_cast<Corner>(i); }

// ---- [SECTION] Triangles ---------------------------------------------------------------------
// A half's vertices are recorded as the corners they come from, in order of first use, and
// copied attribute by attribute once the split is done.
struct HalfBuilder {
  Mesh out;
  std::vector<int> fromOriginal;                 // original vertex -> index in out, -1 unused
  std::vector<int> fromCrossing;                 // crossing vertex -> index in out, -1 unused
  std::vector<Corner> vertices;                  // out's vertices by where they come from
  std::vector<uint32_t> indices;                 // triangles of the source submeshes, in their order
  std::vector<size_t> submeshEnd;                // per source submesh: where its triangles end
  std::vector<std::pair<int, int>> planeEdges;   // directed edges between plane points
};

struct Splitter {
  Source& src;
  std::vector<VertexData> crossings;
  // The crossings on the edges from each vertex to higher ones: a short list per vertex.
  std::vector<int> firstCrossingOf;              // lower end -> its first crossing, -1 none
  std::vector<uint32_t> crossingUpper;           // crossing -> the edge's higher end
  std::vector<int> nextCrossingOfLower;          // crossing -> the next one of the same lower end
  std::vector<Vec3> planePoints;                 // positions of points lying in the plane
  std::vector<int> planePointOfOriginal;         // original on-plane vertex -> plane point
  std::vector<int> planePointOfCrossing;
  HalfBuilder half[2];                           // 0: positive side, 1: negative side

  int PlanePoint(Corner c) const {
    return c >= 0 ? planePointOfOriginal[static_cast<size_t>(c)] : planePointOfCrossing[static_cast<size_t>(~c)];
  }

  int CrossingOn(uint32_t a, uint32_t b) {
    const uint32_t lower = std::min(a, b), upper = std::max(a, b);
    int& head = firstCrossingOf[lower];
    for (int k = head; k >= 0; k = nextCrossingOfLower[static_cast<size_t>(k)])
      if (crossingUpper[static_cast<size_t>(k)] == upper) return k;
    const int added = static_cast<int>(crossings.size());
    crossingUpper.push_back(upper);
    nextCrossingOfLower.push_back(head);
    head = added;
    // Measured from the positive end, so twin edges of split vertices meet at the same point.
    const uint32_t p = src.distance[a] > 0 ? a : b, q = p == a ? b : a;
    const float dp = src.distance[p], dq = src.distance[q];
    const float t = dp / (dp - dq);  // dp > 0 > dq, so the divisor is never 0
    const VertexData vp = src.Vertex(p), vq = src.Vertex(q);
    VertexData v;
    v.position = vp.position + (vq.position - vp.position) * t;
    const Vec3 n = vp.normal + (vq.normal - vp.normal) * t;
    v.normal = glm::dot(n, n) > 1e-12f ? glm::normalize(n) : vp.normal;
    const Vec3 tg = Vec3(vp.tangent) + (Vec3(vq.tangent) - Vec3(vp.tangent)) * t;
    v.tangent = Vec4(glm::dot(tg, tg) > 1e-12f ? glm::normalize(tg) : Vec3(vp.tangent), vp.tangent.w);
    v.uv0 = vp.uv0 + (vq.uv0 - vp.uv0) * t;
    v.uv1 = vp.uv1 + (vq.uv1 - vp.uv1) * t;
    crossings.push_back(v);
    for (auto& h : half) h.fromCrossing.push_back(-1);
    planePointOfCrossing.push_back(static_cast<int>(planePoints.size()));
    planePoints.push_back(v.position);
    return added;
  }

  static void Append(Mesh& m, const VertexData& v) {
    m.positions.push_back(v.position);
    m.normals.push_back(v.normal);
    m.tangents.push_back(v.tangent);
    m.uv0.push_back(v.uv0);
    m.uv1.push_back(v.uv1);
  }

  static uint32_t Emit(HalfBuilder& h, Corner c) {
    int& slot = c >= 0 ? h.fromOriginal[static_cast<size_t>(c)] : h.fromCrossing[static_cast<size_t>(~c)];
    if (slot < 0) {
      slot = static_cast<int>(h.vertices.size());
      h.vertices.push_back(c);
    }
    return static_cast<uint32_t>(slot);
  }

  // A triangle of original vertices with none in the plane: most of a mesh, so kept lean.
  static void WholeTriangle(HalfBuilder& h, uint32_t a, uint32_t b, uint32_t c) {
    if (a == b || b == c || c == a) return;
    for (const uint32_t i : {a, b, c}) {
      int& slot = h.fromOriginal[i];
      if (slot < 0) {
        slot = static_cast<int>(h.vertices.size());
        h.vertices.push_back(i);
      }
      h.indices.push_back(static_cast<uint32_t>(slot));
    }
  }

  void Triangle(int which, Corner a, Corner b, Corner c) {
    if (a == b || b == c || c == a) return;
    HalfBuilder& h = half[which];
    const uint32_t ia = Emit(h, a), ib = Emit(h, b), ic = Emit(h, c);
    h.indices.push_back(ia), h.indices.push_back(ib), h.indices.push_back(ic);
    const int pa = PlanePoint(a), pb = PlanePoint(b), pc = PlanePoint(c);
    if (pa >= 0 && pb >= 0) h.planeEdges.emplace_back(pa, pb);
    if (pb >= 0 && pc >= 0) h.planeEdges.emplace_back(pb, pc);
    if (pc >= 0 && pa >= 0) h.planeEdges.emplace_back(pc, pa);
  }

  // The half's vertices from the corners they come from, with room for its cap's.
  void Materialise(HalfBuilder& h, size_t capRoom) const {
    const size_t count = h.vertices.size();
    Mesh& m = h.out;
    m.positions.reserve(count + capRoom), m.normals.reserve(count + capRoom), m.tangents.reserve(count + capRoom);
    m.uv0.reserve(count + capRoom), m.uv1.reserve(count + capRoom);
    // Appended into the room just made, rather than filled with zeros first and then overwritten.
    const Mesh& from = src.mesh;
    for (const Corner c : h.vertices) {
      if (c >= 0) {
        const size_t i = static_cast<size_t>(c);
        m.positions.push_back(from.positions[i]), m.normals.push_back(from.normals[i]), m.tangents.push_back(from.tangents[i]);
        m.uv0.push_back(from.uv0[i]), m.uv1.push_back(from.uv1[i]);
      } else {
        Append(m, crossings[static_cast<size_t>(~c)]);
      }
    }
  }

  // A triangle with a corner in the plane or corners on both sides (WholeTriangle takes the rest).
  void Split(uint32_t i0, uint32_t i1, uint32_t i2, const Vec3& normal) {
    uint32_t v[3] = {i0, i1, i2};
    int s[3] = {src.side[i0], src.side[i1], src.side[i2]};
    const int pos = (s[0] > 0) + (s[1] > 0) + (s[2] > 0), neg = (s[0] < 0) + (s[1] < 0) + (s[2] < 0);
    if (neg == 0 && pos > 0) return Triangle(0, v[0], v[1], v[2]);
    if (pos == 0 && neg > 0) return Triangle(1, v[0], v[1], v[2]);
    if (pos == 0 && neg == 0) {
      // A face in the plane belongs to the half it bounds: the one behind its front.
      const Vec3 f = glm::cross(src.mesh.positions[i1] - src.mesh.positions[i0],
                                src.mesh.positions[i2] - src.mesh.positions[i0]);
      const float d = glm::dot(f, normal);
      if (d < 0) Triangle(0, v[0], v[1], v[2]);
      if (d > 0) Triangle(1, v[0], v[1], v[2]);
      return;  // a degenerate face is dropped
    }
    // Rotate (keeping the winding) so that corner 0 is the odd one out.
    auto rotateTo = [&](int k) {
      std::rotate(v, v + k, v + 3);
      std::rotate(s, s + k, s + 3);
    };
    if (pos + neg == 2) {  // one corner on the plane, the others on opposite sides
      for (int k = 0; k < 3; ++k)
        if (s[k] == 0) {
          rotateTo(k);
          break;
        }
      const Corner x = Crossing(CrossingOn(v[1], v[2]));
      Triangle(s[1] > 0 ? 0 : 1, v[0], v[1], x);
      Triangle(s[2] > 0 ? 0 : 1, v[0], x, v[2]);
      return;
    }
    const int lone = pos == 1 ? 1 : -1;
    for (int k = 0; k < 3; ++k)
      if (s[k] == lone) {
        rotateTo(k);
        break;
      }
    const Corner x01 = Crossing(CrossingOn(v[0], v[1])), x20 = Crossing(CrossingOn(v[2], v[0]));
    const int loneHalf = lone > 0 ? 0 : 1;
    Triangle(loneHalf, v[0], x01, x20);
    Triangle(1 - loneHalf, x01, v[1], v[2]);
    Triangle(1 - loneHalf, x01, v[2], x20);
  }
};

// ---- [SECTION] Welding -----------------------------------------------------------------------
// Plane points closer than tol become one (sphere seams and split vertices of a cube meet at
// points a few ulps apart). Sorted along x, so each point is compared with its near neighbours.
std::vector<int> Weld(const std::vector<Vec3>& points, float tol, std::vector<int>& representative) {
  const size_t n = points.size();
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return points[a].x < points[b].x; });
  std::vector<int> id(n, -1);
  representative.clear();
  const float tol2 = tol * tol;
  for (size_t i = 0; i < n; ++i) {
    const int a = order[i];
    for (size_t j = i; j-- > 0;) {
      const int b = order[j];
      if (points[a].x - points[b].x > tol) break;
      const Vec3 d = points[a] - points[b];
      if (glm::dot(d, d) <= tol2) {
        id[a] = id[b];
        break;
      }
    }
    if (id[a] < 0) {
      id[a] = static_cast<int>(representative.size());
      representative.push_back(a);
    }
  }
  return id;
}

// ---- [SECTION] Loops -------------------------------------------------------------------------
// The rim of one half: its plane edges that no edge of the same half runs back along, chained
// into closed loops (open chains, from meshes that were not closed, are left open).
std::vector<std::vector<int>> RimLoops(const std::vector<std::pair<int, int>>& edges, const std::vector<int>& weld,
                                       size_t points) {
  std::vector<std::pair<int, int>> directed;
  directed.reserve(edges.size());
  for (auto [p, q] : edges) {
    const int a = weld[static_cast<size_t>(p)], b = weld[static_cast<size_t>(q)];
    if (a != b) directed.emplace_back(a, b);
  }
  // An edge with n twins running the other way leaves max(0, count - n) copies on the rim.
  std::sort(directed.begin(), directed.end());
  std::vector<std::pair<int, int>> rim;
  rim.reserve(directed.size());
  {
    size_t i = 0;
    while (i < directed.size()) {
      size_t j = i;
      while (j < directed.size() && directed[j] == directed[i]) ++j;
      const auto [a, b] = directed[i];
      const auto range = std::equal_range(directed.begin(), directed.end(), std::make_pair(b, a));
      const long forward = static_cast<long>(j - i), back = range.second - range.first;
      for (long k = back; k < forward; ++k) rim.emplace_back(a, b);
      i = j;
    }
  }
  std::vector<int> first(points, -1), next(rim.size(), -1);
  for (size_t e = rim.size(); e-- > 0;) {
    next[e] = first[static_cast<size_t>(rim[e].first)];
    first[static_cast<size_t>(rim[e].first)] = static_cast<int>(e);
  }
  std::vector<char> used(rim.size(), 0);
  std::vector<std::vector<int>> loops;
  for (size_t start = 0; start < rim.size(); ++start) {
    if (used[start]) continue;
    std::vector<int> loop;
    loop.reserve(rim.size() - start);          // at most the edges not yet used
    int e = static_cast<int>(start);
    bool closed = false;
    while (e >= 0 && !used[static_cast<size_t>(e)]) {
      used[static_cast<size_t>(e)] = 1;
      loop.push_back(rim[static_cast<size_t>(e)].first);
      const int to = rim[static_cast<size_t>(e)].second;
      if (to == rim[start].first) {
        closed = true;
        break;
      }
      int pick = -1;
      for (int f = first[static_cast<size_t>(to)]; f >= 0; f = next[static_cast<size_t>(f)])
        if (!used[static_cast<size_t>(f)]) {
          pick = f;
          break;
        }
      e = pick;
    }
    if (closed && loop.size() >= 3) loops.push_back(std::move(loop));
  }
  return loops;
}

// ---- [SECTION] Triangulation -----------------------------------------------------------------
double Cross2(const Vec2& o, const Vec2& a, const Vec2& b) {
  return double(a.x - o.x) * double(b.y - o.y) - double(a.y - o.y) * double(b.x - o.x);
}

double SignedArea(const std::vector<int>& loop, const std::vector<Vec2>& p) {
  double s = 0;
  for (size_t i = 0, n = loop.size(); i < n; ++i) {
    const Vec2 &a = p[static_cast<size_t>(loop[i])], &b = p[static_cast<size_t>(loop[(i + 1) % n])];
    s += double(a.x) * b.y - double(b.x) * a.y;
  }
  return s / 2;
}

bool InsideLoop(const Vec2& q, const std::vector<int>& loop, const std::vector<Vec2>& p) {
  bool in = false;
  for (size_t i = 0, n = loop.size(), j = n - 1; i < n; j = i++) {
    const Vec2 &a = p[static_cast<size_t>(loop[i])], &b = p[static_cast<size_t>(loop[j])];
    if ((a.y > q.y) != (b.y > q.y) && q.x < (b.x - a.x) * (q.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// Joins a hole (wound clockwise) into its outer loop (counter-clockwise) along a bridge from the
// hole's rightmost point to a point of the outer loop that it can see.
void Bridge(std::vector<int>& outer, const std::vector<int>& hole, const std::vector<Vec2>& p) {
  size_t m = 0;
  for (size_t i = 1; i < hole.size(); ++i)
    if (p[static_cast<size_t>(hole[i])].x > p[static_cast<size_t>(hole[m])].x) m = i;
  const Vec2 M = p[static_cast<size_t>(hole[m])];
  // Nearest crossing of the ray from M toward +x with an outer edge.
  double bestX = std::numeric_limits<double>::infinity();
  size_t seen = outer.size();
  for (size_t i = 0, n = outer.size(); i < n; ++i) {
    const Vec2 &a = p[static_cast<size_t>(outer[i])], &b = p[static_cast<size_t>(outer[(i + 1) % n])];
    if ((a.y > M.y) == (b.y > M.y) && a.y != M.y) continue;
    if (a.y == b.y) {
      if (a.y != M.y) continue;
      const double x = std::min(a.x, b.x);
      if (x >= M.x && x < bestX) bestX = x, seen = a.x < b.x ? i : (i + 1) % n;
      continue;
    }
    const double x = a.x + double(M.y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (x < M.x || x >= bestX) continue;
    bestX = x;
    seen = a.x > b.x ? i : (i + 1) % n;  // the edge's end farther along the ray
  }
  if (seen == outer.size()) return;  // no crossing: leave the hole unfilled rather than overlap
  // A reflex outer point inside the triangle (M, crossing, seen point) would block the view;
  // take the one nearest in angle to the ray.
  const Vec2 I(static_cast<float>(bestX), M.y), P = p[static_cast<size_t>(outer[seen])];
  double bestCos = -2;
  for (size_t i = 0, n = outer.size(); i < n; ++i) {
    if (i == seen) continue;
    const Vec2 R = p[static_cast<size_t>(outer[i])];
    if (R == P) continue;
    const Vec2 &prev = p[static_cast<size_t>(outer[(i + n - 1) % n])], &nxt = p[static_cast<size_t>(outer[(i + 1) % n])];
    if (Cross2(prev, R, nxt) > 0) continue;  // convex
    const double c1 = Cross2(M, I, R), c2 = Cross2(I, P, R), c3 = Cross2(P, M, R);
    const bool inside = (c1 >= 0 && c2 >= 0 && c3 >= 0) || (c1 <= 0 && c2 <= 0 && c3 <= 0);
    if (!inside) continue;
    const Vec2 d = R - M;
    const double len = std::sqrt(double(d.x) * d.x + double(d.y) * d.y);
    if (len <= 0) continue;
    const double c = d.x / len;
    if (c > bestCos) bestCos = c, seen = i;
  }
  std::vector<int> joined;
  joined.reserve(outer.size() + hole.size() + 2);
  joined.insert(joined.end(), outer.begin(), outer.begin() + static_cast<long>(seen) + 1);
  for (size_t k = 0; k <= hole.size(); ++k) joined.push_back(hole[(m + k) % hole.size()]);
  joined.insert(joined.end(), outer.begin() + static_cast<long>(seen), outer.end());
  outer = std::move(joined);
}

// Ear clipping of a counter-clockwise loop into triangles (indices into p). Points on straight
// stretches of the rim stay (the halves' own edges end there), so flat corners are clipped as
// slivers once no proper ear is left.
void EarClip(const std::vector<int>& loop, const std::vector<Vec2>& p, std::vector<int>& tris) {
  size_t n = loop.size();
  if (n < 3) return;
  std::vector<int> prev(n), next(n);
  Vec2 lo = p[static_cast<size_t>(loop[0])], hi = lo;
  for (size_t i = 0; i < n; ++i) {
    prev[i] = static_cast<int>((i + n - 1) % n);
    next[i] = static_cast<int>((i + 1) % n);
    lo = glm::min(lo, p[static_cast<size_t>(loop[i])]);
    hi = glm::max(hi, p[static_cast<size_t>(loop[i])]);
  }
  const Vec2 span = hi - lo;
  const double flat = 1e-6 * (double(span.x) * span.x + double(span.y) * span.y);
  auto pt = [&](int i) -> const Vec2& { return p[static_cast<size_t>(loop[static_cast<size_t>(i)])]; };
  // Each corner's turn, kept up to date: clipping a corner changes only its two neighbours'.
  std::vector<double> turn(n);
  auto measure = [&](int i) {
    turn[static_cast<size_t>(i)] = Cross2(pt(prev[static_cast<size_t>(i)]), pt(i), pt(next[static_cast<size_t>(i)]));
  };
  // Corners that are not convex, the only ones that can block an ear: kept to exactly those
  // still in the loop, since an ear test only asks whether any of them stands inside.
  // Their points are kept alongside, so an ear test reads them in a row.
  std::vector<int> blockers;
  std::vector<Vec2> blockerPoint;
  blockers.reserve(n), blockerPoint.reserve(n);
  std::vector<int> slot(n, -1);              // corner -> its place in blockers, -1 not listed
  auto unlist = [&](int i) {
    const int at = slot[static_cast<size_t>(i)];
    if (at < 0) return;
    const int last = blockers.back();
    blockers[static_cast<size_t>(at)] = last;
    blockerPoint[static_cast<size_t>(at)] = blockerPoint.back();
    slot[static_cast<size_t>(last)] = at;
    blockers.pop_back();
    blockerPoint.pop_back();
    slot[static_cast<size_t>(i)] = -1;
  };
  auto note = [&](int i) {
    const bool blocks = !(turn[static_cast<size_t>(i)] > flat);
    if (blocks && slot[static_cast<size_t>(i)] < 0) {
      slot[static_cast<size_t>(i)] = static_cast<int>(blockers.size());
      blockers.push_back(i);
      blockerPoint.push_back(pt(i));
    } else if (!blocks) {
      unlist(i);
    }
  };
  for (size_t i = 0; i < n; ++i) measure(static_cast<int>(i));
  for (size_t i = 0; i < n; ++i) note(static_cast<int>(i));
  auto isEar = [&](int i) {
    const int a = prev[static_cast<size_t>(i)], c = next[static_cast<size_t>(i)];
    if (turn[static_cast<size_t>(i)] <= flat) return false;
    const Vec2 &A = pt(a), &B = pt(i), &C = pt(c);
    // Only a corner that is not convex can stand in the ear; one on its edge (within the flat
    // tolerance) blocks it too, or the rest of the loop would pinch there. The closing edge goes
    // first: most corners pass the ear's two loop edges and fall outside it. The ear's own
    // corners drop out as equal to A, B or C (or, not finite, as outside).
    for (const Vec2& Q : blockerPoint) {
      if (!(Cross2(C, A, Q) >= -flat) || Q == A || Q == B || Q == C) continue;
      if (Cross2(A, B, Q) >= -flat && Cross2(B, C, Q) >= -flat) return false;
    }
    return true;
  };
  int i = 0;
  while (n > 3) {
    int pick = -1;
    for (size_t step = 0, k = static_cast<size_t>(i); step < n && pick < 0; ++step, k = static_cast<size_t>(next[k]))
      if (isEar(static_cast<int>(k))) pick = static_cast<int>(k);
    for (size_t step = 0, k = static_cast<size_t>(i); step < n && pick < 0; ++step, k = static_cast<size_t>(next[k]))
      if (std::abs(turn[k]) <= flat) pick = static_cast<int>(k);
    if (pick < 0) {  // not a simple polygon (a pinched rim): the most convex corner goes
      double best = -std::numeric_limits<double>::infinity();
      for (size_t step = 0, k = static_cast<size_t>(i); step < n; ++step, k = static_cast<size_t>(next[k]))
        if (const double c = turn[k]; c > best) best = c, pick = static_cast<int>(k);
    }
    const int a = prev[static_cast<size_t>(pick)], c = next[static_cast<size_t>(pick)];
    tris.insert(tris.end(), {loop[static_cast<size_t>(a)], loop[static_cast<size_t>(pick)], loop[static_cast<size_t>(c)]});
    next[static_cast<size_t>(a)] = c;
    prev[static_cast<size_t>(c)] = a;
    unlist(pick);
    measure(a), measure(c), note(a), note(c);
    --n;
    i = a;
  }
  const int a = prev[static_cast<size_t>(i)], c = next[static_cast<size_t>(i)];
  tris.insert(tris.end(), {loop[static_cast<size_t>(a)], loop[static_cast<size_t>(i)], loop[static_cast<size_t>(c)]});
}

// Fills the rim loops of one half with triangles facing capNormal, appended to out as new
// vertices (flat normal, planar texture coordinates).
void Cap(HalfBuilder& h, const std::vector<std::vector<int>>& rims, const std::vector<Vec3>& points,
         const std::vector<int>& representative, const Vec3& capNormal, float uvScale, std::vector<uint32_t>& tris) {
  if (rims.empty()) return;
  // A basis (u, v) of the plane with cross(u, v) = capNormal, so counter-clockwise in (u, v)
  // faces along capNormal.
  const Vec3 helper = std::abs(capNormal.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
  const Vec3 u = glm::normalize(glm::cross(helper, capNormal));
  const Vec3 v = glm::cross(capNormal, u);
  std::vector<Vec2> p(representative.size());
  for (size_t k = 0; k < representative.size(); ++k) {
    const Vec3& q = points[static_cast<size_t>(representative[k])];
    p[k] = Vec2(glm::dot(q, u), glm::dot(q, v));
  }
  // The cap runs along each rim edge the other way.
  std::vector<std::vector<int>> outers, holes;
  std::vector<double> outerArea;
  for (const auto& rim : rims) {
    std::vector<int> loop(rim.rbegin(), rim.rend());
    const double a = SignedArea(loop, p);
    if (a > 0) {
      outers.push_back(std::move(loop));
      outerArea.push_back(a);
    } else if (a < 0) {
      holes.push_back(std::move(loop));
    }
  }
  // Each hole goes into the smallest outer loop around it; rightmost holes first, so later
  // bridges can run past the earlier ones.
  std::vector<std::vector<std::vector<int>>> holesOf(outers.size());
  for (auto& hole : holes) {
    int best = -1;
    for (size_t o = 0; o < outers.size(); ++o)
      if (InsideLoop(p[static_cast<size_t>(hole[0])], outers[o], p) && (best < 0 || outerArea[o] < outerArea[static_cast<size_t>(best)]))
        best = static_cast<int>(o);
    if (best >= 0) holesOf[static_cast<size_t>(best)].push_back(std::move(hole));
  }
  auto maxX = [&](const std::vector<int>& l) {
    float x = -std::numeric_limits<float>::infinity();
    for (int k : l) x = std::max(x, p[static_cast<size_t>(k)].x);
    return x;
  };
  std::vector<int> capTris;
  size_t corners = 0;
  for (const auto& rim : rims) corners += rim.size();
  capTris.reserve(3 * corners);              // a loop of k corners (holes bridged in) gives k - 2 triangles
  for (size_t o = 0; o < outers.size(); ++o) {
    auto& hs = holesOf[o];
    std::sort(hs.begin(), hs.end(), [&](const auto& a, const auto& b) { return maxX(a) > maxX(b); });
    for (const auto& hole : hs) Bridge(outers[o], hole, p);
    EarClip(outers[o], p, capTris);
  }
  // One vertex per welded point used.
  std::vector<int> vertexOf(representative.size(), -1);
  tris.reserve(tris.size() + capTris.size());
  for (int k : capTris) {
    int& slot = vertexOf[static_cast<size_t>(k)];
    if (slot < 0) {
      slot = static_cast<int>(h.out.positions.size());
      Splitter::Append(h.out, {points[static_cast<size_t>(representative[static_cast<size_t>(k)])], capNormal,
                               Vec4(u, 1), p[static_cast<size_t>(k)] * uvScale, p[static_cast<size_t>(k)] * uvScale});
    }
    tris.push_back(static_cast<uint32_t>(slot));
  }
}

}  // namespace

// ---- [SECTION] Entry point -------------------------------------------------------------------
bool SliceMesh(const Mesh& mesh, const SlicePlane& plane, size_t capSubmesh, MeshSlice& out) {
  out = {};
  const size_t n = mesh.positions.size();
  const float len = glm::length(plane.normal);
  if (n == 0 || !(len > 1e-12f) || !std::isfinite(len)) return false;
  const Vec3 normal = plane.normal / len;
  if (mesh.normals.size() != n || mesh.tangents.size() != n || mesh.uv0.size() != n || mesh.uv1.size() != n)
    return false;  // an unfinished mesh (Mesh::Finish fills these)

  Vec3 lo = mesh.positions[0], hi = lo;
  for (const Vec3& q : mesh.positions) lo = glm::min(lo, q), hi = glm::max(hi, q);
  const float extent = std::max(glm::length(hi - lo), 1e-6f);
  const float tol = 1e-5f * extent;

  Source src{mesh, std::vector<float>(n), std::vector<signed char>(n)};
  bool anyPos = false, anyNeg = false;
  for (size_t i = 0; i < n; ++i) {
    const float d = glm::dot(normal, mesh.positions[i] - plane.point);
    src.distance[i] = d;
    src.side[i] = d > tol ? 1 : d < -tol ? -1 : 0;
    anyPos |= d > tol;
    anyNeg |= d < -tol;
  }
  if (!std::isfinite(extent)) return false;
  if (!anyPos || !anyNeg) {
    out.wholeSide = anyPos ? 1 : anyNeg ? -1 : 0;
    return false;
  }

  Splitter s{src, {}, std::vector<int>(n, -1), {}, {}, {}, std::vector<int>(n, -1), {}, {}};
  // Room for the crossings and rim edges of a typical cut, so they rarely grow while it runs.
  constexpr size_t kCrossingRoom = 64;
  s.crossings.reserve(kCrossingRoom), s.crossingUpper.reserve(kCrossingRoom), s.nextCrossingOfLower.reserve(kCrossingRoom);
  s.planePoints.reserve(kCrossingRoom), s.planePointOfCrossing.reserve(kCrossingRoom);
  for (auto& h : s.half) h.fromCrossing.reserve(kCrossingRoom), h.planeEdges.reserve(2 * kCrossingRoom);
  for (size_t i = 0; i < n; ++i)
    if (src.side[i] == 0) {
      s.planePointOfOriginal[i] = static_cast<int>(s.planePoints.size());
      s.planePoints.push_back(mesh.positions[i]);
    }
  const std::vector<SubMesh> subs =
      mesh.submeshes.empty() ? std::vector<SubMesh>{{0, static_cast<uint32_t>(mesh.indices.size())}} : mesh.submeshes;
  const size_t outSubs = std::max(subs.size(), capSubmesh + 1);
  for (auto& h : s.half) {
    h.fromOriginal.assign(n, -1);
    h.vertices.reserve(n / 2 + 16);
    h.indices.reserve(mesh.indices.size() / 2 + 64);
    h.submeshEnd.reserve(subs.size());
  }
  for (size_t sm = 0; sm < subs.size(); ++sm) {
    const size_t end = std::min<size_t>(subs[sm].indexStart + size_t(subs[sm].indexCount), mesh.indices.size());
    for (size_t k = subs[sm].indexStart; k + 3 <= end; k += 3) {
      const uint32_t a = mesh.indices[k], b = mesh.indices[k + 1], c = mesh.indices[k + 2];
      if (a >= n || b >= n || c >= n) continue;
      // Most triangles lie wholly on one side; only the rest need the split's case analysis.
      const int sa = src.side[a], sb = src.side[b], sc = src.side[c];
      if (sa > 0 && sb > 0 && sc > 0) {
        Splitter::WholeTriangle(s.half[0], a, b, c);
      } else if (sa < 0 && sb < 0 && sc < 0) {
        Splitter::WholeTriangle(s.half[1], a, b, c);
      } else {
        s.Split(a, b, c, normal);
      }
    }
    for (auto& h : s.half) h.submeshEnd.push_back(h.indices.size());
  }

  std::vector<int> representative;
  const std::vector<int> weld = Weld(s.planePoints, tol, representative);
  const float uvScale = 1.0f / extent;
  MeshRef halves[2];
  for (int w = 0; w < 2; ++w) {
    HalfBuilder& h = s.half[w];
    s.Materialise(h, representative.size());
    const auto rims = RimLoops(h.planeEdges, weld, representative.size());
    std::vector<uint32_t> capTris;
    Cap(h, rims, s.planePoints, representative, w == 0 ? -normal : normal, uvScale, capTris);
    auto m = std::make_shared<Mesh>(std::move(h.out));
    m->name = mesh.name;
    // The source submeshes' triangles in order, the cap's at the end of its submesh.
    m->submeshes.reserve(outSubs);
    m->indices.reserve(h.indices.size() + capTris.size());
    size_t own = 0;
    for (size_t sm = 0; sm < outSubs; ++sm) {
      const size_t ownEnd = sm < subs.size() ? h.submeshEnd[sm] : own;
      const size_t start = m->indices.size();
      m->indices.insert(m->indices.end(), h.indices.begin() + static_cast<long>(own), h.indices.begin() + static_cast<long>(ownEnd));
      if (sm == capSubmesh) m->indices.insert(m->indices.end(), capTris.begin(), capTris.end());
      m->submeshes.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(m->indices.size() - start)});
      own = ownEnd;
    }
    m->RecalculateBounds();
    m->version = NextMeshVersion();
    halves[w] = std::move(m);
  }
  out.positive = std::move(halves[0]);
  out.negative = std::move(halves[1]);
  return true;
}

}  // namespace engine
