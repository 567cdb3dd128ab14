// Trigger and collision messages from the contact manifolds of one step.
#include "engine/physics/world.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace engine {
namespace {

// Links bullet_memory.cpp into every program with physics: its allocator is installed before
// main, ahead of Bullet's first block.
[[maybe_unused]] const bool kBulletMemoryLinked = BulletMemoryPooled();

// Manifolds keep points a little apart too (Bullet's contact threshold); only real touches count.
constexpr float kTouching = 0.0f;

// Nearest point of the segment from -half to +half along y to p.
btVector3 OnSegment(const btVector3& p, btScalar half) {
  return btVector3(0, std::clamp(p.y(), -half, half), 0);
}

// The core of a shape (what is left when its margin is taken off) as a box, a segment along y or
// a point, in its own frame, and its margin: Bullet's convex shapes are their core grown by the
// margin, so a box's edges are rounded by its margin.
struct Core {
  ShapeKind kind;
  btVector3 half{0, 0, 0};   // box: half extents of the core; capsule: half height in y
  btScalar margin = 0;
};

Core CoreOf(const ColliderRecord& r) {
  switch (r.params.kind) {
    case ShapeKind::Box: {
      const auto& box = static_cast<const btBoxShape&>(*r.shape);
      return {ShapeKind::Box, box.getHalfExtentsWithoutMargin(), box.getMargin()};
    }
    case ShapeKind::Sphere:
      return {ShapeKind::Sphere, {0, 0, 0}, static_cast<const btSphereShape&>(*r.shape).getRadius()};
    case ShapeKind::Capsule: {
      const auto& capsule = static_cast<const btCapsuleShape&>(*r.shape);
      return {ShapeKind::Capsule, {0, capsule.getHalfHeight(), 0}, capsule.getRadius()};
    }
    case ShapeKind::Mesh: break;
  }
  return {ShapeKind::Mesh};
}

// Whether a sphere of radius r at world point c touches the shape at pose w.
bool SphereTouches(const btVector3& c, btScalar r, const Core& core, const btTransform& w) {
  const btVector3 p = w.invXform(c);
  btVector3 nearest(0, 0, 0);
  if (core.kind == ShapeKind::Box) {
    nearest = p;
    nearest.setMax(-core.half);
    nearest.setMin(core.half);
  } else if (core.kind == ShapeKind::Capsule) {
    nearest = OnSegment(p, core.half.y());
  }
  const btScalar reach = r + core.margin;
  return (p - nearest).length2() <= reach * reach;
}

// Whether a component on o takes this physics message: the others are not sent one.
bool Listens(const Object* o, ListenCache& cache, uint32_t message) {
  const Scene* scene = o->GetScene();
  if (!scene || cache.scene != scene || cache.at != scene->StructureChanges()) {
    uint32_t messages = 0;
    for (const auto& c : o->Components()) messages |= c->ContactMessages();
    if (!scene) return messages & message;
    cache = {scene, scene->StructureChanges(), messages};
  }
  return cache.messages & message;
}

}  // namespace

// Triggers need only whether they touch. A sphere against a box, sphere or capsule (either one
// the trigger) is met here exactly, margins included; Bullet's general convex test for a sphere
// in a box (GJK, then EPA once they overlap) was a tenth of a minute of level 1, its cut halves
// lying in the slice zones.
bool PhysicsWorld::TouchTestedHere(const ColliderRecord& trigger, const BodyRecord& body) {
  if (trigger.params.kind == ShapeKind::Mesh || !trigger.shape || body.members.empty()) return false;
  for (const ColliderRecord* m : body.members) {
    if (m->params.kind == ShapeKind::Mesh) return false;
    if (trigger.params.kind != ShapeKind::Sphere && m->params.kind != ShapeKind::Sphere) return false;
  }
  return true;
}

bool PhysicsWorld::TriggerPairTestedHere(const btBroadphasePair& pair) {
  auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  if (o0->getUserIndex() == kBodyObject) std::swap(o0, o1);
  if (o0->getUserIndex() != kColliderObject || o1->getUserIndex() != kBodyObject) return false;
  const auto& trigger = *static_cast<const ColliderRecord*>(o0->getUserPointer());
  return trigger.params.trigger && TouchTestedHere(trigger, *static_cast<const BodyRecord*>(o1->getUserPointer()));
}

ColliderRecord* PhysicsWorld::RecordOf(const btCollisionObject* o) const {
  return o->getUserIndex() == kColliderObject ? static_cast<ColliderRecord*>(o->getUserPointer()) : nullptr;
}

