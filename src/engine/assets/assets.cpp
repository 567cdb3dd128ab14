// Scene, template and material files. Two passes per file: first the object tree with every
// plain setting, then the references (so they may point forward, and templates may refer to
// themselves). Every error names the file and the JSON pointer of the bad value.
#include "engine/assets/assets.h"
#include "engine/assets/json_text.h"

#include "engine/anim/anim.h"
#include "engine/app/runtime.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/slicing/slicing.h"
#include "engine/ui/ui.h"

#include <nlohmann/json.hpp>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace engine {
namespace fs = std::filesystem;
using nlohmann::json;

// The roots are owned through unique_ptr, and deleting them needs Object to be a complete type, as
// it is here.
SceneAsset::~SceneAsset() = default;

namespace {
// The library's DOM builder, keeping the byte offset of the first error: a number too large for
// a double is reported without a place of its own.
struct PlacedSax : nlohmann::detail::json_sax_dom_parser<json> {
  using nlohmann::detail::json_sax_dom_parser<json>::json_sax_dom_parser;
  // Filled by parse_error and read by ParseJsonText once parsing has failed; at is the offset just
  // past the offending token.
  size_t at = 0;
  std::string token, why;
  // Takes the place of the base class's handler. Returning false ends the parse without an
  // exception, so ParseJsonText can word the error itself.
  template <class E>
  bool parse_error(size_t pos, const std::string& last, const E& ex) {
    at = pos;
    token = last;
    why = ex.what();
    return false;
  }
};
}  // namespace

json ParseJsonText(std::string_view text, const std::string& file) {
  json j;
  PlacedSax sax(j, false);
  if (json::sax_parse(text, &sax)) return j;
  // what() carries "[json.exception.KIND.N] ..."; parse errors already name the line and column.
  std::string w = sax.why;
  // The tag in front spells parse_error with an underscore, so this search finds the readable
  // part, and the text before it is dropped.
  if (auto at = w.find("parse error"); at != std::string::npos) throw AssetError(file + ": " + w.substr(at));
  // Other errors lose just the bracketed tag, leaving for example "number overflow parsing
  // '1e999'".
  if (auto close = w.find("] "); close != std::string::npos) w = w.substr(close + 2);
  // The place is the start of the token the library stopped at.
  const size_t at = std::min(sax.at, text.size());
  // The offset lies behind the token, so its length is taken off, but never to below 0.
  const size_t start = at >= sax.token.size() ? at - sax.token.size() : 0;
  const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(start), '\n');
  const size_t nl = start == 0 ? std::string_view::npos : text.rfind('\n', start - 1);
  const size_t column = nl == std::string_view::npos ? start + 1 : start - nl;
  throw AssetError(file + ": line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + w);
}

namespace {

// The empty pointer means the whole document and is shown as "/".
[[noreturn]] void Fail(const fs::path& file, const std::string& ptr, const std::string& why) {
  throw AssetError(file.string() + ": " + (ptr.empty() ? "/" : ptr) + ": " + why);
}

// Binary mode keeps the bytes as they are on disk. An empty file is no error here and gives an
// empty text, since only the input stream is checked for failure.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw AssetError(file.string() + ": cannot be read (missing or no permission)");
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw AssetError(file.string() + ": read error");
  return ss.str();
}

json ParseJson(const fs::path& file) { return ParseJsonText(ReadFile(file), file.string()); }

