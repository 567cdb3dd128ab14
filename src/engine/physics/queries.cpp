// Ray casts and sphere sweeps.
//
// Bullet's broadphase finds the candidates. Static colliders are tested by Bullet as usual;
// a body's compound is not, because a compound hides which mesh child a triangle belongs to:
// each of its solid colliders is tested on its own instead.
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

// Whether a world point lies strictly inside a convex collider. Meshes have no inside.
bool Contains(const ColliderRecord& r, const btTransform& world, const btVector3& point) {
  btVector3 p = world.invXform(point);
  switch (r.params.kind) {
    case ShapeKind::Box: {
      btVector3 h = static_cast<const btBoxShape*>(r.shape.get())->getHalfExtentsWithMargin();
      return std::fabs(p.x()) < h.x() - kInsideTolerance && std::fabs(p.y()) < h.y() - kInsideTolerance &&
             std::fabs(p.z()) < h.z() - kInsideTolerance;
    }
    case ShapeKind::Sphere:
      return p.length() < static_cast<const btSphereShape*>(r.shape.get())->getRadius() - kInsideTolerance;
    case ShapeKind::Capsule: {
      auto* c = static_cast<const btCapsuleShape*>(r.shape.get());
      float half = c->getHalfHeight();
      btVector3 axis(0, std::clamp(p.y(), -half, half), 0);
      return (p - axis).length() < c->getRadius() - kInsideTolerance;
    }
    case ShapeKind::Mesh: return false;
  }
  return false;
}

// How far along d (unit) anything in the world can lie from origin: beyond it there is nothing
// to hit, and a shorter query keeps Bullet's single-precision fractions fine-grained.
float Reach(btBroadphaseInterface& broadphase, Vec3 origin, Vec3 d) {
  btVector3 lo, hi;
  broadphase.getBroadphaseAabb(lo, hi);
  float reach = 0;
  for (int i = 0; i < 8; ++i) {
    Vec3 corner{(i & 1 ? hi : lo).x(), (i & 2 ? hi : lo).y(), (i & 4 ? hi : lo).z()};
    reach = std::max(reach, glm::dot(corner - origin, d));
  }
  return reach + 1.0f;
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

struct RayCallback final : btCollisionWorld::RayResultCallback {
  RayCallback(const CandidateFilter& f, btVector3 from) : filter(f), from(from) {
    m_flags = btTriangleRaycastCallback::kF_FilterBackfaces | btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accept(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    ColliderRecord* rec = current ? current : filter.w->RecordOf(r.m_collisionObject);
    if (!rec || Contains(*rec, WorldOf(*filter.w, *rec), from)) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    best = rec;
    normal = normalInWorldSpace ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    triangle = rec->mesh && r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    return r.m_hitFraction;
  }
  CandidateFilter filter;
  btVector3 from;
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
  OverlapCallback(const PhysicsWorld& w, LayerMask mask, const btCollisionObject* probe) : w(w), mask(mask), probe(probe) {}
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
  return mask.Contains(o->Layer()) && !GoingAway(o);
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
  Sync(false);
  Vec3 d = direction / len;
  float length = std::min(maxDistance, Reach(broadphase, origin, d));
  btVector3 from = ToBt(origin), to = ToBt(origin + d * length);

  std::vector<BodyRecord*> bodyCandidates;
  RayCallback cb(CandidateFilter{this, mask, &bodyCandidates}, from);
  world.rayTest(from, to, cb);
  btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
  for (BodyRecord* b : bodyCandidates)
    for (ColliderRecord* m : b->members) {
      if (!Queryable(*m, mask)) continue;
      cb.current = m;
      btCollisionWorld::rayTestSingle(fromT, toT, b->body.get(), m->shape.get(), MemberWorld(*m), cb);
    }
  if (!cb.best) return false;

  ColliderRecord& r = *cb.best;
  hit.collider = r.collider;
  hit.object = r.collider->GetObject();
  hit.point = FromBt(from.lerp(to, cb.m_closestHitFraction));
  hit.distance = cb.m_closestHitFraction * length;
  hit.normal = cb.normal.length2() > 0 ? FromBt(cb.normal.normalized()) : -d;
  if (r.mesh) MeshHitDetails(r, WorldOf(*this, r), cb.triangle, hit);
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
  Sync(false);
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
      btCollisionWorld::objectQuerySingle(&sphere, fromT, toT, b->body.get(), m->shape.get(), MemberWorld(*m), sweep, 0);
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
    return x.second.fraction != y.second.fraction ? x.second.fraction < y.second.fraction : x.first->serial < y.first->serial;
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
