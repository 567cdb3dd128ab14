// engine/physics (private): the Bullet world behind PhysicsSystem and its records.
//
// [SECTION] Layout
//   Static collider  one btCollisionObject, placed at the collider's world pose (scale baked
//                    into the shape).
//   Trigger          the same, flagged for no contact response, wherever it sits (also under
//                    a body: it follows its transform like a static collider does).
//   Body             one btRigidBody with a compound shape whose children are the solid
//                    colliders that belong to it, posed relative to the body's object; a body
//                    of one box, sphere or capsule has that shape itself, its frame (and centre
//                    of mass) at the shape's pose.
// Each collider's own shape carries its record as user pointer, so contact callbacks can find
// the collider from any wrapper chain; collision objects carry a record and a kind.
#pragma once

#include "engine/physics/physics.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/primitive_mesh.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

enum class ShapeKind { Box, Sphere, Capsule, Mesh };

// What a collision object's user pointer holds.
enum ObjectKind : int { kColliderObject = 1, kBodyObject = 2 };

// The settings a collider's Bullet side was built from; any difference means a rebuild.
struct ShapeParams {
  ShapeKind kind = ShapeKind::Box;
  Vec3 size{0, 0, 0};
  float radius = 0, height = 0;
  std::string mesh;
  Vec3 center{0, 0, 0};
  bool trigger = false;
  Vec3 scale{1, 1, 1};  // absolute world scale the shape was sized for
  bool operator==(const ShapeParams&) const = default;
};

// A primitive's triangles as a shared Bullet mesh; colliders scale it with their own wrapper.
struct MeshShape {
  const PrimitiveMesh* mesh = nullptr;
  std::unique_ptr<btTriangleIndexVertexArray> array;
  std::unique_ptr<btBvhTriangleMeshShape> bvh;
};

// The physics messages the components on an object take, as read at a count of its scene's
// structure changes: components enter and leave only with such a change.
struct ListenCache {
  const Scene* scene = nullptr;
  uint64_t at = 0;
  uint32_t messages = 0;
};

struct ColliderRecord;
using ColliderList = std::list<std::unique_ptr<ColliderRecord>>;

struct ColliderRecord {
  Collider* collider = nullptr;
  ColliderList::iterator self;                    // its place in the world's list, for O(1) removal
  ColliderRecord* nextOnObject = nullptr;         // the next collider on the same object
  size_t freshAt = SIZE_MAX, pendingAt = SIZE_MAX, waitingAt = SIZE_MAX;  // its place in those lists
  uint64_t serial = 0;                            // identity in contact history, never reused
  ShapeParams params;
  const MeshShape* mesh = nullptr;                // mesh colliders only
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;      // static colliders and triggers
  BodyRecord* body = nullptr;                     // the owner; null when static
  int childIndex = -1;                            // in the owner's compound
  uint64_t synced = 0;                            // pose generation it was placed at
  uint64_t candidate = 0;                         // the sync that last listed it as maybe moved
  // The hierarchy and body generations its owner was last looked for at.
  uint64_t ownerHierarchy = UINT64_MAX, ownerBodies = UINT64_MAX;
  ListenCache listens;                            // of its object
  bool InCompound() const { return body && !params.trigger; }
};

struct BodyRecord {
  Rigidbody* rb = nullptr;
  uint64_t serial = 0;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  std::vector<ColliderRecord*> members;           // compound children, by child index
  bool centred = false;                           // one convex member: its shape is the body's own
  btTransform centre = btTransform::getIdentity();  // the body's frame in its object's pose
  bool kinematic = false, gravity = true;
  float mass = 1;
  uint64_t synced = 0;
  bool rescaleMembers = false;                    // the body's chain moved: members re-check scale
  bool waiting = false;                           // moved, but left where it was for this query
  bool massReported = false;
  float triggerTop = 0;                           // highest point of its triggers (SettleFallen)
  bool predictedAtRest = false;                   // its last motion prediction was made asleep and still
  ListenCache listens;                            // of its object
  // Its object's pose as Bullet takes it, and the pose generation it was read at: a sync reads it
  // for the body and again for each member, and any pose write anywhere makes it stale.
  mutable btTransform objectPose;
  mutable uint64_t objectPoseAt = UINT64_MAX;
};