// Typed reads of one JSON value, with the file and pointer for errors.
struct Reader {
  // Held by reference, so the path must outlive the Reader.
  const fs::path& file;
  float Number(const json& j, const std::string& ptr) const {
    if (!j.is_number()) Fail(file, ptr, "expected a number, found " + std::string(j.type_name()));
    const double v = j.get<double>();
    // Checked while still a double: 1e39 fits a double but not a float, and is refused instead of
    // being narrowed.
    if (std::abs(v) > std::numeric_limits<float>::max()) Fail(file, ptr, "number out of range");
    return static_cast<float>(v);
  }
  int Int(const json& j, const std::string& ptr) const {
    // The test is on how the number is written: 3 passes, while 3.0 is a floating-point value and
    // is refused.
    if (!j.is_number_integer()) Fail(file, ptr, "expected a whole number, found " + std::string(j.type_name()));
    auto v = j.get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) Fail(file, ptr, "whole number out of range");
    return static_cast<int>(v);
  }
  bool Bool(const json& j, const std::string& ptr) const {
    if (!j.is_boolean()) Fail(file, ptr, "expected true or false, found " + std::string(j.type_name()));
    return j.get<bool>();
  }
  std::string String(const json& j, const std::string& ptr) const {
    if (!j.is_string()) Fail(file, ptr, "expected a text, found " + std::string(j.type_name()));
    return j.get<std::string>();
  }
  // Returns its argument after the checks. Without limits any length passes, the empty array
  // included; with 3 and 4 the error reads "expected 3..4 elements".
  const json& Array(const json& j, const std::string& ptr, size_t minN = 0, size_t maxN = SIZE_MAX) const {
    if (!j.is_array()) Fail(file, ptr, "expected an array, found " + std::string(j.type_name()));
    if (j.size() < minN || j.size() > maxN)
      Fail(file, ptr, "expected " + std::to_string(minN) + (minN == maxN ? "" : ".." + std::to_string(maxN)) +
                          " elements, found " + std::to_string(j.size()));
    return j;
  }
  template <int N>
  glm::vec<N, float> Vec(const json& j, const std::string& ptr) const {
    // Exactly N elements are required, and a bad one is reported by its own pointer, such as
    // /position/1.
    Array(j, ptr, N, N);
    glm::vec<N, float> v;
    for (int i = 0; i < N; ++i) v[i] = Number(j[static_cast<size_t>(i)], ptr + "/" + std::to_string(i));
    return v;
  }
  // A colour is either a text or an array of 3 or 4 numbers, and alpha is 1 when left out.
  // "#FF8000" gives 1, 128/255 (about 0.502), 0 and alpha 1. Array numbers are taken as they are,
  // with no limit to 0..1.
  Color ColorValue(const json& j, const std::string& ptr) const {
    if (j.is_string()) {
      std::string s = j.get<std::string>();
      auto hex = [&](size_t at) {
        unsigned v = 0;
        for (size_t k = at; k < at + 2; ++k) {
          char c = s[k];
          v = v * 16 + static_cast<unsigned>(c >= '0' && c <= '9'   ? c - '0'
                                             : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                    : 99);
        }
        if (v > 255) Fail(file, ptr, "bad colour text '" + s + "' (expected #RRGGBB or #RRGGBBAA)");
        return static_cast<float>(v) / 255.0f;
      };
      // The length is checked first, so that s[0] and the pairs read by hex lie inside the text.
      if (s.size() != 7 && s.size() != 9) Fail(file, ptr, "bad colour text '" + s + "' (expected #RRGGBB or #RRGGBBAA)");
      if (s[0] != '#') Fail(file, ptr, "bad colour text '" + s + "' (expected #RRGGBB or #RRGGBBAA)");
      return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
    }
    Array(j, ptr, 3, 4);
    Color c;
    c.r = Number(j[0], ptr + "/0");
    c.g = Number(j[1], ptr + "/1");
    c.b = Number(j[2], ptr + "/2");
    c.a = j.size() == 4 ? Number(j[3], ptr + "/3") : 1.0f;
    return c;
  }
  // Each key is [time, value], optionally followed by the in slope and then the out slope. A slope
  // left out keeps Keyframe's default, and an empty array gives a curve without keys.
  Curve CurveValue(const json& j, const std::string& ptr) const {
    Array(j, ptr);
    Curve c;
    for (size_t i = 0; i < j.size(); ++i) {
      std::string p = ptr + "/" + std::to_string(i);
      Array(j[i], p, 2, 4);
      Keyframe k;
      k.time = Number(j[i][0], p + "/0");
      k.value = Number(j[i][1], p + "/1");
      if (j[i].size() >= 3) k.inSlope = Number(j[i][2], p + "/2");
      if (j[i].size() >= 4) k.outSlope = Number(j[i][3], p + "/3");
      c.AddKey(k);
    }
    return c;
  }
  // Each key is a pair of a number and a colour, and the colour may take either form, as in [0.5,
  // "#FF0000"].
  Gradient GradientValue(const json& j, const std::string& ptr) const {
    Array(j, ptr);
    std::vector<GradientKey> keys;
    for (size_t i = 0; i < j.size(); ++i) {
      std::string p = ptr + "/" + std::to_string(i);
      Array(j[i], p, 2, 2);
      keys.push_back({Number(j[i][0], p + "/0"), ColorValue(j[i][1], p + "/1")});
    }
    return Gradient(std::move(keys));
  }
};

}  // namespace

// Objects in one tree (a scene's, a template's, the two together) nest at most this deep.
namespace {
// BuildObject and TreeHeight call themselves once per level, so this also bounds their use of the
// stack.
constexpr int kMaxObjectDepth = 256;

// An object without children has height 1, and one with a single childless child has height 2.
int TreeHeight(const Object* o) {
  int h = 0;
  for (const auto& c : o->Children()) h = std::max(h, TreeHeight(c.get()));
  return h + 1;
}
}  // namespace

// ---- One file --------------------------------------------------------------------------------
class FileLoader {
 public:
  // The calls must come in this order: BuildObject for each root, adding the results to roots,
  // then ReadValues, then ResolveRefs. The parsed JSON has to stay alive and unchanged until the
  // last of them, because the queued components point into it.
  FileLoader(AssetStore& store, fs::path file) : store_(store), file_(std::move(file)), rd_{file_} {}

  std::unique_ptr<Object> BuildObject(const json& j, const std::string& ptr, const std::string& defaultName, int depth = 1);
  void ReadValues();
  void ResolveRefs();
  // Borrowed pointers that the caller adds, in file order. ResolvePath looks for objects only
  // under these.
  std::vector<Object*> roots;
  const fs::path& File() const { return file_; }

