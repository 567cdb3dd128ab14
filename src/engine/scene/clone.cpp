// Copies of templates: the tree is copied, references into the copied tree are remapped to the
// copy, and the copy is adopted by the scene (creation and enable messages run inside the call).
#include "engine/app/runtime.h"
#include "engine/scene/scene.h"

#include <algorithm>
#include <functional>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace engine {

// Each original of a copied tree (objects and components) and its copy: a flat list, sorted once
// before the references are remapped (a copy of a template touches tens of entries, and a node
// per entry cost more than the copy's own bookkeeping).
class CopyMap {
 public:
  void Add(const Tracked* from, Tracked* to) { pairs_.emplace_back(from, to); }
  void Seal() {
    auto before = [](auto& a, auto& b) { return std::less<>{}(a.first, b.first); };
    // A template's parts are mostly copied in the order they were made, so the list comes nearly
    // sorted: an insertion sort (stable too) does it without a merge sort's buffer.
    if (pairs_.size() > kInsertionSortUpTo) {
      std::stable_sort(pairs_.begin(), pairs_.end(), before);
      return;
    }
    for (size_t i = 1; i < pairs_.size(); ++i) {
      auto p = pairs_[i];
      size_t j = i;
      for (; j > 0 && before(p, pairs_[j - 1]); --j) pairs_[j] = pairs_[j - 1];
      pairs_[j] = p;
    }
  }
  void Clear() { pairs_.clear(); }
  // The copy of from, or null; an original copied twice maps to its later copy.
  Tracked* Find(const Tracked* from) const {
    auto it = std::upper_bound(pairs_.begin(), pairs_.end(), from, [](const Tracked* f, auto& p) { return std::less<>{}(f, p.first); });
    return it != pairs_.begin() && std::prev(it)->first == from ? std::prev(it)->second : nullptr;
  }
  const std::vector<std::pair<const Tracked*, Tracked*>>& Pairs() const { return pairs_; }

 private:
  static constexpr size_t kInsertionSortUpTo = 256;
  std::vector<std::pair<const Tracked*, Tracked*>> pairs_;
};

// A copy map whose storage is kept between copies (Instantiate copies one tree at a time and
// never inside another copy; a nested one gets a map of its own).
class ScratchCopyMap {
 public:
  ScratchCopyMap() : map_(busy_ ? own_ : shared_) {
    if (&map_ == &shared_) busy_ = true;
    map_.Clear();
  }
  ~ScratchCopyMap() {
    if (&map_ == &shared_) busy_ = false;
  }
  ScratchCopyMap(const ScratchCopyMap&) = delete;
  ScratchCopyMap& operator=(const ScratchCopyMap&) = delete;
  CopyMap& operator*() { return map_; }

 private:
  static inline CopyMap shared_;
  static inline bool busy_ = false;
  CopyMap own_;
  CopyMap& map_;
};

struct ObjectBuilder {
  static std::unique_ptr<Object> New() { return std::unique_ptr<Object>(new Object()); }
  static Object* Attach(Object* parent, std::unique_ptr<Object> child) {
    Object* raw = child.get();
    child->parent_ = parent;
    NoteReparenting();
    child->scene_ = parent->scene_;
    if (child->scene_) child->InitActivity();
    child->MarkWorldDirty();
    parent->children_.push_back(std::move(child));
    return raw;
  }
  static std::unique_ptr<Object> Copy(const Object* src, CopyMap& map) {
    return CopyIf(src, map, {}, {});
  }
  static std::unique_ptr<Object> CopyIf(const Object* src, CopyMap& map,
                                        const std::function<bool(const Object*)>& keepChild,
                                        const std::function<bool(const Component*)>& keepComponent) {
    auto o = std::unique_ptr<Object>(new Object());
    o->name_ = src->name_;
    o->tag_ = src->tag_;
    o->layer_ = src->layer_;
    o->active_ = src->active_;
    o->hidden_ = src->hidden_;
    o->localPosition_ = src->localPosition_;
    o->localRotation_ = src->localRotation_;
    o->localScale_ = src->localScale_;
    map.Add(src, o.get());
    o->components_.reserve(src->components_.size());
    for (auto& c : src->components_) {
      if (keepComponent && !keepComponent(c.get())) continue;
      auto copy = c->Clone();
      copy->object_ = o.get();
      map.Add(c.get(), copy.get());
      o->components_.push_back(std::move(copy));
    }
    o->children_.reserve(src->children_.size());
    for (auto& ch : src->children_) {
      if (keepChild && !keepChild(ch.get())) continue;
      auto child = CopyIf(ch.get(), map, keepChild, keepComponent);
      child->parent_ = o.get();
      o->children_.push_back(std::move(child));
    }
    return o;
  }
};

std::unique_ptr<Object> MakeDetachedObject(std::string name) {
  auto o = ObjectBuilder::New();
  o->SetName(std::move(name));
  return o;
}

Object* AttachDetachedChild(Object* parent, std::unique_ptr<Object> child) {
  return ObjectBuilder::Attach(parent, std::move(child));
}

