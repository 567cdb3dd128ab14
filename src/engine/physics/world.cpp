// [SECTION] index
//   PhysicsSystem   the runtime system, forwarding to PhysicsWorld
//   Membership      colliders and bodies entering and leaving Bullet
//   Shapes          Bullet shapes from collider settings
//   Poses           keeping Bullet in step with the scene
//   Step            forces, the Bullet step, write-back
#include "engine/physics/world.h"

#include "engine/log/log.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Bullet misbehaves on zero-sized shapes; objects scaled to nothing keep a speck.
constexpr float kMinExtent = 1e-4f;
constexpr float kDefaultMargin = 0.04f;
constexpr int kRebalanceInserts = 16;
// How far below the lowest static collider or kinematic body a falling body stops: a default
// camera's far plane, so a camera near the course never sees where it stopped.
constexpr float kFallDepth = 1000;
// How long a dynamic body stays nearly still before it sleeps (Bullet's default is 2 s). The
// pieces a run throws off are soon behind the camera, and resting they cost a step as much as
// moving: a second is long enough for a piece that only paused to move on.
constexpr float kSleepAfter = 1.0f;

bool Newer(const Object* o, const Object* stop, uint64_t since) {
  for (; o && o != stop; o = o->Parent())
    if (o->PoseStamp() > since) return true;
  return false;
}

btTransform PoseOf(const Object* o) {
  return btTransform(ToBt(glm::normalize(o->Rotation())), ToBt(o->Position()));
}

bool Solid(const btCollisionObject& o) {
  return o.getUserIndex() != kBodyObject || !static_cast<const BodyRecord*>(o.getUserPointer())->members.empty();
}

int Depth(const Object* o) {
  int d = 0;
  for (; o; o = o->Parent()) ++d;
  return d;
}

Vec3 Abs(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

}  // namespace

// ==== PhysicsSystem ===========================================================================

PhysicsSystem::PhysicsSystem() : world_(std::make_unique<PhysicsWorld>()) { world_->system = this; }
PhysicsSystem::~PhysicsSystem() = default;

PhysicsSystem* PhysicsSystem::Current() { return HasRuntime() ? CurrentRuntime().physics : nullptr; }

void PhysicsSystem::FixedStep(float dt) { world_->Step(dt); }
void PhysicsSystem::SceneUnloaded() {
  world_->triggerPairs.clear();
  world_->contactPairs.clear();
}
bool PhysicsSystem::Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, LayerMask mask) {
  bool found = world_->Raycast(origin, direction, maxDistance, hit, mask);
  if (rayObserver) rayObserver({origin, direction, maxDistance, mask, found, hit});
  return found;
}
std::vector<RaycastHit> PhysicsSystem::SphereCastAll(Vec3 origin, float radius, Vec3 direction, LayerMask mask) {
  return world_->SphereCastAll(origin, radius, direction, mask);
}
void PhysicsSystem::SyncTransforms() { world_->Sync(false); }
void PhysicsSystem::Add(Collider* c) { world_->Add(c); }
void PhysicsSystem::Remove(Collider* c) { world_->Remove(c); }
void PhysicsSystem::Add(Rigidbody* b) { world_->Add(b); }
void PhysicsSystem::Remove(Rigidbody* b) { world_->Remove(b); }
int PhysicsSystem::ColliderCount() const { return static_cast<int>(world_->colliders.size()); }
int PhysicsSystem::BodyCount() const { return static_cast<int>(world_->bodies.size()); }
int PhysicsSystem::AwakeCount() const {
  int n = 0;
  for (auto& b : world_->bodies) n += !b->kinematic && b->body->isActive();
  return n;
}
uint64_t PhysicsSystem::StepCount() const { return world_->steps; }

// ==== Membership ==============================================================================

PhysicsWorld::PhysicsWorld() {
  world.setGravity(ToBt(Gravity()));
  gDeactivationTime = kSleepAfter;  // Bullet's own, shared by every world
  // Static colliders are placed by hand (with their bounds); only bodies need a refresh per step.
  world.setForceUpdateAllAabbs(false);
  world.getPairCache()->setOverlapFilterCallback(&pairFilter);
  dispatcher.setNearCallback([](btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    if (!TriggerPairTestedHere(pair)) btCollisionDispatcher::defaultNearCallback(pair, d, info);
  });
}

PhysicsWorld::~PhysicsWorld() {
  // Components outliving the system must not call into a dead world.
  for (auto& r : colliders) {
    r->collider->physicsLink.Clear();
    DropObject(*r);
  }
  for (auto& b : bodies) {
    b->rb->physicsLink.Clear();
    world.removeRigidBody(b->body.get());
  }
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
  auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
  auto body = [](const btCollisionObject* o) -> const BodyRecord* {
    return o->getUserIndex() == kBodyObject ? static_cast<const BodyRecord*>(o->getUserPointer()) : nullptr;
  };
  auto collider = [](const btCollisionObject* o) -> const ColliderRecord* {
    return o->getUserIndex() == kColliderObject ? static_cast<const ColliderRecord*>(o->getUserPointer()) : nullptr;
  };
  const BodyRecord* b0 = body(o0);
  const BodyRecord* b1 = body(o1);
  // A body without solid colliders (a cut piece's slice zone holds only a trigger) touches
  // nothing, so it pairs with nothing: no narrow phase, and no shared island that would keep
  // it and what its bounds overlap awake together.
  if ((b0 && b0->members.empty()) || (b1 && b1->members.empty())) return false;
  const ColliderRecord* c0 = collider(o0);
  const ColliderRecord* c1 = collider(o1);
  // A trigger only cares about the solid colliders of bodies other than its own.
  if (c0 && c0->params.trigger) return b1 && b1 != c0->body;
  if (c1 && c1->params.trigger) return b0 && b0 != c1->body;
  // Solid pairs: something must be dynamic, else there is neither response nor message.
  return (b0 && !b0->kinematic) || (b1 && !b1->kinematic);
}

