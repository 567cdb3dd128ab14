/*
 * Keeps the object tree, its cached world poses and the life cycle of components. A tree entering
 * a scene has its components registered in flat lists; then Wake sends Awake and OnEnable,
 * RunPendingStarts sends Start, and Dispatch walks one list per frame message. Flags on the
 * component (awoken_, enabledSent_, started_) record what was sent, so the different paths that
 * can enable it do not repeat a message. Destroy only queues, and FlushDestroys sends the last
 * messages, unregisters and frees. Removal leaves null holes in the lists, which Compact closes
 * once no walk is running. Pose setters mark caches dirty and the getters rebuild them.
 */
#include "engine/scene/scene.h"

#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/time/scheduler.h"

#include <algorithm>
#include <cassert>
#include <unordered_map>

namespace engine {

// ---- MethodTable -----------------------------------------------------------------------------
void MethodTable::Add(std::string_view name, std::function<void()> fn) {
  // The table is built for one name: a component lists its methods through Methods() and all but
  // the wanted one are dropped here. If the name is listed twice, the later entry wins.
  if (name != wanted_) return;
  method_ = std::move(fn);
  hasMethod_ = true;
}
void MethodTable::AddRoutine(std::string_view name, std::function<Routine()> fn) {
  if (name != wanted_) return;
  routine_ = std::move(fn);
  hasRoutine_ = true;
}
// The pointer leads into this table, so it may be used only while the table lives; CallMethod and
// StartRoutine call through it at once.
const std::function<void()>* MethodTable::FindMethod(std::string_view name) const {
  return hasMethod_ && name == wanted_ ? &method_ : nullptr;
}
const std::function<Routine()>* MethodTable::FindRoutine(std::string_view name) const {
  return hasRoutine_ && name == wanted_ ? &routine_ : nullptr;
}

// ---- Component -------------------------------------------------------------------------------
Component::~Component() = default;

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // Off a scene or under an inactive parent only the flag changes; Wake reads enabled_ when the
  // object becomes active.
  if (!object_ || !object_->GetScene() || !object_->ActiveInHierarchy()) return;
  if (on) {
    // Reached when another component's Awake enables this one before Wake gets to it. The flag is
    // set before the call, so Wake then skips it.
    if (!awoken_) {
      awoken_ = true;
      Awake();
    }
    if (!enabledSent_) {
      enabledSent_ = true;
      OnEnable();
      // Start is left to RunPendingStarts. started_ stays set afterwards, so switching a component
      // off and on again does not start it twice.
      if (!started_) object_->GetScene()->pendingStarts_.push_back(this);
    }
  } else if (enabledSent_) {
    enabledSent_ = false;
    OnDisable();
  }
}

RoutineHandle Component::StartRoutine(Routine r) { return CurrentRuntime().scheduler.Start(this, std::move(r)); }

RoutineHandle Component::StartRoutine(std::string_view name) {
  MethodTable t(name);
  Methods(t);
  if (auto* fn = t.FindRoutine(name)) return StartRoutine((*fn)());
  LogError(std::string("StartRoutine: no routine '") + std::string(name) + "' on " + TypeName());
  return {};
}

void Component::StopRoutine(RoutineHandle h) {
  if (h) CurrentRuntime().scheduler.Stop(h.id);
}
void Component::StopAllRoutines() { CurrentRuntime().scheduler.StopAll(this); }
void Component::Invoke(std::string_view name, float delay) {
  CurrentRuntime().scheduler.Invoke(this, std::string(name), delay);
}
void Component::CancelInvoke(std::string_view name) { CurrentRuntime().scheduler.Cancel(this, name); }
bool Component::IsInvoking(std::string_view name) const { return CurrentRuntime().scheduler.IsInvoking(this, name); }

// A plain method wins over a routine of the same name. A routine is started on this component, and
// an unknown name gives false without a log entry, unlike StartRoutine.
bool Component::CallMethod(std::string_view name) {
  MethodTable t(name);
  Methods(t);
  if (auto* fn = t.FindMethod(name)) {
    (*fn)();
    return true;
  }
  if (auto* r = t.FindRoutine(name)) {
    StartRoutine((*r)());
    return true;
  }
  return false;
}

// ---- Object ----------------------------------------------------------------------------------
Object::~Object() = default;

