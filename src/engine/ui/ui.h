// engine/ui: the canvas and its elements (images, groups, texts, buttons).
//
// UI elements are ordinary objects under a Canvas; their local position is relative to the
// canvas centre in canvas units, +y up. Later siblings draw on top.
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
  Vec2 size{1080, 1920};                     // rectangle size in canvas units
};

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
  int fillMethod = Horizontal;
  bool filled = false;                       // false: always drawn whole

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
  float fontSize = 48;                       // canvas units
  int alignment = 1;                         // 0 left, 1 centre, 2 right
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
