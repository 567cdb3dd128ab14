// Controller files: parsing and validation. Every fault throws AssetError with the file and the
// JSON pointer of the bad value, so content mistakes are found at load, not while playing.
#include "engine/anim/anim.h"

#include "engine/assets/assets.h"
#include "engine/assets/json_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <set>
#include <unordered_map>

namespace engine {
using nlohmann::json;

namespace {

// The "from" text that stands for every state. States refuses it as a state name, so in
// Transitions the text can't mean both a real state and this marker.
constexpr std::string_view kAnyStateName = "Any State";

// Builds the pointer one level deeper. The key is escaped because clip and setting names are free
// text, and a "/" inside one would otherwise read as another level.
std::string At(const std::string& ptr, std::string_view key) { return ptr + "/" + EscapeJsonPointer(key); }
std::string At(const std::string& ptr, size_t i) { return ptr + "/" + std::to_string(i); }

// Typed reads with the file and pointer for errors.
class Reader {
 public:
  explicit Reader(std::string file) : file_(std::move(file)) {}

  // Does not return, so callers use a value straight after its check with no else branch. A
  // message reads like "hero.json: /states/0/name: a name must not be empty"; the root has an
  // empty pointer and is shown as "/".
  [[noreturn]] void Fail(const std::string& ptr, const std::string& why) const {
    throw AssetError(file_ + ": " + (ptr.empty() ? "/" : ptr) + ": " + why);
  }
  const std::string& File() const { return file_; }

  // An object whose keys are all in `allowed`; a typo is an error, not an ignored setting.
  const json& Object(const json& j, const std::string& ptr, std::initializer_list<std::string_view> allowed) const {
    if (!j.is_object()) Fail(ptr, "expected an object, found " + std::string(j.type_name()));
    for (auto& [k, v] : j.items())
      if (std::find(allowed.begin(), allowed.end(), k) == allowed.end()) Fail(At(ptr, k), "unknown key '" + k + "'");
    // Hands back its own argument, not a copy, so the result lives as long as the parsed tree it
    // points into.
    return j;
  }
  // Returns the same reference it was given, which lets a caller check and bind in one step, as
  // Clip does for its tracks and events.
  const json& Array(const json& j, const std::string& ptr) const {
    if (!j.is_array()) Fail(ptr, "expected an array, found " + std::string(j.type_name()));
    return j;
  }
  float Number(const json& j, const std::string& ptr) const {
    if (!j.is_number()) Fail(ptr, "expected a number, found " + std::string(j.type_name()));
    const double v = j.get<double>();
    // Checked as a double before narrowing. 1e39 is a finite double but lies above the float limit
    // of about 3.4e38, and casting it to float would be undefined behaviour.
    if (!std::isfinite(v) || std::abs(v) > std::numeric_limits<float>::max()) Fail(ptr, "number out of range");
    return static_cast<float>(v);
  }
  // For times, lengths, speeds and durations. Zero passes.
  float NonNegative(const json& j, const std::string& ptr) const {
    float v = Number(j, ptr);
    if (v < 0) Fail(ptr, "must not be negative");
    return v;
  }
  int Int(const json& j, const std::string& ptr) const {
    // Goes by how the number was written: 2 is accepted, while 2.0 is stored as floating point and
    // refused.
    if (!j.is_number_integer()) Fail(ptr, "expected a whole number, found " + std::string(j.type_name()));
    auto v = j.get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) Fail(ptr, "whole number out of range");
    return static_cast<int>(v);
  }
  bool Bool(const json& j, const std::string& ptr) const {
    if (!j.is_boolean()) Fail(ptr, "expected true or false, found " + std::string(j.type_name()));
    return j.get<bool>();
  }
  std::string String(const json& j, const std::string& ptr) const {
    if (!j.is_string()) Fail(ptr, "expected a text, found " + std::string(j.type_name()));
    return j.get<std::string>();
  }
  std::string Name(const json& j, const std::string& ptr) const {
    std::string s = String(j, ptr);
    if (s.empty()) Fail(ptr, "a name must not be empty");
    return s;
  }
  // Keys [time, value, inSlope, outSlope] (slopes optional, default 0, as in scene files),
  // times strictly increasing.
  Curve Keys(const json& j, const std::string& ptr) const {
    Array(j, ptr);
    // Clip calls Keys().back() on the result to find the last key time, so an empty curve must not
    // get out of here.
    if (j.empty()) Fail(ptr, "a track needs at least one key");
    Curve c;
    for (size_t i = 0; i < j.size(); ++i) {
      std::string p = At(ptr, i);
      Array(j[i], p);
      if (j[i].size() < 2 || j[i].size() > 4) Fail(p, "a key is [time, value, inSlope, outSlope], slopes optional");
      Keyframe k;
      k.time = Number(j[i][0], At(p, 0));
      k.value = Number(j[i][1], At(p, 1));
      if (j[i].size() >= 3) k.inSlope = Number(j[i][2], At(p, 2));
      if (j[i].size() >= 4) k.outSlope = Number(j[i][3], At(p, 3));
      // Compares times after narrowing to float, so 1.0 followed by 1.00000001 fails because both
      // become 1.0f. The first key has nothing to compare with and may even have a negative time.
      if (!c.Empty() && k.time <= c.Keys().back().time) Fail(At(p, 0), "key times must increase");
      c.AddKey(k);
    }
    return c;
  }

