#include "engine/random/random.h"

#include <random>

namespace engine {
namespace {
std::mt19937_64& Gen() {
  static std::mt19937_64 gen(0x5eed);
  return gen;
}
}  // namespace

void RandomSeed(uint64_t seed) { Gen().seed(seed); }

int RandomRange(int min, int max) {
  if (max <= min) return min;
  // Modulo-free: unbiased over the range.
  std::uniform_int_distribution<int64_t> d(min, static_cast<int64_t>(max) - 1);
  return static_cast<int>(d(Gen()));
}

float RandomRange(float min, float max) {
  if (max < min) return min;
  // A 24-bit draw over [0, 2^24] so that both ends can come up.
  std::uniform_int_distribution<uint32_t> d(0, 1u << 24);
  float u = static_cast<float>(d(Gen())) / static_cast<float>(1u << 24);
  float v = min + (max - min) * u;
  return v > max ? max : v;
}

float RandomValue() { return RandomRange(0.0f, 1.0f); }

}  // namespace engine
