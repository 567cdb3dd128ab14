// engine/input: fingers, mouse, keys and named axes, as seen by this frame.
//
// Fed once per frame, before any step, by the SDL event pump or by an input script. On the
// desktop the left mouse button is one finger; touch and the primary button mirror each other.
#pragma once

#include "engine/math/math.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class Key {
  Unknown, Backspace, Space, Return, Escape, LeftArrow, RightArrow, UpArrow, DownArrow,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Q, E, W, A, S, D, R, LeftShift, RightShift, LeftControl, RightControl,
};
std::optional<Key> KeyFromName(std::string_view name);  // "Backspace", "Space", "1", "Q", ...

// ---- Queries (game code) ---------------------------------------------------------------------
int TouchCount();                      // fingers on the screen (the held left button counts one)
bool GetMouseButton(int button);       // held: 0 left, 1 right, 2 middle
bool GetMouseButtonDown(int button);   // went down this frame
bool GetMouseButtonUp(int button);     // went up this frame
Vec2 MousePosition();                  // screen pixels, origin bottom left
bool GetKey(Key k);                    // held
bool GetKeyDown(Key k);                // went down this frame
// "Mouse X", "Mouse Y": this frame's pointer motion, 0.05 per pixel (+y up); "Mouse ScrollWheel":
// 0.1 per wheel notch; "Horizontal", "Vertical": -1, 0 or 1 from A/D or the left/right arrows,
// S/W or the down/up arrows. Any other name reads 0.
float GetAxis(std::string_view name);

// ---- Feeding (platform layer, scripts, tests) -------------------------------------------------
struct InputState {
  int touches = 0;                     // real touch-screen fingers
  bool held[3] = {false, false, false};
  bool down[3] = {false, false, false};
  bool up[3] = {false, false, false};
  Vec2 mouse{0, 0};
  Vec2 mouseDelta{0, 0};
  float scroll = 0;
  std::set<Key> keysHeld, keysDown;

  void BeginFrame();                   // clears the "this frame" edges
  void PressPointer();                 // finger or left button down
  void ReleasePointer();               // finger or left button up
  void PressKey(Key k);
  void ReleaseKey(Key k);
};

// A script of input changes by frame number: "F down", "F up", "F key NAME", "F click NAME"
// (a tap on the active button of that object name) and "F move X Y" (the mouse cursor to pixel
// X, Y, origin at the bottom left as MousePosition; the move is that frame's mouse motion), one
// per line; blank lines and lines starting with # are skipped.
struct InputEvent {
  uint64_t frame = 0;
  enum class Kind { Down, Up, Key, Click, Move } kind = Kind::Down;
  Key key = Key::Unknown;
  std::string target;                // the object name of a Click
  Vec2 position{0, 0};               // the cursor of a Move, pixels
};
struct InputScript {
  std::vector<InputEvent> events;      // in frame order
  // Parses text; on error returns nothing and sets error to "line N: why".
  static std::optional<InputScript> Parse(std::string_view text, std::string& error);
  void Apply(uint64_t frame, InputState& in) const;  // the events of this frame, clicks aside
  std::vector<std::string> Clicks(uint64_t frame) const;  // the click targets of this frame
};

}  // namespace engine