// Reads the active_ flags themselves up to the root, so the answer does not depend on the cached
// activeInHierarchy_.
bool Object::ActiveUpTheChain() const {
  for (const Object* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  return true;
}

void Object::RefreshActivity() {
  const bool now = active_ && (!parent_ || parent_->activeInHierarchy_);
  // An unchanged value ends the descent: the children's caches depend on this one and are already
  // right.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  // Switched-off children stay inactive whatever their parent does.
  for (auto& c : children_)
    if (c->active_) c->RefreshActivity();
}

// Unlike RefreshActivity this visits the whole subtree, because a newly adopted tree has no
// earlier cached state to rely on. Each parent is set before its children read it.
void Object::InitActivity() {
  activeInHierarchy_ = active_ && (!parent_ || parent_->activeInHierarchy_);
  for (auto& c : children_) c->InitActivity();
}

void Object::SetActive(bool on) {
  if (active_ == on) return;
  bool wasActive = ActiveInHierarchy();
  active_ = on;
  // The whole subtree reads its new activity before any message of the change runs.
  if (scene_) RefreshActivity();
  bool isActive = ActiveInHierarchy();
  // Switching an object under an inactive parent changes its own flag but not its activity in the
  // hierarchy, so no message goes out.
  if (scene_ && wasActive != isActive) SendActivation(isActive);
}

void Object::SendActivation(bool becameActive) {
  if (becameActive) {
    scene_->Wake(this);
    return;
  }
  // Deactivation: children first is not relied on; keep parents first like every walk.
  Scene::ScratchLease lease(*scene_);
  std::vector<Object*>& stack = (*lease).stack;
  stack.clear();
  stack.push_back(this);
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    for (auto& c : o->components_) {
      // Deactivation stops the routines of every component on the object, disabled ones included.
      // SetEnabled(false) makes no such call.
      CurrentRuntime().scheduler.StopAll(c.get());
      if (c->enabledSent_) {
        // Cleared before the call, so an OnDisable that switches things off again does not get a
        // second message.
        c->enabledSent_ = false;
        c->OnDisable();
      }
    }
    // Pushed in reverse so that the first child is popped first. Children switched off themselves
    // were inactive already and are passed over with their subtrees.
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
      if ((*it)->active_) stack.push_back(it->get());
  }
}

Object* Object::Child(int i) const {
  if (i < 0 || i >= ChildCount()) return nullptr;
  return children_[static_cast<size_t>(i)].get();
}

// Each part names a direct child, active or not, and the first match is taken without going back:
// with two children "a" of which only the second holds "b", "a/b" gives null. An empty path gives
// the object itself.
Object* Object::FindChild(std::string_view path) const {
  const Object* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Object* next = nullptr;
    for (auto& c : cur->children_)
      if (c->name_ == part) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Object*>(cur);
}

int Object::SiblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : (scene_ ? scene_->roots_ : parent_->children_);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return -1;
}

// DestroyLater flags only the object it was given, so a doomed ancestor shows only by walking up.
bool Object::DestroyPendingInHierarchy() const {
  for (const Object* o = this; o; o = o->Parent())
    if (o->DestroyPending()) return true;
  return false;
}

// An object counts as its own descendant; SetParent's assertion relies on this to reject parenting
// an object to itself.
bool Object::IsDescendantOf(const Object* o) const {
  for (const Object* p = this; p; p = p->parent_)
    if (p == o) return true;
  return false;
}

// Built from the object up to its root, giving "/Root/Child". FindByPath accepts this form, but
// among siblings of the same name it finds the first.
std::string Object::Path() const {
  std::string p;
  for (const Object* o = this; o; o = o->parent_) p = "/" + o->name_ + p;
  return p;
}