 private:
  std::string file_;
};

// Behaviour settings from a JSON object; the plain kinds only (no scene references here).
class SettingsReader final : public FieldVisitor {
 public:
  SettingsReader(const Reader& rd, const json& j, std::string ptr) : rd_(rd), j_(j), ptr_(std::move(ptr)) {}
  // Names of the fields the behaviour has asked for, whether or not the file sets them. Behaviours
  // compares the file's keys with this set once Fields has returned, and reports those left over
  // as unknown.
  std::set<std::string, std::less<>> seen;

  // The overloads differ just in the typed read they pass on. Read looks up the key, builds the
  // pointer and skips the read when the key is missing.
  void Field(std::string_view n, int& v) override { Read(n, [&](const json& x, const auto& p) { v = rd_.Int(x, p); }); }
  void Field(std::string_view n, float& v) override { Read(n, [&](const json& x, const auto& p) { v = rd_.Number(x, p); }); }
  void Field(std::string_view n, bool& v) override { Read(n, [&](const json& x, const auto& p) { v = rd_.Bool(x, p); }); }
  void Field(std::string_view n, std::string& v) override {
    Read(n, [&](const json& x, const auto& p) { v = rd_.String(x, p); });
  }
  // Vec writes through a plain pointer, so this relies on the components lying next to each other
  // from index 0.
  void Field(std::string_view n, Vec2& v) override { Read(n, [&](const json& x, const auto& p) { Vec(x, p, &v[0], 2); }); }
  void Field(std::string_view n, Vec3& v) override { Read(n, [&](const json& x, const auto& p) { Vec(x, p, &v[0], 3); }); }
  void Field(std::string_view n, Vec4& v) override { Read(n, [&](const json& x, const auto& p) { Vec(x, p, &v[0], 4); }); }
  void Field(std::string_view n, Color& v) override {
    Read(n, [&](const json& x, const auto& p) {
      // Starts from opaque white so that a three-number colour gets alpha 1: [0.5, 0, 0] becomes
      // (0.5, 0, 0, 1).
      float c[4] = {1, 1, 1, 1};
      rd_.Array(x, p);
      if (x.size() != 3 && x.size() != 4) rd_.Fail(p, "a colour is [r, g, b] or [r, g, b, a]");
      for (size_t i = 0; i < x.size(); ++i) c[i] = rd_.Number(x[i], At(p, i));
      v = {c[0], c[1], c[2], c[3]};
    });
  }
  void Field(std::string_view n, Curve& v) override { Read(n, [&](const json& x, const auto& p) { v = rd_.Keys(x, p); }); }
  void Field(std::string_view n, std::vector<int>& v) override {
    Read(n, [&](const json& x, const auto& p) { List(x, p, v, [&](const json& e, const auto& q) { return rd_.Int(e, q); }); });
  }
  void Field(std::string_view n, std::vector<float>& v) override {
    Read(n, [&](const json& x, const auto& p) { List(x, p, v, [&](const json& e, const auto& q) { return rd_.Number(e, q); }); });
  }
  void Field(std::string_view n, std::vector<std::string>& v) override {
    Read(n, [&](const json& x, const auto& p) { List(x, p, v, [&](const json& e, const auto& q) { return rd_.String(e, q); }); });
  }
  // Kinds that refer to scene content cannot be set from a controller.
  void Field(std::string_view n, LayerMask&) override { Unsupported(n); }
  void Field(std::string_view n, Gradient&) override { Unsupported(n); }
  void Field(std::string_view n, Ref<Object>&) override { Unsupported(n); }
  void Field(std::string_view n, MaterialRef&) override { Unsupported(n); }
  void Field(std::string_view n, TextAssetRef&) override { Unsupported(n); }
  void Field(std::string_view n, std::vector<Vec3>&) override { Unsupported(n); }
  void Field(std::string_view n, std::vector<Color>&) override { Unsupported(n); }
  void Field(std::string_view n, std::vector<Ref<Object>>&) override { Unsupported(n); }
  void Field(std::string_view n, std::vector<MaterialRef>&) override { Unsupported(n); }
  void FieldComponent(std::string_view n, ComponentSlot&) override { Unsupported(n); }
  void FieldComponents(std::string_view n, std::vector<std::unique_ptr<ComponentSlot>>&,
                       const std::function<std::unique_ptr<ComponentSlot>()>&) override {
    Unsupported(n);
  }

