#include "engine/math/math.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace engine {

float Clamp(float v, float a, float b) { return v < a ? a : (v > b ? b : v); }
int Clamp(int v, int a, int b) { return v < a ? a : (v > b ? b : v); }
float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }
Vec2 Lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * Clamp01(t); }
Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * Clamp01(t); }
Color Lerp(const Color& a, const Color& b, float t) {
  t = Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
int FloorToInt(float v) { return static_cast<int>(std::floor(v)); }

float RepeatTime(float t, float length) {
  if (t >= 0 && t < length) return t;
  // fmod's result is exact; so is this one: t and k * length are exact in double while k stays
  // below 2^28 (k * length then has at most 52 significant bits), their difference is a float
  // within two lengths of 0, and one step corrects a quotient rounded onto the next integer.
  const double q = static_cast<double>(t) / static_cast<double>(length);
  if (!(t >= 0 && length > 0 && q < 268435456.0)) return std::fmod(t, length);  // NaN, infinity, signs
  const double l = length;
  double r = static_cast<double>(t) - std::floor(q) * l;
  if (r < 0) r += l;
  else if (r >= l) r -= l;
  return static_cast<float>(r);
}

namespace {
constexpr float kDeg = 3.14159265358979323846f / 180.0f;
Quat AxisQuat(float degrees, Vec3 axis) {
  float h = degrees * kDeg * 0.5f;
  // Most animated rotations turn about one axis and leave the others at zero: sin(+-0) is +-0
  // and cos(+-0) is 1 exactly, so those need no call into the maths library.
  float s = h, c = 1.0f;
  if (h != 0) {
    s = std::sin(h);
    c = std::cos(h);
  }
  return Quat(c, axis.x * s, axis.y * s, axis.z * s);
}
float Wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;
  return r;
}
}  // namespace

Quat Euler(Vec3 d) {
  // A rig turning about x or y alone (a limb's pitch, a coin's yaw) has zero turns, (1, z, z, z)
  // for a zero z of either sign, about the other axes. Multiplied by one, a turn keeps its cos,
  // keeps its sin but for a zero sin, which comes out +0, and has +0 for the rest, as long as the
  // cos is finite and not 0: those products are skipped (a limb's roll still takes its own).
  if (d.y == 0 && std::isfinite(d.x)) {
    const Quat t = AxisQuat(d.x, {1, 0, 0});
    if (t.w != 0) {
      const Quat yx(t.w, t.x + 0.0f, 0.0f, 0.0f);  // Ry * Rx
      return d.z == 0 ? yx : yx * AxisQuat(d.z, {0, 0, 1});
    }
  } else if (d.x == 0 && d.z == 0 && std::isfinite(d.y)) {
    const Quat t = AxisQuat(d.y, {0, 1, 0});
    if (t.w != 0) return Quat(t.w, 0.0f, t.y + 0.0f, 0.0f);
  }
  return AxisQuat(d.y, {0, 1, 0}) * AxisQuat(d.x, {1, 0, 0}) * AxisQuat(d.z, {0, 0, 1});
}
Quat Euler(float x, float y, float z) { return Euler(Vec3(x, y, z)); }

