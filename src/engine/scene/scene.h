// engine/scene: objects, their pose and hierarchy, components and their lifecycle, templates.
//
// [SECTION] Lifecycle of a component (one place; the frame order lives in engine/time):
//   created  Awake()      once, when its object is first active in the hierarchy: at scene load,
//                         inside Instantiate or AddComponent. Synchronous.
//   enabled  OnEnable()   after Awake, and again each time it is re-enabled or its object
//                         re-activated. Synchronous.
//   start    Start()      once, before its first fixed or frame step, after the creating call
//                         chain has returned (so values set right after Instantiate apply).
//   steps    FixedUpdate(), Update(), LateUpdate(), OnGUI(): enabled components on active objects.
//   disabled OnDisable()  when disabled or deactivated; its routines end with the deactivation.
//   destroy  OnDestroy()  at the end of the frame in which Destroy was asked; routines and
//                         delayed calls go with it and every handle to it reads as destroyed.
// Parents come before children in every walk; walks use a snapshot, so components created during
// a message are first stepped in the next phase. Templates are inert: they get no message.
//
// [SECTION] Dispatch: a step phase calls only the components that override its message. Those
// that derive from ComponentOf<T> are sorted into the phases they implement when they enter the
// scene (nothing to register by hand); any other component joins every phase. Each phase walks
// its list in creation order by index, so no list is copied per phase, and knows a component is
// active from its enable state, without walking the parents.
#pragma once

#include "engine/math/math.h"
#include "engine/scene/fields.h"
#include "engine/scene/handle.h"

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace engine {

class Scene;
class Object;
class Routine;
struct TypedComponents;
struct Collision;
class Collider;

// ---- Methods callable by name (delayed calls, routines by name, buttons, animation events) -----
class MethodTable {
 public:
  // A table asked for one name keeps only what is registered under it (the last one wins), so
  // a call by name builds no table of every method.
  explicit MethodTable(std::string_view wanted) : wanted_(wanted) {}
  void Add(std::string_view name, std::function<void()> fn);            // a plain method
  void AddRoutine(std::string_view name, std::function<Routine()> fn);  // a routine started by name
  const std::function<void()>* FindMethod(std::string_view name) const;
  const std::function<Routine()>* FindRoutine(std::string_view name) const;

 private:
  std::string_view wanted_;
  std::function<void()> method_;
  std::function<Routine()> routine_;
  bool hasMethod_ = false, hasRoutine_ = false;
};

// Handle to a running routine; stop it with Component::StopRoutine.
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

// The step messages a phase can send, as bits of a component's FrameMessages().
enum FrameMessage : uint32_t {
  kFixedUpdateMessage = 1u << 0,
  kUpdateMessage = 1u << 1,
  kLateUpdateMessage = 1u << 2,
  kOnGUIMessage = 1u << 3,
  kAllFrameMessages = 0xfu,
};
constexpr int kFrameMessageCount = 4;

// The physics messages a component can take, as bits of its ContactMessages().
enum ContactMessage : uint32_t {
  kTriggerEnterMessage = 1u << 0,
  kCollisionEnterMessage = 1u << 1,
  kCollisionStayMessage = 1u << 2,
  kAllContactMessages = 0x7u,
};

// ---- Component -------------------------------------------------------------------------------
class Component : public Tracked {
 public:
  Component() = default;
  Component(const Component& o) : Tracked(o), enabled_(o.enabled_) {}
  Component& operator=(const Component&) = delete;
  ~Component() override;

  virtual const char* TypeName() const = 0;                      // the registry name
  virtual std::unique_ptr<Component> Clone() const = 0;          // copy of the settings
  virtual void Fields(FieldVisitor&) {}                          // settings, listed by name
  virtual void Methods(MethodTable&) {}                          // names it can be called by
  virtual uint32_t FrameMessages() const { return kAllFrameMessages; }  // step messages it overrides
  virtual uint32_t ContactMessages() const { return kAllContactMessages; }  // physics messages it overrides

  Object* GetObject() const { return object_; }                  // the object it sits on
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);                                      // sends OnEnable / OnDisable
  bool IsActiveAndEnabled() const;                               // enabled and object active

  // Messages (see the lifecycle above).
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnGUI() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider*) {}
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionStay(const Collision&) {}
  virtual void OnParticleCollision(Object*) {}

  // Routines: the first step runs inside the call, then one step per frame. They end when they
  // return, when stopped, when this object is deactivated and when it is destroyed.
  RoutineHandle StartRoutine(Routine r);
  RoutineHandle StartRoutine(std::string_view name);             // a routine registered by name
  void StopRoutine(RoutineHandle h);
  void StopAllRoutines();
  // Delayed calls of a registered method, in seconds of scaled game time; dropped on destroy.
  void Invoke(std::string_view name, float delaySeconds);
  void CancelInvoke(std::string_view name);                      // drops every pending call of it
  bool IsInvoking(std::string_view name) const;
  bool CallMethod(std::string_view name);                        // now; false if not registered

 private:
  friend class Object;
  friend class Scene;
  friend struct ObjectBuilder;
  Object* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false, started_ = false, enabledSent_ = false;
  int sceneIndex_ = -1;  // position in the scene's component list
  int phaseIndex_[kFrameMessageCount] = {-1, -1, -1, -1};  // positions in the phase lists
  int typeIndex_ = -1;                                     // position in its type's list
  TypedComponents* typeList_ = nullptr;
};

