// engine/gui: the immediate-mode GUI (Dear ImGui underneath), drawn over everything else.
//
// Components draw it from OnGUI(). A frame runs several GUI passes (Runtime::guiPasses, 2 by
// default), each a whole ImGui frame in which every enabled component's OnGUI runs once; input
// reaches the first pass (so a click returns true from Button once per frame), and the last pass
// is the one drawn. Widgets are laid out from the top-left corner of the screen, one under the
// other, and side by side inside BeginHorizontal/EndHorizontal; the skin is ImGui's default.
//
// GUI coordinates are pixels of the drawable with the origin at the TOP left and y downward
// (MousePosition in engine/input has its origin at the bottom left).
//
// Without a GUI system (headless runs on the null device) every call is a no-op: Button returns
// false, Toggle and HorizontalSlider return the value given, nothing is drawn.
#pragma once

#include "engine/math/math.h"
#include "engine/render/render.h"

#include <string_view>

namespace engine::gui {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // GUI coordinates (pixels, y downward)
};

// ---- Layout ----------------------------------------------------------------------------------
void BeginVertical(std::string_view style = {});      // a column; style "box" draws a box behind it
void EndVertical();
void BeginHorizontal();                               // a row: the widgets inside go side by side
void EndHorizontal();

// ---- Widgets ---------------------------------------------------------------------------------
bool Button(std::string_view label);                  // true in the pass where it was clicked
bool Toggle(bool value, std::string_view label = {}); // a check box; returns the new value
float HorizontalSlider(float value, float min, float max);  // returns the new value, in [min, max]
void Label(std::string_view text);                    // plain text
void Box(std::string_view text);                      // text on a box background
void DrawTexture(const Rect& r, const TextureRef& t); // a texture stretched over a screen rectangle

// ---- State -----------------------------------------------------------------------------------
bool Available();                                     // a GUI system runs in this runtime
int Pass();                                           // index of the current pass, -1 outside one
float ScreenHeight();                                 // pixels

}  // namespace engine::gui
