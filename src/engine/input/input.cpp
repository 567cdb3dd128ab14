/*
 * Answers the game's input queries from the current runtime's InputState, and changes that state
 * through press and release methods or a parsed script. A frame has to start with BeginFrame,
 * which drops the last frame's edges; presses and InputScript::Apply then set new ones for later
 * queries to read. Parse turns script text into events sorted by frame, and Apply replays them on
 * the pointer, keys and mouse. Click events change no state: Clicks hands their target names to
 * the caller.
 */
#include "engine/input/input.h"

#include "engine/app/runtime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace engine {
namespace {
InputState& In() { return CurrentRuntime().input; }
// Tested before the arrays are indexed, so a button number outside 0 to 2 reads as not pressed.
bool ValidButton(int b) { return b >= 0 && b < 3; }

constexpr std::array<std::pair<std::string_view, Key>, 30> kKeyNames{{
    {"Backspace", Key::Backspace}, {"Space", Key::Space}, {"Return", Key::Return}, {"Escape", Key::Escape},
    {"LeftArrow", Key::LeftArrow}, {"RightArrow", Key::RightArrow}, {"UpArrow", Key::UpArrow},
    {"DownArrow", Key::DownArrow}, {"0", Key::Alpha0}, {"1", Key::Alpha1}, {"2", Key::Alpha2},
    {"3", Key::Alpha3}, {"4", Key::Alpha4}, {"5", Key::Alpha5}, {"6", Key::Alpha6}, {"7", Key::Alpha7},
    {"8", Key::Alpha8}, {"9", Key::Alpha9}, {"Q", Key::Q}, {"E", Key::E}, {"W", Key::W}, {"A", Key::A},
    {"S", Key::S}, {"D", Key::D}, {"R", Key::R}, {"LeftShift", Key::LeftShift}, {"RightShift", Key::RightShift},
    {"LeftControl", Key::LeftControl}, {"RightControl", Key::RightControl}, {"Unknown", Key::Unknown},
}};
}  // namespace

// Matches the whole name, case included. "Unknown" is in the table yet gives nothing, so a script
// cannot press it.
std::optional<Key> KeyFromName(std::string_view name) {
  for (auto& [n, k] : kKeyNames)
    if (n == name && k != Key::Unknown) return k;
  return std::nullopt;
}

// Real fingers take precedence over the mouse: 2 touches with the left button held give 2, not 3.
int TouchCount() { return In().touches > 0 ? In().touches : (In().held[0] ? 1 : 0); }
bool GetMouseButton(int b) { return ValidButton(b) && In().held[b]; }
bool GetMouseButtonDown(int b) { return ValidButton(b) && In().down[b]; }
bool GetMouseButtonUp(int b) { return ValidButton(b) && In().up[b]; }
Vec2 MousePosition() { return In().mouse; }
bool GetKey(Key k) { return In().keysHeld.count(k) > 0; }
bool GetKeyDown(Key k) { return In().keysDown.count(k) > 0; }

float GetAxis(std::string_view name) {
  const InputState& in = In();
  // Pixels are small steps: a fly camera turning by its sensitivity per unit wants about 20 of them.
  constexpr float kMouseAxisPerPixel = 0.05f;
  if (name == "Mouse X") return in.mouseDelta.x * kMouseAxisPerPixel;
  if (name == "Mouse Y") return in.mouseDelta.y * kMouseAxisPerPixel;
  if (name == "Mouse ScrollWheel") return in.scroll;
  // Opposite keys cancel to 0, while two keys for the same side (A and the left arrow) still give
  // -1, not -2.
  auto pair = [&](Key neg1, Key neg2, Key pos1, Key pos2) {
    float v = 0;
    if (in.keysHeld.count(neg1) || in.keysHeld.count(neg2)) v -= 1;
    if (in.keysHeld.count(pos1) || in.keysHeld.count(pos2)) v += 1;
    return v;
  };
  if (name == "Horizontal") return pair(Key::LeftArrow, Key::A, Key::RightArrow, Key::D);
  if (name == "Vertical") return pair(Key::DownArrow, Key::S, Key::UpArrow, Key::W);
  return 0;
}

// Only per-frame values are cleared; held buttons, held keys, touches and the cursor position
// carry over.
void InputState::BeginFrame() {
  for (int i = 0; i < 3; ++i) down[i] = up[i] = false;
  keysDown.clear();
  mouseDelta = {0, 0};
  scroll = 0;
}

// The edge is set only on a change from released to held, so a repeated press gives no second
// down. A press and release within one frame leave both down[0] and up[0] true, with held[0]
// false.
void InputState::PressPointer() {
  if (!held[0]) down[0] = true;
  held[0] = true;
}
void InputState::ReleasePointer() {
  if (held[0]) up[0] = true;
  held[0] = false;
}
void InputState::PressKey(Key k) {
  if (!keysHeld.count(k)) keysDown.insert(k);
  keysHeld.insert(k);
}
// Keys have no release edge, and keysDown keeps the key until BeginFrame, so a key pressed and
// released in one frame still reads as down.
void InputState::ReleaseKey(Key k) { keysHeld.erase(k); }