// Serials of two colliders: (trigger, entering) or, for a contact, (lower, higher).
using SerialPair = std::pair<uint64_t, uint64_t>;

// A trigger touched by a collider of a body in one step.
struct TriggerTouch {
  SerialPair key;
  ColliderRecord* trigger = nullptr;
  ColliderRecord* entering = nullptr;
  bool fresh = false;                             // not touching in the step before
};

// One contact point of two solid colliders a and b (a has the lower serial), in one step.
struct ContactPointRecord {
  SerialPair key;
  ColliderRecord* a = nullptr;
  ColliderRecord* b = nullptr;
  Vec3 onA, onB, normalOnB;                       // normalOnB points from b toward a
};

// A trigger or collision message waiting for delivery; its contacts are a range of
// PhysicsWorld::messagePoints.
struct PhysicsMessage {
  enum class Kind { TriggerEnter, CollisionEnter, CollisionStay } kind = Kind::TriggerEnter;
  Ref<Object> target;
  Ref<Collider> other;
  size_t first = 0, count = 0;
};

// Bullet's world, with one shortcut: a body asleep and still keeps the motion prediction it got
// the first step it was so (the same pose, with no velocity, every step), instead of making it
// again each step, so sleepers cost the step nothing.
// A body without solid colliders keeps no bounds either: it pairs with nothing (PairFilter), so
// its broadphase leaf is never moved, and the bounds Bullet would give it are worked out where
// they are read (BoundsOf).
// Only bodies are ever awake (static colliders and triggers are added asleep, and Bullet never
// wakes a static object), so the walks over awake objects go over the bodies alone.
struct DynamicsWorld final : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  void predictUnconstraintMotion(btScalar timeStep) override;
  void updateAabbs() override;
  void saveKinematicState(btScalar timeStep) override;
  void createPredictiveContacts(btScalar timeStep) override;
  void synchronizeMotionStates() override;
  // Bullet's updateSingleAabb, with the broadphase's commonest case done here: bounds still
  // inside the tree leaf Bullet keeps for them (a body at rest or barely moving, a kinematic one
  // refreshed again after its placement) change no tree and find no pairs, so only the proxy's
  // bounds and its place in the list of proxies moved this stage are set, exactly as Bullet does.
  void UpdateBounds(btCollisionObject* o);
  // After the step only what the step moved: kinematic bodies move by teleports alone, which
  // refresh their bounds themselves.
  bool afterStep = false;
  std::vector<btCollisionObject*> awake;  // updateAabbs' scratch list, kept to allocate nothing
};

// Broadphase pair policy: only pairs that can produce a response or a message.
struct PairFilter final : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

struct PhysicsWorld {
  PhysicsWorld();
  ~PhysicsWorld();

  // Membership (world.cpp)
  void Add(Collider* c);
  void Remove(Collider* c);
  void Add(Rigidbody* rb);
  void Remove(Rigidbody* rb);
  BodyRecord* FindOwner(const Collider* c) const;   // nearest registered body up the chain
  void Rehome(ColliderRecord& r, BodyRecord* owner, const ShapeParams& params);
  void Detach(ColliderRecord& r);                   // out of Bullet, shape kept
  void Attach(ColliderRecord& r);                   // into Bullet (static ones at the next sync)
  void DropObject(ColliderRecord& r);               // a static collider's object, inserted or not
  // Sleeping bodies whose bounds meet o's, or the padded bounds o had before a move (from
  // WakeBounds, taken before it).
  void WakeAround(const btCollisionObject& o, const btDbvtVolume* before = nullptr);
  static btDbvtVolume WakeBounds(const btCollisionObject& o);
  static void BoundsOf(const btCollisionObject& o, btVector3& lo, btVector3& hi);  // as Bullet keeps them
  // Static objects waiting to enter Bullet; inline, as every sync asks it three times.
  void FlushInserts() {
    if (!pendingInserts.empty()) InsertPending();
  }
  void InsertPending();
  void RebuildCompound(BodyRecord& b);
  void ConfigureBody(BodyRecord& b);                // mass, mode and gravity from the component
  ShapeParams CurrentParams(const ColliderRecord& r) const;
  bool SettingsChanged(const ColliderRecord& r) const;  // size, radius, centre, trigger or mesh differ
  std::unique_ptr<btCollisionShape> BuildShape(ColliderRecord& r);
  const MeshShape* Mesh(const std::string& name);