// True unless T inherits Component's own (empty) message: an override in T or in a base between
// them, or one that cannot be named from here (private), all count as implemented.
template <class T>
constexpr uint32_t FrameMessagesOf() {
  uint32_t m = 0;
  if constexpr (!requires { requires std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>; })
    m |= kFixedUpdateMessage;
  if constexpr (!requires { requires std::is_same_v<decltype(&T::Update), void (Component::*)()>; })
    m |= kUpdateMessage;
  if constexpr (!requires { requires std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>; })
    m |= kLateUpdateMessage;
  if constexpr (!requires { requires std::is_same_v<decltype(&T::OnGUI), void (Component::*)()>; })
    m |= kOnGUIMessage;
  return m;
}

// The same for the physics messages.
template <class T>
constexpr uint32_t ContactMessagesOf() {
  uint32_t m = 0;
  if constexpr (!requires { requires std::is_same_v<decltype(&T::OnTriggerEnter), void (Component::*)(Collider*)>; })
    m |= kTriggerEnterMessage;
  if constexpr (!requires {
                  requires std::is_same_v<decltype(&T::OnCollisionEnter), void (Component::*)(const Collision&)>;
                })
    m |= kCollisionEnterMessage;
  if constexpr (!requires {
                  requires std::is_same_v<decltype(&T::OnCollisionStay), void (Component::*)(const Collision&)>;
                })
    m |= kCollisionStayMessage;
  return m;
}

// CRTP helper: gives a component its registry name (T::kTypeName) and its copy.
template <class T, class Base = Component>
class ComponentOf : public Base {
 public:
  const char* TypeName() const override { return T::kTypeName; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
  uint32_t FrameMessages() const override { return FrameMessagesOf<T>(); }
  uint32_t ContactMessages() const override { return ContactMessagesOf<T>(); }
};

// ---- Object ----------------------------------------------------------------------------------
// Every pose write and re-parenting anywhere raises one process-wide counter, and the object
// keeps the value it got. A cache of world poses is stale exactly when some object on the
// chain up to the root has a stamp newer than the generation the cache was built at.
uint64_t PoseGeneration();                                 // the newest stamp handed out
uint64_t NextPoseStamp();                                  // raises the counter, returns it
// Raised whenever an existing object gets another parent: what lies under an object can change
// only then, or when objects are created or destroyed under it.
namespace detail {
inline uint64_t gHierarchyGeneration = 0;
}
inline uint64_t HierarchyGeneration() { return detail::gHierarchyGeneration; }  // inline: read per track and collider
void NoteReparenting();

class Object final : public Tracked {
 public:
  ~Object() override;

