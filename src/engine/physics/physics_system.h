// engine/physics: the physics world as a runtime system (engine-internal; game code uses physics.h).
//
// Every Runtime owns one. Colliders and bodies enter it from their OnEnable and leave it from
// their OnDisable; the queries and the fixed step bring it up to date with the scene first.
#pragma once

#include "engine/app/runtime.h"
#include "engine/physics/physics.h"

#include <functional>
#include <memory>
#include <vector>

namespace engine {

struct PhysicsWorld;  // the Bullet side, private to the module

class PhysicsSystem final : public System {
 public:
  PhysicsSystem();
  ~PhysicsSystem() override;
  PhysicsSystem(const PhysicsSystem&) = delete;
  PhysicsSystem& operator=(const PhysicsSystem&) = delete;

  static PhysicsSystem* Current();                 // the current runtime's, or null

  // Frame
  void FixedStep(float dt) override;               // forces, one Bullet step, write-back, messages
  void SceneUnloaded() override;                   // forgets contact and trigger history

  // Queries (see physics.h)
  bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, LayerMask mask);
  std::vector<RaycastHit> SphereCastAll(Vec3 origin, float radius, Vec3 direction, LayerMask mask);
  void SyncTransforms();                           // scene poses into Bullet (queries do it themselves)

  // Membership, called by the components
  void Add(Collider* c);
  void Remove(Collider* c);
  void Add(Rigidbody* b);
  void Remove(Rigidbody* b);

  // Introspection for tests and tools
  struct RayRecord {
    Vec3 origin, direction;
    float maxDistance;
    LayerMask mask;
    bool hit;
    RaycastHit result;
  };
  std::function<void(const RayRecord&)> rayObserver;  // sees every ray cast and its answer
  int ColliderCount() const;                       // colliders in the world
  int BodyCount() const;                           // bodies in the world
  int AwakeCount() const;                          // dynamic bodies not asleep
  uint64_t StepCount() const;                      // Bullet steps taken

 private:
  std::unique_ptr<PhysicsWorld> world_;
};

}  // namespace engine