  // Poses (world.cpp)
  // full: also settings and body modes. seenBy: a query's mask; moved colliders it cannot see
  // (other layers, triggers) and bodies with none it can see wait for a later sync.
  void Sync(bool full, const LayerMask* seenBy = nullptr);
  bool Seen(const ColliderRecord& r, LayerMask mask) const;   // a query with mask may meet it
  bool SeenMember(const BodyRecord& b, LayerMask mask) const; // one of its members is Seen
  void PlaceBody(BodyRecord& b);                    // Bullet's body at its object's pose
  void Wait(ColliderRecord& r);                     // into the waiting list
  void StopWaiting(ColliderRecord& r);
  void SyncCollider(ColliderRecord& r, bool full, uint64_t gen);  // one collider's pose (and settings)
  // Colliders at and under o into candidates, walking its subtree; the walk is kept at slot at of
  // walkedSubtrees (the sync looks for a kept one first).
  void ListMoved(const Object* o, size_t at);
  btTransform ColliderWorld(const ColliderRecord& r) const;    // the shape's world pose
  btTransform ColliderInBody(const ColliderRecord& r) const;   // relative to the body's object
  btTransform MemberWorld(const ColliderRecord& r) const;      // compound child in Bullet's world
  btTransform BodyPose(const BodyRecord& b) const;             // Bullet's body frame at its object's pose
  const btTransform& ObjectPose(const BodyRecord& b) const;    // its object's pose, read once per generation

  // Step (world.cpp) and its messages (contacts.cpp)
  void Step(float dt);
  void SettleFallen();                              // bodies fallen far below everything sleep
  void CollectContacts();
  void SendMessages();
  // A trigger and a body whose touching this module tells itself (shapes it meets exactly),
  // so Bullet's narrow phase skips their pair.
  static bool TouchTestedHere(const ColliderRecord& trigger, const BodyRecord& body);
  static bool TriggerPairTestedHere(const btBroadphasePair& pair);

