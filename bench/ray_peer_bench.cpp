// The runner's ray checks of one fixed step on the default levels 1 and 22, against a peer: the
// same rays cast through Bullet's own btCollisionWorld::rayTest at the same boxes (a static world
// built from the level's colliders). Ours includes the sync after the pivot's move; the peer has
// nothing to sync. The answers are compared ray by ray. Where they differ, an exact ray-box test
// in double precision judges: counter "mismatches" counts our answers it finds wrong (or cannot
// judge: not boxes); "peer_off" counts those where Bullet's own answer is the one off (its ray
// test is good to about 1e-3, and it may pick either of two boxes meeting at one face).
// ours_rays_only_us is our time for the same rays per step without the move, the sync and the
// game's own logic.
#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/primitive_mesh.h"
#include "engine/random/random.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"
#include "runner_probe.h"

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <vector>


namespace {

using engine::Vec3;
using Record = engine::PhysicsSystem::RayRecord;

btVector3 Bt(Vec3 v) { return {v.x, v.y, v.z}; }

// Bullet's own collision world holding one static object per solid collider of the scene.
struct Peer {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btTriangleIndexVertexArray>> arrays;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::map<const btCollisionObject*, const engine::Collider*> owner;

  ~Peer() {
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }

  void Add(const engine::Collider& c, std::unique_ptr<btCollisionShape> shape) {
    const engine::Object* o = c.GetObject();
    Vec3 centre = Vec3(o->LocalToWorld() * engine::Vec4(c.center, 1.0f));
    engine::Quat q = glm::normalize(o->Rotation());
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(shape.get());
    obj->setWorldTransform(btTransform(btQuaternion(q.x, q.y, q.z, q.w), Bt(centre)));
    world.addCollisionObject(obj.get(), static_cast<int>(1u << o->Layer()), -1);
    owner[obj.get()] = &c;
    shapes.push_back(std::move(shape));
    objects.push_back(std::move(obj));
  }

  explicit Peer(const engine::Scene& scene) {
    auto usable = [](const engine::Collider* c) {
      return c && c->IsActiveAndEnabled() && !c->isTrigger && c->physicsLink.record &&
             !c->GetObject()->DestroyPending();
    };
    auto scale = [](const engine::Collider& c) {
      Vec3 s = c.GetObject()->LossyScale();
      return Vec3(std::fabs(s.x), std::fabs(s.y), std::fabs(s.z));
    };
    for (engine::Component* k : scene.ComponentsOfType<engine::BoxCollider>())
      if (auto* c = static_cast<engine::BoxCollider*>(k); usable(c)) {
        Vec3 half = glm::max(glm::abs(c->size) * scale(*c) * 0.5f, Vec3(1e-4f));
        auto box = std::make_unique<btBoxShape>(Bt(half));
        box->setMargin(std::min(0.04f, 0.25f * std::min({half.x, half.y, half.z})));
        Add(*c, std::move(box));
      }
    for (engine::Component* k : scene.ComponentsOfType<engine::SphereCollider>())
      if (auto* c = static_cast<engine::SphereCollider*>(k); usable(c)) {
        Vec3 s = scale(*c);
        Add(*c, std::make_unique<btSphereShape>(std::fabs(c->radius) * std::max({s.x, s.y, s.z})));
      }
    for (engine::Component* k : scene.ComponentsOfType<engine::CapsuleCollider>())
      if (auto* c = static_cast<engine::CapsuleCollider*>(k); usable(c)) {
        Vec3 s = scale(*c);
        float radius = std::fabs(c->radius) * std::max(s.x, s.z);
        Add(*c, std::make_unique<btCapsuleShape>(radius, std::max(std::fabs(c->height) * s.y - 2 * radius, 0.0f)));
      }
    for (engine::Component* k : scene.ComponentsOfType<engine::MeshCollider>())
      if (auto* c = static_cast<engine::MeshCollider*>(k); usable(c))
        if (const engine::PrimitiveMesh* m = engine::FindPrimitiveMesh(c->mesh)) {
          auto array = std::make_unique<btTriangleIndexVertexArray>(
              m->TriangleCount(), const_cast<int*>(m->indices.data()), 3 * static_cast<int>(sizeof(int)),
              static_cast<int>(m->positions.size()), const_cast<float*>(&m->positions[0].x),
              static_cast<int>(sizeof(Vec3)));
          auto bvh = std::make_unique<btBvhTriangleMeshShape>(array.get(), true);
          Vec3 s = scale(*c);
          auto scaled = std::make_unique<btScaledBvhTriangleMeshShape>(bvh.get(), Bt(s));
          arrays.push_back(std::move(array));
          shapes.push_back(std::move(bvh));
          Add(*c, std::move(scaled));
        }
    world.updateAabbs();
  }