 private:
  template <class F>
  void Read(std::string_view n, F&& f) {
    // Recorded before the lookup, so the set holds the behaviour's full list of fields and not
    // just those found in the file.
    seen.emplace(n);
    auto it = j_.find(std::string(n));
    // A missing key leaves the field untouched, so it keeps the value the new behaviour object was
    // made with.
    if (it == j_.end()) return;
    std::string p = At(ptr_, n);
    f(*it, p);
  }
  // A behaviour may have such a field and still be used in a controller; it is an error only when
  // the file tries to set it. The name is still recorded, as for the other fields.
  void Unsupported(std::string_view n) {
    seen.emplace(n);
    if (j_.contains(std::string(n))) rd_.Fail(At(ptr_, n), "this kind of setting cannot be set in a controller");
  }
  void Vec(const json& x, const std::string& p, float* out, size_t n) {
    rd_.Array(x, p);
    // The count must match exactly; short arrays are not padded with defaults.
    if (x.size() != n) rd_.Fail(p, "expected " + std::to_string(n) + " numbers");
    for (size_t i = 0; i < n; ++i) out[i] = rd_.Number(x[i], At(p, i));
  }
  template <class T, class F>
  void List(const json& x, const std::string& p, std::vector<T>& out, F&& each) {
    rd_.Array(x, p);
    // The file's list replaces the default instead of adding to it: a default of {1, 2} with [3]
    // in the file gives {3}.
    out.clear();
    for (size_t i = 0; i < x.size(); ++i) out.push_back(each(x[i], At(p, i)));
  }
  // Both references are borrowed. Behaviours builds one reader per settings object on the stack,
  // and the reader must not outlive the Reader or the parsed JSON.
  const Reader& rd_;
  const json& j_;
  std::string ptr_;
};

// The parsed form of a track's property text. The material property name is empty for transform
// and active properties; Channel compares both fields to tell channels apart.
struct PropertyName {
  AnimProperty property;
  std::string material;
};

// "localPosition.x", "localEulerAngles.y", "localScale.z", "active", "material._Color.a",
// "material._Glossiness".
std::optional<PropertyName> ParseProperty(std::string_view s) {
  // Built once on first use. The keys are views of string literals, which live for the whole run.
  static const std::unordered_map<std::string_view, AnimProperty> plain = {
      {"localPosition.x", AnimProperty::PositionX},  {"localPosition.y", AnimProperty::PositionY},
      {"localPosition.z", AnimProperty::PositionZ},  {"localEulerAngles.x", AnimProperty::EulerX},
      {"localEulerAngles.y", AnimProperty::EulerY},  {"localEulerAngles.z", AnimProperty::EulerZ},
      {"localScale.x", AnimProperty::ScaleX},        {"localScale.y", AnimProperty::ScaleY},
      {"localScale.z", AnimProperty::ScaleZ},        {"active", AnimProperty::Active},
  };
  if (auto it = plain.find(s); it != plain.end()) return PropertyName{it->second, ""};
  constexpr std::string_view prefix = "material.";
  if (!s.starts_with(prefix)) return std::nullopt;
  std::string_view rest = s.substr(prefix.size());
  // Refuses "material." and "material..r", which have no property name.
  if (rest.empty() || rest.find('.') == 0) return std::nullopt;
  // Splits at the first dot. "material._Color.a" leaves "_Color.a", so the name is "_Color" and
  // the channel "a". Without a dot the whole rest names a float. "material._Color.x" and
  // "material._Color.r.g" match no channel and give nullopt, which Clip reports.
  size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return PropertyName{AnimProperty::MaterialFloat, std::string(rest)};
  std::string_view channel = rest.substr(dot + 1);
  std::string name(rest.substr(0, dot));
  if (channel == "r") return PropertyName{AnimProperty::MaterialColorR, name};
  if (channel == "g") return PropertyName{AnimProperty::MaterialColorG, name};
  if (channel == "b") return PropertyName{AnimProperty::MaterialColorB, name};
  if (channel == "a") return PropertyName{AnimProperty::MaterialColorA, name};
  return std::nullopt;
}

// Fills the controller in place and turns names into indices as it goes. An index into parameters,
// clips, states, channels or targets is final once given out, because those lists are only
// appended to here and never reordered.
class ControllerParser {
 public:
  ControllerParser(const Reader& rd, AnimatorController& c) : rd_(rd), c_(c) {}