 private:
  friend class JsonFields;
  Object* ResolvePath(const std::string& path, const std::string& ptr);
  Object* ResolveObject(const json& j, const std::string& ptr);
  // A component waiting for its settings, with its JSON and the pointer to it for errors. Neither
  // pointer owns anything: the object tree owns the component and the caller holds the document.
  struct Pending {
    Component* c;
    const json* j;
    std::string ptr;
  };
  AssetStore& store_;
  // Must be declared before rd_, which is initialised with a reference to it.
  fs::path file_;
  Reader rd_;
  std::vector<Pending> comps_;
};

// Hands the JSON of one component to that component's own Fields method, which names each setting
// and the variable it fills. The same method runs in both passes: refs_ decides whether the plain
// settings or the references are written. A key that is absent leaves the variable at its present
// value, so defaults live in the component.
class JsonFields final : public FieldVisitor {
 public:
  JsonFields(FileLoader& l, const json& j, std::string ptr, bool refs) : l_(l), j_(j), ptr_(std::move(ptr)), refs_(refs) {}
  // Collects each name that Fields offers, whichever pass is running, so that ReadValues can tell
  // an unknown key from a reference not yet resolved.
  std::set<std::string> seen;

  void Field(std::string_view n, int& v) override { Plain(n, [&](const json& x, auto& p) { v = l_.rd_.Int(x, p); }); }
  void Field(std::string_view n, float& v) override { Plain(n, [&](const json& x, auto& p) { v = l_.rd_.Number(x, p); }); }
  void Field(std::string_view n, bool& v) override { Plain(n, [&](const json& x, auto& p) { v = l_.rd_.Bool(x, p); }); }
  void Field(std::string_view n, std::string& v) override {
    Plain(n, [&](const json& x, auto& p) { v = l_.rd_.String(x, p); });
  }
  void Field(std::string_view n, Vec2& v) override { Plain(n, [&](const json& x, auto& p) { v = l_.rd_.Vec<2>(x, p); }); }
  void Field(std::string_view n, Vec3& v) override { Plain(n, [&](const json& x, auto& p) { v = l_.rd_.Vec<3>(x, p); }); }
  void Field(std::string_view n, Vec4& v) override { Plain(n, [&](const json& x, auto& p) { v = l_.rd_.Vec<4>(x, p); }); }
  void Field(std::string_view n, Color& v) override {
    Plain(n, [&](const json& x, auto& p) { v = l_.rd_.ColorValue(x, p); });
  }
  // A whole number is taken as the bits themselves, so -1 sets all 32 layers. An array lists layer
  // numbers: [0, 3] gives 1 | 8 = 9, and an empty one gives no layers.
  void Field(std::string_view n, LayerMask& v) override {
    Plain(n, [&](const json& x, auto& p) {
      if (x.is_number_integer()) {
        v.bits = static_cast<uint32_t>(x.get<int64_t>());
        return;
      }
      l_.rd_.Array(x, p);
      v.bits = 0;
      for (size_t i = 0; i < x.size(); ++i) {
        int layer = l_.rd_.Int(x[i], p + "/" + std::to_string(i));
        if (layer < 0 || layer > 31) Fail(l_.file_, p + "/" + std::to_string(i), "layer must be 0..31");
        v.bits |= 1u << layer;
      }
    });
  }
  void Field(std::string_view n, Curve& v) override {
    Plain(n, [&](const json& x, auto& p) { v = l_.rd_.CurveValue(x, p); });
  }
  void Field(std::string_view n, Gradient& v) override {
    Plain(n, [&](const json& x, auto& p) { v = l_.rd_.GradientValue(x, p); });
  }
  void Field(std::string_view n, std::vector<int>& v) override {
    Plain(n, [&](const json& x, auto& p) { List(x, p, v, [&](const json& e, auto& q) { return l_.rd_.Int(e, q); }); });
  }
  void Field(std::string_view n, std::vector<float>& v) override {
    Plain(n, [&](const json& x, auto& p) { List(x, p, v, [&](const json& e, auto& q) { return l_.rd_.Number(e, q); }); });
  }
  void Field(std::string_view n, std::vector<std::string>& v) override {
    Plain(n, [&](const json& x, auto& p) { List(x, p, v, [&](const json& e, auto& q) { return l_.rd_.String(e, q); }); });
  }
  void Field(std::string_view n, std::vector<Vec3>& v) override {
    Plain(n, [&](const json& x, auto& p) { List(x, p, v, [&](const json& e, auto& q) { return l_.rd_.Vec<3>(e, q); }); });
  }
  void Field(std::string_view n, std::vector<Color>& v) override {
    Plain(n, [&](const json& x, auto& p) {
      List(x, p, v, [&](const json& e, auto& q) { return l_.rd_.ColorValue(e, q); });
    });
  }
  void Field(std::string_view n, Ref<Object>& v) override {
    Ref_(n, [&](const json& x, auto& p) { v.Reset(l_.ResolveObject(x, p)); });
  }
  void Field(std::string_view n, std::vector<Ref<Object>>& v) override {
    Ref_(n, [&](const json& x, auto& p) {
      List(x, p, v, [&](const json& e, auto& q) { return Ref<Object>(l_.ResolveObject(e, q)); });
    });
  }
  void Field(std::string_view n, MaterialRef& v) override {
    Ref_(n, [&](const json& x, auto& p) { v = MaterialOf(x, p); });
  }
  void Field(std::string_view n, std::vector<MaterialRef>& v) override {
    Ref_(n, [&](const json& x, auto& p) { List(x, p, v, [&](const json& e, auto& q) { return MaterialOf(e, q); }); });
  }
  void Field(std::string_view n, TextAssetRef& v) override {
    Ref_(n, [&](const json& x, auto& p) {
      if (x.is_null()) {
        v = nullptr;
        return;
      }
      std::string path = l_.rd_.String(x, p);
      // The failure is reported again at the place that named the asset, with the inner message
      // kept, so the reader sees both the user and the cause. Materials and templates do the same.
      try {
        v = l_.store_.Text(path);
      } catch (const AssetError& e) {
        Fail(l_.file_, p, std::string("text asset: ") + e.what());
      }
    });
  }
  void FieldComponent(std::string_view n, ComponentSlot& s) override {
    Ref_(n, [&](const json& x, auto& p) { BindSlot(x, p, s); });
  }
  // The component supplies make because only it knows the slot type its list needs. A null element
  // still gets a slot, set to null, so positions match the JSON array.
  void FieldComponents(std::string_view n, std::vector<std::unique_ptr<ComponentSlot>>& v,
                       const std::function<std::unique_ptr<ComponentSlot>()>& make) override {
    Ref_(n, [&](const json& x, auto& p) {
      l_.rd_.Array(x, p);
      v.clear();
      for (size_t i = 0; i < x.size(); ++i) {
        auto s = make();
        BindSlot(x[i], p + "/" + std::to_string(i), *s);
        v.push_back(std::move(s));
      }
    });
  }