BodyRecord* PhysicsWorld::FindOwner(const Collider* c) const {
  for (const Object* o = c->GetObject(); o; o = o->Parent()) {
    if (o->bodies_ == 0) continue;  // most objects hold none: no cast over their components
    for (auto& comp : o->Components())
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get());
          rb && rb->physicsLink.record && rb->physicsLink.system == system)
        return rb->physicsLink.record;
  }
  return nullptr;
}

void PhysicsWorld::Add(Collider* c) {
  if (c->physicsLink.record) return;
  auto rec = std::make_unique<ColliderRecord>();
  ColliderRecord& r = *rec;
  r.collider = c;
  r.serial = nextSerial++;
  if (dynamic_cast<BoxCollider*>(c))
    r.params.kind = ShapeKind::Box;
  else if (dynamic_cast<SphereCollider*>(c))
    r.params.kind = ShapeKind::Sphere;
  else if (dynamic_cast<CapsuleCollider*>(c))
    r.params.kind = ShapeKind::Capsule;
  else
    r.params.kind = ShapeKind::Mesh;
  r.params = CurrentParams(r);
  r.body = FindOwner(c);
  r.shape = BuildShape(r);
  Attach(r);
  c->physicsLink.system = system;
  c->physicsLink.record = &r;
  r.self = colliders.insert(colliders.end(), std::move(rec));
  r.freshAt = fresh.size();
  fresh.push_back(&r);
  ++c->GetObject()->colliders_;
  ++membership;
  ColliderRecord*& head = onObject[c->GetObject()];
  r.nextOnObject = head;
  head = &r;
  if (!scene) scene = c->GetObject()->GetScene();
  otherScenes = otherScenes || c->GetObject()->GetScene() != scene;
}

void PhysicsWorld::Remove(Collider* c) {
  ColliderRecord* r = c->physicsLink.record;
  if (!r) return;
  Detach(*r);
  StopWaiting(*r);
  c->physicsLink.Clear();
  --c->GetObject()->colliders_;
  ++membership;
  if (auto it = onObject.find(c->GetObject()); it != onObject.end()) {
    ColliderRecord** link = &it->second;
    while (*link && *link != r) link = &(*link)->nextOnObject;
    if (*link) *link = r->nextOnObject;
    if (!it->second) onObject.erase(it);
  }
  // Constant time, so tearing down a course of n colliders costs n, not n squared.
  if (r->freshAt != SIZE_MAX) fresh[r->freshAt] = nullptr;
  colliders.erase(r->self);
}

void PhysicsWorld::Add(Rigidbody* rb) {
  if (rb->physicsLink.record) return;
  ++bodyMembership;
  auto rec = std::make_unique<BodyRecord>();
  BodyRecord& b = *rec;
  b.rb = rb;
  b.serial = nextSerial++;
  b.compound = std::make_unique<btCompoundShape>();
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, b.compound.get());
  b.body = std::make_unique<btRigidBody>(info);
  b.body->setUserPointer(&b);
  b.body->setUserIndex(kBodyObject);
  b.body->setCenterOfMassTransform(PoseOf(rb->GetObject()));
  b.body->setLinearVelocity(ToBt(rb->velocity));
  b.body->setAngularVelocity(ToBt(rb->angularVelocity));
  rb->physicsLink.system = system;
  rb->physicsLink.record = &b;
  ConfigureBody(b);
  world.addRigidBody(b.body.get());
  ++rb->GetObject()->bodies_;
  b.synced = PoseGeneration();
  bodies.push_back(std::move(rec));
  // Colliders below it now belong to it, unless a nearer body holds them.
  const Object* top = rb->GetObject();
  for (auto& r : colliders)
    if (r->collider->GetObject()->IsDescendantOf(top))
      if (BodyRecord* owner = FindOwner(r->collider); owner != r->body) Rehome(*r, owner, r->params);
}

void PhysicsWorld::Remove(Rigidbody* rb) {
  BodyRecord* b = rb->physicsLink.record;
  if (!b) return;
  ++bodyMembership;
  rb->physicsLink.Clear();
  --rb->GetObject()->bodies_;
  WakeAround(*b->body);
  world.removeRigidBody(b->body.get());
  // Its colliders go to the next body up, or become static, where they are now.
  b->members.clear();
  for (auto& r : colliders) {
    if (r->body != b) continue;
    DropObject(*r);
    r->childIndex = -1;
    r->body = FindOwner(r->collider);
    Attach(*r);
  }
  std::erase_if(bodies, [&](auto& u) { return u.get() == b; });
}

void PhysicsWorld::Rehome(ColliderRecord& r, BodyRecord* owner, const ShapeParams& params) {
  Detach(r);
  bool rebuild = !(params == r.params) || !r.shape;
  r.params = params;
  r.body = owner;
  if (rebuild) r.shape = BuildShape(r);
  Attach(r);
}

void PhysicsWorld::DropObject(ColliderRecord& r) {
  if (!r.object) return;
  if (r.object->getBroadphaseHandle()) {
    WakeAround(*r.object);
    world.removeCollisionObject(r.object.get());
  } else if (r.pendingAt != SIZE_MAX) {
    // The waiting list is sorted when flushed, so its order does not matter here.
    ColliderRecord* last = pendingInserts.back();
    pendingInserts[r.pendingAt] = last;
    last->pendingAt = r.pendingAt;
    pendingInserts.pop_back();
    r.pendingAt = SIZE_MAX;
  }
  r.object.reset();
}

void PhysicsWorld::Detach(ColliderRecord& r) {
  if (r.object) {
    DropObject(r);
  } else if (r.body && r.childIndex >= 0) {
    std::erase(r.body->members, &r);
    r.childIndex = -1;
    RebuildCompound(*r.body);
  }
}

