// Trigger and collision messages from the contact manifolds of one step.
#include "engine/physics/world.h"

#include <algorithm>
#include <limits>

namespace engine {
namespace {

// Manifolds keep points a little apart too (Bullet's contact threshold); only real touches count.
constexpr float kTouching = 0.0f;

enum class MessageKind { TriggerEnter, CollisionEnter, CollisionStay };

struct Message {
  MessageKind kind;
  Ref<Object> target;
  Ref<Collider> other;
  std::vector<Collision::Contact> contacts;
};

// True when a component on o takes this physics message: the others are not sent one.
bool Listens(const Object* o, uint32_t message) {
  for (const auto& c : o->Components())
    if (c->ContactMessages() & message) return true;
  return false;
}

}  // namespace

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
  newTriggers.clear();
  contacts.clear();
  std::set<std::pair<uint64_t, uint64_t>> triggersNow;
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
        auto key = std::pair{trigger->serial, entering->serial};
        if (triggersNow.insert(key).second && !triggerPairs.count(key)) newTriggers.emplace_back(trigger, entering);
        continue;
      }
      // A pair with a dynamic side; kinematic and static pairs never reach here (PairFilter).
      bool swap = r0->serial > r1->serial;
      ColliderRecord* a = swap ? r1 : r0;
      ColliderRecord* b = swap ? r0 : r1;
      btVector3 onA = swap ? p.getPositionWorldOnB() : p.getPositionWorldOnA();
      btVector3 onB = swap ? p.getPositionWorldOnA() : p.getPositionWorldOnB();
      btVector3 normalOnB = swap ? -p.m_normalWorldOnB : p.m_normalWorldOnB;
      ContactPair& pair = contacts[{a->serial, b->serial}];
      pair.a = a;
      pair.b = b;
      pair.points.push_back({FromBt(onA), FromBt(onB), FromBt(normalOnB)});
    }
  }
  triggerPairs = std::move(triggersNow);
}

void PhysicsWorld::SendMessages() {
  // Everything is copied into handles first: a handler may switch off or destroy any of it.
  std::vector<Message> messages;
  std::sort(newTriggers.begin(), newTriggers.end(), [](auto& x, auto& y) {
    return std::pair{x.first->serial, x.second->serial} < std::pair{y.first->serial, y.second->serial};
  });
  // Only objects with a component that takes the message get one (pieces at rest on the road
  // touch it every step, and nothing listens).
  for (auto& [trigger, entering] : newTriggers)
    if (Object* own = trigger->collider->GetObject(); Listens(own, kTriggerEnterMessage))
      messages.push_back({MessageKind::TriggerEnter, own, entering->collider, {}});
  std::set<std::pair<uint64_t, uint64_t>> touching;
  for (auto& [key, pair] : contacts) {
    touching.insert(key);
    MessageKind kind = contactPairs.count(key) ? MessageKind::CollisionStay : MessageKind::CollisionEnter;
    const uint32_t bit = kind == MessageKind::CollisionStay ? kCollisionStayMessage : kCollisionEnterMessage;
    auto side = [&](ColliderRecord* self, ColliderRecord* other, bool selfIsA) {
      Object* own = self->collider->GetObject();
      Object* bodyObject = self->body ? self->body->rb->GetObject() : nullptr;
      const bool toOwn = Listens(own, bit);
      const bool toBody = bodyObject && bodyObject != own && Listens(bodyObject, bit);
      if (!toOwn && !toBody) return;
      std::vector<Collision::Contact> points;
      for (auto& p : pair.points)
        points.push_back(selfIsA ? Collision::Contact{p.onB, p.normalOnB} : Collision::Contact{p.onA, -p.normalOnB});
      if (toOwn) messages.push_back({kind, own, other->collider, points});
      if (toBody) messages.push_back({kind, bodyObject, other->collider, std::move(points)});
    };
    side(pair.a, pair.b, true);
    side(pair.b, pair.a, false);
  }
  contactPairs = std::move(touching);
  newTriggers.clear();
  contacts.clear();

  for (Message& msg : messages) {
    Object* target = msg.target.Get();
    Collider* other = msg.other.Get();
    if (!target || !other || !target->ActiveInHierarchy() || GoingAway(target)) continue;
    std::vector<Ref<Component>> receivers(target->Components().size());
    for (size_t i = 0; i < receivers.size(); ++i) receivers[i] = target->Components()[i].get();
    Collision collision{other, msg.contacts};
    for (auto& r : receivers) {
      Component* c = r.Get();
      if (!c || !c->Enabled() || !target->ActiveInHierarchy()) continue;
      switch (msg.kind) {
        case MessageKind::TriggerEnter: c->OnTriggerEnter(other); break;
        case MessageKind::CollisionEnter: c->OnCollisionEnter(collision); break;
        case MessageKind::CollisionStay: c->OnCollisionStay(collision); break;
      }
    }
  }
}

}  // namespace engine