// Stops at the first bad line. Blank and comment lines count towards lineNo, so the number in the
// error matches the text.
std::optional<InputScript> InputScript::Parse(std::string_view text, std::string& error) {
  InputScript s;
  int lineNo = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline consumes all that is left, which ends the loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++lineNo;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    };
    size_t sp = line.find(' ');
    if (sp == std::string_view::npos)
      return fail("expected 'FRAME down', 'FRAME up', 'FRAME key NAME', 'FRAME click NAME' or 'FRAME move X Y'");
    auto frame = ParseInt(line.substr(0, sp));
    if (!frame || *frame < 0) return fail("frame number must be a whole number >= 0");
    // The line was trimmed at its end, so something other than a space always follows sp and rest
    // cannot end up empty.
    std::string_view rest = line.substr(sp + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    InputEvent e;
    e.frame = static_cast<uint64_t>(*frame);
    if (rest == "down") {
      e.kind = InputEvent::Kind::Down;
    } else if (rest == "up") {
      e.kind = InputEvent::Kind::Up;
    } else if (rest.substr(0, 4) == "key ") {
      std::string_view name = rest.substr(4);
      while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
      auto k = KeyFromName(name);
      if (!k) return fail("unknown key '" + std::string(name) + "'");
      e.kind = InputEvent::Kind::Key;
      e.key = *k;
    } else if (rest == "click" || rest.substr(0, 6) == "click ") {
      // A bare "click" has 5 characters, so its name starts at the end and is empty; otherwise the
      // space after the word is skipped too.
      std::string_view name = rest.substr(rest.size() > 5 ? 6 : 5);
      while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
      if (name.empty()) return fail("click needs the name of a button's object");
      e.kind = InputEvent::Kind::Click;
      e.target = std::string(name);
    } else if (rest == "move" || rest.substr(0, 5) == "move ") {
      // Two pixel coordinates, each a finite number >= 0.
      std::vector<float> xy;
      // Starts right after "move": "12 move 100 250" leaves " 100 250" and fills xy with 100 and
      // 250.
      std::string_view args = rest.substr(4);
      while (!args.empty()) {
        while (!args.empty() && (args.front() == ' ' || args.front() == '\t')) args.remove_prefix(1);
        if (args.empty()) break;
        size_t end = args.find_first_of(" \t");
        auto v = ParseFloat(args.substr(0, end));
        if (!v || !std::isfinite(*v) || *v < 0)
          return fail("move needs two pixel numbers >= 0 (X Y from the bottom left), not '" +
                      std::string(args.substr(0, end)) + "'");
        xy.push_back(*v);
        args.remove_prefix(end == std::string_view::npos ? args.size() : end);
      }
      if (xy.size() != 2) return fail("move needs two pixel numbers, X Y from the bottom left");
      e.kind = InputEvent::Kind::Move;
      e.position = Vec2(xy[0], xy[1]);
    } else {
      return fail("unknown change '" + std::string(rest) + "'");
    }
    s.events.push_back(e);
  }
  // Apply's binary search needs frame order. Stability keeps events of one frame as written: "5
  // down" before "5 up" is a tap, whereas the reverse leaves the pointer held.
  std::stable_sort(s.events.begin(), s.events.end(), [](auto& a, auto& b) { return a.frame < b.frame; });
  return s;
}

// Call after BeginFrame: a key is released once it is no longer in keysDown, so without that
// clearing last frame's key would stay held. The loop walks a copy of keysHeld because ReleaseKey
// erases from the set.
void InputScript::Apply(uint64_t frame, InputState& in) const {
  // A scripted key is a press for one frame.
  for (Key k : std::set<Key>(in.keysHeld))
    if (!in.keysDown.count(k)) in.ReleaseKey(k);
  auto it = std::lower_bound(events.begin(), events.end(), frame, [](auto& e, uint64_t f) { return e.frame < f; });
  for (; it != events.end() && it->frame == frame; ++it) {
    switch (it->kind) {
      case InputEvent::Kind::Down: in.PressPointer(); break;
      case InputEvent::Kind::Up: in.ReleasePointer(); break;
      case InputEvent::Kind::Key: in.PressKey(it->key); break;
      case InputEvent::Kind::Move:
        // The motion is taken before the cursor is overwritten, and added so that several moves in
        // a frame sum up: from (100, 100) to (130, 90) adds (30, -10).
        in.mouseDelta += it->position - in.mouse;
        in.mouse = it->position;
        break;
      case InputEvent::Kind::Click: break;
    }
  }
}

// Scans every event, so targets come out in stored order, duplicates included.
std::vector<std::string> InputScript::Clicks(uint64_t frame) const {
  std::vector<std::string> out;
  for (auto& e : events)
    if (e.frame == frame && e.kind == InputEvent::Kind::Click) out.push_back(e.target);
  return out;
}

}  // namespace engine