void Object::SetParent(Object* parent, bool keepWorldPose) {
  if (parent == parent_) return;
  assert(!(parent && parent->IsDescendantOf(this)) && "SetParent: an object cannot become its own descendant");
  assert((!parent || parent->scene_ == scene_) && "SetParent: parent and child must live in the same scene");
  // The world pose has to be read here, while parent_ and the caches still describe the old place.
  Vec3 wp = Position();
  Quat wr = Rotation();
  Vec3 ws = LossyScale();
  bool wasActive = ActiveInHierarchy();

  auto& from = parent_ ? parent_->children_ : scene_->roots_;
  auto it = std::find_if(from.begin(), from.end(), [&](auto& u) { return u.get() == this; });
  assert(it != from.end());
  // Ownership is taken out of the list before the erase; erasing a filled entry would free this
  // object. It is then appended, so it becomes the last sibling under the new parent.
  std::unique_ptr<Object> self = std::move(*it);
  from.erase(it);
  parent_ = parent;
  if (scene_) RefreshActivity();
  NoteReparenting();
  // The caches were built from the old parent. Without this, the getters would go on returning the
  // old pose whenever keepWorldPose is false.
  MarkWorldDirty();
  auto& to = parent_ ? parent_->children_ : scene_->roots_;
  to.push_back(std::move(self));

  if (keepWorldPose) {
    SetPosition(wp);
    SetRotation(wr);
    Vec3 ps = parent_ ? parent_->LossyScale() : Vec3(1);
    // Undoes the per-axis product of UpdateWorld: world scale 6 under a parent scale of 2 gives
    // local 3. With a parent scale of 0 no local value can restore the world scale, so the world
    // value is used as it is.
    auto div = [](float a, float b) { return b == 0 ? a : a / b; };
    SetLocalScale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
  }
  MarkChanged();
  bool isActive = ActiveInHierarchy();
  // Sent last, so the messages see the new parent, sibling list and pose.
  if (scene_ && wasActive != isActive) SendActivation(isActive);
}

namespace {
uint64_t gPoseGeneration = 0;
}
uint64_t PoseGeneration() { return gPoseGeneration; }
// One counter serves all scenes, so a later change has the larger stamp, and an unchanged
// PoseGeneration() means no stamp was handed out in between.
uint64_t NextPoseStamp() { return ++gPoseGeneration; }
void NoteReparenting() { ++detail::gHierarchyGeneration; }

void Object::MarkChanged() {
  changed_ = true;
  poseStamp_ = NextPoseStamp();
  MarkWorldDirty();
  // Lists the object once per epoch however often it moves; TakeMovedObjects opens the next epoch.
  // Children carried along are marked dirty but not listed.
  if (scene_ && movedEpoch_ != scene_->moveEpoch_) {
    movedEpoch_ = scene_->moveEpoch_;
    scene_->moved_.emplace_back(this);
  }
}

void Object::MarkWorldDirty() {
  // A dirty object without a cached position has a subtree that is already marked, since caching
  // anything in a child first cleans its parent. Both flags are needed: Position() can fill
  // position_ while the world matrix stays dirty.
  if (worldDirty_ && !positionValid_) return;
  worldDirty_ = true;
  positionValid_ = false;
  for (auto& c : children_) c->MarkWorldDirty();
}

void Object::UpdateWorld() const {
  if (!worldDirty_) return;
  // Kept apart from worldDirty_ so that a move of an ancestor reuses the local matrix. The product
  // scales first, then rotates, then translates.
  if (localDirty_) {
    local_ = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
             glm::scale(Mat4(1.0f), localScale_);
    localDirty_ = false;
  }
  if (parent_) {
    // Brings the chain up to date from the top; clean ancestors return at once.
    parent_->UpdateWorld();
    world_ = parent_->world_ * local_;
    worldRotation_ = parent_->worldRotation_ * localRotation_;
    // A plain per-axis product: a parent's (2, 1, 1) and a local (3, 1, 1) give (6, 1, 1). Skew
    // from a rotated child under an uneven scale shows only in world_.
    lossyScale_ = parent_->lossyScale_ * localScale_;
  } else {
    world_ = local_;
    worldRotation_ = localRotation_;
    lossyScale_ = localScale_;
  }
  // The inverse is only marked here and computed when WorldToLocal asks for it, so objects that
  // never need one do not pay for it.
  inverseDirty_ = true;
  worldDirty_ = false;
}
void Object::SetLocalPosition(Vec3 p) {
  localPosition_ = p;
  localDirty_ = true;
  MarkChanged();
}
void Object::SetLocalRotation(Quat q) {
  localRotation_ = q;
  localDirty_ = true;
  MarkChanged();
}
Vec3 Object::LocalEulerAngles() const { return ToEuler(localRotation_); }
void Object::SetLocalEulerAngles(Vec3 e) { SetLocalRotation(Euler(e)); }
void Object::SetLocalScale(Vec3 s) {
  localScale_ = s;
  localDirty_ = true;
  MarkChanged();
}

Mat4 Object::LocalToWorld() const {
  UpdateWorld();
  return world_;
}
Mat4 Object::WorldToLocal() const {
  UpdateWorld();
  if (inverseDirty_) {
    worldInverse_ = glm::inverse(world_);
    inverseDirty_ = false;
  }
  return worldInverse_;
}