  // The order matters, not the order in the file. States look up clips by name, transitions look
  // up states and parameters, and Exits needs the finished state and transition lists. Running a
  // step early would make valid names look unknown.
  void Parse(const json& root) {
    rd_.Object(root, "", {"parameters", "clips", "states", "defaultState", "transitions"});
    if (root.contains("parameters")) Parameters(root["parameters"], "/parameters");
    if (root.contains("clips")) {
      const json& clips = root["clips"];
      // Checked by hand because Object needs a fixed list of allowed keys, and clip names are
      // free.
      if (!clips.is_object()) rd_.Fail("/clips", "expected an object of clips by name");
      for (auto& [name, j] : clips.items()) {
        if (name.empty()) rd_.Fail("/clips", "a clip name must not be empty");
        clipIndex_[name] = Clip(j, At("/clips", name), name);
      }
    }
    if (!root.contains("states")) rd_.Fail("/states", "a controller needs \"states\"");
    States(root["states"], "/states");
    if (root.contains("defaultState")) {
      std::string name = rd_.String(root["defaultState"], "/defaultState");
      // Resolved after States, so any state in the list can be named. When the key is absent, the
      // controller keeps its initial value.
      c_.defaultState = c_.FindState(name);
      if (c_.defaultState < 0) rd_.Fail("/defaultState", "no state named '" + name + "'");
    }
    if (root.contains("transitions")) Transitions(root["transitions"], "/transitions");
    Exits();
  }

 private:
  void Parameters(const json& j, const std::string& ptr) {
    rd_.Array(j, ptr);
    for (size_t i = 0; i < j.size(); ++i) {
      std::string p = At(ptr, i);
      rd_.Object(j[i], p, {"name", "type", "default"});
      AnimParameter a;
      if (!j[i].contains("name")) rd_.Fail(At(p, "name"), "a parameter needs a name");
      a.name = rd_.Name(j[i]["name"], At(p, "name"));
      // The parameter being read is not in the list yet, so a hit is an earlier one with the same
      // name.
      if (c_.FindParameter(a.name) >= 0) rd_.Fail(At(p, "name"), "a second parameter named '" + a.name + "'");
      if (!j[i].contains("type")) rd_.Fail(At(p, "type"), "a parameter needs a type: trigger, float or bool");
      std::string type = rd_.String(j[i]["type"], At(p, "type"));
      if (type == "trigger") a.type = AnimParameterType::Trigger;
      else if (type == "float") a.type = AnimParameterType::Float;
      else if (type == "bool") a.type = AnimParameterType::Bool;
      else rd_.Fail(At(p, "type"), "unknown parameter type '" + type + "' (trigger, float or bool)");
      if (j[i].contains("default")) {
        std::string dp = At(p, "default");
        if (a.type == AnimParameterType::Trigger) rd_.Fail(dp, "a trigger has no default; it starts unset");
        if (a.type == AnimParameterType::Float) a.defaultFloat = rd_.Number(j[i]["default"], dp);
        else a.defaultBool = rd_.Bool(j[i]["default"], dp);
      }
      c_.parameters.push_back(std::move(a));
    }
  }