  // Identity
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  int Layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }
  bool Hidden() const { return hidden_; }                  // left out of hierarchy listings
  void SetHidden(bool h) { hidden_ = h; }
  bool IsTemplate() const { return scene_ == nullptr; }    // inert template (or template part)
  Scene* GetScene() const { return scene_; }
  bool DestroyPending() const { return destroyPending_; }  // asked to go at the end of the frame
  bool DestroyPendingInHierarchy() const;                  // it or an ancestor asked to go

  // Activity
  bool ActiveSelf() const { return active_; }
  bool ActiveInHierarchy() const;                          // it and every ancestor switched on
  void SetActive(bool on);                                 // sends enable / disable messages

  // Hierarchy: children are ordered; a child is appended when created or attached.
  Object* Parent() const { return parent_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  Object* Child(int i) const;                              // null when out of range
  const std::vector<std::unique_ptr<Object>>& Children() const { return children_; }
  Object* FindChild(std::string_view path) const;          // exact names, "a/b" level by level
  int SiblingIndex() const;
  void SetParent(Object* parent, bool keepWorldPose = true);  // null makes it a root
  bool IsDescendantOf(const Object* o) const;              // true for o itself too
  std::string Path() const;                                // "/root/child/…"

  // Pose. Local values are stored; world values are cached and computed through the parents
  // when read after a change (a pose write or re-parenting marks the subtree).
  Vec3 LocalPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 p);
  Quat LocalRotation() const { return localRotation_; }
  void SetLocalRotation(Quat q);
  Vec3 LocalEulerAngles() const;                           // degrees, each in [0, 360)
  void SetLocalEulerAngles(Vec3 e);
  Vec3 LocalScale() const { return localScale_; }
  void SetLocalScale(Vec3 s);
  Vec3 Position() const;                                   // world position
  void SetPosition(Vec3 p);
  Quat Rotation() const;                                   // world rotation
  void SetRotation(Quat q);
  Vec3 EulerAngles() const;                                // world Euler angles
  Vec3 LossyScale() const;                                 // product of the scales up the chain
  Mat4 LocalToWorld() const;                               // T*R*S through the parents
  Mat4 WorldToLocal() const;
  Vec3 Forward() const;                                    // world rotation * +z
  Vec3 Right() const;
  Vec3 Up() const;
  void Translate(Vec3 v);                                  // along its own axes
  void TranslateWorld(Vec3 v);                             // along world axes
  void Rotate(Vec3 eulerDegrees);                          // local rotation *= Euler(e)
  void LookAt(Vec3 target);                                // +z toward target, up near world up
  bool HasChanged() const { return changed_; }             // set by every pose write; new objects true
  void SetHasChanged(bool c) { changed_ = c; }
  uint64_t PoseStamp() const { return poseStamp_; }        // PoseGeneration() at its last pose write

  // Components
  template <class T> T* GetComponent() const;              // first of type T on this object
  template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T> T* GetComponentInParent() const;      // this object, else nearest ancestor
  template <class T> T* AddComponent();                    // created (and enabled) at once
  Component* AddComponent(std::unique_ptr<Component> c);
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

 private:
  friend class Scene;
  friend Object* CreateObject(std::string, Object*);
  friend class AssetStore;
  friend struct ObjectBuilder;
  friend struct PhysicsWorld;
  Object() = default;
  void ForEachComponentInChildren(bool includeInactive, const std::function<bool(Component*)>& fn) const;
  void SendActivation(bool becameActive);
  bool ActiveUpTheChain() const;                           // the walk behind a template's activity
  void RefreshActivity();                                  // after its switch or parent changed
  void InitActivity();                                     // a tree that has just entered the scene
  void MarkChanged();
  void MarkWorldDirty();                                   // this and its subtree
  void UpdateWorld() const;                                // the cache from the parents down