 private:
  template <class F>
  void Plain(std::string_view n, F&& f) {
    std::string key(n);
    // Recorded before the pass is checked. Ref_ does the same, otherwise ReadValues would refuse
    // each reference as an unknown setting.
    seen.insert(key);
    if (refs_) return;
    auto it = j_.find(key);
    if (it == j_.end()) return;
    std::string p = ptr_ + "/" + EscapeJsonPointer(key);
    f(*it, p);
  }
  template <class F>
  void Ref_(std::string_view n, F&& f) {
    std::string key(n);
    seen.insert(key);
    if (!refs_) return;
    auto it = j_.find(key);
    if (it == j_.end()) return;
    std::string p = ptr_ + "/" + EscapeJsonPointer(key);
    f(*it, p);
  }
  // Replaces the list instead of adding to it, so default elements do not survive a key that is
  // present, even if its array is empty.
  template <class T, class F>
  void List(const json& x, const std::string& p, std::vector<T>& out, F&& each) {
    l_.rd_.Array(x, p);
    out.clear();
    for (size_t i = 0; i < x.size(); ++i) {
      std::string q = p + "/" + std::to_string(i);
      out.push_back(each(x[i], q));
    }
  }
  // Null means no material. Otherwise the store's cached material is shared by all settings that
  // name the same id.
  MaterialRef MaterialOf(const json& x, const std::string& p) {
    if (x.is_null()) return nullptr;
    std::string id = l_.rd_.String(x, p);
    try {
      return l_.store_.Material(id);
    } catch (const AssetError& e) {
      Fail(l_.file_, p, std::string("material '") + id + "': " + e.what());
    }
  }
  void BindSlot(const json& x, const std::string& p, ComponentSlot& s) {
    if (x.is_null()) {
      s.Set(nullptr);
      return;
    }
    Object* o = l_.ResolveObject(x, p);
    // ResolveObject gives null only for a JSON null, which is handled above, so o can be used in
    // the message.
    if (!s.Bind(o)) Fail(l_.file_, p, "object '" + o->Name() + "' has no component of the type this setting needs");
  }
  FileLoader& l_;
  const json& j_;
  std::string ptr_;
  bool refs_;
};