Vec3 Object::Position() const {
  // A root's local position is its world position, so it needs neither the matrix nor the cache.
  if (!parent_) return localPosition_;
  if (positionValid_) return position_;
  parent_->UpdateWorld();
  // Needs only the parent's matrix, since an object's own rotation and scale do not move its
  // origin. A local (3, 0, 0) under an unrotated parent at (1, 0, 0) with scale 2 gives (7, 0, 0).
  position_ = Vec3(parent_->world_ * Vec4(localPosition_, 1.0f));
  positionValid_ = true;
  return position_;
}
void Object::SetPosition(Vec3 p) {
  SetLocalPosition(parent_ ? Vec3(parent_->WorldToLocal() * Vec4(p, 1.0f)) : p);
}
Quat Object::Rotation() const {
  UpdateWorld();
  return worldRotation_;
}
void Object::SetRotation(Quat q) {
  // World rotation is parent times local, so the local one is the parent's inverse times q.
  // Normalising keeps rounding errors from building up.
  SetLocalRotation(parent_ ? glm::normalize(glm::inverse(parent_->Rotation()) * q) : q);
}
Vec3 Object::EulerAngles() const { return ToEuler(Rotation()); }
Vec3 Object::LossyScale() const {
  UpdateWorld();
  return lossyScale_;
}
Vec3 Object::Forward() const { return Rotation() * Vec3(0, 0, 1); }
Vec3 Object::Right() const { return Rotation() * Vec3(1, 0, 0); }
Vec3 Object::Up() const { return Rotation() * Vec3(0, 1, 0); }
// v is measured along the object's own axes but in world units: it is rotated, not scaled.
void Object::Translate(Vec3 v) { SetPosition(Position() + Rotation() * v); }
void Object::TranslateWorld(Vec3 v) { SetPosition(Position() + v); }
// Multiplying on the right turns the object about its own axes, not its parent's.
void Object::Rotate(Vec3 e) { SetLocalRotation(glm::normalize(localRotation_ * Euler(e))); }
void Object::LookAt(Vec3 target) { SetRotation(LookRotation(target - Position())); }

// Returning false from fn ends the whole walk, not just the current branch. The starting object is
// checked against the hierarchy, so below it each child's own flag is enough.
void Object::ForEachComponentInChildren(bool includeInactive, const std::function<bool(Component*)>& fn) const {
  if (!includeInactive && !ActiveInHierarchy()) return;
  // Depth-first, the object first, then children in order.
  std::vector<const Object*> stack{this};
  while (!stack.empty()) {
    const Object* o = stack.back();
    stack.pop_back();
    for (auto& c : o->components_)
      if (!fn(c.get())) return;
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
      if (includeInactive || (*it)->active_) stack.push_back(it->get());
  }
}

// On an active object in a scene, Awake and OnEnable run before this returns. Otherwise the
// component is only attached, and it gets them from Wake later.
Component* Object::AddComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->object_ = this;
  components_.push_back(std::move(c));
  if (scene_) {
    scene_->Register(raw);
    if (ActiveInHierarchy()) {
      raw->awoken_ = true;
      raw->Awake();
      // Read after Awake, which may have disabled the component or already caused OnEnable through
      // SetEnabled.
      if (raw->enabled_ && !raw->enabledSent_) {
        raw->enabledSent_ = true;
        raw->OnEnable();
      }
      // The entry may be a duplicate or belong to a disabled component; RunPendingStarts sorts out
      // both.
      if (!raw->started_) scene_->pendingStarts_.push_back(raw);
    }
  }
  return raw;
}

// ---- Scene -----------------------------------------------------------------------------------
Scene::Scene() = default;
// Takes persistent objects too. Their last messages are sent and the current runtime's scheduler
// is used, so it must still be alive here.
Scene::~Scene() { DestroyAll(false); }

// The new object has no components yet, so no message is due. A parent must belong to this scene;
// CreateObject picks the scene to match.
Object* Scene::NewObject(std::string name, Object* parent) {
  ++structureChanges_;
  auto o = std::unique_ptr<Object>(new Object());
  o->name_ = std::move(name);
  o->scene_ = this;
  Object* raw = o.get();
  o->parent_ = parent;
  o->activeInHierarchy_ = !parent || parent->activeInHierarchy_;
  (parent ? parent->children_ : roots_).push_back(std::move(o));
  return raw;
}