  std::string name_, tag_;
  int layer_ = 0;
  bool active_ = true, hidden_ = false, changed_ = true, destroyPending_ = false, persistent_ = false;
  // Activity in the hierarchy, kept up to date for scene objects at every switch and re-parenting
  // (activity walks and per-frame tests read it without climbing the parents); templates walk.
  bool activeInHierarchy_ = true;
  Vec3 localPosition_{0, 0, 0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1, 1, 1};
  uint64_t poseStamp_ = NextPoseStamp();
  // World pose cache. A dirty object's descendants are all dirty, so marking stops at the first
  // object already marked whose world position is not cached either.
  int colliders_ = 0;                                      // colliders of it in the physics world
  int bodies_ = 0;                                         // bodies of it in the physics world
  uint64_t movedEpoch_ = 0;                                // the scene's journal epoch it was listed in
  mutable bool worldDirty_ = true;
  // The local T*R*S is kept apart from the world pose, so an ancestor's move (the runners' pivot
  // each step) costs its subtree one product each; the inverse is made when first asked for.
  mutable bool localDirty_ = true, inverseDirty_ = true;
  mutable Mat4 local_{1.0f};
  mutable Mat4 world_{1.0f};
  mutable Mat4 worldInverse_{1.0f};
  mutable Quat worldRotation_{1, 0, 0, 0};
  mutable Vec3 lossyScale_{1, 1, 1};
  // The world position, kept apart from world_: it needs only the parent's world, so a child
  // read every step while its own rotation changes (the runners' limbs) stays cheap. Valid only
  // while the parent's world is clean, and dropped by every marking that reaches it.
  mutable bool positionValid_ = false;
  mutable Vec3 position_{0, 0, 0};
  Object* parent_ = nullptr;
  Scene* scene_ = nullptr;
  std::vector<std::unique_ptr<Object>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// ---- Scene -----------------------------------------------------------------------------------
// The components of one type in creation order, and where its first hole is (SIZE_MAX: none).
struct TypedComponents {
  std::vector<Component*> list;
  size_t firstHole = SIZE_MAX;
};

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& Name() const { return name_; }
  const std::vector<std::unique_ptr<Object>>& Roots() const { return roots_; }
  Object* Find(std::string_view name) const;               // first active object so named
  Object* FindByPath(std::string_view path) const;         // "/root/child", active or not
  template <class T> std::vector<T*> FindComponents() const;  // active components of type T
  template <class T> T* FindComponent() const;             // first active component of type T
  size_t ObjectCount() const;
  // Raised whenever an object or component enters or leaves the scene: two equal readings mean
  // that nothing was created or destroyed in between.
  uint64_t StructureChanges() const { return structureChanges_; }
  const std::vector<Component*>& AllComponents() const { return components_; }  // may hold nulls
  // Components of exactly type T in creation order (may hold nulls): systems walk these.
  template <class T> const std::vector<Component*>& ComponentsOfType() const { return TypeList(typeid(T)); }

  // Structure (internal to the engine; game code uses the free functions below).
  Object* NewObject(std::string name, Object* parent);
  Object* Adopt(std::unique_ptr<Object> root, Object* parent);  // attach a built tree, then wake it
  void DestroyLater(Object* o);
  void DestroyLater(Component* c);
  void FlushDestroys();                                    // end of frame
  void DestroyAll(bool keepPersistent);                    // scene unload
  void MarkPersistent(Object* root);
  void SetName(std::string n) { name_ = std::move(n); }
  void Register(Component* c);
  void Unregister(Component* c);
  void Wake(Object* o);                                    // Awake/OnEnable for a newly active subtree
  std::vector<Ref<Component>> Snapshot() const;            // stable list for one phase
  void RunPendingStarts();                                 // Start for every component due one
  // Objects whose pose was written or that were re-parented since the last call, each once, in
  // the order of their first write (the physics world's sync reads it: what moved, not what exists).
  void TakeMovedObjects(std::vector<Ref<Object>>& out);
  // Sends one step message to the enabled components on active objects that implement it, in
  // creation order; components that enter the scene during the walk are first called next phase.
  void Dispatch(FrameMessage message);

