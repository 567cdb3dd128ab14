// Ray casts and sphere sweeps.
//
// Bullet's broadphase finds the candidates. Rays meet boxes, spheres and capsules exactly
// here (Bullet's convex ray test is iterative, slower and good to about 1e-4 only) and meshes
// through Bullet's triangle ray test. Sweeps are Bullet's. A body's compound is never handed to
// Bullet whole, because a compound hides which mesh child a triangle belongs to: each of its
// solid colliders is tested on its own.
#include "engine/physics/world.h"

#include "engine/log/log.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace engine {
namespace {

// A start point this far inside a surface still counts as outside, so a ray cast from a
// point resting on a floor hits that floor.
constexpr float kInsideTolerance = 1e-4f;

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

btTransform WorldOf(const PhysicsWorld& w, const ColliderRecord& r) {
  return r.object ? r.object->getWorldTransform() : w.MemberWorld(r);
}

// How far along d (unit) anything in the world can lie from origin: beyond it there is nothing
// to hit, and a shorter query keeps Bullet's single-precision fractions fine-grained.
float Reach(btBroadphaseInterface& broadphase, Vec3 origin, Vec3 d) {
  btVector3 lo, hi;
  broadphase.getBroadphaseAabb(lo, hi);
  // The farthest corner, axis by axis: rounding keeps a sum monotonic in each term, so the sum
  // of the largest terms is exactly the largest of the eight corners' dot products.
  float x = std::max((lo.x() - origin.x) * d.x, (hi.x() - origin.x) * d.x);
  float y = std::max((lo.y() - origin.y) * d.y, (hi.y() - origin.y) * d.y);
  float z = std::max((lo.z() - origin.z) * d.z, (hi.z() - origin.z) * d.z);
  return std::max(0.0f, x + y + z) + 1.0f;
}

// Shared by the ray and sweep callbacks: which broadphase candidates Bullet tests itself.
struct CandidateFilter {
  const PhysicsWorld* w;
  LayerMask mask;
  std::vector<BodyRecord*>* bodies;  // compounds found, tested member by member afterwards
  bool Accept(const btBroadphaseProxy* proxy) const {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o->getUserIndex() == kColliderObject) return w->Queryable(*w->RecordOf(o), mask);
    if (o->getUserIndex() == kBodyObject) bodies->push_back(static_cast<BodyRecord*>(o->getUserPointer()));
    return false;
  }
};

// Where a ray from p along unit d (both in the shape's frame) first enters a convex collider
// within maxT, and the outward normal there. A ray starting inside never enters.
bool EnterConvex(const ColliderRecord& r, const btVector3& p, const btVector3& d, float maxT, float& t, btVector3& n) {
  auto sphere = [&](const btVector3& c, float radius, float& ts) {
    btVector3 m = p - c;
    float b = m.dot(d), cc = m.length2() - radius * radius;
    float disc = b * b - cc;
    if (disc < 0) return false;
    ts = -b - std::sqrt(disc);
    return true;
  };
  switch (r.params.kind) {
    case ShapeKind::Box: {
      btVector3 h = static_cast<const btBoxShape*>(r.shape.get())->getHalfExtentsWithMargin();
      float enter = -1e30f, leave = 1e30f;
      int axis = 0;
      for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12f) {
          if (std::fabs(p[i]) > h[i]) return false;
          continue;
        }
        float t0 = (-h[i] - p[i]) / d[i], t1 = (h[i] - p[i]) / d[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) {
          enter = t0;
          axis = i;
        }
        leave = std::min(leave, t1);
      }
      if (enter > leave || enter < -kInsideTolerance || enter > maxT) return false;
      t = std::max(enter, 0.0f);
      n = btVector3(0, 0, 0);
      n[axis] = d[axis] > 0 ? -1.0f : 1.0f;
      return true;
    }
    case ShapeKind::Sphere: {
      float radius = static_cast<const btSphereShape*>(r.shape.get())->getRadius();
      float ts;
      if (!sphere(btVector3(0, 0, 0), radius, ts) || ts < -kInsideTolerance || ts > maxT) return false;
      t = std::max(ts, 0.0f);
      n = (p + d * t).normalized();
      return true;
    }
    case ShapeKind::Capsule: {
      auto* c = static_cast<const btCapsuleShape*>(r.shape.get());
      float radius = c->getRadius(), half = c->getHalfHeight();
      float best = 1e30f;
      btVector3 bestN;
      // The straight side, about the y axis.
      float a = d.x() * d.x() + d.z() * d.z();
      if (a > 1e-12f) {
        float b = p.x() * d.x() + p.z() * d.z();
        float cc = p.x() * p.x() + p.z() * p.z() - radius * radius;
        float disc = b * b - a * cc;
        if (disc >= 0) {
          float ts = (-b - std::sqrt(disc)) / a;
          btVector3 q = p + d * ts;
          if (ts >= -kInsideTolerance && std::fabs(q.y()) <= half) {
            best = ts;
            bestN = btVector3(q.x(), 0, q.z()).normalized();
          }
        }
      }
      // The two round ends, only where they lie beyond the straight part.
      for (float end : {-half, half}) {
        float ts;
        btVector3 centre(0, end, 0);
        if (!sphere(centre, radius, ts) || ts < -kInsideTolerance || ts >= best) continue;
        btVector3 q = p + d * ts;
        if (end > 0 ? q.y() < end : q.y() > end) continue;
        best = ts;
        bestN = (q - centre).normalized();
      }
      if (best > maxT) return false;
      t = std::max(best, 0.0f);
      n = bestN;
      return true;
    }
    case ShapeKind::Mesh: return false;
  }
  return false;
}

