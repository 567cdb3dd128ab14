/*
 * Lists the UI components' fields for a visitor, splits text into plain and sprite runs, and turns
 * a button click into a method call by name on the target object.
 */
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
  // The visitor works on a copy, so whatever value it leaves passes through the clamp before being
  // stored.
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

std::vector<TextRun> SplitSpriteTags(std::string_view text) {
  constexpr std::string_view kOpen = "<sprite name=";
  std::vector<TextRun> runs;
  // Drops empty pieces and joins text to a preceding plain run, so two plain runs never stand side
  // by side.
  auto plain = [&](std::string_view t) {
    if (t.empty()) return;
    if (!runs.empty() && runs.back().sprite.empty()) runs.back().text.append(t);
    else runs.push_back({std::string(t), ""});
  };
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find(kOpen, pos);
    if (open == std::string_view::npos) break;
    size_t close = text.find('>', open + kOpen.size());
    if (close == std::string_view::npos) break;
    // For "a<sprite name=x>b", open is 1 and close is 15, so the name is "x" and the runs are a,
    // the sprite x, then b.
    std::string_view name = text.substr(open + kOpen.size(), close - open - kOpen.size());
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    plain(text.substr(pos, open - pos));
    if (name.empty() || name.find_first_of("<\"") != std::string_view::npos) {
      plain(text.substr(open, close + 1 - open));  // not a tag we can draw: show it as written
    } else {
      runs.push_back({"", std::string(name)});
    }
    pos = close + 1;
  }
  // Also takes an unclosed tag as text. At the end of the text this is an empty piece, which plain
  // drops.
  plain(text.substr(pos));
  return runs;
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
      // A component lacking the method is passed over. The first call that succeeds ends the
      // search, so one click makes one call.
      if (c->CallMethod(method)) return;
    }
  LogError("Button " + GetObject()->Name() + ": no method '" + method + "' on " + o->Name());
}

}  // namespace engine