Object* Scene::Adopt(std::unique_ptr<Object> root, Object* parent) {
  ++structureChanges_;
  Object* raw = root.get();
  {
    // Bind the tree to this scene and register its components before any message runs.
    ScratchLease lease(*this);
    std::vector<Object*>& stack = (*lease).stack;
    stack.assign(1, raw);
    while (!stack.empty()) {
      Object* o = stack.back();
      stack.pop_back();
      o->scene_ = this;
      for (auto& c : o->components_) {
        c->object_ = o;
        Register(c.get());
      }
      for (auto& ch : o->children_) {
        ch->parent_ = o;
        // Pushed in order and popped from the back, so a later child's branch registers before an
        // earlier one's. Dispatch follows this registration order.
        stack.push_back(ch.get());
      }
    }
  }
  // Must come before InitActivity, which reads the parent's activity.
  raw->parent_ = parent;
  raw->InitActivity();
  raw->MarkWorldDirty();  // its cache was built without the new parent
  (parent ? parent->children_ : roots_).push_back(std::move(root));
  // Runs once the tree is linked into its list, so Awake can already find it through the scene.
  if (raw->ActiveInHierarchy()) Wake(raw);
  return raw;
}

Scene::ScratchLease::ScratchLease(Scene& s) : scene_(s) {
  // One buffer set per nesting depth: the first walk uses entry 0, and a walk begun by one of its
  // messages uses entry 1. Each set is allocated on its own, so growing the vector does not move
  // those in use.
  if (s.walkScratch_.size() <= s.walkDepth_) s.walkScratch_.push_back(std::make_unique<WalkScratch>());
  scratch_ = s.walkScratch_[s.walkDepth_++].get();
}

void Scene::Wake(Object* top) {
  // Awake for the whole newly active subtree first, then OnEnable, parents before children.
  ScratchLease lease(*this);
  std::vector<Object*>& stack = (*lease).stack;
  std::vector<Ref<Component>>& refs = (*lease).refs;
  stack.clear();
  refs.clear();
  stack.push_back(top);
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    // Skips the whole subtree, as it is about to be freed with this object.
    if (o->destroyPending_) continue;
    // Collected before any message runs, because Awake and OnEnable may change the component and
    // child lists. A handle to a component freed meanwhile reads as null.
    for (auto& c : o->components_) refs.emplace_back(c.get());
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
      if ((*it)->active_) stack.push_back(it->get());
  }
  for (auto& r : refs) {
    Component* c = r.Get();
    // Checked again for each component, since an earlier Awake may have deactivated the object.
    // enabled_ is not tested: a disabled component still gets Awake, but no OnEnable.
    if (!c || c->awoken_ || !c->object_->ActiveInHierarchy()) continue;
    c->awoken_ = true;
    c->Awake();
  }
  for (auto& r : refs) {
    Component* c = r.Get();
    if (!c || !c->enabled_ || c->enabledSent_ || !c->object_->ActiveInHierarchy() || c->object_->destroyPending_)
      continue;
    c->enabledSent_ = true;
    c->OnEnable();
    if (!c->started_) pendingStarts_.push_back(c);
  }
}

// Adds the component to the scene list, one list per frame message it takes, and the list of its
// exact type. It keeps its index in each, so Unregister finds its entries without searching. It
// must not be registered already.
void Scene::Register(Component* c) {
  ++structureChanges_;
  c->sceneIndex_ = static_cast<int>(components_.size());
  components_.push_back(c);
  const uint32_t messages = c->FrameMessages();
  for (int m = 0; m < kFrameMessageCount; ++m)
    if (messages & (1u << m)) {
      c->phaseIndex_[m] = static_cast<int>(phases_[m].size());
      phases_[m].push_back(c);
    }
  TypedComponents& typed = TypeListOf(c);
  c->typeList_ = &typed;
  c->typeIndex_ = static_cast<int>(typed.list.size());
  typed.list.push_back(c);
}

TypedComponents& Scene::TypeListOf(const Component* c) {
  // The dynamic type, so a derived component is not in its base's list. The lookup by type_info
  // address comes first; type_index then joins different addresses that stand for the same type.
  const std::type_info& t = typeid(*c);
  if (auto it = typesByInfo_.find(&t); it != typesByInfo_.end()) return *it->second;
  TypedComponents& typed = types_[std::type_index(t)];
  // Components and typesWithHoles_ keep this address too, so entries of types_ must stay where
  // they are.
  typesByInfo_.emplace(&t, &typed);
  return typed;
}