// Builds one object with its components and children, detached from any scene. Component settings
// are not read yet: each component is queued in comps_ with its JSON, because a reference may name
// an object that comes later in the file.
std::unique_ptr<Object> FileLoader::BuildObject(const json& j, const std::string& ptr, const std::string& defaultName,
                                                int depth) {
  // Bounds the tree (and the stack of this builder, which nested template loads share).
  struct Nest {
    // The count lives in the store because an "instance" may load another template with a
    // FileLoader of its own, whose depth starts again at 1. The destructor takes the level off on
    // exceptions too, so a failed load does not use up depth for the next one.
    int& d;
    explicit Nest(int& d) : d(d) { ++d; }
    ~Nest() { --d; }
  } nest{store_.buildDepth_};
  // The first test counts levels in this file, the second all builds now on the stack. Level 256
  // still passes and 257 fails.
  if (depth > kMaxObjectDepth || store_.buildDepth_ > kMaxObjectDepth)
    Fail(file_, ptr, "objects nested more than " + std::to_string(kMaxObjectDepth) + " deep");
  if (!j.is_object()) Fail(file_, ptr, "expected an object, found " + std::string(j.type_name()));
  static const std::set<std::string> kKeys{"name", "instance", "active", "tag", "layer", "hidden", "position",
                                           "rotation", "scale", "components", "children"};
  for (auto& [k, v] : j.items())
    if (!kKeys.count(k)) Fail(file_, ptr + "/" + EscapeJsonPointer(k), "unknown key '" + k + "' of an object");

  std::unique_ptr<Object> o;
  // An instance starts as a copy of the template, and the keys below then change it. Listed
  // components and children are added to those of the copy. Components that came with the copy are
  // not queued, as their settings were read when the template loaded.
  if (auto it = j.find("instance"); it != j.end()) {
    std::string id = rd_.String(*it, ptr + "/instance");
    const Object* t = nullptr;
    try {
      t = store_.Template(id);
    } catch (const AssetError& e) {
      Fail(file_, ptr + "/instance", std::string("template '") + id + "': " + e.what());
    }
    // The copy's root takes the place of this object, hence depth - 1. At depth 250 a template of
    // height 7 fits, since 249 + 7 = 256, and one of height 8 does not. The height is known by
    // now, because Template records it before returning.
    if (depth - 1 + store_.templateHeight_[id] > kMaxObjectDepth)
      Fail(file_, ptr + "/instance", "objects nested more than " + std::to_string(kMaxObjectDepth) + " deep (with template '" + id + "')");
    o = CopyTree(t);
  } else {
    o = MakeDetachedObject(defaultName);
  }
  // From here on only keys that are present are applied; the rest keep what the copy or the new
  // object has.
  if (auto it = j.find("name"); it != j.end()) o->SetName(rd_.String(*it, ptr + "/name"));
  if (auto it = j.find("active"); it != j.end()) o->SetActive(rd_.Bool(*it, ptr + "/active"));
  if (auto it = j.find("tag"); it != j.end()) o->SetTag(rd_.String(*it, ptr + "/tag"));
  if (auto it = j.find("hidden"); it != j.end()) o->SetHidden(rd_.Bool(*it, ptr + "/hidden"));
  if (auto it = j.find("layer"); it != j.end()) {
    int l = rd_.Int(*it, ptr + "/layer");
    if (l < 0 || l > 31) Fail(file_, ptr + "/layer", "layer must be 0..31");
    o->SetLayer(l);
  }
  if (auto it = j.find("position"); it != j.end()) o->SetLocalPosition(rd_.Vec<3>(*it, ptr + "/position"));
  if (auto it = j.find("rotation"); it != j.end()) o->SetLocalRotation(Euler(rd_.Vec<3>(*it, ptr + "/rotation")));
  if (auto it = j.find("scale"); it != j.end()) o->SetLocalScale(rd_.Vec<3>(*it, ptr + "/scale"));
  if (auto it = j.find("components"); it != j.end()) {
    rd_.Array(*it, ptr + "/components");
    for (size_t i = 0; i < it->size(); ++i) {
      std::string p = ptr + "/components/" + std::to_string(i);
      const json& cj = (*it)[i];
      if (!cj.is_object()) Fail(file_, p, "expected an object, found " + std::string(cj.type_name()));
      auto t = cj.find("type");
      if (t == cj.end()) Fail(file_, p, "component without a \"type\"");
      std::string type = rd_.String(*t, p + "/type");
      auto c = ComponentRegistry::Make(type);
      if (!c) Fail(file_, p + "/type", "unknown component type '" + type + "'");
      if (auto e = cj.find("enabled"); e != cj.end()) c->SetEnabled(rd_.Bool(*e, p + "/enabled"));
      // Ownership passes to the object, so the raw pointer is kept for the later passes.
      Component* raw = o->AddComponent(std::move(c));
      comps_.push_back({raw, &cj, p});
    }
  }
  if (auto it = j.find("children"); it != j.end()) {
    rd_.Array(*it, ptr + "/children");
    // A child is built with its whole subtree before it is attached, and a nameless one is called
    // "GameObject" unless it is an instance.
    for (size_t i = 0; i < it->size(); ++i)
      AttachDetachedChild(o.get(), BuildObject((*it)[i], ptr + "/children/" + std::to_string(i), "GameObject", depth + 1));
  }
  return o;
}

// First pass over the queued components. Afterwards each JSON key must be one that Fields offered;
// "type" and "enabled" are excepted because BuildObject has used them. A misspelt setting is thus
// an error instead of a silent default.
void FileLoader::ReadValues() {
  for (auto& p : comps_) {
    JsonFields v(*this, *p.j, p.ptr, false);
    p.c->Fields(v);
    for (auto& [k, val] : p.j->items())
      if (k != "type" && k != "enabled" && !v.seen.count(k))
        Fail(file_, p.ptr + "/" + EscapeJsonPointer(k), "unknown setting '" + k + "' of " + p.c->TypeName());
  }
}

// Second pass, run once the objects and components of the file exist, so a reference can find a
// component declared further down.
void FileLoader::ResolveRefs() {
  for (auto& p : comps_) {
    JsonFields v(*this, *p.j, p.ptr, true);
    p.c->Fields(v);
  }
}