  // The exact distance along a ray to where it enters a box collider (the ray starting outside,
  // within tolerance), in double precision; false on a miss or for other shapes.
  bool ExactEntry(const engine::Collider* c, const Record& r, double& distance) const {
    const btCollisionObject* o = nullptr;
    for (auto& [object, collider] : owner)
      if (collider == c) o = object;
    auto* box = o ? dynamic_cast<const btBoxShape*>(o->getCollisionShape()) : nullptr;
    if (!box) return false;
    const btTransform& t = o->getWorldTransform();
    const btVector3 h = box->getHalfExtentsWithMargin();
    const btMatrix3x3& b = t.getBasis();
    double p[3], d[3], len = glm::length(glm::dvec3(r.direction));
    for (int i = 0; i < 3; ++i) {
      // Local coordinates: the transposed basis applied to the offset from the box's centre.
      p[i] = d[i] = 0;
      for (int k = 0; k < 3; ++k) {
        p[i] += double(b[k][i]) * (double(r.origin[k]) - double(t.getOrigin()[k]));
        d[i] += double(b[k][i]) * double(r.direction[k]) / len;
      }
    }
    double enter = -1e300, leave = 1e300;
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(d[i]) < 1e-15) {
        if (std::fabs(p[i]) > h[i]) return false;
        continue;
      }
      double t0 = (-h[i] - p[i]) / d[i], t1 = (h[i] - p[i]) / d[i];
      enter = std::max(enter, std::min(t0, t1));
      leave = std::min(leave, std::max(t0, t1));
    }
    if (enter > leave || enter < -1e-4 || enter > r.maxDistance) return false;
    distance = std::max(enter, 0.0);
    return true;
  }

  // Where our answer and Bullet's differ: is ours the exact one? Our collider must be entered
  // where we say, and Bullet's (if any) no nearer; a miss of ours means Bullet's is not entered.
  bool OursExact(const Record& r, const engine::Collider* theirs) const {
    double ours = 0, other = 0;
    const engine::Collider* mine = r.hit ? r.result.collider.Get() : nullptr;
    if (mine && !(ExactEntry(mine, r, ours) && std::fabs(ours - r.result.distance) < 1e-4)) return false;
    if (!theirs) return true;
    const bool entered = ExactEntry(theirs, r, other);
    if (!mine) return !entered && dynamic_cast<const btBoxShape*>(Shape(theirs)) != nullptr;
    return !entered || other >= ours - 1e-4;
  }

  const btCollisionShape* Shape(const engine::Collider* c) const {
    for (auto& [object, collider] : owner)
      if (collider == c) return object->getCollisionShape();
    return nullptr;
  }

  // The nearest hit of one ray: the collider and the distance (null on a miss).
  const engine::Collider* Cast(const Record& r, float& distance) {
    Vec3 d = glm::normalize(r.direction);
    btVector3 from = Bt(r.origin), to = Bt(r.origin + d * r.maxDistance);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    cb.m_collisionFilterGroup = -1;
    cb.m_collisionFilterMask = static_cast<int>(r.mask.bits);
    world.rayTest(from, to, cb);
    if (!cb.hasHit()) return nullptr;
    distance = cb.m_closestHitFraction * r.maxDistance;
    return owner[cb.m_collisionObject];
  }
};