  // Finds or adds the channel for one property of one object and returns its index. Clips share
  // channels: if two clips animate "localPosition.x" on "arm", their tracks get the same index.
  // The search is linear over the channels so far.
  int Channel(const PropertyName& prop, const std::string& path) {
    for (size_t i = 0; i < c_.channels.size(); ++i) {
      const AnimChannel& ch = c_.channels[i];
      if (ch.path == path && ch.property == prop.property && ch.materialProperty == prop.material)
        return static_cast<int>(i);
    }
    AnimChannel ch;
    ch.path = path;
    ch.property = prop.property;
    ch.materialProperty = prop.material;
    auto t = std::find(c_.targets.begin(), c_.targets.end(), path);
    // Must be computed before the push_back below, which may invalidate the iterator. For a new
    // path, the distance to the end is the index it is about to get: with two targets known, a
    // third path gets 2.
    ch.target = static_cast<int>(t - c_.targets.begin());
    if (t == c_.targets.end()) c_.targets.push_back(path);
    c_.channels.push_back(std::move(ch));
    return static_cast<int>(c_.channels.size() - 1);
  }

  // Parses one clip, appends it and returns its index. Serves both the named clips under "clips"
  // and those written inline in a state.
  int Clip(const json& j, const std::string& ptr, const std::string& name) {
    rd_.Object(j, ptr, {"length", "tracks", "events"});
    AnimClip clip;
    clip.name = name;
    // The latest key or event time so far. Starting at 0 keeps the derived length from going
    // negative when all the key times are negative.
    float last = 0;
    if (j.contains("tracks")) {
      const json& tracks = rd_.Array(j["tracks"], At(ptr, "tracks"));
      for (size_t i = 0; i < tracks.size(); ++i) {
        std::string p = At(At(ptr, "tracks"), i);
        rd_.Object(tracks[i], p, {"path", "property", "keys"});
        // A missing path and an empty one mean the same. Paths have no leading, trailing or
        // doubled slash, so Channel can compare them as plain text.
        std::string path = tracks[i].contains("path") ? rd_.String(tracks[i]["path"], At(p, "path")) : "";
        if (path.starts_with('/') || path.ends_with('/') || path.find("//") != std::string::npos)
          rd_.Fail(At(p, "path"), "bad object path '" + path + "' (\"\" or \"child/grandchild\")");
        if (!tracks[i].contains("property")) rd_.Fail(At(p, "property"), "a track needs a property");
        std::string propText = rd_.String(tracks[i]["property"], At(p, "property"));
        auto prop = ParseProperty(propText);
        if (!prop) rd_.Fail(At(p, "property"), "unknown property '" + propText + "'");
        if (!tracks[i].contains("keys")) rd_.Fail(At(p, "keys"), "a track needs keys");
        AnimTrack t;
        t.channel = Channel(*prop, path);
        // Channel gives equal indices for the same path and property, so comparing the index is
        // enough to find a duplicate within this clip.
        for (auto& other : clip.tracks)
          if (other.channel == t.channel) rd_.Fail(p, "a second track for '" + propText + "' on '" + path + "'");
        t.curve = rd_.Keys(tracks[i]["keys"], At(p, "keys"));
        last = std::max(last, t.curve.Keys().back().time);
        clip.tracks.push_back(std::move(t));
      }
    }
    if (j.contains("events")) {
      const json& events = rd_.Array(j["events"], At(ptr, "events"));
      for (size_t i = 0; i < events.size(); ++i) {
        std::string p = At(At(ptr, "events"), i);
        rd_.Object(events[i], p, {"time", "method"});
        if (!events[i].contains("time")) rd_.Fail(At(p, "time"), "an event needs a time");
        if (!events[i].contains("method")) rd_.Fail(At(p, "method"), "an event needs a method name");
        AnimEvent e{rd_.NonNegative(events[i]["time"], At(p, "time")), rd_.Name(events[i]["method"], At(p, "method"))};
        last = std::max(last, e.time);
        clip.events.push_back(std::move(e));
      }
      // Events may be listed in any order. Stable sorting keeps file order for equal times, and
      // leaves the latest event at the back for the length check below.
      std::stable_sort(clip.events.begin(), clip.events.end(),
                       [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
    }
    // Written in channel order, as a blend writes them, whichever clip a channel first came from.
    std::stable_sort(clip.tracks.begin(), clip.tracks.end(),
                     [](const AnimTrack& a, const AnimTrack& b) { return a.channel < b.channel; });
    // Without "length" the clip ends at its last key or event: keys up to 1.5 and an event at 2
    // give length 2.
    clip.length = last;
    if (j.contains("length")) {
      clip.length = rd_.NonNegative(j["length"], At(ptr, "length"));
      // An explicit length may cut keys off but not events. With length 1, a last key at 1.5 is
      // accepted and an event at 1.5 is an error.
      if (!clip.events.empty() && clip.events.back().time > clip.length)
        rd_.Fail(At(ptr, "length"), "an event lies past the clip's length");
    }
    c_.clips.push_back(std::move(clip));
    return static_cast<int>(c_.clips.size() - 1);
  }

  void States(const json& j, const std::string& ptr) {
    rd_.Array(j, ptr);
    if (j.empty()) rd_.Fail(ptr, "a controller needs at least one state");
    for (size_t i = 0; i < j.size(); ++i) {
      std::string p = At(ptr, i);
      rd_.Object(j[i], p, {"name", "clip", "speed", "loop", "behaviours"});
      AnimState s;
      if (!j[i].contains("name")) rd_.Fail(At(p, "name"), "a state needs a name");
      s.name = rd_.Name(j[i]["name"], At(p, "name"));
      if (s.name == kAnyStateName) rd_.Fail(At(p, "name"), "\"Any State\" is reserved for transitions");
      // Looks only at the states already added, so the error points at the second of two equal
      // names.
      if (c_.FindState(s.name) >= 0) rd_.Fail(At(p, "name"), "a second state named '" + s.name + "'");
      if (j[i].contains("clip")) {
        const json& clip = j[i]["clip"];
        std::string cp = At(p, "clip");
        if (clip.is_string()) {
          auto it = clipIndex_.find(clip.get<std::string>());
          if (it == clipIndex_.end()) rd_.Fail(cp, "no clip named '" + clip.get<std::string>() + "' in \"clips\"");
          // States that name the same clip share one index and so one AnimClip.
          s.clip = it->second;
        } else if (clip.is_object()) {
          // An inline clip takes the state's name for itself but is not put in clipIndex_, so
          // other states can't refer to it by that name.
          s.clip = Clip(clip, cp, s.name);
        } else {
          rd_.Fail(cp, "expected a clip name or an inline clip object, found " + std::string(clip.type_name()));
        }
      }
      if (j[i].contains("speed")) s.speed = rd_.NonNegative(j[i]["speed"], At(p, "speed"));
      if (j[i].contains("loop")) s.loop = rd_.Bool(j[i]["loop"], At(p, "loop"));
      if (j[i].contains("behaviours")) Behaviours(j[i]["behaviours"], At(p, "behaviours"), s);
      c_.states.push_back(std::move(s));
    }
  }

  // Makes the state's behaviours in file order. Each entry gets its own object, owned by the
  // state, even when the same type appears several times.
  void Behaviours(const json& j, const std::string& ptr, AnimState& s) {
    rd_.Array(j, ptr);
    for (size_t i = 0; i < j.size(); ++i) {
      std::string p = At(ptr, i);
      rd_.Object(j[i], p, {"type", "settings"});
      if (!j[i].contains("type")) rd_.Fail(At(p, "type"), "a behaviour needs a type");
      std::string type = rd_.String(j[i]["type"], At(p, "type"));
      auto b = BehaviourRegistry::Make(type);
      if (!b) rd_.Fail(At(p, "type"), "unknown behaviour type '" + type + "'");
      if (j[i].contains("settings")) {
        std::string sp = At(p, "settings");
        const json& settings = j[i]["settings"];
        if (!settings.is_object()) rd_.Fail(sp, "expected an object, found " + std::string(settings.type_name()));
        SettingsReader reader(rd_, settings, sp);
        b->Fields(reader);
        // Runs after Fields because the set of known names is complete only then. This catches
        // typos that the reader never looks up.
        for (auto& [k, v] : settings.items())
          if (!reader.seen.count(k)) rd_.Fail(At(sp, k), "unknown setting '" + k + "' of " + type);
      }
      s.behaviours.push_back(std::move(b));
    }
  }

  void Transitions(const json& j, const std::string& ptr) {
    rd_.Array(j, ptr);
    for (size_t i = 0; i < j.size(); ++i) {
      std::string p = At(ptr, i);
      rd_.Object(j[i], p, {"from", "to", "conditions", "exitTime", "duration"});
      AnimTransition t;
      if (!j[i].contains("from")) rd_.Fail(At(p, "from"), "a transition needs \"from\" (a state or \"Any State\")");
      std::string from = rd_.String(j[i]["from"], At(p, "from"));
      // For "Any State" the field is left at its initial value; Exits picks such transitions out
      // by comparing with kAnyState.
      if (from != kAnyStateName) {
        t.from = c_.FindState(from);
        if (t.from < 0) rd_.Fail(At(p, "from"), "no state named '" + from + "'");
      }
      if (!j[i].contains("to")) rd_.Fail(At(p, "to"), "a transition needs \"to\"");
      std::string to = rd_.String(j[i]["to"], At(p, "to"));
      // All states are loaded by now, so a transition may lead to a state listed before or after
      // its source.
      t.to = c_.FindState(to);
      if (t.to < 0) rd_.Fail(At(p, "to"), "no state named '" + to + "'");
      if (j[i].contains("exitTime")) t.exitTime = rd_.NonNegative(j[i]["exitTime"], At(p, "exitTime"));
      if (j[i].contains("duration")) t.duration = rd_.NonNegative(j[i]["duration"], At(p, "duration"));
      if (j[i].contains("conditions")) {
        const json& conds = rd_.Array(j[i]["conditions"], At(p, "conditions"));
        for (size_t k = 0; k < conds.size(); ++k) t.conditions.push_back(Condition(conds[k], At(At(p, "conditions"), k)));
      }
      // Without either it would fire at every evaluation.
      if (t.conditions.empty() && !t.exitTime) rd_.Fail(p, "a transition needs conditions or an exit time");
      c_.transitions.push_back(std::move(t));
    }
  }

  // Lists for each state the transitions that can leave it, as indices into transitions. "Any
  // State" ones come first, then the state's own, each group in file order. Take states Idle 0 and
  // Run 1, with transitions 0: Idle to Run, 1: Any State to Run, 2: Run to Idle. Idle gets {1, 0}
  // and Run gets {2}.
  void Exits() {
    c_.exits.assign(c_.states.size(), {});
    for (size_t s = 0; s < c_.states.size(); ++s) {
      for (bool anyPass : {true, false})
        for (size_t i = 0; i < c_.transitions.size(); ++i) {
          const AnimTransition& t = c_.transitions[i];
          const int state = static_cast<int>(s);
          // An "Any State" transition is left out for the state it leads to, so it can't restart
          // that state. A transition that names the same state in "from" and "to" is kept.
          if (anyPass ? t.from != AnimTransition::kAnyState || t.to == state : t.from != state) continue;
          c_.exits[s].push_back(static_cast<int>(i));
        }
    }
  }

  // The parameter's declared type decides which operator is allowed, so the parameter is resolved
  // before the operators are judged.
  AnimCondition Condition(const json& j, const std::string& p) {
    rd_.Object(j, p, {"parameter", "equals", "greater", "less"});
    if (!j.contains("parameter")) rd_.Fail(At(p, "parameter"), "a condition needs a parameter");
    std::string name = rd_.String(j["parameter"], At(p, "parameter"));
    AnimCondition c;
    c.parameter = c_.FindParameter(name);
    if (c.parameter < 0) rd_.Fail(At(p, "parameter"), "no parameter named '" + name + "'");
    // Counts the operators present, so that extra ones are refused instead of ignored: "equals"
    // with "less" gives 2 and fails for every parameter type.
    int ops = static_cast<int>(j.contains("equals")) + static_cast<int>(j.contains("greater")) +
              static_cast<int>(j.contains("less"));
    switch (c_.parameters[static_cast<size_t>(c.parameter)].type) {
      case AnimParameterType::Trigger:
        if (ops) rd_.Fail(p, "a trigger condition takes no \"equals\", \"greater\" or \"less\"");
        c.mode = AnimCondition::Mode::TriggerSet;
        break;
      case AnimParameterType::Bool:
        if (ops != 1 || !j.contains("equals")) rd_.Fail(p, "a bool condition needs \"equals\": true or false");
        c.mode = AnimCondition::Mode::BoolEquals;
        c.value = rd_.Bool(j["equals"], At(p, "equals"));
        break;
      case AnimParameterType::Float:
        // With one operator present and "equals" ruled out, it must be "greater" or "less", so the
        // tests below need to look for "greater" alone.
        if (ops != 1 || j.contains("equals")) rd_.Fail(p, "a float condition needs one of \"greater\" or \"less\"");
        c.mode = j.contains("greater") ? AnimCondition::Mode::FloatGreater : AnimCondition::Mode::FloatLess;
        c.threshold = rd_.Number(j.contains("greater") ? j["greater"] : j["less"],
                                 At(p, j.contains("greater") ? "greater" : "less"));
        break;
    }
    return c;
  }

  const Reader& rd_;
  AnimatorController& c_;
  // Holds the clips under "clips" by name, with their index in the controller's clip list. Needed
  // only while parsing, since states store the index.
  std::map<std::string, int, std::less<>> clipIndex_;
};

// A static inside a function is built on the first call, so Add works even when it runs during
// static initialization in another source file, before main.
std::unordered_map<std::string, std::function<std::unique_ptr<StateMachineBehaviour>()>>& Makers() {
  static std::unordered_map<std::string, std::function<std::unique_ptr<StateMachineBehaviour>()>> m;
  return m;
}

}  // namespace

// ---- AnimatorController -----------------------------------------------------------------------
int AnimatorController::FindState(std::string_view n) const {
  // Linear search for an exact, case-sensitive match; -1 means not found. The parser relies on
  // that value both to detect duplicates and to report unknown names.
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == n) return static_cast<int>(i);
  return -1;
}
int AnimatorController::FindParameter(std::string_view n) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == n) return static_cast<int>(i);
  return -1;
}
// The index must be valid; it is not checked. A state without a clip has length 0. This is the
// clip's own length, with the state's speed not applied.
float AnimatorController::StateLength(int state) const {
  int clip = states[static_cast<size_t>(state)].clip;
  return clip < 0 ? 0.0f : clips[static_cast<size_t>(clip)].length;
}

