#include "engine/ui/ui_input.h"

#include <algorithm>

#include "engine/render/render.h"

namespace engine {
namespace {

// Walks o's subtree in draw order; `top` ends as the last element hit.
void HitWalk(const Object* canvasObject, const Object* o, Vec2 p, const Object*& top) {
  if (!o->ActiveSelf()) return;
  if (o->GetComponent<RectTransform>()) {
    auto* img = o->GetComponent<Image>();
    auto* txt = o->GetComponent<Text>();
    auto* btn = o->GetComponent<Button>();
    bool target = (img && img->Enabled() && img->raycastTarget) || (txt && txt->Enabled() && txt->raycastTarget) ||
                  (btn && btn->Enabled());
    Vec2 mn, mx;
    if (target && CanvasRect(canvasObject, o, mn, mx) && p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y)
      top = o;
  }
  for (const auto& c : o->Children()) HitWalk(canvasObject, c.get(), p, top);
}

}  // namespace

Button* UiInputSystem::ButtonAt(const Scene& scene, Vec2 pixel, Vec2 screen) {
  // Root canvases draw by depth, ties in list order, so the hit on the last one drawn wins:
  // picked in one pass, so that a tap allocates nothing.
  const Object* top = nullptr;
  const Object* topCanvas = nullptr;
  float topDepth = 0;
  for (Component* c : scene.ComponentsOfType<Canvas>()) {
    auto* cv = static_cast<Canvas*>(c);
    if (!cv || !cv->IsActiveAndEnabled()) continue;
    const Object* parent = cv->GetObject()->Parent();
    if (parent && parent->GetComponentInParent<Canvas>()) continue;  // nested: walked with its root
    Vec2 p = MapCanvas(cv->size, screen).ToCanvas(pixel);
    const Object* hit = nullptr;
    for (const auto& child : cv->GetObject()->Children()) HitWalk(cv->GetObject(), child.get(), p, hit);
    if (hit && (!top || !(cv->depth < topDepth))) {
      top = hit;
      topCanvas = cv->GetObject();
      topDepth = cv->depth;
    }
  }
  if (!top) return nullptr;
  for (const Object* o = top; o && o != topCanvas; o = o->Parent())
    if (auto* b = o->GetComponent<Button>(); b && b->IsActiveAndEnabled()) return b;
  return nullptr;
}

void UiInputSystem::PostUpdate(float) {
  InputState& in = CurrentRuntime().input;
  if (!in.down[0] && !in.up[0]) return;
  Button* under = ButtonAt(CurrentScene(), in.mouse, Camera::screenSize);
  if (in.down[0]) pressed_ = under;
  if (in.up[0]) {
    Button* pressed = pressed_.Get();
    pressed_ = nullptr;
    if (pressed && pressed == under && pressed->interactable) pressed->Click();
  }
}

}  // namespace engine