void Scene::Unregister(Component* c) {
  // Makes a second call harmless. The component must still be alive here, as its stored indices
  // locate its entries.
  if (c->sceneIndex_ < 0) return;
  ++structureChanges_;
  // A hole keeps the list's order (creation order, so runs stay reproducible); Compact fills it.
  const size_t at = static_cast<size_t>(c->sceneIndex_);
  components_[at] = nullptr;
  firstHole_ = std::min(firstHole_, at);
  c->sceneIndex_ = -1;
  for (int m = 0; m < kFrameMessageCount; ++m)
    if (c->phaseIndex_[m] >= 0) {
      const size_t k = static_cast<size_t>(c->phaseIndex_[m]);
      phases_[m][k] = nullptr;
      phaseFirstHole_[m] = std::min(phaseFirstHole_[m], k);
      c->phaseIndex_[m] = -1;
    }
  if (TypedComponents* typed = c->typeList_) {
    const size_t k = static_cast<size_t>(c->typeIndex_);
    typed->list[k] = nullptr;
    // SIZE_MAX means the list has no holes, so a type is queued for Compact once however many
    // components it loses.
    if (typed->firstHole == SIZE_MAX) typesWithHoles_.push_back(typed);
    typed->firstHole = std::min(typed->firstHole, k);
  }
  c->typeList_ = nullptr;
  c->typeIndex_ = -1;
  ++holes_;
}

namespace {
// Closes the holes from first on, keeping the order, and tells each moved component its index.
template <class SetIndex>
void CloseHoles(std::vector<Component*>& list, size_t first, SetIndex setIndex) {
  // Also covers SIZE_MAX, the mark for a list without holes.
  if (first >= list.size()) return;
  size_t to = first;
  for (size_t from = first; from < list.size(); ++from)
    if (Component* c = list[from]) {
      // With first = 1, the list A, null, B, null, C becomes A, B, C: B moves to 1, C to 2, and
      // the resize cuts the list to 3.
      list[to] = c;
      setIndex(c, static_cast<int>(to));
      ++to;
    }
  list.resize(to);
}
}  // namespace

void Scene::Compact() {
  // A phase being walked reads its list by index: the holes wait for the walk to end.
  if (!holes_ || walking_) return;
  CloseHoles(components_, firstHole_, [](Component* c, int k) { c->sceneIndex_ = k; });
  firstHole_ = SIZE_MAX;
  for (int m = 0; m < kFrameMessageCount; ++m) {
    CloseHoles(phases_[m], phaseFirstHole_[m], [m](Component* c, int k) { c->phaseIndex_[m] = k; });
    phaseFirstHole_[m] = SIZE_MAX;
  }
  for (TypedComponents* typed : typesWithHoles_) {
    CloseHoles(typed->list, typed->firstHole, [](Component* c, int k) { c->typeIndex_ = k; });
    typed->firstHole = SIZE_MAX;
  }
  typesWithHoles_.clear();
  holes_ = 0;
}

// Lists the exact type only, and may hold nulls until the next Compact. An unknown type gives a
// shared empty list, so the reference is valid either way.
const std::vector<Component*>& Scene::TypeList(const std::type_info& t) const {
  static const std::vector<Component*> kNone;
  if (auto it = typesByInfo_.find(&t); it != typesByInfo_.end()) return it->second->list;
  // The same type through another copy of its info.
  auto it = types_.find(std::type_index(t));
  return it == types_.end() ? kNone : it->second.list;
}

void Scene::TakeMovedObjects(std::vector<Ref<Object>>& out) {
  out.swap(moved_);
  moved_.clear();
  // Without a new epoch, objects already listed would still match it and their next moves would go
  // unrecorded.
  ++moveEpoch_;
}

// started_ is not tested here, so Start precedes the first Update only if RunPendingStarts has run
// before.
void Scene::Dispatch(FrameMessage message) {
  int m = 0;
  while (m < kFrameMessageCount && message != (1u << m)) ++m;
  assert(m < kFrameMessageCount && "Dispatch: send one step message at a time");
  // The order must match the message bits: the index m found above selects both this entry and the
  // list in phases_.
  static constexpr void (Component::*kSend[kFrameMessageCount])() = {&Component::FixedUpdate, &Component::Update,
                                                                      &Component::LateUpdate, &Component::OnGUI};
  const std::vector<Component*>& list = phases_[m];
  // Components entering during the walk are appended past n; the list may grow (and move), so
  // it is read by index.
  const size_t n = list.size();
  // A count, not a flag, because a message may dispatch again; only the outermost walk may close
  // the holes.
  ++walking_;
  for (size_t k = 0; k < n; ++k) {
    Component* c = list[k];
    // enabledSent_ is set exactly while the component is enabled on an object active in the
    // hierarchy (OnEnable sent, OnDisable not yet), so no walk up the parents is needed.
    if (!c || !c->enabled_ || !c->enabledSent_ || c->object_->destroyPending_) continue;
    assert(c->object_->ActiveInHierarchy() && "Dispatch: enable state out of step with the hierarchy");
    (c->*kSend[m])();
  }
  --walking_;
  if (!walking_) Compact();
}