 private:
  void DestroyNow(Object* o);
  void Compact();
  const std::vector<Component*>& TypeList(const std::type_info& t) const;
  TypedComponents& TypeListOf(const Component* c);
  std::string name_;
  size_t holes_ = 0;
  // The first hole of each list (SIZE_MAX: none): Compact leaves what lies before it alone.
  size_t firstHole_ = SIZE_MAX;
  size_t phaseFirstHole_[kFrameMessageCount] = {SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX};
  std::vector<TypedComponents*> typesWithHoles_;
  int walking_ = 0;                                        // phases being dispatched (nested)
  uint64_t structureChanges_ = 0;
  // Scratch of the activity walks, one per nesting level (a message a walk sends may switch
  // other objects on or off), so that switching objects on and off allocates nothing once warm.
  struct WalkScratch {
    std::vector<Object*> stack;
    std::vector<Object*> objects;
    std::vector<Ref<Component>> refs;
  };
  class ScratchLease {
   public:
    explicit ScratchLease(Scene& s);
    ~ScratchLease() { --scene_.walkDepth_; }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    WalkScratch& operator*() const { return *scratch_; }

   private:
    Scene& scene_;
    WalkScratch* scratch_;
  };
  std::vector<std::unique_ptr<WalkScratch>> walkScratch_;
  size_t walkDepth_ = 0;
  std::vector<std::unique_ptr<Object>> roots_;
  std::vector<Component*> components_;
  std::vector<Component*> phases_[kFrameMessageCount];     // may hold nulls until Compact
  std::unordered_map<std::type_index, TypedComponents> types_;
  // The same lists by the address of the type's info, asked by every registration and by the
  // systems every frame: a type index hashes the type's name. The map above stays the authority
  // (one type, one list); lists are never removed, and a map's elements never move.
  std::unordered_map<const std::type_info*, TypedComponents*> typesByInfo_;
  std::vector<Ref<Object>> moved_;
  uint64_t moveEpoch_ = 1;                                 // raised by every TakeMovedObjects
  std::vector<Ref<Object>> pendingObjects_;
  std::vector<Ref<Component>> pendingComponents_;
  std::vector<Ref<Component>> pendingStarts_;
  std::vector<Ref<Component>> startsSpare_;                // a started batch's storage, kept
  friend class Object;
  friend class Component;
};

// ---- Free functions on the current scene ------------------------------------------------------
Scene& CurrentScene();                                     // the runtime's scene
Object* CreateObject(std::string name = "GameObject", Object* parent = nullptr);  // at the origin
// A copy of a template (or of any object) under parent, keeping the template's local pose.
Object* Instantiate(const Object* original, Object* parent = nullptr);
// A copy at a world position and rotation under parent; its local scale is the template's.
Object* Instantiate(const Object* original, Vec3 position, Quat rotation, Object* parent = nullptr);
void Destroy(Object* o);                                   // at the end of the frame, with its subtree
void Destroy(Component* c);                                // at the end of the frame
void DontDestroyOnLoad(Object* o);                         // its root survives scene reloads
bool NameContains(const Object* o, std::string_view part); // ordinal, case-sensitive

// ---- Engine-internal: building detached trees (templates, scene files) ------------------------
std::unique_ptr<Object> MakeDetachedObject(std::string name);      // no scene, no messages
Object* AttachDetachedChild(Object* parent, std::unique_ptr<Object> child);  // appended last
std::unique_ptr<Object> CopyTree(const Object* original);          // references remapped
std::vector<std::unique_ptr<Object>> CopyTrees(const std::vector<const Object*>& originals);
// A copy of original's tree without the descendants (with their subtrees) and components the
// filters turn down; copies (when given) maps each copied object to its copy.
std::unique_ptr<Object> CopyTreeFiltered(const Object* original, const std::function<bool(const Object*)>& keepChild,
                                         const std::function<bool(const Component*)>& keepComponent,
                                         std::map<const Object*, Object*>* copies = nullptr);

// ---- Component registry (settings by name, for scene and template files) ----------------------
class ComponentRegistry {
 public:
  template <class T> static void Register() { Add(T::kTypeName, [] { return std::make_unique<T>(); }); }
  static void Add(std::string name, std::function<std::unique_ptr<Component>()> make);
  static std::unique_ptr<Component> Make(std::string_view name);  // null when unknown
  static bool Has(std::string_view name);
};