void PhysicsWorld::Attach(ColliderRecord& r) {
  r.synced = PoseGeneration();
  if (!r.shape) return;
  if (r.InCompound()) {
    r.body->members.push_back(&r);
    RebuildCompound(*r.body);
    return;
  }
  r.object = std::make_unique<btCollisionObject>();
  btCollisionObject& o = *r.object;
  o.setCollisionShape(r.shape.get());
  o.setUserPointer(&r);
  o.setUserIndex(kColliderObject);
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (r.params.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  o.setCollisionFlags(flags);
  // Asleep, so Bullet never refreshes its bounds or tests it against other sleepers.
  o.setActivationState(ISLAND_SLEEPING);
  r.pendingAt = pendingInserts.size();
  pendingInserts.push_back(&r);
}

void PhysicsWorld::InsertPending() {
  // Bullet's bounding-volume tree degenerates into a list when fed objects in spatial order,
  // as a course builder makes them; a scrambled order keeps it shallow.
  auto key = [](const ColliderRecord* r) { return r->serial * 0x9E3779B97F4A7C15ull; };
  std::sort(pendingInserts.begin(), pendingInserts.end(),
            [&](const ColliderRecord* a, const ColliderRecord* b) { return key(a) < key(b); });
  uint64_t gen = PoseGeneration();
  for (ColliderRecord* r : pendingInserts) {
    r->pendingAt = SIZE_MAX;
    r->object->setWorldTransform(ColliderWorld(*r));
    world.addCollisionObject(r->object.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
    r->synced = gen;
  }
  insertsSinceRebalance += static_cast<int>(pendingInserts.size());
  quietSteps = 0;
  pendingInserts.clear();
}

void PhysicsWorld::RebuildCompound(BodyRecord& b) {
  bool inWorld = b.body->getBroadphaseHandle() != nullptr;
  if (inWorld) {
    WakeAround(*b.body);
    world.removeRigidBody(b.body.get());
  }
  // One box, sphere or capsule is handed to Bullet as it is, with the body's frame at its centre:
  // no compound to walk in every pair, and the centre of mass where a solid piece has it.
  const bool centred = b.members.size() == 1 && b.members[0]->params.kind != ShapeKind::Mesh;
  if (centred || b.centred) {
    // The object stays where Bullet has it; only the body's frame moves within it.
    const btTransform object = b.body->getWorldTransform() * b.centre.inverse();
    b.centre = centred ? ColliderInBody(*b.members[0]) : btTransform::getIdentity();
    b.body->setCenterOfMassTransform(object * b.centre);
    b.centred = centred;
  }
  auto compound = std::make_unique<btCompoundShape>();
  if (centred) {
    b.members[0]->childIndex = 0;
    b.body->setCollisionShape(b.members[0]->shape.get());
  } else {
    for (size_t i = 0; i < b.members.size(); ++i) {
      ColliderRecord* m = b.members[i];
      m->childIndex = static_cast<int>(i);
      compound->addChildShape(ColliderInBody(*m), m->shape.get());
    }
    b.body->setCollisionShape(compound.get());
  }
  b.compound = std::move(compound);
  ConfigureBody(b);
  if (inWorld) world.addRigidBody(b.body.get());
}

void PhysicsWorld::ConfigureBody(BodyRecord& b) {
  Rigidbody* rb = b.rb;
  ++bodyModes;
  b.kinematic = rb->isKinematic;
  b.gravity = rb->useGravity;
  b.mass = rb->mass;
  btRigidBody& body = *b.body;
  if (b.kinematic) {
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setCollisionFlags((body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                           btCollisionObject::CF_KINEMATIC_OBJECT);
  } else {
    float mass = rb->mass;
    if (!(mass > 0) || !std::isfinite(mass)) {
      if (!b.massReported)
        LogError("Rigidbody on '" + rb->GetObject()->Name() + "': mass must be above 0, got " + FormatFloat(mass) +
                 "; using 1");
      b.massReported = true;
      mass = 1;
    }
    btVector3 inertia(mass / 6, mass / 6, mass / 6);  // a unit cube, for a body without colliders
    if (b.centred) {
      // The box around the shape, as a compound takes it.
      btVector3 lo, hi;
      b.body->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
      const btVector3 l = hi - lo;
      inertia = btVector3(l.y() * l.y() + l.z() * l.z(), l.x() * l.x() + l.z() * l.z(), l.x() * l.x() + l.y() * l.y()) *
                (mass / 12);
    } else if (!b.members.empty()) {
      b.compound->calculateLocalInertia(mass, inertia);
    }
    body.setMassProps(mass, inertia);
    body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
  }
  body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  body.setGravity(b.gravity && !b.kinematic ? ToBt(Gravity()) : btVector3(0, 0, 0));
  body.updateInertiaTensor();
  // Dynamic bodies at rest fall asleep and cost nothing until something wakes them: a force or
  // velocity, a teleport, a new mode, or a collider near them leaving or moving (WakeAround).
  // Kinematic bodies stay awake, so what they touch wakes.
  if (b.kinematic) {
    body.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    body.forceActivationState(ACTIVE_TAG);
    body.setDeactivationTime(0);
  }
}

void PhysicsWorld::BoundsOf(const btCollisionObject& o, btVector3& lo, btVector3& hi) {
  if (Solid(o)) {
    lo = o.getBroadphaseHandle()->m_aabbMin;
    hi = o.getBroadphaseHandle()->m_aabbMax;
    return;
  }
  // An empty shape is a point, grown by Bullet's contact threshold; a dynamic body's bounds also
  // take in its predicted pose, which is its pose between steps.
  const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
  lo = o.getWorldTransform().getOrigin() - threshold;
  hi = o.getWorldTransform().getOrigin() + threshold;
}

btDbvtVolume PhysicsWorld::WakeBounds(const btCollisionObject& o) {
  // A margin, so a body resting on the very top of the collider is found.
  const btVector3 pad(0.05f, 0.05f, 0.05f);
  btVector3 lo, hi;
  BoundsOf(o, lo, hi);
  return btDbvtVolume::FromMM(lo - pad, hi + pad);
}

void PhysicsWorld::WakeAround(const btCollisionObject& o, const btDbvtVolume* before) {
  const btBroadphaseProxy* proxy = o.getBroadphaseHandle();
  if (!proxy || sleepers == 0) return;
  // The bodies are few: each sleeper's broadphase leaf is tested against the bounds, which
  // finds exactly the sleepers a query of Bullet's tree would, without walking the tree.
  const btDbvtVolume bounds = WakeBounds(o);
  // A trigger never reports its own body, and a body without solid colliders can neither rest
  // on anything nor enter a trigger: waking either would only set it moving (a cut piece's
  // slice zone, asleep below the road, was woken by its own trigger whenever its parent moved).
  const ColliderRecord* c =
      o.getUserIndex() == kColliderObject ? static_cast<const ColliderRecord*>(o.getUserPointer()) : nullptr;
  const BodyRecord* own = c && c->params.trigger ? c->body : nullptr;
  for (auto& b : bodies) {
    btRigidBody* other = b->body.get();
    if (other == &o || b.get() == own || b->members.empty() || other->getActivationState() != ISLAND_SLEEPING) continue;
    const auto* p = static_cast<const btDbvtProxy*>(other->getBroadphaseHandle());
    if (p && p->leaf && (Intersect(p->leaf->volume, bounds) || (before && Intersect(p->leaf->volume, *before))))
      other->activate(true);
  }
}

// ==== Shapes ==================================================================================

ShapeParams PhysicsWorld::CurrentParams(const ColliderRecord& r) const {
  ShapeParams p;
  const Collider* c = r.collider;
  p.kind = r.params.kind;
  p.center = c->center;
  p.trigger = c->isTrigger;
  p.scale = Abs(c->GetObject()->LossyScale());
  switch (p.kind) {
    case ShapeKind::Box: p.size = static_cast<const BoxCollider*>(c)->size; break;
    case ShapeKind::Sphere: p.radius = static_cast<const SphereCollider*>(c)->radius; break;
    case ShapeKind::Capsule:
      p.radius = static_cast<const CapsuleCollider*>(c)->radius;
      p.height = static_cast<const CapsuleCollider*>(c)->height;
      break;
    case ShapeKind::Mesh: p.mesh = static_cast<const MeshCollider*>(c)->mesh; break;
  }
  return p;
}

const MeshShape* PhysicsWorld::Mesh(const std::string& name) {
  if (auto it = meshes.find(name); it != meshes.end()) return it->second.get();
  const PrimitiveMesh* pm = FindPrimitiveMesh(name);
  if (!pm) return nullptr;
  auto m = std::make_unique<MeshShape>();
  m->mesh = pm;
  // Bullet only reads through these pointers.
  m->array = std::make_unique<btTriangleIndexVertexArray>(
      pm->TriangleCount(), const_cast<int*>(pm->indices.data()), static_cast<int>(3 * sizeof(int)),
      static_cast<int>(pm->positions.size()), const_cast<float*>(&pm->positions[0].x), static_cast<int>(sizeof(Vec3)));
  m->bvh = std::make_unique<btBvhTriangleMeshShape>(m->array.get(), true);
  m->bvh->setMargin(0.01f);
  return meshes.emplace(name, std::move(m)).first->second.get();
}

std::unique_ptr<btCollisionShape> PhysicsWorld::BuildShape(ColliderRecord& r) {
  const ShapeParams& p = r.params;
  Vec3 s = glm::max(p.scale, Vec3(kMinExtent));
  std::unique_ptr<btCollisionShape> shape;
  r.mesh = nullptr;
  switch (p.kind) {
    case ShapeKind::Box: {
      Vec3 half = glm::max(Abs(p.size) * s * 0.5f, Vec3(kMinExtent));
      auto box = std::make_unique<btBoxShape>(ToBt(half));
      // The margin lies inside the box; it must stay thinner than the box.
      box->setMargin(std::min(kDefaultMargin, 0.25f * std::min({half.x, half.y, half.z})));
      shape = std::move(box);
      break;
    }
    case ShapeKind::Sphere:
      shape = std::make_unique<btSphereShape>(std::max(std::fabs(p.radius) * std::max({s.x, s.y, s.z}), kMinExtent));
      break;
    case ShapeKind::Capsule: {
      float radius = std::max(std::fabs(p.radius) * std::max(s.x, s.z), kMinExtent);
      float straight = std::max(std::fabs(p.height) * s.y - 2 * radius, 0.0f);
      shape = std::make_unique<btCapsuleShape>(radius, straight);
      break;
    }
    case ShapeKind::Mesh: {
      r.mesh = Mesh(p.mesh);
      if (!r.mesh) {
        if (reportedMeshes.insert(p.mesh).second)
          LogError("MeshCollider on '" + r.collider->GetObject()->Name() + "': mesh '" + p.mesh +
                   "' is not a primitive (cube, sphere, cylinder, capsule, plane, quad); the collider takes no part");
        return nullptr;
      }
      shape = std::make_unique<btScaledBvhTriangleMeshShape>(r.mesh->bvh.get(), ToBt(s));
      break;
    }
  }
  shape->setUserPointer(&r);
  return shape;
}

// ==== Poses ===================================================================================

btTransform PhysicsWorld::ColliderWorld(const ColliderRecord& r) const {
  const Object* o = r.collider->GetObject();
  Vec3 centre = Vec3(o->LocalToWorld() * Vec4(r.params.center, 1.0f));
  return btTransform(ToBt(glm::normalize(o->Rotation())), ToBt(centre));
}

btTransform PhysicsWorld::ColliderInBody(const ColliderRecord& r) const {
  const btTransform& pose = ObjectPose(*r.body);
  const Object* o = r.collider->GetObject();
  if (o != r.body->rb->GetObject()) return pose.inverseTimes(ColliderWorld(r));
  // On the body's own object its rotation is the pose's, from the same quaternion bit for bit.
  const Vec3 centre = Vec3(o->LocalToWorld() * Vec4(r.params.center, 1.0f));
  return pose.inverseTimes(btTransform(pose.getBasis(), ToBt(centre)));
}

btTransform PhysicsWorld::MemberWorld(const ColliderRecord& r) const {
  if (r.body->centred) return r.body->body->getWorldTransform();
  return r.body->body->getWorldTransform() * r.body->compound->getChildTransform(r.childIndex);
}

btTransform PhysicsWorld::BodyPose(const BodyRecord& b) const {
  const btTransform& t = ObjectPose(b);
  return b.centred ? t * b.centre : t;
}

const btTransform& PhysicsWorld::ObjectPose(const BodyRecord& b) const {
  if (const uint64_t gen = PoseGeneration(); b.objectPoseAt != gen) {
    b.objectPose = PoseOf(b.rb->GetObject());
    b.objectPoseAt = gen;
  }
  return b.objectPose;
}

bool PhysicsWorld::Seen(const ColliderRecord& r, LayerMask mask) const {
  return !r.params.trigger && mask.Contains(r.collider->GetObject()->Layer());
}

bool PhysicsWorld::SeenMember(const BodyRecord& b, LayerMask mask) const {
  for (const ColliderRecord* m : b.members)
    if (Seen(*m, mask)) return true;
  return false;
}

void PhysicsWorld::PlaceBody(BodyRecord& b) {
  // A transform write teleports, kinematic bodies included: Bullet derives no velocity
  // from it, so a body reset across the course does not fling what it touches.
  btTransform t = BodyPose(b);
  b.body->setCenterOfMassTransform(t);
  b.body->setInterpolationWorldTransform(t);  // Bullet keeps the old one for kinematic bodies
  if (!b.members.empty()) world.UpdateBounds(b.body.get());
  if (!b.kinematic) b.body->activate(true);
  if (!b.rescaleMembers) placed.push_back(&b);
  b.rescaleMembers = true;
}

void PhysicsWorld::Wait(ColliderRecord& r) {
  if (r.waitingAt != SIZE_MAX) return;
  r.waitingAt = waitingColliders.size();
  waitingColliders.push_back(&r);
}

void PhysicsWorld::StopWaiting(ColliderRecord& r) {
  if (r.waitingAt == SIZE_MAX) return;
  waitingColliders[r.waitingAt] = nullptr;
  r.waitingAt = SIZE_MAX;
}

void PhysicsWorld::Sync(bool full, const LayerMask* seenBy) {
  FlushInserts();
  uint64_t gen = PoseGeneration();
  for (ColliderRecord* r : fresh)
    if (r)
      if (ShapeParams p = CurrentParams(*r); !(p == r->params)) Rehome(*r, r->body, p);
  if (full) {
    for (ColliderRecord* r : fresh)
      if (r) r->freshAt = SIZE_MAX;
    fresh.clear();
  }
  FlushInserts();
  if (!full && gen == syncedGeneration) {
    // Nothing moved since the last sync: only what that one left waiting may be due now.
    bool due = false;
    for (const ColliderRecord* r : waitingColliders)
      if (r && (!seenBy || (r->InCompound() ? SeenMember(*r->body, *seenBy) : Seen(*r, *seenBy)))) {
        due = true;
        break;
      }
    if (!due) return;
  }
  // Every pose write since the last sync is in the scene's list of moved objects: a collider
  // not at or under one of them has not moved, unless an earlier sync left it waiting.
  if (scene)
    scene->TakeMovedObjects(movedObjects);
  else
    movedObjects.clear();
  ++syncs;
  waitingBodies.clear();
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    Rigidbody* rb = b.rb;
    b.waiting = false;
    if (full && (b.kinematic != rb->isKinematic || b.gravity != rb->useGravity || b.mass != rb->mass)) {
      world.removeRigidBody(b.body.get());
      ConfigureBody(b);
      world.addRigidBody(b.body.get());
    }
    if (Newer(rb->GetObject(), nullptr, b.synced)) {
      // A body the query cannot meet (no member it sees, or none at all) keeps its old pose,
      // stamp and bounds until a sync that needs it, at the latest the step's.
      if (seenBy && !SeenMember(b, *seenBy)) {
        b.waiting = true;
        waitingBodies.push_back(&b);
        continue;
      }
      PlaceBody(b);
    }
    b.synced = gen;
  }
  reshaped.clear();
  lastParent = lastStop = nullptr;
  lastSince = 0;
  lastNewer = false;
  {
    // Only what moved, waits or (in a full sync) has new settings, in the order the colliders
    // entered: a collider none of these applies to would be left as it is by SyncCollider.
    candidates.clear();
    // Moves are known only from the one scene's list: colliders elsewhere are all looked at.
    if (full)
      for (auto& rp : colliders)
        if (!scene || otherScenes || SettingsChanged(*rp)) rp->candidate = syncs, candidates.push_back(rp.get());
    if (!movedObjects.empty() && (walkedHierarchy != HierarchyGeneration() || walkedMembership != membership)) {
      ++walkedEpoch;
      walkedKept = 0;
      walkedColliders.clear();
      walkedHierarchy = HierarchyGeneration();
      walkedMembership = membership;
    }
    for (const Ref<Object>& m : movedObjects)
      if (const Object* o = m.Get()) {
        // Most moved objects were walked before: their colliders come from the kept list.
        const uint32_t slot = o->SlotIndex(), slotGen = o->SlotGeneration();
        size_t at = (slot * 0x9E3779B1u) & (kWalkedTable - 1);
        const WalkedSubtree* kept = nullptr;
        for (; walkedSubtrees[at].epoch == walkedEpoch; at = (at + 1) & (kWalkedTable - 1))
          if (walkedSubtrees[at].slot == slot && walkedSubtrees[at].gen == slotGen) {
            kept = &walkedSubtrees[at];
            break;
          }
        if (!kept) {
          ListMoved(o, at);
          continue;
        }
        for (size_t i = kept->begin; i < kept->end; ++i)
          if (ColliderRecord* r = walkedColliders[i]; r->candidate != syncs) {
            r->candidate = syncs;
            candidates.push_back(r);
          }
      }
    for (BodyRecord* b : placed)
      for (ColliderRecord* r : b->members)
        if (r->candidate != syncs) r->candidate = syncs, candidates.push_back(r);
    for (ColliderRecord* r : waitingColliders)
      if (r) {
        r->waitingAt = SIZE_MAX;
        if (r->candidate != syncs) r->candidate = syncs, candidates.push_back(r);
      }
    waitingColliders.clear();
    std::sort(candidates.begin(), candidates.end(),
              [](const ColliderRecord* a, const ColliderRecord* b) { return a->serial < b->serial; });
    for (ColliderRecord* r : candidates) {
      // A member follows its body; a static collider or trigger waits if the query cannot see it.
      if (seenBy && (r->InCompound() ? r->body->waiting : !Seen(*r, *seenBy))) {
        Wait(*r);
        continue;
      }
      SyncCollider(*r, full, gen);
    }
    // A waiting body that now holds a collider the query sees (one was just re-parented into
    // it) is placed after all, with its members.
    for (BodyRecord* b : waitingBodies) {
      if (!seenBy || !SeenMember(*b, *seenBy)) continue;
      PlaceBody(*b);
      b->waiting = false;
      b->synced = gen;
      stillWaiting.assign(b->members.begin(), b->members.end());
      for (ColliderRecord* m : stillWaiting) {
        StopWaiting(*m);
        SyncCollider(*m, false, gen);
      }
    }
  }
  movedObjects.clear();
  FlushInserts();
  for (BodyRecord* b : reshaped) {
    if (!b->centred) b->compound->recalculateLocalAabb();
    world.UpdateBounds(b->body.get());
  }
  for (BodyRecord* b : placed) b->rescaleMembers = false;
  placed.clear();
  syncedGeneration = gen;
}

void PhysicsWorld::ListMoved(const Object* top, size_t at) {
  const size_t begin = walkedColliders.size();
  walk.clear();
  walk.push_back(top);
  while (!walk.empty()) {
    const Object* o = walk.back();
    walk.pop_back();
    if (o->colliders_ > 0)
      if (auto it = onObject.find(o); it != onObject.end())
        for (ColliderRecord* r = it->second; r; r = r->nextOnObject) {
          if (r->candidate != syncs) {
            r->candidate = syncs;
            candidates.push_back(r);
          }
          walkedColliders.push_back(r);
        }
    for (auto& ch : o->Children()) walk.push_back(ch.get());
  }
  // Kept while the table stays sparse enough to find an entry in a probe or two.
  if (walkedKept < kWalkedTable / 2) {
    walkedSubtrees[at] = {top->SlotIndex(), top->SlotGeneration(), walkedEpoch, static_cast<uint32_t>(begin),
                          static_cast<uint32_t>(walkedColliders.size())};
    ++walkedKept;
  } else {
    walkedColliders.resize(begin);
  }
}

void PhysicsWorld::SyncCollider(ColliderRecord& r, bool full, uint64_t gen) {
  const Object* o = r.collider->GetObject();
  const Object* stop = r.InCompound() ? r.body->rb->GetObject() : nullptr;
  bool moved = o != stop && o->PoseStamp() > r.synced;
  if (!moved && o != stop) {
    const Object* parent = o->Parent();
    if (parent != lastParent || stop != lastStop || r.synced != lastSince) {
      lastParent = parent;
      lastStop = stop;
      lastSince = r.synced;
      lastNewer = Newer(parent, stop, r.synced);
    }
    moved = lastNewer;
  }
  moved = moved || (r.InCompound() && r.body->rescaleMembers);
  if (!moved && !full) return;
  // The shape is rebuilt when its scale or (in a full sync) its settings differ; the settings
  // are compared where they lie, and copied out only for a rebuild.
  const Vec3 scale = Abs(o->LossyScale());
  const bool reshape = !(scale == r.params.scale) || (full && SettingsChanged(r));
  // Only a pose write can re-parent, so ownership is looked at again only then, and only if
  // the hierarchy or the set of bodies changed since it was last looked for.
  BodyRecord* owner = r.body;
  if (moved && (r.ownerHierarchy != HierarchyGeneration() || r.ownerBodies != bodyMembership)) {
    owner = FindOwner(r.collider);
    r.ownerHierarchy = HierarchyGeneration();
    r.ownerBodies = bodyMembership;
  }
  if (owner != r.body || reshape) {
    ShapeParams p = full ? CurrentParams(r) : r.params;
    p.scale = scale;
    Rehome(r, owner, p);
  } else if (moved && r.object) {
    // Sleepers by where it was or where it goes wake: one walk over the bodies after the move,
    // as nothing in the move looks at sleep.
    const btDbvtVolume before = sleepers > 0 ? WakeBounds(*r.object) : btDbvtVolume();
    r.object->setWorldTransform(ColliderWorld(r));
    world.UpdateBounds(r.object.get());
    WakeAround(*r.object, &before);
  } else if (moved && r.childIndex >= 0) {
    // The compound's bounds are recomputed once per body after the walk.
    if (r.body->centred) {
      // The body's frame follows its only collider.
      r.body->centre = ColliderInBody(r);
      r.body->body->setWorldTransform(ObjectPose(*r.body) * r.body->centre);
    } else {
      r.body->compound->updateChildTransform(r.childIndex, ColliderInBody(r), false);
    }
    if (reshaped.empty() || reshaped.back() != r.body) reshaped.push_back(r.body);
  }
  r.synced = gen;
}

// ==== Step ====================================================================================

// As Bullet's own: damping, then the predicted pose. A sleeper has zero velocity and a pose that
// only a teleport changes (which wakes it), so its prediction is the same every step once made.
void DynamicsWorld::predictUnconstraintMotion(btScalar timeStep) {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); i++) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (body->isStaticOrKinematicObject()) continue;
    auto* rec = static_cast<BodyRecord*>(body->getUserPointer());
    const bool atRest = body->getActivationState() == ISLAND_SLEEPING && body->getLinearVelocity().isZero() &&
                        body->getAngularVelocity().isZero();
    if (atRest && rec->predictedAtRest) continue;
    body->applyDamping(timeStep);
    body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
    rec->predictedAtRest = atRest;
  }
}