// Handles rather than pointers, so the caller can go through them while components are being
// destroyed.
std::vector<Ref<Component>> Scene::Snapshot() const {
  std::vector<Ref<Component>> out;
  out.reserve(components_.size());
  for (Component* c : components_)
    if (c) out.emplace_back(c);
  return out;
}

void Scene::RunPendingStarts() {
  if (pendingStarts_.empty()) return;
  // The two lists trade storage, so that starting components allocates nothing once warm.
  std::vector<Ref<Component>> batch = std::move(startsSpare_);
  // Starts queued by a Start are run in this same call, round after round, until none are left.
  while (!pendingStarts_.empty()) {
    batch.clear();
    // New entries go to the emptied pendingStarts_, so the batch being walked does not grow or
    // move.
    batch.swap(pendingStarts_);
    for (auto& r : batch) {
      Component* c = r.Get();
      // A component disabled since it was queued is dropped here. As started_ is still false, its
      // next OnEnable queues it again.
      if (!c || c->started_ || !c->enabledSent_ || c->object_->destroyPending_) continue;
      c->started_ = true;
      c->Start();
    }
  }
  batch.clear();
  startsSpare_ = std::move(batch);
}

// Searches active objects only, depth first in sibling order; an inactive object hides everything
// below it.
Object* Scene::Find(std::string_view name) const {
  std::vector<const Object*> stack;
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it)
    if ((*it)->active_) stack.push_back(it->get());
  while (!stack.empty()) {
    const Object* o = stack.back();
    stack.pop_back();
    if (o->name_ == name) return const_cast<Object*>(o);
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
      if ((*it)->active_) stack.push_back(it->get());
  }
  return nullptr;
}

// The leading slash is optional. Inactive objects are found too, unlike in Find, and only the
// first root with a matching name is followed.
Object* Scene::FindByPath(std::string_view path) const {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  size_t slash = path.find('/');
  std::string_view root = path.substr(0, slash);
  for (auto& r : roots_)
    if (r->name_ == root) return slash == std::string_view::npos ? r.get() : r->FindChild(path.substr(slash + 1));
  return nullptr;
}

// Counts inactive objects and those waiting to be destroyed as well.
size_t Scene::ObjectCount() const {
  size_t n = 0;
  std::vector<const Object*> stack;
  for (auto& r : roots_) stack.push_back(r.get());
  while (!stack.empty()) {
    const Object* o = stack.back();
    stack.pop_back();
    ++n;
    for (auto& c : o->children_) stack.push_back(c.get());
  }
  return n;
}

void Scene::DestroyLater(Object* o) {
  if (!o || o->destroyPending_) return;
  // Keeps a repeated request from queuing the object twice. The object stays in the tree until
  // FlushDestroys, but Wake and Dispatch pass it over.
  o->destroyPending_ = true;
  pendingObjects_.push_back(o);
}

void Scene::DestroyLater(Component* c) {
  if (c) pendingComponents_.push_back(c);
}

void Scene::DestroyNow(Object* top) {
  ++structureChanges_;
  // Messages first (the whole subtree is still intact), then unlink and free.
  ScratchLease lease(*this);
  std::vector<Object*>& all = (*lease).objects;
  std::vector<Object*>& stack = (*lease).stack;
  all.clear();
  stack.assign(1, top);
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    // The raw pointers stay good during the messages because a Destroy called from one only
    // queues.
    all.push_back(o);
    for (auto& c : o->children_) stack.push_back(c.get());
  }
  Scheduler& sched = CurrentRuntime().scheduler;
  for (Object* o : all)
    for (auto& c : o->components_) {
      sched.DropOwner(c.get());
      if (c->enabledSent_) {
        c->enabledSent_ = false;
        c->OnDisable();
      }
      // A component that never got Awake gets no OnDestroy either.
      if (c->awoken_) c->OnDestroy();
      sched.DropOwner(c.get());  // OnDestroy may not leave work behind
    }
  // Has to happen before the erase below: the scene's lists hold raw pointers that would otherwise
  // outlive their components.
  for (Object* o : all)
    for (auto& c : o->components_) Unregister(c.get());
  auto& list = top->parent_ ? top->parent_->children_ : roots_;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& u) { return u.get() == top; });
  if (it != list.end()) list.erase(it);  // frees the subtree
}

