// engine/scene: the settings of a component, listed once by name.
//
// Each component lists its settings in Fields(FieldVisitor&); the same list loads them from
// scene and template files, remaps references when a template is copied, and reports them.
#pragma once

#include "engine/math/math.h"
#include "engine/scene/handle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Object;
class Component;
struct Material;
using MaterialRef = std::shared_ptr<Material>;

// A whole text loaded from assets (level texts and the like).
struct TextAsset {
  std::string name;  // the asset path it came from
  std::string text;
};
using TextAssetRef = std::shared_ptr<const TextAsset>;

// 32-bit layer mask: bit n selects layer n.
struct LayerMask {
  uint32_t bits = 0;
  bool Contains(int layer) const { return layer >= 0 && layer < 32 && (bits >> layer) & 1u; }
  bool operator==(const LayerMask&) const = default;
};

// A reference to a component of a fixed type, erased so the visitor can bind it to an object.
class ComponentSlot {
 public:
  virtual ~ComponentSlot() = default;
  virtual bool Bind(Object* o) = 0;          // finds the component on o; false when o has none
  virtual Component* Target() const = 0;     // the component referenced, or null
  virtual void Set(Component* c) = 0;        // c must be of the slot's type (or null)
  virtual const char* TypeName() const = 0;  // for messages
};

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  virtual void Field(std::string_view name, int& v) = 0;
  virtual void Field(std::string_view name, float& v) = 0;
  virtual void Field(std::string_view name, bool& v) = 0;
  virtual void Field(std::string_view name, std::string& v) = 0;
  virtual void Field(std::string_view name, Vec2& v) = 0;
  virtual void Field(std::string_view name, Vec3& v) = 0;
  virtual void Field(std::string_view name, Vec4& v) = 0;
  virtual void Field(std::string_view name, Color& v) = 0;
  virtual void Field(std::string_view name, LayerMask& v) = 0;
  virtual void Field(std::string_view name, Curve& v) = 0;
  virtual void Field(std::string_view name, Gradient& v) = 0;
  virtual void Field(std::string_view name, Ref<Object>& v) = 0;
  virtual void Field(std::string_view name, MaterialRef& v) = 0;
  virtual void Field(std::string_view name, TextAssetRef& v) = 0;
  virtual void Field(std::string_view name, std::vector<int>& v) = 0;
  virtual void Field(std::string_view name, std::vector<float>& v) = 0;
  virtual void Field(std::string_view name, std::vector<std::string>& v) = 0;
  virtual void Field(std::string_view name, std::vector<Vec3>& v) = 0;
  virtual void Field(std::string_view name, std::vector<Color>& v) = 0;
  virtual void Field(std::string_view name, std::vector<Ref<Object>>& v) = 0;
  virtual void Field(std::string_view name, std::vector<MaterialRef>& v) = 0;
  virtual void FieldComponent(std::string_view name, ComponentSlot& slot) = 0;
  virtual void FieldComponents(std::string_view name, std::vector<std::unique_ptr<ComponentSlot>>& slots,
                               const std::function<std::unique_ptr<ComponentSlot>()>& make) = 0;

  // A reference to a component of type T: the file names an object, the component is found on it.
  template <class T>
  void Field(std::string_view name, Ref<T>& r)
    requires std::is_base_of_v<Component, T>;
  template <class T>
  void Field(std::string_view name, std::vector<Ref<T>>& r)
    requires std::is_base_of_v<Component, T>;
};

}  // namespace engine