// Meshes go through Bullet's triangle ray test (back faces filtered); every convex candidate
// is only collected here and met exactly afterwards.
struct RayCallback final : btCollisionWorld::RayResultCallback {
  RayCallback(const CandidateFilter& f, std::vector<ColliderRecord*>* convex) : filter(f), convex(convex) {
    m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!filter.Accept(proxy)) return false;
    ColliderRecord* rec = filter.w->RecordOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (rec->params.kind == ShapeKind::Mesh) return true;
    convex->push_back(rec);
    return false;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    ColliderRecord* rec = current ? current : filter.w->RecordOf(r.m_collisionObject);
    if (!rec) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    best = rec;
    normal = normalInWorldSpace ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    return r.m_hitFraction;
  }
  CandidateFilter filter;
  std::vector<ColliderRecord*>* convex;
  ColliderRecord* current = nullptr;  // the compound member under test
  ColliderRecord* best = nullptr;
  btVector3 normal{0, 0, 0};
  int triangle = -1;
};

struct SweepHit {
  float fraction = 0;
  btVector3 point{0, 0, 0}, normal{0, 0, 0};
};

struct SweepCallback final : btCollisionWorld::ConvexResultCallback {
  explicit SweepCallback(const CandidateFilter& f) : filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accept(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    ColliderRecord* rec = current ? current : filter.w->RecordOf(r.m_hitCollisionObject);
    if (!rec) return m_closestHitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // A mesh reports each triangle it meets; the collider's nearest contact stands.
    auto [it, fresh] = hits.try_emplace(rec, SweepHit{r.m_hitFraction, r.m_hitPointLocal, n});
    if (!fresh && r.m_hitFraction < it->second.fraction) it->second = {r.m_hitFraction, r.m_hitPointLocal, n};
    return m_closestHitFraction;  // stays 1: every hit along the whole sweep is wanted
  }
  CandidateFilter filter;
  ColliderRecord* current = nullptr;
  std::map<ColliderRecord*, SweepHit> hits;
};