ColliderRecord* PhysicsWorld::MemberAt(const btCollisionObject* o, int partId, int index,
                                       const btVector3& localPoint) const {
  if (o->getUserIndex() == kColliderObject) return RecordOf(o);
  if (o->getUserIndex() != kBodyObject) return nullptr;
  const BodyRecord& b = *static_cast<const BodyRecord*>(o->getUserPointer());
  if (b.members.empty()) return nullptr;
  // Convex children report their child index; a mesh child reports a triangle instead, so
  // the mesh child whose bounds lie nearest the point is taken.
  if (partId < 0 && index >= 0 && index < static_cast<int>(b.members.size()))
    return b.members[static_cast<size_t>(index)];
  ColliderRecord* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  for (ColliderRecord* m : b.members) {
    if (m->params.kind != ShapeKind::Mesh) continue;
    btVector3 lo, hi;
    m->shape->getAabb(b.compound->getChildTransform(m->childIndex), lo, hi);
    btVector3 nearest = localPoint;
    nearest.setMax(lo);
    nearest.setMin(hi);
    float d = nearest.distance2(localPoint);
    if (d < bestDistance) {
      bestDistance = d;
      best = m;
    }
  }
  return best ? best : b.members.front();
}

void PhysicsWorld::CollectContacts() {
  triggerTouches.clear();
  contactPoints.clear();
  int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    for (int j = 0; j < m->getNumContacts(); ++j) {
      const btManifoldPoint& p = m->getContactPoint(j);
      if (p.getDistance() > kTouching) continue;
      ColliderRecord* r0 = MemberAt(o0, p.m_partId0, p.m_index0, p.m_localPointA);
      ColliderRecord* r1 = MemberAt(o1, p.m_partId1, p.m_index1, p.m_localPointB);
      if (!r0 || !r1 || r0 == r1) continue;
      bool t0 = r0->params.trigger, t1 = r1->params.trigger;
      if (t0 && t1) continue;
      if (t0 || t1) {
        ColliderRecord* trigger = t0 ? r0 : r1;
        ColliderRecord* entering = t0 ? r1 : r0;
        if (!entering->body || entering->body == trigger->body) continue;
        // A manifold left from before the pair was tested here (its body then held another shape).
        if (TouchTestedHere(*trigger, *entering->body)) continue;
        triggerTouches.push_back({{trigger->serial, entering->serial}, trigger, entering, false});
        continue;
      }
      // A pair with a dynamic side; kinematic and static pairs never reach here (PairFilter).
      bool swap = r0->serial > r1->serial;
      ColliderRecord* a = swap ? r1 : r0;
      ColliderRecord* b = swap ? r0 : r1;
      btVector3 onA = swap ? p.getPositionWorldOnB() : p.getPositionWorldOnA();
      btVector3 onB = swap ? p.getPositionWorldOnA() : p.getPositionWorldOnB();
      btVector3 normalOnB = swap ? -p.m_normalWorldOnB : p.m_normalWorldOnB;
      contactPoints.push_back({{a->serial, b->serial}, a, b, FromBt(onA), FromBt(onB), FromBt(normalOnB)});
    }
  }
  // The pairs Bullet's narrow phase left to us.
  const btBroadphasePairArray& pairs = world.getPairCache()->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    if (!TriggerPairTestedHere(pairs[i])) continue;
    auto* o0 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
    if (o0->getUserIndex() == kBodyObject) std::swap(o0, o1);
    ColliderRecord* trigger = static_cast<ColliderRecord*>(o0->getUserPointer());
    const Core core = CoreOf(*trigger);
    const btTransform& at = o0->getWorldTransform();
    for (ColliderRecord* m : static_cast<const BodyRecord*>(o1->getUserPointer())->members) {
      const btTransform mw = MemberWorld(*m);
      const bool touching = core.kind == ShapeKind::Sphere ? SphereTouches(at.getOrigin(), core.margin, CoreOf(*m), mw)
                                                           : SphereTouches(mw.getOrigin(), CoreOf(*m).margin, core, at);
      if (touching) triggerTouches.push_back({{trigger->serial, m->serial}, trigger, m, false});
    }
  }
  // In place, so nothing is allocated: the keys are unique after this, and a pair's points keep
  // the order the manifolds gave them.
  std::sort(triggerTouches.begin(), triggerTouches.end(),
            [](const TriggerTouch& x, const TriggerTouch& y) { return x.key < y.key; });
  triggerTouches.erase(std::unique(triggerTouches.begin(), triggerTouches.end(),
                                   [](const TriggerTouch& x, const TriggerTouch& y) { return x.key == y.key; }),
                       triggerTouches.end());
  for (TriggerTouch& t : triggerTouches)
    t.fresh = !std::binary_search(triggerPairs.begin(), triggerPairs.end(), t.key);
  triggerPairs.clear();
  for (const TriggerTouch& t : triggerTouches) triggerPairs.push_back(t.key);
  // The points stay where the manifolds' walk put them (their place is their order); only
  // their indices are sorted, which moves a word per swap instead of a whole record.
  // As roomy as the points: it grows only when they do.
  if (contactOrder.capacity() < contactPoints.capacity()) contactOrder.reserve(contactPoints.capacity());
  contactOrder.resize(contactPoints.size());
  for (size_t i = 0; i < contactOrder.size(); ++i) contactOrder[i] = static_cast<uint32_t>(i);
  std::sort(contactOrder.begin(), contactOrder.end(), [this](uint32_t x, uint32_t y) {
    const SerialPair& kx = contactPoints[x].key;
    const SerialPair& ky = contactPoints[y].key;
    return kx != ky ? kx < ky : x < y;
  });
}

