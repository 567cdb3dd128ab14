// engine/math: vectors, quaternions, colours, keyed curves and gradients.
//
// Conventions: left-handed world, +x right, +y up, +z forward; angles in degrees at the API;
// Euler angles apply z, then x, then y (yaw outermost): R = Ry(y) * Rx(x) * Rz(z).
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <initializer_list>
#include <vector>

namespace engine {

// ---- Types -------------------------------------------------------------------------------
using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;  // stored w, x, y, z; construct with Quat(w, x, y, z)
using Mat4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
};

// ---- Scalars -----------------------------------------------------------------------------
float Clamp(float v, float a, float b);     // a when v < a, b when v > b, else v
int Clamp(int v, int a, int b);             // integer clamp, same rule
float Clamp01(float v);                     // Clamp(v, 0, 1)
float Lerp(float a, float b, float t);      // a + (b - a) * Clamp01(t)
float InverseLerp(float a, float b, float v);  // Clamp01((v - a) / (b - a)); 0 when a == b
Vec2 Lerp(Vec2 a, Vec2 b, float t);         // component-wise, clamped factor
Vec3 Lerp(Vec3 a, Vec3 b, float t);         // component-wise, clamped factor
Color Lerp(const Color& a, const Color& b, float t);  // component-wise, clamped factor
int FloorToInt(float v);                    // largest integer <= v
float RepeatTime(float t, float length);    // std::fmod(t, length), bit for bit, in fewer steps
// Equal to the bit (zero signs and NaN payloads too): a value that compares equal may still give
// other bits downstream.
template <class T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// ---- Rotations ---------------------------------------------------------------------------
Quat Euler(Vec3 degrees);                   // Ry(y) * Rx(x) * Rz(z)
Quat Euler(float x, float y, float z);      // same, by component
Vec3 ToEuler(Quat q);                       // inverse of Euler; each angle in [0, 360)
Quat AngleAxis(float degrees, Vec3 axis);   // rotation about a (normalised) axis
Quat LookRotation(Vec3 forward, Vec3 up = {0, 1, 0});  // +z along forward; zero -> identity
Quat Nlerp(Quat a, Quat b, float t);        // normalised linear blend, short arc, t clamped
Vec3 Rotate(Quat q, Vec3 v);                // q applied to v

// ---- Keyed curves ------------------------------------------------------------------------
struct Keyframe {
  float time = 0, value = 0, inSlope = 0, outSlope = 0;
};

// Cubic Hermite between neighbouring keys (left out-slope, right in-slope, slopes scaled by
// the segment length); holds the first value before the first key and the last after the last.
class Curve {
 public:
  Curve() = default;
  explicit Curve(std::vector<Keyframe> keys);
  void AddKey(Keyframe k);                       // keys are kept sorted by time
  void AddKey(float time, float value, float inSlope = 0, float outSlope = 0);
  void SetKeys(std::initializer_list<Keyframe> keys);  // replaces the keys in the storage it has
  float Evaluate(float t) const;            // the curve's value at t; 0 with no keys
  // The same value; segment remembers where the last call found t (any start value is safe),
  // so a caller stepping through time mostly skips the key search.
  float Evaluate(float t, uint32_t& segment) const;
  const std::vector<Keyframe>& Keys() const { return keys_; }
  void Clear() { keys_.clear(); }
  bool Empty() const { return keys_.empty(); }

 private:
  std::vector<Keyframe> keys_;
};

// Colour over 0..1: linear between keys, held outside them.
struct GradientKey {
  float time = 0;
  Color color;
};
class Gradient {
 public:
  Gradient() = default;
  explicit Gradient(std::vector<GradientKey> keys);
  Color Evaluate(float t) const;            // white with no keys
  const std::vector<GradientKey>& Keys() const { return keys_; }

 private:
  std::vector<GradientKey> keys_;
};

// ---- Number texts ------------------------------------------------------------------------
// The device number format: "." is the decimal separator, there is no group separator,
// white space around the number and a leading sign are allowed. Anything else is missing.
std::optional<float> ParseFloat(std::string_view text);
std::optional<int> ParseInt(std::string_view text);  // whole numbers in int range only
std::string FormatFloat(float v);           // shortest text that reads back: 1, 0.5, -2.25
std::string FormatFloatG7(float v);         // general format, at most 7 significant digits
std::string FormatVec3(Vec3 v);             // "(1.0, 2.5, -3.0)": one decimal at least
std::string FormatBool(bool b);             // "True" or "False"
std::string FormatList(const std::vector<std::string>& items);  // "[a, b, c]"

}  // namespace engine