void BM_RayChecksVsRawBullet(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  RegisterGameComponents();
  engine::SetLogEcho(false);
  engine::RandomSeed(1);
  engine::Runtime rt;
  rt.onSceneCreated = [&](const std::vector<engine::Object*>& roots) {
    for (engine::Object* r : roots)
      for (GameManager* gm : r->GetComponentsInChildren<GameManager>(true)) {
        gm->ForceLevel = level;
        gm->SaveLoad = false;
        gm->IntroTutorial = false;
      }
  };
  rt.LoadSceneNow("game");
  rt.Frame(1.0f / 30);
  GameManager& gm = *GameManager::instance;
  engine::PhysicsSystem& physics = *rt.GetSystem<engine::PhysicsSystem>();
  gm.IntroAnim = 10;
  gm.Moving = 2;
  // The rays are cast as in play, but a hit breaks nothing: the course stays as built.
  gm.ob_BounceBack_Name = "(no obstacle breaks the pair here)";
  RunnerProbe probe{gm};
  rt.clock.inFixed = true;
  // The pivot's path: one step's advance at a time along the course.
  const float end = std::min(gm.finDist > 0 ? gm.finDist - 10 : 90.0f, 200.0f);
  std::vector<float> path;
  for (float z = 20; z < end; z += 0.1f) path.push_back(z);
  auto step = [&](float z) {
    gm.PlayerPivot->SetPosition({0, 0.25f, z});
    gm.hitCooldown = 0;
    gm.noGroundCount = 0;
    gm.GameOver = 0;
    probe.ObstacleCheck();
  };
  // Record the rays of every step once, with our answers.
  std::vector<std::vector<Record>> rays(path.size());
  size_t at = 0;
  physics.rayObserver = [&](const Record& r) { rays[at].push_back(r); };
  for (at = 0; at < path.size(); ++at) step(path[at]);
  physics.rayObserver = nullptr;
  Peer peer(rt.scene);
  int mismatches = 0, peerOff = 0, total = 0;
  for (auto& stepRays : rays)
    for (const Record& r : stepRays) {
      float d = 0;
      const engine::Collider* c = peer.Cast(r, d);
      ++total;
      bool same = r.hit ? (c == r.result.collider.Get() && std::fabs(d - r.result.distance) < 1e-3f) : c == nullptr;
      if (!same) ++(peer.OursExact(r, c) ? peerOff : mismatches);
    }
  // One iteration: the next step of the path, ours then the peer's (same rays).
  double ours = 0, raw = 0;
  int64_t steps = 0;
  size_t k = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    step(path[k]);
    auto t1 = std::chrono::steady_clock::now();
    float d = 0;
    for (const Record& r : rays[k]) benchmark::DoNotOptimize(peer.Cast(r, d));
    auto t2 = std::chrono::steady_clock::now();
    double o = std::chrono::duration<double>(t1 - t0).count(), w = std::chrono::duration<double>(t2 - t1).count();
    ours += o;
    raw += w;
    ++steps;
    state.SetIterationTime(o);
    k = (k + 1) % path.size();
  }
  // Our ray casts alone (nothing to sync, no game logic), for the same rays.
  physics.SyncTransforms();
  engine::RaycastHit hit;
  int64_t alone = 0;
  auto a0 = std::chrono::steady_clock::now();
  for (int pass = 0; pass < 20; ++pass)
    for (auto& stepRays : rays)
      for (const Record& r : stepRays) {
        benchmark::DoNotOptimize(physics.Raycast(r.origin, r.direction, r.maxDistance, hit, r.mask));
        ++alone;
      }
  double aloneSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - a0).count();
  state.counters["ours_rays_only_us"] =
      alone ? aloneSeconds / static_cast<double>(alone) * static_cast<double>(total) / static_cast<double>(path.size()) * 1e6
            : 0;
  rt.clock.inFixed = false;
  state.counters["raw_bullet_us"] = steps ? raw / static_cast<double>(steps) * 1e6 : 0;
  state.counters["ratio"] = raw > 0 ? ours / raw : 0;
  state.counters["rays_per_step"] = path.empty() ? 0 : static_cast<double>(total) / static_cast<double>(path.size());
  state.counters["colliders"] = static_cast<double>(peer.objects.size());
  state.counters["mismatches"] = mismatches;
  state.counters["peer_off"] = peerOff;
}
BENCHMARK(BM_RayChecksVsRawBullet)->Arg(1)->Arg(22)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