// ---- BehaviourRegistry ------------------------------------------------------------------------
void BehaviourRegistry::Add(std::string name, std::function<std::unique_ptr<StateMachineBehaviour>()> make) {
  // Adding a name again replaces the earlier maker. Behaviours made before that are not affected.
  Makers()[std::move(name)] = std::move(make);
}
std::unique_ptr<StateMachineBehaviour> BehaviourRegistry::Make(std::string_view name) {
  auto it = Makers().find(std::string(name));
  // Calls the maker anew each time. An unknown name gives null rather than throwing; Behaviours
  // turns that into an error with the file and pointer.
  return it == Makers().end() ? nullptr : it->second();
}
bool BehaviourRegistry::Has(std::string_view name) { return Makers().count(std::string(name)) > 0; }

// ---- Loading ----------------------------------------------------------------------------------
namespace {
std::shared_ptr<AnimatorController> Parse(std::string_view text, const std::string& file) {
  Reader rd(file);
  json root = ParseJsonText(text, file);
  auto c = std::make_shared<AnimatorController>();
  c->name = file;
  // Parses into a controller nobody else holds yet, so if this throws, the half-filled object is
  // destroyed and callers never see it.
  ControllerParser(rd, *c).Parse(root);
  return c;
}

// Errors name the file on disk; warnings later name the asset path the content uses.
AnimatorControllerRef LoadUncached(const std::string& path) {
  AssetStore& store = Assets();
  TextAssetRef text = store.Text(path);
  auto c = Parse(text->text, (store.Root() / path).string());
  c->name = path;
  return c;
}
}  // namespace

// For text already in memory. The given file name serves in errors and also stays as the
// controller's name, and the result is not cached.
AnimatorControllerRef ParseAnimatorController(std::string_view text, const std::string& file) {
  return Parse(text, file);
}

AnimatorControllerRef LoadAnimatorController(const std::string& path) {
  // With an AnimationSystem in the current runtime, loads go through its cache and share one
  // controller per path. Without one, every call reads and parses the file again.
  if (auto* sys = CurrentRuntime().GetSystem<AnimationSystem>()) return sys->Controller(path);
  return LoadUncached(path);
}

AnimatorControllerRef AnimationSystem::Controller(const std::string& path) {
  if (auto it = controllers_.find(path); it != controllers_.end()) return it->second;
  auto c = LoadUncached(path);
  // Reached only after a successful load. A file that throws leaves nothing in the cache, so the
  // next request tries it again.
  controllers_.emplace(path, c);
  return c;
}

}  // namespace engine
