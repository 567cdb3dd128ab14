/*
 * Holds the components' field lists, the force arithmetic and small accessors, none of which touch
 * the physics world. AddForce only adds to the pending vectors, and AddExplosionForce ends in a
 * call to it.
 */
#include "engine/physics/physics.h"

#include <cmath>

namespace engine {

void Collider::Fields(FieldVisitor& v) {
  v.Field("isTrigger", isTrigger);
  v.Field("center", center);
}
// Needs a collider that is attached to an object, since GetObject() is dereferenced unchecked.
Rigidbody* Collider::AttachedRigidbody() const { return GetObject()->GetComponentInParent<Rigidbody>(); }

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

void Rigidbody::Fields(FieldVisitor& v) {
  v.Field("mass", mass);
  v.Field("isKinematic", isKinematic);
  v.Field("useGravity", useGravity);
}

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  switch (mode) {
    case ForceMode::Force: pendingForce += force; break;
    // Scaled by mass so that the later division by mass cancels out.
    case ForceMode::Acceleration: pendingForce += force * mass; break;
    // A mass of zero or below adds nothing, which avoids the division.
    case ForceMode::Impulse: pendingVelocityChange += mass > 0 ? force / mass : Vec3(0); break;
    case ForceMode::VelocityChange: pendingVelocityChange += force; break;
  }
}

void Rigidbody::AddExplosionForce(float force, Vec3 centre, float radius, float upwardsModifier, ForceMode mode) {
  Vec3 pos = GetObject()->Position();
  Vec3 from = centre - Vec3(0, upwardsModifier, 0);
  Vec3 d = pos - from;
  float dist = glm::length(pos - centre);
  if (radius > 0 && dist > radius) return;
  float falloff = radius > 0 ? 1.0f - dist / radius : 1.0f;
  float len = glm::length(d);
  Vec3 dir = len > 1e-6f ? d / len : Vec3(0, 1, 0);
  // Body at the origin, centre (3, 0, 0), modifier 4, radius 6: dir is (-0.6, 0.8, 0) and falloff
  // 0.5, so force 100 gives (-30, 40, 0).
  AddForce(dir * force * falloff, mode);
}

std::string RaycastHit::Name() const {
  Object* o = object.Get();
  return o ? o->Name() : std::string();
}

Vec3 Gravity() { return {0, -9.81f, 0}; }

}  // namespace engine