void PhysicsWorld::SendMessages() {
  assert(!sendingMessages && "SendMessages: a contact handler stepped the physics world");
  sendingMessages = true;
  // Everything is copied into handles first: a handler may switch off or destroy any of it.
  messages.clear();
  messagePoints.clear();
  // Only objects with a component that takes the message get one (pieces at rest on the road
  // touch it every step, and nothing listens).
  for (const TriggerTouch& t : triggerTouches)
    if (Object* own = t.trigger->collider->GetObject();
        t.fresh && Listens(own, t.trigger->listens, kTriggerEnterMessage))
      messages.push_back({PhysicsMessage::Kind::TriggerEnter, own, t.entering->collider, 0, 0});
  touchingNow.clear();
  auto point = [this](size_t k) -> const ContactPointRecord& { return contactPoints[contactOrder[k]]; };
  for (size_t i = 0; i < contactOrder.size();) {
    const SerialPair key = point(i).key;
    size_t end = i;
    while (end < contactOrder.size() && point(end).key == key) ++end;
    touchingNow.push_back(key);
    const auto kind = std::binary_search(contactPairs.begin(), contactPairs.end(), key)
                          ? PhysicsMessage::Kind::CollisionStay
                          : PhysicsMessage::Kind::CollisionEnter;
    const uint32_t bit = kind == PhysicsMessage::Kind::CollisionStay ? kCollisionStayMessage : kCollisionEnterMessage;
    auto side = [&](ColliderRecord* self, ColliderRecord* other, bool selfIsA) {
      Object* own = self->collider->GetObject();
      Object* bodyObject = self->body ? self->body->rb->GetObject() : nullptr;
      const bool toOwn = Listens(own, self->listens, bit);
      const bool toBody = bodyObject && bodyObject != own && Listens(bodyObject, self->body->listens, bit);
      if (!toOwn && !toBody) return;
      const size_t first = messagePoints.size();
      for (size_t k = i; k < end; ++k) {
        const ContactPointRecord& p = point(k);
        messagePoints.push_back(selfIsA ? Collision::Contact{p.onB, p.normalOnB} : Collision::Contact{p.onA, -p.normalOnB});
      }
      if (toOwn) messages.push_back({kind, own, other->collider, first, end - i});
      if (toBody) messages.push_back({kind, bodyObject, other->collider, first, end - i});
    };
    side(point(i).a, point(i).b, true);
    side(point(i).b, point(i).a, false);
    i = end;
  }
  // Copied, not swapped: each list keeps the room it grew to.
  contactPairs.assign(touchingNow.begin(), touchingNow.end());
  triggerTouches.clear();
  contactPoints.clear();
  contactOrder.clear();

  for (const PhysicsMessage& msg : messages) {
    Object* target = msg.target.Get();
    Collider* other = msg.other.Get();
    if (!target || !other || !target->ActiveInHierarchy() || target->DestroyPendingInHierarchy()) continue;
    receivers.clear();
    for (const auto& c : target->Components()) receivers.push_back(c.get());
    collision.other = other;
    collision.contacts.assign(messagePoints.begin() + static_cast<std::ptrdiff_t>(msg.first),
                              messagePoints.begin() + static_cast<std::ptrdiff_t>(msg.first + msg.count));
    for (auto& r : receivers) {
      Component* c = r.Get();
      if (!c || !c->Enabled() || !target->ActiveInHierarchy()) continue;
      switch (msg.kind) {
        case PhysicsMessage::Kind::TriggerEnter: c->OnTriggerEnter(other); break;
        case PhysicsMessage::Kind::CollisionEnter: c->OnCollisionEnter(collision); break;
        case PhysicsMessage::Kind::CollisionStay: c->OnCollisionStay(collision); break;
      }
    }
  }
  sendingMessages = false;
}

}  // namespace engine