// "." is the first root, "./Arm/Hand" a descendant of it, and "/Body/Arm" starts from the root
// named Body. A path that finds nothing is an error, never a null reference.
Object* FileLoader::ResolvePath(const std::string& path, const std::string& ptr) {
  Object* o = nullptr;
  if (path == "." || path.rfind("./", 0) == 0) {
    if (roots.empty()) Fail(file_, ptr, "no root object for '" + path + "'");
    o = path == "." ? roots.front() : roots.front()->FindChild(path.substr(2));
  } else {
    std::string_view rest = std::string_view(path).substr(1);
    // For "/Body/Arm/Hand" rest is "Body/Arm/Hand", so the root is "Body" and FindChild gets
    // "Arm/Hand". Without a further slash the root itself is meant.
    size_t slash = rest.find('/');
    std::string_view root = rest.substr(0, slash);
    // If several roots share the name, the first one is used, even when the child is missing
    // there.
    for (Object* r : roots)
      if (r->Name() == root) {
        o = slash == std::string_view::npos ? r : r->FindChild(rest.substr(slash + 1));
        break;
      }
  }
  if (!o) Fail(file_, ptr, "no object at path '" + path + "' in this file");
  return o;
}

// Null means no object, a text starting with "/" or "." is a path in this file, and other texts
// are template ids, loaded now if need be.
Object* FileLoader::ResolveObject(const json& x, const std::string& ptr) {
  if (x.is_null()) return nullptr;
  std::string s = rd_.String(x, ptr);
  if (!s.empty() && (s[0] == '/' || s[0] == '.')) return ResolvePath(s, ptr);
  try {
    // The reference points at the store's own template, not at a copy. Changing the object through
    // it would change what later copies are made from.
    return const_cast<Object*>(store_.Template(s));
  } catch (const AssetError& e) {
    Fail(file_, ptr, std::string("template '") + s + "': " + e.what());
  }
}

// ---- Store -----------------------------------------------------------------------------------
std::string WithoutByteOrderMark(std::string text) {
  // Searching backwards from position 0 tests the start of the text only, so the same bytes
  // further in are kept.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return text;
}