  // Queries (queries.cpp)
  bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, LayerMask mask);
  std::vector<RaycastHit> SphereCastAll(Vec3 origin, float radius, Vec3 direction, LayerMask mask);
  bool Queryable(const ColliderRecord& r, LayerMask mask) const;  // solid, in mask, not going away
  ColliderRecord* RecordOf(const btCollisionObject* o) const;     // static collider or trigger
  ColliderRecord* MemberAt(const btCollisionObject* o, int partId, int index, const btVector3& localPoint) const;

  PhysicsSystem* system = nullptr;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  PairFilter pairFilter;

  ColliderList colliders;                                   // in the order they entered
  // Each object's colliders, linked through nextOnObject: the sync finds a moved object's own
  // colliders without a cast over its components.
  std::unordered_map<const Object*, ColliderRecord*> onObject;
  std::vector<std::unique_ptr<BodyRecord>> bodies;
  // Entered since the last step: code that adds a collider sets it up right after, and the
  // queries in between must see those settings.
  std::vector<ColliderRecord*> fresh;                       // null where one left again
  std::vector<ColliderRecord*> pendingInserts;
  int insertsSinceRebalance = 0, quietSteps = 0;
  int sleepers = 0;  // dynamic bodies asleep after the last step
  float staticBottom = 0;       // lowest point of the static colliders when last measured
  bool staticBottomKnown = false;
  std::map<std::string, std::unique_ptr<MeshShape>> meshes;
  std::set<std::string> reportedMeshes;                     // unknown mesh names already logged
  uint64_t nextSerial = 1;
  uint64_t syncedGeneration = 0;                            // PoseGeneration() at the last sync
  Scene* scene = nullptr;                                   // whose moved objects the sync reads
  bool otherScenes = false;                                 // a collider ever entered from another one
  uint64_t syncs = 0;
  // Scratch lists of the sync, kept so that a sync allocates nothing once warm.
  std::vector<Ref<Object>> movedObjects;
  std::vector<ColliderRecord*> candidates;
  std::vector<const Object*> walk;
  // The colliders found under each moved object, kept while no object is re-parented and no
  // collider enters or leaves: a later move of the same object reuses them instead of walking
  // its subtree again. An open-addressed table by the object's handle slot, made once; entries
  // of an older epoch are empty.
  struct WalkedSubtree {
    uint32_t slot = 0, gen = 0;                             // the object's handle
    uint32_t epoch = 0;
    uint32_t begin = 0, end = 0;                            // its records in walkedColliders
  };
  static constexpr size_t kWalkedTable = 1024;
  std::vector<WalkedSubtree> walkedSubtrees = std::vector<WalkedSubtree>(kWalkedTable);
  size_t walkedKept = 0;
  uint32_t walkedEpoch = 1;
  std::vector<ColliderRecord*> walkedColliders;
  uint64_t walkedHierarchy = 0, walkedMembership = 0;
  uint64_t membership = 0;                                  // raised by every collider entering or leaving
  uint64_t bodyMembership = 0;                              // raised by every body entering or leaving
  std::vector<BodyRecord*> reshaped;
  std::vector<BodyRecord*> placed;                          // placed by this sync: their members re-check scale
  // Moved colliders a query's sync left out: the next sync that can see one, or the step,
  // places it. Null where one left the world meanwhile.
  std::vector<ColliderRecord*> waitingColliders;
  std::vector<ColliderRecord*> stillWaiting;
  std::vector<BodyRecord*> waitingBodies;
  std::vector<std::pair<int, BodyRecord*>> dynamicBodies;  // the step's write-back order (depth, body)
  uint64_t bodyModes = 0;                                   // raised by every body (re)configured
  // The body membership, modes and hierarchy generation dynamicBodies was ordered at.
  uint64_t orderBodies = UINT64_MAX, orderModes = UINT64_MAX, orderHierarchy = UINT64_MAX;
  std::vector<BodyRecord*> rayBodies;                       // a ray's candidates (Raycast only)
  std::vector<ColliderRecord*> rayConvex;
  // Colliders come in runs of siblings (a piece's boxes); their parent chain is looked at once.
  const Object* lastParent = nullptr;
  const Object* lastStop = nullptr;
  uint64_t lastSince = 0;
  bool lastNewer = false;
  uint64_t steps = 0;

  // Touching state of the last step, by serial pairs: sorted lists without repeats.
  std::vector<SerialPair> triggerPairs, contactPairs;
  // This step's touches and the messages made of them (contacts.cpp). Kept between steps so
  // that a step allocates nothing once they have grown to the course's number of touches.
  std::vector<TriggerTouch> triggerTouches;     // sorted by key after CollectContacts
  std::vector<ContactPointRecord> contactPoints;  // in the manifolds' walk
  std::vector<uint32_t> contactOrder;             // contactPoints by key, then in that walk
  std::vector<SerialPair> touchingNow;
  std::vector<PhysicsMessage> messages;
  std::vector<Collision::Contact> messagePoints;  // the contacts of every message, by range
  std::vector<Ref<Component>> receivers;
  Collision collision;                          // the one handed to the handlers
  bool sendingMessages = false;
};

// Inline: every full sync asks it of every collider.
inline bool PhysicsWorld::SettingsChanged(const ColliderRecord& r) const {
  // The scale is not a setting: it changes only with a pose write, which lists the collider.
  const Collider* c = r.collider;
  const ShapeParams& p = r.params;
  if (!(c->center == p.center) || c->isTrigger != p.trigger) return true;
  switch (p.kind) {
    case ShapeKind::Box: return !(static_cast<const BoxCollider*>(c)->size == p.size);
    case ShapeKind::Sphere: return !(static_cast<const SphereCollider*>(c)->radius == p.radius);
    case ShapeKind::Capsule:
      return !(static_cast<const CapsuleCollider*>(c)->radius == p.radius) ||
             !(static_cast<const CapsuleCollider*>(c)->height == p.height);
    case ShapeKind::Mesh: return static_cast<const MeshCollider*>(c)->mesh != p.mesh;
  }
  return true;
}

// Conversions
inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

// Whether Bullet's blocks are reused by size (bullet_memory.cpp; not in the sanitizer builds).
bool BulletMemoryPooled();

}  // namespace engine
