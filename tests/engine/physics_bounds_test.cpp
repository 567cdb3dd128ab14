// The bounds refresh of the physics world against Bullet's own: whatever the move, the
// broadphase must end up exactly as Bullet's updateSingleAabb leaves it, since the pairs it
// finds later, and their order, depend on every proxy's bounds, tree leaf and stage list.
#include "engine/physics/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

// One Bullet world with a few boxes: static ones, a kinematic body and a dynamic one.
struct BoundsWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  BoundsWorld() {
    for (int i = 0; i < 4; ++i) {
      auto o = std::make_unique<btCollisionObject>();
      o->setCollisionShape(Shape(btVector3(0.5f, 0.5f, 0.5f)));
      o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(1.5f * i, 0, 0)));
      o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
      world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
      objects.push_back(std::move(o));
    }
    AddBody(0, btVector3(0, 2, 0));
    AddBody(1, btVector3(3, 2, 0));
  }
  btCollisionShape* Shape(const btVector3& half) {
    shapes.push_back(std::make_unique<btBoxShape>(half));
    return shapes.back().get();
  }
  void AddBody(float mass, const btVector3& at) {
    btCollisionShape* shape = Shape(btVector3(0.4f, 0.4f, 0.4f));
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    auto body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, shape, inertia));
    body->setCenterOfMassTransform(btTransform(btQuaternion::getIdentity(), at));
    if (mass == 0) {
      body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      body->forceActivationState(DISABLE_DEACTIVATION);
    }
    world.addRigidBody(body.get());
    objects.push_back(std::move(body));
  }
  btCollisionObject& At(size_t i) { return *objects[i]; }
};

// Everything of the broadphase that later steps read, bit for bit.
std::string State(BoundsWorld& w) {
  std::string s;
  auto put = [&](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
  auto vec = [&](const btVector3& v) {
    const float f[3] = {v.x(), v.y(), v.z()};
    put(f, sizeof f);
  };
  std::function<void(const btDbvtNode*)> tree = [&](const btDbvtNode* n) {
    if (!n) return s.push_back('-');
    vec(n->volume.Mins());
    vec(n->volume.Maxs());
    if (n->isleaf()) return put(&static_cast<const btDbvtProxy*>(n->data)->m_uniqueId, sizeof(int));
    tree(n->childs[0]);
    tree(n->childs[1]);
  };
  btDbvtBroadphase& bp = w.broadphase;
  for (int stage = 0; stage <= btDbvtBroadphase::STAGECOUNT; ++stage) {
    s.push_back('|');
    for (const btDbvtProxy* p = bp.m_stageRoots[stage]; p; p = p->links[1]) {
      put(&p->m_uniqueId, sizeof(int));
      put(&p->stage, sizeof(int));
      vec(p->m_aabbMin);
      vec(p->m_aabbMax);
    }
  }
  tree(bp.m_sets[0].m_root);
  tree(bp.m_sets[1].m_root);
  const btBroadphasePairArray& pairs = bp.getOverlappingPairCache()->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    put(&pairs[i].m_pProxy0->m_uniqueId, sizeof(int));
    put(&pairs[i].m_pProxy1->m_uniqueId, sizeof(int));
  }
  put(&bp.m_updates_call, sizeof bp.m_updates_call);
  put(&bp.m_updates_done, sizeof bp.m_updates_done);
  put(&bp.m_newpairs, sizeof bp.m_newpairs);
  put(&bp.m_needcleanup, sizeof bp.m_needcleanup);
  for (auto& o : w.objects) {
    const int state = o->getActivationState();
    put(&state, sizeof state);
  }
  return s;
}

}  // namespace

TEST(PhysicsBoundsTest, RefreshedBoundsLeaveTheBroadphaseAsBulletDoes) {
  // Object indices: 0-3 static boxes, 4 the kinematic body, 5 the dynamic one.
  struct Move {
    const char* name;
    size_t object;
    btVector3 by;
    bool huge = false;  // the shape grown far past what Bullet accepts for a moving object
  };
  const Move moves[] = {
      {"static box left where it is (from the fixed set)", 1, {0, 0, 0}},
      {"static box nudged within its leaf", 2, {0.01f, 0, 0}},
      {"kinematic body refreshed where it is", 4, {0, 0, 0}},
      {"static box nudged within its leaf again", 2, {0, 0.01f, 0}},
      {"static box out of its leaf", 2, {0.2f, 0, 0}},
      {"static box teleported", 3, {40, 0, 0}},
      {"kinematic body nudged", 4, {0, -0.02f, 0}},
      {"kinematic body onto a static box", 4, {0, -1.5f, 0}},
      {"dynamic body nudged", 5, {0.005f, 0, 0}},
      {"dynamic body swept far", 5, {0, 0, 25}},
      {"kinematic body teleported", 4, {-60, 0, 0}},
      {"dynamic body grown huge", 5, {0, 0, 0}, true},
  };
  BoundsWorld bullet, ours;
  bool kept = false;  // some bounds moved within the leaf they had
  ASSERT_EQ(State(bullet), State(ours));
  // Rounds of moves, with Bullet's pair search (which moves idle proxies to its fixed set) after
  // some of them, so every move meets proxies in either set.
  for (int round = 0; round < 4; ++round) {
    for (size_t i = 0; i < std::size(moves); ++i) {
      const Move& m = moves[i];
      SCOPED_TRACE(std::string(m.name) + ", round " + std::to_string(round));
      for (BoundsWorld* w : {&bullet, &ours}) {
        btCollisionObject& o = w->At(m.object);
        btTransform t = o.getWorldTransform();
        t.setOrigin(t.getOrigin() + m.by);
        o.setWorldTransform(t);
        // A dynamic body's bounds also hold its predicted pose, which lags a little here.
        btTransform predicted = t;
        predicted.setOrigin(t.getOrigin() - m.by * 0.5f);
        o.setInterpolationWorldTransform(predicted);
        if (m.huge && round == 3) o.setCollisionShape(w->Shape(btVector3(1e6f, 1e6f, 1e6f)));
      }
      auto* proxy = static_cast<btDbvtProxy*>(ours.At(m.object).getBroadphaseHandle());
      const btDbvtVolume leaf = proxy->leaf->volume;
      const btVector3 lo = proxy->m_aabbMin;
      const bool fixed = proxy->stage == btDbvtBroadphase::STAGECOUNT;
      bullet.world.updateSingleAabb(&bullet.At(m.object));
      ours.world.UpdateBounds(&ours.At(m.object));
      kept =
          kept || (!fixed && std::memcmp(&leaf, &proxy->leaf->volume, sizeof leaf) == 0 && !(lo == proxy->m_aabbMin));
      ASSERT_EQ(State(bullet), State(ours));
      if ((i + static_cast<size_t>(round)) % 3 == 2) {
        bullet.broadphase.calculateOverlappingPairs(&bullet.dispatcher);
        ours.broadphase.calculateOverlappingPairs(&ours.dispatcher);
        ASSERT_EQ(State(bullet), State(ours));
      }
    }
  }
  // The cases above reached every branch: proxies in the fixed set, bounds kept by their leaf, and
  // bounds that needed a new one.
  EXPECT_GT(ours.broadphase.m_sets[1].m_leaves, 0);
  EXPECT_TRUE(kept);
  EXPECT_EQ(ours.At(5).getActivationState(), DISABLE_SIMULATION);
}
