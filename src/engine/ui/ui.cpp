#include "engine/ui/ui.h"

#include "engine/log/log.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Canvas::Fields(FieldVisitor& v) {
  v.Field("size", size);
  v.Field("depth", depth);
}

Vec2 Canvas::RectSize() const {
  CanvasScreenMapping m = MapCanvas(size, Camera::screenSize);
  return Camera::screenSize / m.scale;
}

CanvasScreenMapping MapCanvas(Vec2 size, Vec2 screen) {
  CanvasScreenMapping m;
  if (size.x > 0 && size.y > 0) m.scale = std::min(screen.x / size.x, screen.y / size.y);
  if (!(m.scale > 0)) m.scale = 1;
  m.centre = screen * 0.5f;
  return m;
}

bool CanvasRect(const Object* canvasObject, const Object* o, Vec2& min, Vec2& max) {
  auto* rt = o->GetComponent<RectTransform>();
  if (!rt) return false;
  Mat4 m = canvasObject->WorldToLocal() * o->LocalToWorld();
  Vec2 h = rt->size * 0.5f;
  min = Vec2(1e30f);
  max = Vec2(-1e30f);
  for (Vec2 c : {Vec2(-h.x, -h.y), Vec2(h.x, -h.y), Vec2(h.x, h.y), Vec2(-h.x, h.y)}) {
    Vec4 p = m * Vec4(c, 0, 1);
    min = glm::min(min, Vec2(p));
    max = glm::max(max, Vec2(p));
  }
  return true;
}
void RectTransform::Fields(FieldVisitor& v) { v.Field("size", size); }

void Image::Fields(FieldVisitor& v) {
  v.Field("color", color);
  v.Field("sprite", sprite);
  v.Field("fillMethod", fillMethod);
  v.Field("filled", filled);
  v.Field("raycastTarget", raycastTarget);
  float f = fillAmount_;
  v.Field("fillAmount", f);
  SetFillAmount(f);
}
void Image::SetFillAmount(float f) { fillAmount_ = std::isnan(f) ? 0.0f : Clamp01(f); }

void CanvasGroup::Fields(FieldVisitor& v) { v.Field("alpha", alpha); }

void Text::Fields(FieldVisitor& v) {
  v.Field("text", text);
  v.Field("color", color);
  v.Field("fontSize", fontSize);
  v.Field("alignment", alignment);
  v.Field("raycastTarget", raycastTarget);
}

void Button::Fields(FieldVisitor& v) {
  v.Field("target", target);
  v.Field("component", component);
  v.Field("method", method);
  v.Field("interactable", interactable);
}

void Button::Click() {
  if (!interactable || !IsActiveAndEnabled()) return;
  Object* o = target.Get();
  if (!o) {
    LogError("Button " + GetObject()->Name() + ": no target object");
    return;
  }
  for (auto& c : o->Components())
    if (component.empty() || component == c->TypeName()) {
      if (c->CallMethod(method)) return;
    }
  LogError("Button " + GetObject()->Name() + ": no method '" + method + "' on " + o->Name());
}

}  // namespace engine