Vec3 ToEuler(Quat q) {
  // Matrix of Ry*Rx*Rz: m[2][1] (row 1, column 2 in row-major terms) = -sin(x).
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // glm is column-major: m[col][row].
  float sx = -m[2][1];
  sx = Clamp(sx, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.9999999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: roll folds into yaw.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {Wrap360(x / kDeg), Wrap360(y / kDeg), Wrap360(z / kDeg)};
}

Quat AngleAxis(float degrees, Vec3 axis) {
  float len = glm::length(axis);
  if (len == 0) return Quat(1, 0, 0, 0);
  return AxisQuat(degrees, axis / len);
}

Quat LookRotation(Vec3 forward, Vec3 up) {
  float len = glm::length(forward);
  if (len < 1e-12f) return Quat(1, 0, 0, 0);
  Vec3 f = forward / len;
  Vec3 r = glm::cross(up, f);  // left-handed: right = up x forward
  if (glm::length(r) < 1e-6f) {
    // Forward along up: any right axis perpendicular to forward will do.
    r = glm::cross(Vec3(1, 0, 0), f);
    r = glm::length(r) < 1e-6f ? Vec3(0, 0, 1) : glm::cross(f, r);
  }
  r = glm::normalize(r);
  Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: images of +x, +y, +z
  return glm::normalize(glm::quat_cast(m));
}

Quat Nlerp(Quat a, Quat b, float t) {
  t = Clamp01(t);
  if (glm::dot(a, b) < 0) b = -b;
  Quat r(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
  float len = std::sqrt(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z);
  if (len == 0) return Quat(1, 0, 0, 0);
  return Quat(r.w / len, r.x / len, r.y / len, r.z / len);
}

Vec3 Rotate(Quat q, Vec3 v) { return q * v; }

Curve::Curve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
  std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

void Curve::SetKeys(std::initializer_list<Keyframe> keys) {
  keys_.assign(keys.begin(), keys.end());
  // Sorted in place as the constructor's stable sort would: a curve rebuilt every swing
  // allocates nothing once its storage has grown.
  for (size_t i = 1; i < keys_.size(); ++i)
    for (size_t j = i; j > 0 && keys_[j].time < keys_[j - 1].time; --j) std::swap(keys_[j], keys_[j - 1]);
}

void Curve::AddKey(Keyframe k) {
  auto it = std::upper_bound(keys_.begin(), keys_.end(), k.time, [](float t, const Keyframe& e) { return t < e.time; });
  keys_.insert(it, k);
}
void Curve::AddKey(float time, float value, float inSlope, float outSlope) {
  AddKey(Keyframe{time, value, inSlope, outSlope});
}

namespace {
float Hermite(const Keyframe& k0, const Keyframe& k1, float t) {
  float d = k1.time - k0.time;
  if (d <= 0) return k1.value;
  float s = (t - k0.time) / d;
  float s2 = s * s, s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * k0.value + (s3 - 2 * s2 + s) * d * k0.outSlope + (-2 * s3 + 3 * s2) * k1.value +
         (s3 - s2) * d * k1.inSlope;
}

// The first key after t, as Evaluate's search finds it.
size_t KeyAfter(const std::vector<Keyframe>& keys, float t) {
  auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float x, const Keyframe& e) { return x < e.time; });
  return static_cast<size_t>(it - keys.begin());
}
}  // namespace

float Curve::Evaluate(float t) const {
  if (keys_.empty()) return 0;
  if (t <= keys_.front().time) return keys_.front().value;
  if (t >= keys_.back().time) return keys_.back().value;
  const size_t i = KeyAfter(keys_, t);
  return Hermite(keys_[i - 1], keys_[i], t);
}

float Curve::Evaluate(float t, uint32_t& segment) const {
  if (keys_.empty()) return 0;
  if (t <= keys_.front().time) return keys_.front().value;
  if (t >= keys_.back().time) return keys_.back().value;
  // Keys are sorted, so only the search's own answer has its left key at or before t and its
  // right key after t. Try the last segment, then the next one, before searching.
  const auto fits = [&](size_t i) { return i >= 1 && i < keys_.size() && keys_[i - 1].time <= t && t < keys_[i].time; };
  size_t i = segment;
  if (!fits(i)) {
    i = fits(i + 1) ? i + 1 : KeyAfter(keys_, t);
    segment = static_cast<uint32_t>(i);
  }
  return Hermite(keys_[i - 1], keys_[i], t);
}

Gradient::Gradient(std::vector<GradientKey> keys) : keys_(std::move(keys)) {
  std::stable_sort(keys_.begin(), keys_.end(), [](auto& a, auto& b) { return a.time < b.time; });
}

Color Gradient::Evaluate(float t) const {
  if (keys_.empty()) return Color{};
  if (t <= keys_.front().time) return keys_.front().color;
  if (t >= keys_.back().time) return keys_.back().color;
  for (size_t i = 1; i < keys_.size(); ++i) {
    if (t <= keys_[i].time) {
      const auto& a = keys_[i - 1];
      const auto& b = keys_[i];
      float d = b.time - a.time;
      return Lerp(a.color, b.color, d > 0 ? (t - a.time) / d : 1.0f);
    }
  }
  return keys_.back().color;
}

namespace {
std::string_view Trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}
}  // namespace

std::optional<float> ParseFloat(std::string_view text) {
  std::string_view s = Trim(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  // Only plain decimal or exponent forms; no "inf", "nan" or hexadecimal.
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+')) return std::nullopt;
  float v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<int> ParseInt(std::string_view text) {
  std::string_view s = Trim(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string FormatFloat(float v) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return "0";
  std::string s(buf, p);
  if (s == "-0") s = "0";
  return s;
}

std::string FormatFloatG7(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  std::string s(buf);
  if (s == "-0") s = "0";
  return s;
}

std::string FormatVec3(Vec3 v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f)", static_cast<double>(v.x), static_cast<double>(v.y),
                static_cast<double>(v.z));
  return buf;
}

std::string FormatBool(bool b) { return b ? "True" : "False"; }

std::string FormatList(const std::vector<std::string>& items) {
  std::string s = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) s += ", ";
    s += items[i];
  }
  return s + "]";
}

}  // namespace engine