// Colliders the sphere already touches where it starts; sweeps miss those moving away.
struct OverlapCallback final : btCollisionWorld::ContactResultCallback {
  OverlapCallback(const PhysicsWorld& w, LayerMask mask, const btCollisionObject* probe)
      : w(w), mask(mask), probe(probe) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o->getUserIndex() == kColliderObject) return w.Queryable(*w.RecordOf(o), mask);
    return o->getUserIndex() == kBodyObject;  // members are checked one by one below
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    if (cp.getDistance() > 0) return 0;
    bool probeFirst = w0->getCollisionObject() == probe;
    ColliderRecord* rec = nullptr;
    // The collider's own shape sits somewhere up the wrapper chain (under a compound, above a triangle).
    for (const btCollisionObjectWrapper* o = probeFirst ? w1 : w0; o && !rec; o = o->m_parent)
      rec = static_cast<ColliderRecord*>(o->getCollisionShape()->getUserPointer());
    if (!rec || !w.Queryable(*rec, mask)) return 0;
    // Normals point from the collider toward the sphere.
    btVector3 n = probeFirst ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    btVector3 onCollider = probeFirst ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA();
    hits.try_emplace(rec, SweepHit{0, onCollider, n});
    return 0;
  }
  const PhysicsWorld& w;
  LayerMask mask;
  const btCollisionObject* probe;
  std::map<ColliderRecord*, SweepHit> hits;
};

// The second texture coordinate and the true normal at a point on a mesh collider's triangle.
void MeshHitDetails(const ColliderRecord& r, const btTransform& world, int triangle, RaycastHit& hit) {
  const PrimitiveMesh& m = *r.mesh->mesh;
  if (triangle < 0 || triangle >= m.TriangleCount()) return;
  int ia = m.indices[3 * triangle], ib = m.indices[3 * triangle + 1], ic = m.indices[3 * triangle + 2];
  Vec3 s = glm::max(r.params.scale, Vec3(1e-4f));
  Vec3 a = m.positions[ia] * s, b = m.positions[ib] * s, c = m.positions[ic] * s;
  Vec3 p = FromBt(world.invXform(ToBt(hit.point)));
  Vec3 e0 = b - a, e1 = c - a, e2 = p - a;
  float d00 = glm::dot(e0, e0), d01 = glm::dot(e0, e1), d11 = glm::dot(e1, e1);
  float d20 = glm::dot(e2, e0), d21 = glm::dot(e2, e1);
  float den = d00 * d11 - d01 * d01;
  if (den > 0) {
    float v = (d11 * d20 - d01 * d21) / den;
    float w = (d00 * d21 - d01 * d20) / den;
    hit.textureCoord2 = m.uv2[ia] * (1 - v - w) + m.uv2[ib] * v + m.uv2[ic] * w;
  }
  // Bullet's normal ignores a non-uniform scale; the scaled triangle's own does not.
  Vec3 n = FromBt(world.getBasis() * ToBt(glm::cross(e0, e1)));
  if (glm::dot(n, n) > 0) hit.normal = glm::normalize(n);
}

}  // namespace

