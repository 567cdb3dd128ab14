// engine/physics: colliders, rigid bodies and queries (Bullet underneath).
//
// Layers: 32, bit n of a LayerMask selects layer n. Layer 2 ("Ignore Raycast") is left out of
// the default query mask. Rays do not hit triggers, colliders that contain their origin, or back
// faces of mesh colliders. Colliders of inactive objects and disabled colliders take no part;
// neither do colliders of objects waiting for their end-of-frame destroy.
//
// Every query first brings the world up to date with the scene, so a collider instantiated,
// moved, scaled or re-parented a moment ago is seen where it now is. Collider settings (size,
// radius, centre, trigger flag, mesh) set between adding a collider and the next step apply at
// once; later changes apply at the next physics step, or at once after switching it off and on.
//
// A collider belongs to the nearest active body on its object or an ancestor (a compound);
// without one it is static. Bodies step once per fixed step, after the components' FixedUpdate:
// kinematic bodies follow their transform, dynamic ones write their pose and velocity back.
// Then the step's messages go to enabled components of active objects:
//   OnTriggerEnter(other)   on a trigger's object, when a collider of a body starts to overlap it
//   OnCollisionEnter/Stay   on each collider's object (and its body's object) for every pair of
//                           colliders touching where one side is dynamic: Enter on the first
//                           step, Stay on each later step while they touch. Contact normals point
//                           from the other collider toward the receiver; points lie on the other.
// docs/PHYSICS.md has the full rules.
#pragma once

#include "engine/math/math.h"
#include "engine/scene/scene.h"

#include <string>
#include <vector>

namespace engine {

constexpr int kIgnoreRaycastLayer = 2;
constexpr LayerMask kDefaultRaycastLayers{~(1u << kIgnoreRaycastLayer)};

class Rigidbody;
class PhysicsSystem;
struct ColliderRecord;
struct BodyRecord;

// The physics world's record of a component; a copied component starts without one.
template <class Record>
struct PhysicsLink {
  PhysicsLink() = default;
  PhysicsLink(const PhysicsLink&) {}
  PhysicsLink& operator=(const PhysicsLink&) { return *this; }
  void Clear() { system = nullptr, record = nullptr; }
  PhysicsSystem* system = nullptr;
  Record* record = nullptr;
};

class Collider : public Component {
 public:
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;                  // enters the world
  void OnDisable() override;                 // leaves it at once
  Rigidbody* AttachedRigidbody() const;      // on this object or the nearest ancestor
  bool isTrigger = false;
  Vec3 center{0, 0, 0};                      // local offset of the shape
  PhysicsLink<ColliderRecord> physicsLink;   // engine-internal
};

class BoxCollider final : public ComponentOf<BoxCollider, Collider> {
 public:
  static constexpr const char* kTypeName = "BoxCollider";
  void Fields(FieldVisitor& v) override;
  Vec3 size{1, 1, 1};                        // local size, scaled by the object's world scale
};

class SphereCollider final : public ComponentOf<SphereCollider, Collider> {
 public:
  static constexpr const char* kTypeName = "SphereCollider";
  void Fields(FieldVisitor& v) override;
  float radius = 0.5f;                       // scaled by the largest axis of the world scale
};

class CapsuleCollider final : public ComponentOf<CapsuleCollider, Collider> {
 public:
  static constexpr const char* kTypeName = "CapsuleCollider";
  void Fields(FieldVisitor& v) override;
  float radius = 0.5f, height = 2;           // height along local y, end to end
};

class MeshCollider final : public ComponentOf<MeshCollider, Collider> {
 public:
  static constexpr const char* kTypeName = "MeshCollider";
  void Fields(FieldVisitor& v) override;
  std::string mesh = "cube";                 // a primitive name (see docs/PHYSICS.md)
};

enum class ForceMode { Force, Impulse, Acceleration, VelocityChange };

class Rigidbody final : public ComponentOf<Rigidbody> {
 public:
  static constexpr const char* kTypeName = "Rigidbody";
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;                  // enters the world, taking its colliders along
  void OnDisable() override;                 // leaves it; its colliders turn static
  float mass = 1;                            // kg; must be > 0
  bool isKinematic = false;                  // kinematic bodies follow their transform
  bool useGravity = true;
  Vec3 velocity{0, 0, 0};                    // m/s, world; read and written by each step
  Vec3 angularVelocity{0, 0, 0};             // rad/s, world
  // A world force acting for the next fixed step. Force: dv = F*dt/m; Acceleration: dv = F*dt;
  // Impulse: dv = F/m; VelocityChange: dv = F. Ignored on kinematic and inactive bodies.
  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  // Along the direction from centre to the body's position (the centre lowered by
  // upwardsModifier), strength falling linearly to 0 at radius (0: no falloff); none beyond it.
  void AddExplosionForce(float force, Vec3 centre, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);
  bool IsSleeping() const;                   // dynamic, in the world, and asleep (see PHYSICS.md)
  void Sleep();                              // dynamic and in the world: stops and sleeps where it is
  Vec3 pendingForce{0, 0, 0};                // world force for the next step (N)
  Vec3 pendingVelocityChange{0, 0, 0};       // world velocity change for the next step
  PhysicsLink<BodyRecord> physicsLink;       // engine-internal
};

// Held across frames by the game, so its references are handles: a destroyed collider reads
// as none rather than dangling.
struct RaycastHit {
  Ref<Collider> collider;                    // empty after a miss
  Ref<Object> object;                        // the collider's object
  Vec3 point{0, 0, 0}, normal{0, 0, 0};
  float distance = 0;
  Vec2 textureCoord2{0, 0};                  // second UV set, mesh colliders only
  std::string Name() const;                  // the collider's object name, "" after a miss
};

struct Collision {
  Collider* other = nullptr;                 // the collider touched, not our own
  struct Contact { Vec3 point, normal; };
  std::vector<Contact> contacts;
};

// Nearest hit along the ray within maxDistance (direction need not be normalised). A miss
// overwrites hit with an empty record and returns false; so does a zero or non-finite input,
// which also logs an error.
bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
             LayerMask mask = kDefaultRaycastLayers);
// Every collider a sphere touches along an unlimited sweep, including those at its start
// (distance 0), one hit per collider, nearest first. A radius <= 0 or a zero direction logs an
// error and finds nothing.
std::vector<RaycastHit> SphereCastAll(Vec3 origin, float radius, Vec3 direction,
                                      LayerMask mask = kDefaultRaycastLayers);
Vec3 Gravity();                              // (0, -9.81, 0)

}  // namespace engine