// Works through the key once, so the "~" of an inserted "~1" is not escaped again: "a/b~c" becomes
// "a~1b~0c".
std::string EscapeJsonPointer(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

fs::path DefaultAssetRoot() {
  const char* env = std::getenv("TWINRUN_ASSETS");
  // A variable that is set but empty counts as not set.
  if (env && *env) return env;
  return TWINRUN_SOURCE_ASSETS;
}

// Only file names are gathered here; a template or material is parsed when it is first asked for.
AssetStore::AssetStore(fs::path root) : root_(root.empty() ? DefaultAssetRoot() : std::move(root)) {
  IndexDir(root_);
}
AssetStore::~AssetStore() = default;

// The id is the file name without its extension, whatever folder it lies in:
// templates/props/Crate.json is "Crate". A missing templates or materials folder adds nothing and
// is no error.
void AssetStore::IndexDir(const fs::path& dir) {
  auto index = [&](const fs::path& sub, std::map<std::string, fs::path>& out) {
    std::error_code ec;
    if (!fs::is_directory(sub, ec)) return;
    // Kept apart from out so that the same name twice under one root is an error, while a name
    // known from an earlier root is replaced. Nothing reaches out if a duplicate is found in this
    // folder.
    std::map<std::string, fs::path> found;
    for (auto it = fs::recursive_directory_iterator(sub, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file() || it->path().extension() != ".json") continue;
      std::string id = it->path().stem().string();
      if (found.count(id))
        throw AssetError(it->path().string() + ": the name '" + id + "' is also used by " + found[id].string());
      found[id] = it->path();
    }
    for (auto& [k, v] : found) out[k] = v;  // later roots take precedence
  };
  index(dir / "templates", templateFiles_);
  index(dir / "materials", materialFiles_);
}

// Affects files not loaded yet: templates and materials already in the caches are still returned
// from there, so roots should be added before loading starts.
void AssetStore::AddSearchRoot(const fs::path& dir) { IndexDir(dir); }

bool AssetStore::HasTemplate(const std::string& id) const { return templateFiles_.count(id) > 0; }

// The pointers are borrowed; the store goes on owning the templates.
std::vector<const Object*> AssetStore::LoadedTemplates() const {
  std::vector<const Object*> out;
  out.reserve(templates_.size());
  for (auto& [id, t] : templates_) out.push_back(t.get());
  return out;
}

// Cached under the path exactly as given, so two spellings of one file are read twice. A relative
// path starts at the asset root, and an absolute one is used as it stands.
TextAssetRef AssetStore::Text(const std::string& path) {
  if (auto it = texts_.find(path); it != texts_.end()) return it->second;
  fs::path p = fs::path(path).is_absolute() ? fs::path(path) : root_ / path;
  auto t = std::make_shared<TextAsset>(TextAsset{path, WithoutByteOrderMark(ReadFile(p))});
  texts_[path] = t;
  return t;
}

namespace {
// Content names a file by its path under the asset root; one that would lead out of it (an
// absolute path, a ".." step) is refused rather than read.
bool StaysUnderRoot(const std::string& path) {
  // The image loader takes a C string, which would end at an embedded zero character, so the path
  // opened would differ from the one checked.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  fs::path p(path);
  // On Windows a path like "C:x.png" has a root name without being absolute, hence the second
  // test.
  if (p.is_absolute() || p.has_root_name()) return false;
  // Compares whole path steps, so a name such as "a..b.png" is allowed.
  for (const fs::path& part : p)
    if (part == "..") return false;
  return true;
}
}  // namespace

// Only images that loaded are cached, so a failed one is tried again on the next request.
std::shared_ptr<Texture> AssetStore::Texture(const std::string& path) {
  if (auto it = textures_.find(path); it != textures_.end()) return it->second;
  if (!StaysUnderRoot(path))
    throw AssetError("image '" + path + "': not a path under the asset root " + root_.string());
  fs::path p = root_ / path;
  int w = 0, h = 0, n = 0;
  // Rows are stored from the bottom up, the order in which OpenGL takes them. The setting is
  // global to stb_image, so it is made before each load.
  stbi_set_flip_vertically_on_load(1);
  // The 4 asks for RGBA whatever the file holds, which is why the size below uses 4 bytes a pixel
  // and not n: 100x50 gives 20000 bytes.
  unsigned char* px = stbi_load(p.c_str(), &w, &h, &n, 4);
  if (!px) throw AssetError(p.string() + ": cannot load image (" + std::string(stbi_failure_reason()) + ")");
  // Qualified because inside this class the plain name Texture means the method; Material below
  // needs the same.
  auto t = std::make_shared<engine::Texture>();
  t->name = path;
  t->width = w;
  t->height = h;
  t->rgba.assign(px, px + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  // The buffer belongs to stb_image and is freed once the pixels are copied.
  stbi_image_free(px);
  textures_[path] = t;
  return t;
}

// Those who ask for the same id share one Material object, so a change made through one reference
// is seen through the others.
MaterialRef AssetStore::Material(const std::string& id) {
  if (auto it = materials_.find(id); it != materials_.end()) return it->second;
  auto f = materialFiles_.find(id);
  if (f == materialFiles_.end()) throw AssetError("no material named '" + id + "' under " + (root_ / "materials").string());
  const fs::path& file = f->second;
  json j = ParseJson(file);
  Reader rd{file};
  if (!j.is_object()) Fail(file, "", "expected an object");
  auto m = std::make_shared<engine::Material>();
  m->name = id;
  static const std::set<std::string> kKeys{"name", "shader", "renderQueue", "color", "colors", "floats", "vectors", "textures"};
  for (auto& [k, v] : j.items())
    if (!kKeys.count(k)) Fail(file, "/" + EscapeJsonPointer(k), "unknown key '" + k + "' of a material");
  // Changes the name the material carries, not the id it is cached and found under.
  if (j.contains("name")) m->name = rd.String(j["name"], "/name");
  if (j.contains("shader")) m->shader = rd.String(j["shader"], "/shader");
  if (j.contains("renderQueue")) m->renderQueue = rd.Int(j["renderQueue"], "/renderQueue");
  // A short form for the "_Color" entry. The "colors" section is read later, so an entry of that
  // name there wins.
  if (j.contains("color")) m->colors["_Color"] = rd.ColorValue(j["color"], "/color");
  // Runs each over the entries of one optional section and passes along the escaped pointer for
  // errors.
  auto map = [&](const char* key, auto&& each) {
    if (!j.contains(key)) return;
    const json& o = j[key];
    if (!o.is_object()) Fail(file, std::string("/") + key, "expected an object");
    for (auto& [k, v] : o.items()) each(k, v, std::string("/") + key + "/" + EscapeJsonPointer(k));
  };
  map("colors", [&](const std::string& k, const json& v, const std::string& p) { m->colors[k] = rd.ColorValue(v, p); });
  map("floats", [&](const std::string& k, const json& v, const std::string& p) { m->floats[k] = rd.Number(v, p); });
  map("vectors", [&](const std::string& k, const json& v, const std::string& p) { m->vectors[k] = rd.Vec<4>(v, p); });
  map("textures", [&](const std::string& k, const json& v, const std::string& p) {
    if (!v.is_object()) Fail(file, p, "expected an object with \"texture\", \"offset\", \"scale\"");
    TextureSlot s;
    // A slot without a texture, or with null, is still stored, so its offset and scale are kept.
    if (v.contains("texture") && !v["texture"].is_null()) {
      std::string path = rd.String(v["texture"], p + "/texture");
      try {
        s.texture = Texture(path);
      } catch (const AssetError& e) {
        Fail(file, p + "/texture", e.what());
      }
    }
    if (v.contains("offset")) s.offset = rd.Vec<2>(v["offset"], p + "/offset");
    if (v.contains("scale")) s.scale = rd.Vec<2>(v["scale"], p + "/scale");
    m->textures[k] = s;
  });
  // Stored last, so a file with an error leaves no half-read material in the cache.
  materials_[id] = m;
  return m;
}

// Loads on first use and returns a pointer that the store owns. Callers copy the tree to get an
// object of their own, as BuildObject does for an instance.
const Object* AssetStore::Template(const std::string& id) {
  // The cache is asked before loading_, and the order matters: while a template resolves its
  // references it is in both, and a reference to itself must find it here.
  if (auto it = templates_.find(id); it != templates_.end()) return it->second.get();
  auto f = templateFiles_.find(id);
  if (f == templateFiles_.end()) throw AssetError("no template named '" + id + "' under " + (root_ / "templates").string());
  // Reached while the template is still being built, as when A holds an instance of B and B one of
  // A. Without this the two would load each other without end.
  if (loading_.count(id)) throw AssetError(f->second.string() + ": the template contains a copy of itself");
  loading_.insert(id);
  // Takes the id out again on each way out, exceptions included; otherwise a failed load would
  // later be reported as a template containing itself.
  struct Done {
    std::set<std::string>& s;
    std::string id;
    ~Done() { s.erase(id); }
  } done{loading_, id};
  // Declared before the loader and kept until the end, because the loader's queue points into it.
  json j = ParseJson(f->second);
  FileLoader l(*this, f->second);
  auto root = l.BuildObject(j, "", id);
  l.roots.push_back(root.get());
  l.ReadValues();
  Object* raw = root.get();
  // Measured on the finished tree, so levels that came from nested instances count too.
  templateHeight_[id] = TreeHeight(raw);
  templates_[id] = std::move(root);  // before references, so the template may name itself
  try {
    l.ResolveRefs();
  } catch (...) {
    // Without this the next request would get the template from the cache with some references
    // unset.
    templates_.erase(id);
    throw;
  }
  return raw;
}

// Builds a scene that is not cached here; Scene does that. An unknown key at the top level is
// refused before any object is built.
std::unique_ptr<SceneAsset> AssetStore::LoadSceneFile(const fs::path& file) {
  json j = ParseJson(file);
  if (!j.is_object()) Fail(file, "", "expected an object with \"objects\"");
  for (auto& [k, v] : j.items())
    if (k != "objects" && k != "name") Fail(file, "/" + EscapeJsonPointer(k), "unknown key '" + k + "' of a scene");
  auto asset = std::make_unique<SceneAsset>();
  asset->name = j.contains("name") ? Reader{file}.String(j["name"], "/name") : file.stem().string();
  FileLoader l(*this, file);
  if (!j.contains("objects")) Fail(file, "/objects", "a scene needs \"objects\"");
  Reader{file}.Array(j["objects"], "/objects");
  // The roots are collected before references are resolved, so one root's reference may name a
  // root further down. The asset owns them and the loader only borrows them.
  for (size_t i = 0; i < j["objects"].size(); ++i) {
    asset->roots.push_back(l.BuildObject(j["objects"][i], "/objects/" + std::to_string(i), "GameObject"));
    l.roots.push_back(asset->roots.back().get());
  }
  l.ReadValues();
  l.ResolveRefs();
  return asset;
}

// Loaded once and then served from the cache. Runtime copies the trees on each scene load, so play
// does not alter the asset, and it tells scenes apart by the address returned here.
const SceneAsset& AssetStore::Scene(const std::string& name) {
  if (auto it = scenes_.find(name); it != scenes_.end()) return *it->second;
  // A scene is named, not given as a path: the name never reaches a file outside scenes/.
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
    throw AssetError("scene name '" + name + "': not a plain name (scenes are the files NAME.json in " +
                     (root_ / "scenes").string() + ")");
  fs::path file = root_ / "scenes" / (name + ".json");
  auto asset = LoadSceneFile(file);
  // The name asked for, less any extension, replaces the "name" given in the file.
  asset->name = fs::path(name).stem().string();
  // Taken before the move; the asset stays where it is on the heap, so the reference remains good
  // when the map takes over the pointer.
  auto& ref = *asset;
  scenes_[name] = std::move(asset);
  return ref;
}

// Goes through CurrentRuntime and so needs a Runtime to exist.
AssetStore& Assets() { return CurrentRuntime().assets; }

// Runtime's constructor runs this once per process, before it loads any file. A component type
// that is not registered makes BuildObject fail with "unknown component type", so a new engine
// component needs a line here.
void RegisterEngineComponents() {
  ComponentRegistry::Register<MeshRenderer>();
  ComponentRegistry::Register<TrailRenderer>();
  ComponentRegistry::Register<Camera>();
  ComponentRegistry::Register<TextMesh>();
  ComponentRegistry::Register<ParticleSystem>();
  ComponentRegistry::Register<Animator>();
  ComponentRegistry::Register<Canvas>();
  ComponentRegistry::Register<RectTransform>();
  ComponentRegistry::Register<Image>();
  ComponentRegistry::Register<CanvasGroup>();
  ComponentRegistry::Register<Text>();
  ComponentRegistry::Register<Button>();
  ComponentRegistry::Register<BoxCollider>();
  ComponentRegistry::Register<SphereCollider>();
  ComponentRegistry::Register<CapsuleCollider>();
  ComponentRegistry::Register<MeshCollider>();
  ComponentRegistry::Register<Rigidbody>();
  ComponentRegistry::Register<Sliceable>();
  ComponentRegistry::Register<Knife>();
}

}  // namespace engine