// Bullet derives a kinematic body's velocity from its move since the last step. Ours move only
// by teleports, which set that pose too (PlaceBody): the move is none, and so is the velocity.
// Every body is a non-static one (ConfigureBody), so these are all the rigid bodies.
void DynamicsWorld::saveKinematicState(btScalar) {
  const btVector3 none(0, 0, 0);
  for (int i = 0; i < m_nonStaticRigidBodies.size(); i++) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (body->getActivationState() == ISLAND_SLEEPING || !body->isKinematicObject()) continue;
    body->setLinearVelocity(none);
    body->setAngularVelocity(none);
    body->setInterpolationLinearVelocity(none);
    body->setInterpolationAngularVelocity(none);
    body->setInterpolationWorldTransform(body->getWorldTransform());
  }
}

// As Bullet's own, leaving out the bodies that have no bounds to keep. The awake bodies are
// refreshed in the order of Bullet's object list, as its own walk over that list would: the
// broadphase finds new pairs in the order bounds move.
void DynamicsWorld::updateAabbs() {
  auto due = [&](const btCollisionObject& o) {
    return Solid(o) && !(afterStep && o.isKinematicObject());
  };
  if (m_forceUpdateAllAabbs) {
    for (int i = 0; i < m_collisionObjects.size(); i++)
      if (due(*m_collisionObjects[i])) UpdateBounds(m_collisionObjects[i]);
    return;
  }
  awake.clear();
  for (int i = 0; i < m_nonStaticRigidBodies.size(); i++) {
    btRigidBody* o = m_nonStaticRigidBodies[i];
    if (!o->isActive() || !due(*o)) continue;
    size_t at = awake.size();
    awake.push_back(o);
    for (; at > 0 && awake[at - 1]->getWorldArrayIndex() > o->getWorldArrayIndex(); --at)
      std::swap(awake[at - 1], awake[at]);
  }
  for (btCollisionObject* o : awake) UpdateBounds(o);
}

