// [SECTION] Knife  [SECTION] Sliceable: settings and hook  [SECTION] Sliceable: the cut
#include "engine/slicing/slicing.h"

#include "engine/log/log.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace engine {
namespace {
Sliceable::CutHook& Hook() {
  static Sliceable::CutHook hook;
  return hook;
}
// Process-wide, so slices never repeat an identifier across knives or scene reloads.
int gNextSliceId = 1;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// ---- [SECTION] Knife -------------------------------------------------------------------------
void Knife::Fields(FieldVisitor&) {}

void Knife::BeginNewSlice() { sliceId_ = gNextSliceId++; }

void Knife::Start() {
  lastPosition_ = GetObject()->Position();
  havePosition_ = true;
}

void Knife::Update() {
  const Vec3 p = GetObject()->Position();
  if (havePosition_) {
    const Vec3 d = p - lastPosition_;
    const float len = glm::length(d);
    direction = len > 1e-6f && std::isfinite(len) ? d / len : Vec3(0);
  }
  lastPosition_ = p;
  havePosition_ = true;
}

// ---- [SECTION] Sliceable: settings and hook --------------------------------------------------
void Sliceable::Fields(FieldVisitor& v) {
  v.Field("sliceMaterial", sliceMaterial_);
  v.Field("separationSpeed", separationSpeed);
}
void Sliceable::SetCutHook(CutHook hook) { Hook() = std::move(hook); }
const Sliceable::CutHook& Sliceable::GetCutHook() { return Hook(); }

bool Sliceable::CutBy(int sliceId) const {
  return std::find(sliceIds_.begin(), sliceIds_.end(), sliceId) != sliceIds_.end();
}

// ---- [SECTION] Sliceable: the cut ------------------------------------------------------------
namespace {

// One mesh of the object and how the plane divides it.
struct Part {
  Object* object = nullptr;
  MeshRenderer* renderer = nullptr;
  MeshSlice slice;
  std::vector<MaterialRef> materials;        // for both halves: the original slots and the cap's
  bool cut = false;
};

bool Solid(const Component* c) {
  const auto* col = dynamic_cast<const Collider*>(c);
  return col && !col->isTrigger;
}

Part Divide(Object* o, const SlicePlane& world, const MaterialRef& capMaterial) {
  Part part;
  part.object = o;
  part.renderer = o->GetComponent<MeshRenderer>();
  if (!part.renderer || !part.renderer->Enabled()) return part;
  const MeshRef mesh = part.renderer->ResolvedMesh();
  if (!mesh || mesh->positions.empty()) return part;
  // The plane in the object's own space: points go through the inverse pose, normals through
  // the transpose of the pose's linear part.
  const Mat4 toWorld = o->LocalToWorld();
  SlicePlane local;
  local.point = Vec3(o->WorldToLocal() * Vec4(world.point, 1.0f));
  local.normal = glm::transpose(glm::mat3(toWorld)) * world.normal;
  if (!Finite(local.point) || !Finite(local.normal)) return part;

  // Cap triangles go after the renderer's own slots; a piece cut again reuses its cap slot.
  std::vector<MaterialRef> mats = part.renderer->SharedMaterials();
  const size_t subs = std::max<size_t>(mesh->submeshes.size(), 1);
  const MaterialRef cap = capMaterial ? capMaterial : (mats.empty() ? nullptr : mats.back());
  size_t capSubmesh = subs;
  if (subs >= 2 && mats.size() == subs && mats.back() == cap) {
    capSubmesh = subs - 1;
  } else {
    const MaterialRef fill = mats.empty() ? nullptr : mats.back();
    mats.resize(subs, fill);
    mats.push_back(cap);
  }
  part.cut = SliceMesh(*mesh, local, capSubmesh, part.slice);
  part.materials = std::move(mats);
  return part;
}

// The box of a piece's mesh as its collider.
void FitCollider(Object* o, const Mesh* mesh) {
  if (!mesh) return;
  auto* box = o->AddComponent<BoxCollider>();
  box->center = (mesh->boundsMin + mesh->boundsMax) * 0.5f;
  box->size = glm::max(mesh->boundsMax - mesh->boundsMin, Vec3(1e-4f));
}

Rigidbody* DynamicBody(Object* o) {
  auto* rb = o->GetComponent<Rigidbody>();
  if (!rb) rb = o->AddComponent<Rigidbody>();
  rb->isKinematic = false;
  return rb;
}

}  // namespace

SliceResult Sliceable::Slice(const SlicePlane& plane, int sliceId) {
  Object* object = GetObject();
  if (!object || object->IsTemplate() || object->DestroyPending() || !object->ActiveInHierarchy()) return {};
  if (CutBy(sliceId)) return {};
  const float len = glm::length(plane.normal);
  if (!(len > 1e-6f) || !std::isfinite(len) || !Finite(plane.point)) {
    LogInfo("Slice: '" + object->Name() + "' not cut: the plane has no direction");
    return {};
  }

  // The meshes the plane divides, before the hook, so a miss neither counts nor moves anything.
  // The candidates are the object and the descendants with colliders, as the hook names them.
  std::map<Object*, Part> parts;
  auto consider = [&](Object* o) {
    if (o && !parts.count(o)) parts.emplace(o, Divide(o, plane, sliceMaterial_));
  };
  consider(object);
  for (Collider* c : object->GetComponentsInChildren<Collider>()) consider(c->GetObject());
  if (std::none_of(parts.begin(), parts.end(), [](const auto& p) { return p.second.cut; })) return {};

  CutAttempt attempt;
  if (const CutHook& hook = GetCutHook()) {
    attempt = hook(*this, plane);
  } else {
    attempt.object = object;
    attempt.plane = plane;
    for (Collider* c : object->GetComponentsInChildren<Collider>()) attempt.colliders.emplace_back(c);
  }
  // The record may narrow the parts (and the hook may have ended the object).
  if (object->DestroyPending() || attempt.object.Get() != object) return {};
  std::set<Object*> named{object};
  for (const Ref<Collider>& c : attempt.colliders)
    if (Collider* col = c.Get(); col && col->GetObject()->IsDescendantOf(object)) named.insert(col->GetObject());
  std::vector<Part*> cut;
  for (auto& [o, part] : parts)
    if (named.count(o)) cut.push_back(&part);
  for (Object* o : named) {
    if (!parts.count(o)) cut.push_back(&parts.emplace(o, Divide(o, plane, sliceMaterial_)).first->second);
  }

  // The other piece holds only what the record names (the hook's splash and the like stay).
  sliceIds_.push_back(sliceId);
  Rigidbody* body = DynamicBody(object);
  std::set<const Object*> keep;
  for (Object* o : named)
    for (const Object* a = o; a && a != object; a = a->Parent()) keep.insert(a);
  std::set<const Component*> replaced;
  for (Part* p : cut)
    if (p->cut || p->slice.wholeSide != 0)
      for (auto& c : p->object->Components())
        if (Solid(c.get())) replaced.insert(c.get());
  std::map<const Object*, Object*> copies;
  std::unique_ptr<Object> other = CopyTreeFiltered(
      object, [&](const Object* o) { return keep.count(o) > 0; },
      [&](const Component* c) { return !replaced.count(c); }, &copies);

  const Vec3 away = glm::normalize(plane.normal);
  size_t vertices = 0;
  for (Part* p : cut) {
    if (!p->cut && p->slice.wholeSide == 0) continue;
    Object* mine = p->object;
    Object* twin = copies.count(mine) ? copies[mine] : nullptr;
    auto* twinRenderer = twin ? twin->GetComponent<MeshRenderer>() : nullptr;
    if (p->cut) {
      p->renderer->SetMesh(p->slice.positive);
      p->renderer->SetSharedMaterials(p->materials);
      if (twinRenderer) {
        twinRenderer->SetMesh(p->slice.negative);
        twinRenderer->SetSharedMaterials(p->materials);
      }
      vertices += p->slice.positive->VertexCount() + p->slice.negative->VertexCount();
    } else if (twinRenderer && p->slice.wholeSide > 0) {
      twinRenderer->SetEnabled(false);  // wholly on this side: the copy shows none of it
    } else if (p->slice.wholeSide < 0) {
      p->renderer->SetEnabled(false);
    }
    // Solid colliders become boxes around what each side holds of the part.
    const bool mineHolds = p->cut || p->slice.wholeSide > 0, twinHolds = p->cut || p->slice.wholeSide < 0;
    for (auto& c : mine->Components())
      if (Solid(c.get())) {
        c->SetEnabled(false);
        Destroy(c.get());
      }
    if (mineHolds) FitCollider(mine, p->cut ? p->slice.positive.get() : p->renderer->ResolvedMesh().get());
    if (twin && twinHolds) FitCollider(twin, p->cut ? p->slice.negative.get() : twinRenderer ? twinRenderer->ResolvedMesh().get() : nullptr);
  }

  // The copy's body starts with the original's velocity and without its pending pushes.
  auto* twinBody = other->GetComponent<Rigidbody>();
  if (twinBody) {
    twinBody->pendingForce = Vec3(0);
    twinBody->pendingVelocityChange = Vec3(0);
  }
  Object* parent = object->Parent();
  Scene& scene = object->GetScene() ? *object->GetScene() : CurrentScene();
  Object* negative = scene.Adopt(std::move(other), parent);
  body->velocity += away * separationSpeed;
  if (auto* rb = negative->GetComponent<Rigidbody>()) rb->velocity -= away * separationSpeed;
  LogInfo("Slice: '" + object->Name() + "' cut in two, " + std::to_string(vertices) + " vertices");
  return {object, negative};
}

}  // namespace engine