bool PhysicsWorld::Queryable(const ColliderRecord& r, LayerMask mask) const {
  if (r.params.trigger || !r.shape) return false;
  const Object* o = r.collider->GetObject();
  return mask.Contains(o->Layer()) && !o->DestroyPendingInHierarchy();
}

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, LayerMask mask) {
  hit = RaycastHit{};
  if (!Finite(origin) || !Finite(direction) || std::isnan(maxDistance)) {
    LogError("Raycast: origin and direction must be finite numbers; reported as a miss");
    return false;
  }
  float len = glm::length(direction);
  if (!(len > 0)) {
    LogError("Raycast: the direction is zero; reported as a miss");
    return false;
  }
  if (!(maxDistance > 0)) return false;
  Sync(false, &mask);
  Vec3 d = direction / len;
  float length = std::min(maxDistance, Reach(broadphase, origin, d));
  btVector3 from = ToBt(origin), to = ToBt(origin + d * length);

  std::vector<BodyRecord*>& bodyCandidates = rayBodies;
  std::vector<ColliderRecord*>& convex = rayConvex;
  bodyCandidates.clear();
  convex.clear();
  RayCallback cb(CandidateFilter{this, mask, &bodyCandidates}, &convex);
  world.rayTest(from, to, cb);
  // Most rays meet no body: the ray's transforms are made only for one that does.
  if (!bodyCandidates.empty()) {
    btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
    for (BodyRecord* b : bodyCandidates)
      for (ColliderRecord* m : b->members) {
        if (!Queryable(*m, mask)) continue;
        if (m->params.kind != ShapeKind::Mesh) {
          convex.push_back(m);
          continue;
        }
        cb.current = m;
        btCollisionWorld::rayTestSingle(fromT, toT, b->body.get(), m->shape.get(), MemberWorld(*m), cb);
      }
  }
  // The nearest so far is the mesh hit, if any; convex colliders may still come nearer.
  for (ColliderRecord* c : convex) {
    btTransform world = WorldOf(*this, *c);
    btVector3 p = world.invXform(from), dir = world.getBasis().transpose() * ToBt(d);
    float t;
    btVector3 n;
    if (!EnterConvex(*c, p, dir, cb.m_closestHitFraction * length, t, n)) continue;
    if (cb.best && t >= cb.m_closestHitFraction * length) continue;
    cb.best = c;
    cb.m_closestHitFraction = t / length;
    cb.normal = world.getBasis() * n;
    cb.triangle = -1;
  }
  if (!cb.best) return false;

  ColliderRecord& r = *cb.best;
  hit.collider = r.collider;
  hit.object = r.collider->GetObject();
  hit.point = FromBt(from.lerp(to, cb.m_closestHitFraction));
  hit.distance = cb.m_closestHitFraction * length;
  hit.normal = cb.normal.length2() > 0 ? FromBt(cb.normal.normalized()) : -d;
  if (r.mesh && cb.triangle >= 0) MeshHitDetails(r, WorldOf(*this, r), cb.triangle, hit);
  return true;
}

std::vector<RaycastHit> PhysicsWorld::SphereCastAll(Vec3 origin, float radius, Vec3 direction, LayerMask mask) {
  if (!Finite(origin) || !Finite(direction) || !std::isfinite(radius) || !(radius > 0)) {
    LogError("SphereCastAll: needs a finite origin and direction and a radius above 0; nothing found");
    return {};
  }
  float len = glm::length(direction);
  if (!(len > 0)) {
    LogError("SphereCastAll: the direction is zero; nothing found");
    return {};
  }
  Sync(false, &mask);
  Vec3 d = direction / len;
  float length = Reach(broadphase, origin, d) + radius;
  btSphereShape sphere(radius);
  btTransform fromT(btQuaternion::getIdentity(), ToBt(origin));
  btTransform toT(btQuaternion::getIdentity(), ToBt(origin + d * length));

  std::vector<BodyRecord*> bodyCandidates;
  SweepCallback sweep(CandidateFilter{this, mask, &bodyCandidates});
  world.convexSweepTest(&sphere, fromT, toT, sweep);
  for (BodyRecord* b : bodyCandidates)
    for (ColliderRecord* m : b->members) {
      if (!Queryable(*m, mask)) continue;
      sweep.current = m;
      btCollisionWorld::objectQuerySingle(&sphere, fromT, toT, b->body.get(), m->shape.get(), MemberWorld(*m), sweep,
                                          0);
    }

  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(fromT);
  OverlapCallback overlap(*this, mask, &probe);
  world.contactTest(&probe, overlap);

  std::map<ColliderRecord*, SweepHit> all = std::move(sweep.hits);
  for (auto& [rec, h] : overlap.hits) all[rec] = h;
  std::vector<std::pair<ColliderRecord*, SweepHit>> ordered(all.begin(), all.end());
  std::stable_sort(ordered.begin(), ordered.end(), [](auto& x, auto& y) {
    return x.second.fraction != y.second.fraction ? x.second.fraction < y.second.fraction
                                                  : x.first->serial < y.first->serial;
  });
  std::vector<RaycastHit> out;
  for (auto& [rec, h] : ordered) {
    RaycastHit hit;
    hit.collider = rec->collider;
    hit.object = rec->collider->GetObject();
    hit.point = FromBt(h.point);
    hit.normal = h.normal.length2() > 0 ? FromBt(h.normal.normalized()) : -d;
    hit.distance = h.fraction * length;
    out.push_back(hit);
  }
  return out;
}

}  // namespace engine