// ==== Inline and template definitions =========================================================

namespace detail {
// The component as a T, or null (also for null). dynamic_cast climbs the class graph, hundreds of
// instructions for our deep ones; a final class is matched exactly by its type, the same answer.
template <class T>
T* ComponentAs(Component* c) {
  if constexpr (std::is_final_v<T>) {
    return c && typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
  } else {
    return dynamic_cast<T*>(c);
  }
}
}  // namespace detail

inline bool Object::ActiveInHierarchy() const { return scene_ ? activeInHierarchy_ : ActiveUpTheChain(); }

inline bool Component::IsActiveAndEnabled() const { return enabled_ && object_ && object_->ActiveInHierarchy(); }

template <class T>
T* Object::GetComponent() const {
  for (auto& c : components_)
    if (auto* t = detail::ComponentAs<T>(c.get())) return t;
  return nullptr;
}

template <class T>
T* Object::GetComponentInChildren(bool includeInactive) const {
  T* found = nullptr;
  ForEachComponentInChildren(includeInactive, [&](Component* c) {
    if (auto* t = detail::ComponentAs<T>(c)) {
      found = t;
      return false;
    }
    return true;
  });
  return found;
}

template <class T>
std::vector<T*> Object::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  ForEachComponentInChildren(includeInactive, [&](Component* c) {
    if (auto* t = detail::ComponentAs<T>(c)) out.push_back(t);
    return true;
  });
  return out;
}

template <class T>
T* Object::GetComponentInParent() const {
  for (const Object* o = this; o; o = o->parent_)
    if (T* t = o->GetComponent<T>()) return t;
  return nullptr;
}

template <class T>
T* Object::AddComponent() {
  return static_cast<T*>(AddComponent(std::make_unique<T>()));
}

template <class T>
std::vector<T*> Scene::FindComponents() const {
  std::vector<T*> out;
  for (Component* c : components_)
    if (auto* t = detail::ComponentAs<T>(c); t && c->GetObject()->ActiveInHierarchy()) out.push_back(t);
  return out;  // holes are null and fail the cast
}

template <class T>
T* Scene::FindComponent() const {
  for (Component* c : components_)
    if (auto* t = detail::ComponentAs<T>(c); t && c->GetObject()->ActiveInHierarchy()) return t;
  return nullptr;
}

template <class T>
class TypedComponentSlot final : public ComponentSlot {
 public:
  explicit TypedComponentSlot(Ref<T>* r) : ref_(r) {}
  TypedComponentSlot() : ref_(&own_) {}
  bool Bind(Object* o) override {
    T* t = o ? o->GetComponent<T>() : nullptr;
    ref_->Reset(t);
    return t != nullptr;
  }
  Component* Target() const override { return ref_->Get(); }
  void Set(Component* c) override { ref_->Reset(detail::ComponentAs<T>(c)); }
  const char* TypeName() const override { return typeid(T).name(); }
  Ref<T>& Value() { return *ref_; }

 private:
  Ref<T> own_;
  Ref<T>* ref_;
};

template <class T>
void FieldVisitor::Field(std::string_view name, Ref<T>& r)
  requires std::is_base_of_v<Component, T>
{
  TypedComponentSlot<T> slot(&r);
  FieldComponent(name, slot);
}

template <class T>
void FieldVisitor::Field(std::string_view name, std::vector<Ref<T>>& r)
  requires std::is_base_of_v<Component, T>
{
  std::vector<std::unique_ptr<ComponentSlot>> slots;
  for (auto& e : r) {
    auto s = std::make_unique<TypedComponentSlot<T>>();
    s->Value() = e;
    slots.push_back(std::move(s));
  }
  FieldComponents(name, slots, [] { return std::make_unique<TypedComponentSlot<T>>(); });
  r.clear();
  for (auto& s : slots) r.push_back(static_cast<TypedComponentSlot<T>*>(s.get())->Value());
}

}  // namespace engine
