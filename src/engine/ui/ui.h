// engine/ui: the canvas and its elements (images, groups, texts, buttons).
//
// UI elements are ordinary objects under a Canvas; their local position is relative to the
// canvas centre in canvas units, +y up. Later siblings draw on top.
//
// The canvas is scaled to the screen keeping its aspect, as large as fits ("letterbox"): every
// canvas unit is min(screenW / W, screenH / H) pixels and the canvas centre sits at the screen
// centre. A portrait canvas in a landscape window keeps its full height; in a narrower window it
// keeps its full width. Pointer positions go through the same mapping for button hits.
#pragma once

#include "engine/math/math.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Canvas final : public ComponentOf<Canvas> {
 public:
  static constexpr const char* kTypeName = "Canvas";
  void Fields(FieldVisitor& v) override;
  Vec2 size{1080, 1920};                     // reference size in canvas units (always fully visible)
  float depth = 0.5f;                        // drawn after cameras of lower depth, before higher
  // The rectangle the canvas covers on the current screen, in canvas units: `size` widened (or
  // heightened) to the screen's aspect. Viewport point (x, y) is canvas point
  // (x * W - W / 2, y * H - H / 2) with W x H = RectSize().
  Vec2 RectSize() const;
};

// How a canvas of `size` units maps to a screen of `screen` pixels (origin bottom left).
struct CanvasScreenMapping {
  float scale = 1;                           // pixels per canvas unit
  Vec2 centre{0, 0};                         // screen pixel of the canvas centre
  Vec2 ToScreen(Vec2 canvasPoint) const { return centre + canvasPoint * scale; }
  Vec2 ToCanvas(Vec2 screenPixel) const { return (screenPixel - centre) / scale; }
};
CanvasScreenMapping MapCanvas(Vec2 size, Vec2 screen);
// The rectangle of a UI element in its canvas's units (corners of RectTransform::size about the
// element's pose relative to the canvas object). False when o has no RectTransform.
bool CanvasRect(const Object* canvasObject, const Object* o, Vec2& min, Vec2& max);

// Size of a UI element's rectangle, centred on its local position.
class RectTransform final : public ComponentOf<RectTransform> {
 public:
  static constexpr const char* kTypeName = "RectTransform";
  void Fields(FieldVisitor& v) override;
  Vec2 size{100, 100};
};

class Image final : public ComponentOf<Image> {
 public:
  static constexpr const char* kTypeName = "Image";
  void Fields(FieldVisitor& v) override;
  float FillAmount() const { return fillAmount_; }
  void SetFillAmount(float f);               // clamped to 0..1; NaN counts as 0
  Color color{1, 1, 1, 1};
  std::string sprite;                        // texture path or "" for a plain rectangle
  enum FillMethod { Horizontal = 0, Vertical = 1, Radial = 2 };
  int fillMethod = Horizontal;               // Radial: clockwise from 12 o'clock
  bool filled = false;                       // false: always drawn whole
  bool raycastTarget = true;                 // takes pointer hits (and so blocks what lies below)

 private:
  float fillAmount_ = 1;
};

class CanvasGroup final : public ComponentOf<CanvasGroup> {
 public:
  static constexpr const char* kTypeName = "CanvasGroup";
  void Fields(FieldVisitor& v) override;
  float alpha = 1;                           // multiplies every element below it
};

// A UI text; "<sprite name=x>" tags draw the named sprite inline.
class Text final : public ComponentOf<Text> {
 public:
  static constexpr const char* kTypeName = "Text";
  void Fields(FieldVisitor& v) override;
  std::string text;
  Color color{1, 1, 1, 1};
  float fontSize = 48;                       // canvas units (em size)
  int alignment = 1;                         // 0 left, 1 centre, 2 right
  Color shadowColor{0.1f, 0.1f, 0.2f, 0.45f};  // drop shadow under the glyphs; alpha 0: none
  Vec2 shadowOffset{0, -5};                  // canvas units
  bool raycastTarget = false;                // texts do not take pointer hits unless asked
};

// A piece of a UI text as drawn: plain text, or one inline sprite from the text's sprite set.
struct TextRun {
  std::string text;                          // empty for a sprite
  std::string sprite;                        // the sprite's name, empty for plain text
  bool operator==(const TextRun&) const = default;
};
// Splits at "<sprite name=NAME>" tags (NAME may be in double quotes); anything that is not a
// whole tag stays plain text.
std::vector<TextRun> SplitSpriteTags(std::string_view text);

// A button calls a component's method by name when clicked.
class Button final : public ComponentOf<Button> {
 public:
  static constexpr const char* kTypeName = "Button";
  void Fields(FieldVisitor& v) override;
  void Click();                              // as if pressed; logs an error for a bad binding
  Ref<Object> target;                        // object carrying the component
  std::string component;                     // its type name
  std::string method;                        // registered method name
  bool interactable = true;
};

}  // namespace engine