void DynamicsWorld::UpdateBounds(btCollisionObject* o) {
  btVector3 lo, hi;
  o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
  const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
  lo -= threshold;
  hi += threshold;
  // After a step or a teleport the interpolation pose is the pose, bit for bit: its bounds would be
  // the same ones again.
  if (getDispatchInfo().m_useContinuous && o->getInternalType() == btCollisionObject::CO_RIGID_BODY &&
      !o->isStaticOrKinematicObject() &&
      !SameBits(o->getInterpolationWorldTransform(), o->getWorldTransform())) {
    btVector3 lo2, hi2;
    o->getCollisionShape()->getAabb(o->getInterpolationWorldTransform(), lo2, hi2);
    lo2 -= threshold;
    hi2 += threshold;
    lo.setMin(lo2);
    hi.setMax(hi2);
  }
  // Bounds anywhere near the size Bullet rejects are left to it, with its own test and report.
  auto* proxy = static_cast<btDbvtProxy*>(o->getBroadphaseHandle());
  if (!proxy || !(o->isStaticObject() || (hi - lo).length2() < btScalar(1e10))) {
    updateSingleAabb(o);
    return;
  }
  auto& bp = *static_cast<btDbvtBroadphase*>(getBroadphase());
  const btDbvtVolume bounds = btDbvtVolume::FromMM(lo, hi);
  if (proxy->stage == btDbvtBroadphase::STAGECOUNT || !proxy->leaf->volume.Contain(bounds)) {
    bp.setAabb(proxy, lo, hi, m_dispatcher1);
    return;
  }
  // What Bullet's setAabb does for bounds its leaf still holds.
  ++bp.m_updates_call;
  btDbvtProxy*& from = bp.m_stageRoots[proxy->stage];
  if (proxy->links[0])
    proxy->links[0]->links[1] = proxy->links[1];
  else
    from = proxy->links[1];
  if (proxy->links[1]) proxy->links[1]->links[0] = proxy->links[0];
  proxy->m_aabbMin = lo;
  proxy->m_aabbMax = hi;
  proxy->stage = bp.m_stageCurrent;
  btDbvtProxy*& to = bp.m_stageRoots[bp.m_stageCurrent];
  proxy->links[0] = nullptr;
  proxy->links[1] = to;
  if (to) to->links[0] = proxy;
  to = proxy;
}

