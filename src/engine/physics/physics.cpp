/*
 * Connects the physics components to the current PhysicsSystem and forwards free query calls to
 * it. Enabling a component adds it to that system; disabling removes it through the system held in
 * its link. Forces are not applied here: AddExplosionForce reduces to AddForce, which sums into
 * two pending vectors meant for the next fixed step. Sleep and IsSleeping instead act on the
 * Bullet body at once, through the link's record.
 */
#include "engine/physics/physics.h"

#include "engine/log/log.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/world.h"

#include <cmath>

namespace engine {

// ---- Colliders -------------------------------------------------------------------------------
void Collider::Fields(FieldVisitor& v) {
  v.Field("isTrigger", isTrigger);
  v.Field("center", center);
}

void Collider::OnEnable() {
  if (auto* s = PhysicsSystem::Current()) s->Add(this);
}

void Collider::OnDisable() {
  // The link, not Current(), names the system to leave, so a collider that has no link is skipped.
  if (physicsLink.system) physicsLink.system->Remove(this);
}

Rigidbody* Collider::AttachedRigidbody() const {
  return GetObject() ? GetObject()->GetComponentInParent<Rigidbody>() : nullptr;
}

void BoxCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v.Field("size", size);
}

void SphereCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v.Field("radius", radius);
}

void CapsuleCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v.Field("radius", radius);
  v.Field("height", height);
}

void MeshCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v.Field("mesh", mesh);
}

// ---- Rigidbody -------------------------------------------------------------------------------
void Rigidbody::Fields(FieldVisitor& v) {
  v.Field("mass", mass);
  v.Field("isKinematic", isKinematic);
  v.Field("useGravity", useGravity);
}

void Rigidbody::OnEnable() {
  if (auto* s = PhysicsSystem::Current()) s->Add(this);
}

void Rigidbody::OnDisable() {
  if (physicsLink.system) physicsLink.system->Remove(this);
}

bool Rigidbody::IsSleeping() const {
  const BodyRecord* b = physicsLink.record;
  // Without a record, or when kinematic, the answer is false, so false does not imply a moving
  // body.
  return b && !b->kinematic && !b->body->isActive();
}

void Rigidbody::Sleep() {
  BodyRecord* b = physicsLink.record;
  if (!b || b->kinematic) return;
  // Queued forces are cleared along with the velocities, so nothing added before this call is left
  // for the next step.
  velocity = angularVelocity = pendingForce = pendingVelocityChange = Vec3(0);
  b->body->setLinearVelocity(btVector3(0, 0, 0));
  b->body->setAngularVelocity(btVector3(0, 0, 0));
  b->body->setActivationState(ISLAND_SLEEPING);
  b->body->setDeactivationTime(gDeactivationTime);  // a sleeper with no still time would be woken
}

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  if (isKinematic || !physicsLink.record) return;
  // Checked before summing, because one NaN or infinity would stay in the pending totals whatever
  // is added later.
  if (!std::isfinite(force.x) || !std::isfinite(force.y) || !std::isfinite(force.z)) {
    LogError("Rigidbody on '" + GetObject()->Name() + "': AddForce with a non-finite force is ignored");
    return;
  }
  // A bad mass is reported by the step, which also falls back to 1.
  float m = mass > 0 && std::isfinite(mass) ? mass : 1.0f;
  // With mass 2 and a force of 10 along x, Force queues 10 and Acceleration 20 as force; Impulse
  // queues 5 and VelocityChange 10 as velocity.
  switch (mode) {
    case ForceMode::Force: pendingForce += force; break;
    case ForceMode::Acceleration: pendingForce += force * m; break;
    case ForceMode::Impulse: pendingVelocityChange += force / m; break;
    case ForceMode::VelocityChange: pendingVelocityChange += force; break;
  }
}

void Rigidbody::AddExplosionForce(float force, Vec3 centre, float radius, float upwardsModifier, ForceMode mode) {
  Vec3 position = GetObject()->Position();
  float distance = glm::length(position - centre);
  // Range and falloff use the true centre; only the direction uses the lowered one. Returning here
  // also keeps falloff from going negative.
  if (radius > 0 && distance > radius) return;
  // At distance 4 of radius 10 the push keeps 0.6 of its strength; at exactly 10 it is 0.
  float falloff = radius > 0 ? 1.0f - distance / radius : 1.0f;
  // The lift comes from pretending the blast sits lower, which tilts the push upward.
  Vec3 from = centre - Vec3(0, upwardsModifier, 0);
  Vec3 away = position - from;
  float len = glm::length(away);
  // A body sitting on the lowered centre has no direction to normalise, so it is pushed straight
  // up.
  Vec3 direction = len > 1e-6f ? away / len : Vec3(0, 1, 0);
  AddForce(direction * (force * falloff), mode);
}

// ---- Queries ---------------------------------------------------------------------------------
std::string RaycastHit::Name() const {
  const Object* o = object.Get();
  return o ? o->Name() : std::string();
}

bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, LayerMask mask) {
  if (auto* s = PhysicsSystem::Current()) return s->Raycast(origin, direction, maxDistance, hit, mask);
  // Clears whatever an earlier cast left in hit, so a miss without a system looks like any other
  // miss.
  hit = RaycastHit{};
  return false;
}

std::vector<RaycastHit> SphereCastAll(Vec3 origin, float radius, Vec3 direction, LayerMask mask) {
  if (auto* s = PhysicsSystem::Current()) return s->SphereCastAll(origin, radius, direction, mask);
  return {};
}

Vec3 Gravity() { return {0.0f, -9.81f, 0.0f}; }

}  // namespace engine