void Scene::FlushDestroys() {
  // OnDisable and OnDestroy may queue further destroys, so this repeats until both queues stay
  // empty.
  while (!pendingComponents_.empty() || !pendingObjects_.empty()) {
    auto comps = std::move(pendingComponents_);
    pendingComponents_.clear();
    for (auto& r : comps) {
      Component* c = r.Get();
      // Empty when the component was queued twice, or was already freed along with its object.
      if (!c) continue;
      Object* o = c->object_;
      CurrentRuntime().scheduler.DropOwner(c);
      if (c->enabledSent_) {
        c->enabledSent_ = false;
        c->OnDisable();
      }
      if (c->awoken_) c->OnDestroy();
      CurrentRuntime().scheduler.DropOwner(c);
      Unregister(c);
      auto& list = o->components_;
      std::erase_if(list, [&](auto& u) { return u.get() == c; });
    }
    auto objs = std::move(pendingObjects_);
    pendingObjects_.clear();
    for (auto& r : objs) {
      Object* o = r.Get();
      if (!o) continue;
      // An ancestor also pending takes this one with it.
      bool ancestorPending = false;
      for (Object* p = o->parent_; p; p = p->parent_)
        if (p->destroyPending_) ancestorPending = true;
      // Skipped objects are freed when the pending ancestor is destroyed, and their handles read
      // as null from then on.
      if (!ancestorPending) DestroyNow(o);
    }
  }
  Compact();
}

void Scene::DestroyAll(bool keepPersistent) {
  for (size_t i = roots_.size(); i-- > 0;) {
    // A message sent by DestroyNow may have moved roots under other objects, leaving the list
    // shorter than i.
    if (i >= roots_.size()) continue;
    Object* r = roots_[i].get();
    if (keepPersistent && r->persistent_) continue;
    DestroyNow(r);
  }
  pendingObjects_.clear();
  pendingComponents_.clear();
  pendingStarts_.clear();
  Compact();
}

// DestroyAll looks at the flag on roots only, so the mark goes to the root and keeps its whole
// tree.
void Scene::MarkPersistent(Object* o) {
  while (o->parent_) o = o->parent_;
  o->persistent_ = true;
}

// ---- Free functions --------------------------------------------------------------------------
Scene& CurrentScene() { return CurrentRuntime().scene; }

Object* CreateObject(std::string name, Object* parent) {
  // A parent that is in no scene falls back to the current one.
  Scene& s = parent && parent->GetScene() ? *parent->GetScene() : CurrentScene();
  return s.NewObject(std::move(name), parent);
}

void Destroy(Object* o) {
  // An object in no scene is left alone; whoever holds its unique_ptr frees it.
  if (o && o->GetScene()) o->GetScene()->DestroyLater(o);
}
void Destroy(Component* c) {
  if (c && c->GetObject() && c->GetObject()->GetScene()) c->GetObject()->GetScene()->DestroyLater(c);
}
void DontDestroyOnLoad(Object* o) {
  if (o && o->GetScene()) o->GetScene()->MarkPersistent(o);
}
bool NameContains(const Object* o, std::string_view part) {
  return o && o->Name().find(part) != std::string::npos;
}

// ---- Registry --------------------------------------------------------------------------------
namespace {
std::unordered_map<std::string, std::function<std::unique_ptr<Component>()>>& Makers() {
  // Built on first use, so a registration made by a static initialiser in another file finds the
  // map ready.
  static std::unordered_map<std::string, std::function<std::unique_ptr<Component>()>> m;
  return m;
}
}  // namespace
void ComponentRegistry::Add(std::string name, std::function<std::unique_ptr<Component>()> make) {
  // Registering a name again replaces its maker.
  Makers()[std::move(name)] = std::move(make);
}
std::unique_ptr<Component> ComponentRegistry::Make(std::string_view name) {
  auto it = Makers().find(std::string(name));
  return it == Makers().end() ? nullptr : it->second();
}
bool ComponentRegistry::Has(std::string_view name) { return Makers().count(std::string(name)) > 0; }

}  // namespace engine
