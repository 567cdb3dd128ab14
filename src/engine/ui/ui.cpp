#include "engine/ui/ui.h"

#include "engine/log/log.h"

#include <cmath>

namespace engine {

void Canvas::Fields(FieldVisitor& v) { v.Field("size", size); }
void RectTransform::Fields(FieldVisitor& v) { v.Field("size", size); }

void Image::Fields(FieldVisitor& v) {
  v.Field("color", color);
  v.Field("sprite", sprite);
  v.Field("fillMethod", fillMethod);
  v.Field("filled", filled);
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