namespace {

// Points every reference into the original tree at its counterpart in the copy.
class RemapVisitor final : public FieldVisitor {
 public:
  explicit RemapVisitor(const CopyMap& m) : map_(m) {}
  void Field(std::string_view, int&) override {}
  void Field(std::string_view, float&) override {}
  void Field(std::string_view, bool&) override {}
  void Field(std::string_view, std::string&) override {}
  void Field(std::string_view, Vec2&) override {}
  void Field(std::string_view, Vec3&) override {}
  void Field(std::string_view, Vec4&) override {}
  void Field(std::string_view, Color&) override {}
  void Field(std::string_view, LayerMask&) override {}
  void Field(std::string_view, Curve&) override {}
  void Field(std::string_view, Gradient&) override {}
  void Field(std::string_view, MaterialRef&) override {}
  void Field(std::string_view, TextAssetRef&) override {}
  void Field(std::string_view, std::vector<int>&) override {}
  void Field(std::string_view, std::vector<float>&) override {}
  void Field(std::string_view, std::vector<std::string>&) override {}
  void Field(std::string_view, std::vector<Vec3>&) override {}
  void Field(std::string_view, std::vector<Color>&) override {}
  void Field(std::string_view, std::vector<MaterialRef>&) override {}
  void Field(std::string_view, Ref<Object>& r) override { Remap(r); }
  void Field(std::string_view, std::vector<Ref<Object>>& v) override {
    for (auto& r : v) Remap(r);
  }
  void FieldComponent(std::string_view, ComponentSlot& s) override {
    if (Component* c = s.Target()) {
      if (Tracked* to = map_.Find(c)) s.Set(static_cast<Component*>(to));
    }
  }
  void FieldComponents(std::string_view, std::vector<std::unique_ptr<ComponentSlot>>& v,
                       const std::function<std::unique_ptr<ComponentSlot>()>&) override {
    for (auto& s : v) FieldComponent({}, *s);
  }

 private:
  void Remap(Ref<Object>& r) {
    if (Object* o = r.Get()) {
      if (Tracked* to = map_.Find(o)) r.Reset(static_cast<Object*>(to));
    }
  }
  const CopyMap& map_;
};

void RemapTree(Object* o, RemapVisitor& v) {
  for (auto& c : o->Components()) c->Fields(v);
  for (auto& ch : o->Children()) RemapTree(ch.get(), v);
}

}  // namespace

std::unique_ptr<Object> CopyTree(const Object* original) {
  ScratchCopyMap scratch;
  CopyMap& map = *scratch;
  auto copy = ObjectBuilder::Copy(original, map);
  map.Seal();
  RemapVisitor v(map);
  RemapTree(copy.get(), v);
  return copy;
}

std::unique_ptr<Object> CopyTreeFiltered(const Object* original, const std::function<bool(const Object*)>& keepChild,
                                         const std::function<bool(const Component*)>& keepComponent,
                                         std::map<const Object*, Object*>* copies) {
  CopyMap map;
  auto copy = ObjectBuilder::CopyIf(original, map, keepChild, keepComponent);
  map.Seal();
  RemapVisitor v(map);
  RemapTree(copy.get(), v);
  // Object is final: its exact type tells the objects from the components, far cheaper than a cast.
  static_assert(std::is_final_v<Object>);
  if (copies)
    for (auto [from, to] : map.Pairs())
      if (typeid(*from) == typeid(Object)) (*copies)[static_cast<const Object*>(from)] = static_cast<Object*>(to);
  return copy;
}

std::vector<std::unique_ptr<Object>> CopyTrees(const std::vector<const Object*>& originals) {
  CopyMap map;
  std::vector<std::unique_ptr<Object>> out;
  for (const Object* o : originals) out.push_back(ObjectBuilder::Copy(o, map));
  map.Seal();
  RemapVisitor v(map);
  for (auto& o : out) RemapTree(o.get(), v);
  return out;
}

Object* Instantiate(const Object* original, Object* parent) {
  if (!original) return nullptr;
  auto copy = CopyTree(original);
  copy->SetName(original->Name() + "(Clone)");
  Scene& s = parent && parent->GetScene() ? *parent->GetScene() : CurrentScene();
  return s.Adopt(std::move(copy), parent);
}

Object* Instantiate(const Object* original, Vec3 position, Quat rotation, Object* parent) {
  if (!original) return nullptr;
  auto copy = CopyTree(original);
  copy->SetName(original->Name() + "(Clone)");
  Scene& s = parent && parent->GetScene() ? *parent->GetScene() : CurrentScene();
  // Place it before it wakes, so creation messages see the final pose.
  Object* raw = copy.get();
  raw->SetLocalPosition(parent ? Vec3(parent->WorldToLocal() * Vec4(position, 1.0f)) : position);
  raw->SetLocalRotation(parent ? glm::normalize(glm::inverse(parent->Rotation()) * rotation) : rotation);
  return s.Adopt(std::move(copy), parent);
}

}  // namespace engine