// Bullet predicts each awake body's pose here only to see whether it moves far enough for a
// swept test; no body has a swept-test threshold, so the prediction would go unused.
void DynamicsWorld::createPredictiveContacts(btScalar timeStep) {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); i++)
    if (m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0) {
      btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
      return;
    }
  releasePredictiveContacts();
  for (int i = 0; i < m_nonStaticRigidBodies.size(); i++) m_nonStaticRigidBodies[i]->setHitFraction(1.f);
}

// Bullet hands interpolated poses to bodies' motion states; ours have none (the step writes
// poses back itself).
void DynamicsWorld::synchronizeMotionStates() {}

void PhysicsWorld::Step(float dt) {
  Sync(true);
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    Rigidbody* rb = b.rb;
    // A sleeper that nothing set moving stays asleep (the test is made for sleepers alone).
    auto still = [rb] {
      return rb->velocity == Vec3(0) && rb->angularVelocity == Vec3(0) && rb->pendingForce == Vec3(0) &&
             rb->pendingVelocityChange == Vec3(0);
    };
    if (!b.kinematic && (b.body->isActive() || !still())) {
      if (!b.body->isActive()) b.body->activate(true);
      float mass = b.body->getInvMass() > 0 ? 1.0f / b.body->getInvMass() : 1.0f;
      Vec3 v = rb->velocity + rb->pendingForce * (dt / mass) + rb->pendingVelocityChange;
      b.body->setLinearVelocity(ToBt(v));
      b.body->setAngularVelocity(ToBt(rb->angularVelocity));
    }
    rb->pendingForce = Vec3(0);
    rb->pendingVelocityChange = Vec3(0);
  }

  // One step of exactly dt: the runtime owns the accumulator.
  world.stepSimulation(dt, 0);
  ++steps;
  // Bounds at the new poses, for the queries that come before the next step.
  world.afterStep = true;
  world.updateAabbs();
  world.afterStep = false;
  SettleFallen();
  // Two steps after the last insert Bullet has moved the new static objects into its tree
  // of resting ones, one by one; a top-down rebuild then keeps that tree balanced.
  if (insertsSinceRebalance >= kRebalanceInserts && ++quietSteps > 2) {
    broadphase.m_sets[1].optimizeTopDown(8);
    insertsSinceRebalance = 0;
    quietSteps = 0;
  }

  // Parents first, so a child body's pose is written under its parent's new one.
  // A stable insertion sort by depth into a kept list: the same order as a stable sort, and no
  // allocation once the list has grown to the number of bodies. The order changes only with the
  // set of bodies, their modes or the hierarchy, so it is kept until one of those does.
  if (orderBodies != bodyMembership || orderModes != bodyModes || orderHierarchy != HierarchyGeneration()) {
    dynamicBodies.clear();
    for (auto& b : bodies) {
      if (b->kinematic) continue;
      const int depth = Depth(b->rb->GetObject());
      size_t at = dynamicBodies.size();
      dynamicBodies.emplace_back(depth, b.get());
      for (; at > 0 && dynamicBodies[at - 1].first > depth; --at) std::swap(dynamicBodies[at - 1], dynamicBodies[at]);
    }
    orderBodies = bodyMembership;
    orderModes = bodyModes;
    orderHierarchy = HierarchyGeneration();
  }
  sleepers = 0;
  for (auto& [depth, b] : dynamicBodies) sleepers += !b->body->isActive();
  for (auto& [depth, b] : dynamicBodies) {
    Object* o = b->rb->GetObject();
    // A sleeper has not moved: it is written only to take the zero velocity Bullet gives it on
    // falling asleep, or to stay where it is when a body above it in the hierarchy was just moved.
    if (!b->body->isActive() && b->rb->velocity == Vec3(0) && b->rb->angularVelocity == Vec3(0) &&
        !Newer(o->Parent(), nullptr, b->synced))
      continue;
    const btTransform& pose = b->body->getWorldTransform();
    const btTransform t = b->centred ? pose * b->centre.inverse() : pose;
    o->SetPosition(FromBt(t.getOrigin()));
    o->SetRotation(glm::normalize(FromBt(t.getRotation())));
    b->rb->velocity = FromBt(b->body->getLinearVelocity());
    b->rb->angularVelocity = FromBt(b->body->getAngularVelocity());
  }
  // Those writes came from Bullet: they are no teleports.
  uint64_t gen = PoseGeneration();
  for (auto& [depth, b] : dynamicBodies) b->synced = gen;

  CollectContacts();
  SendMessages();
}

