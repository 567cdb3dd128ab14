// engine/physics: colliders, rigid bodies and queries (Bullet underneath).
//
// Layers: 32, bit n of a LayerMask selects layer n. Layer 2 ("Ignore Raycast") is left out of
// the default query mask. Rays do not hit triggers, colliders that contain their origin, or back
// faces of mesh colliders. Colliders of inactive objects and disabled colliders take no part.
#pragma once

#include "engine/math/math.h"
#include "engine/scene/scene.h"

#include <string>
#include <vector>

namespace engine {

constexpr int kIgnoreRaycastLayer = 2;
constexpr LayerMask kDefaultRaycastLayers{~(1u << kIgnoreRaycastLayer)};

class Rigidbody;

class Collider : public Component {
 public:
  void Fields(FieldVisitor& v) override;
  Rigidbody* AttachedRigidbody() const;      // on this object or the nearest ancestor
  bool isTrigger = false;
  Vec3 center{0, 0, 0};                      // local offset of the shape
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
  float radius = 0.5f;
};

class CapsuleCollider final : public ComponentOf<CapsuleCollider, Collider> {
 public:
  static constexpr const char* kTypeName = "CapsuleCollider";
  void Fields(FieldVisitor& v) override;
  float radius = 0.5f, height = 2;           // along local y
};

class MeshCollider final : public ComponentOf<MeshCollider, Collider> {
 public:
  static constexpr const char* kTypeName = "MeshCollider";
  void Fields(FieldVisitor& v) override;
  std::string mesh = "cube";                 // as MeshRenderer::mesh
};

enum class ForceMode { Force, Impulse, Acceleration, VelocityChange };

class Rigidbody final : public ComponentOf<Rigidbody> {
 public:
  static constexpr const char* kTypeName = "Rigidbody";
  void Fields(FieldVisitor& v) override;
  float mass = 1;
  bool isKinematic = false;                  // kinematic bodies follow their transform
  bool useGravity = true;
  Vec3 velocity{0, 0, 0};
  Vec3 angularVelocity{0, 0, 0};
  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  // Direction from centre to body, strength falling linearly to 0 at radius (0: no falloff).
  void AddExplosionForce(float force, Vec3 centre, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);
  Vec3 pendingForce{0, 0, 0};                // world force for the next step (N)
  Vec3 pendingVelocityChange{0, 0, 0};       // world velocity change for the next step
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
// overwrites hit with an empty record and returns false.
bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
             LayerMask mask = kDefaultRaycastLayers);
// Every collider a sphere touches along an unlimited sweep, including those at its start.
std::vector<RaycastHit> SphereCastAll(Vec3 origin, float radius, Vec3 direction,
                                      LayerMask mask = kDefaultRaycastLayers);
Vec3 Gravity();                              // (0, -9.81, 0)

}  // namespace engine