// A dynamic body that has fallen kFallDepth below every static collider and kinematic body (and
// their triggers), and is still going down, has nothing left below it to meet: it falls asleep
// where it is, so a piece that left the course costs nothing from then on. Its triggers must be
// that low too. The static colliders are measured again only when a body may be that low, so a
// step without one costs a walk over the bodies.
void PhysicsWorld::SettleFallen() {
  float kinematicBottom = BT_LARGE_FLOAT;
  bool maybe = false;
  btVector3 lo, hi;
  for (auto& b : bodies) {
    if (!b->body->getBroadphaseHandle()) continue;
    BoundsOf(*b->body, lo, hi);
    if (b->kinematic)
      kinematicBottom = std::min(kinematicBottom, lo.y());
    else if (b->body->isActive())
      maybe = maybe || !staticBottomKnown || hi.y() < staticBottom - kFallDepth;
  }
  if (!maybe) return;
  // An empty world has no bottom; without a static collider only kinematic bodies count.
  float bottom = BT_LARGE_FLOAT;
  for (auto& b : bodies) b->triggerTop = -BT_LARGE_FLOAT;
  for (auto& r : colliders) {
    const btBroadphaseProxy* p = r->object ? r->object->getBroadphaseHandle() : nullptr;
    if (!p) continue;
    if (r->body && !r->body->kinematic)
      r->body->triggerTop = std::max(r->body->triggerTop, p->m_aabbMax.y());
    else if (!r->body)
      bottom = std::min(bottom, p->m_aabbMin.y());
    else
      kinematicBottom = std::min(kinematicBottom, p->m_aabbMin.y());  // a kinematic body's trigger
  }
  staticBottom = bottom;
  staticBottomKnown = true;
  bottom = std::min(bottom, kinematicBottom);
  if (bottom >= BT_LARGE_FLOAT) return;
  const float limit = bottom - kFallDepth;
  for (auto& b : bodies) {
    btRigidBody& body = *b->body;
    if (b->kinematic || !body.getBroadphaseHandle() || !body.isActive()) continue;
    BoundsOf(body, lo, hi);
    if (hi.y() >= limit || b->triggerTop >= limit) continue;
    if (body.getLinearVelocity().y() > 0 || body.getGravity().y() > 0) continue;  // may still come back up
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.setActivationState(ISLAND_SLEEPING);
    body.setDeactivationTime(gDeactivationTime);  // a sleeper with no still time would be woken
  }
}

}  // namespace engine
