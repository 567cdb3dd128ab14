#include "engine/math/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

using namespace engine;

namespace {
void ExpectVec(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Curve, HermiteBetweenKeysAndHeldOutside) {
  Curve c;
  c.AddKey(0, 0, 0, 0);
  c.AddKey(2, 10, 0, 0);
  struct Case { float t, want; } cases[] = {
      {-5, 0}, {0, 0}, {1, 5}, {0.5f, 10 * (3 * 0.0625f - 2 * 0.015625f)}, {2, 10}, {9, 10}};
  for (auto& k : cases) EXPECT_NEAR(c.Evaluate(k.t), k.want, 1e-5f) << "t=" << k.t;
}

TEST(Curve, SlopesAreScaledBySegmentLength) {
  // A straight line written with slopes: v = 3t over [0, 4].
  Curve c({{0, 0, 3, 3}, {4, 12, 3, 3}});
  for (float t : {0.5f, 1.0f, 2.5f, 3.9f}) EXPECT_NEAR(c.Evaluate(t), 3 * t, 1e-4f);
  // Left key's out-slope and right key's in-slope are the ones used.
  Curve d({{0, 0, 100, 0}, {1, 0, 0, -100}});
  EXPECT_NEAR(d.Evaluate(0.5f), 0.0f, 1e-6f);
}

TEST(Curve, SingleKeyAndNegativeTimesAndEmpty) {
  EXPECT_EQ(Curve({{3, 7, 1, 1}}).Evaluate(-100), 7);
  EXPECT_EQ(Curve({{3, 7, 1, 1}}).Evaluate(100), 7);
  Curve n({{-2, 1, 0, 0}, {0, 3, 0, 0}});
  EXPECT_NEAR(n.Evaluate(-1), 2, 1e-5f);
  EXPECT_EQ(Curve().Evaluate(1), 0);
  Curve unordered;
  unordered.AddKey(5, 50);
  unordered.AddKey(1, 10);
  EXPECT_EQ(unordered.Keys().front().time, 1);
}

TEST(Curve, SetKeysReplacesTheKeysSortedLikeTheConstructor) {
  // Unordered keys with a tie in time: both ways keep the tie in the order given.
  const std::initializer_list<Keyframe> keys = {{2, 20, 0, 0}, {0, 0, 1, 1}, {2, 25, 0, 0}, {1, 10, 0, 0}};
  Curve built{std::vector<Keyframe>(keys)};
  Curve reused({{9, 9, 9, 9}, {8, 8, 8, 8}, {7, 7, 7, 7}, {6, 6, 6, 6}, {5, 5, 5, 5}});
  reused.SetKeys(keys);
  ASSERT_EQ(reused.Keys().size(), built.Keys().size());
  for (size_t i = 0; i < built.Keys().size(); ++i) {
    EXPECT_EQ(reused.Keys()[i].time, built.Keys()[i].time) << i;
    EXPECT_EQ(reused.Keys()[i].value, built.Keys()[i].value) << i;
  }
  for (float t : {-1.0f, 0.3f, 1.5f, 2.0f, 3.0f}) EXPECT_EQ(reused.Evaluate(t), built.Evaluate(t)) << t;
  reused.SetKeys({});
  EXPECT_TRUE(reused.Empty());
}

// A remembered segment is only a hint: whatever it holds and however time moves (forward, back,
// jumps, on keys, outside them), the value is the fresh search's, bit for bit.
TEST(Curve, SegmentHintGivesTheSearchedValueInAnyTimeOrder) {
  const Curve curves[] = {
      Curve({{0, 0, 180, 180}, {2, 360, 180, 180}}),
      Curve({{0, 0.8f}, {0.125f, 0.9f}, {0.25f, 0.8f}, {0.375f, 0.9f}, {0.5f, 0.8f}}),
      Curve({{0, 1}, {0.1f, 2}, {0.1f, 5}, {0.1f, 3}, {0.4f, 0}, {0.4f, 7}, {1, 1}}),  // tied times
      Curve({{-1, 4, 2, -3}}),
      Curve(),
  };
  const float keyTimes[] = {-1, 0, 0.1f, 0.125f, 0.25f, 0.375f, 0.4f, 0.5f, 1, 2};
  uint32_t seed = 777;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (const Curve& c : curves) {
    for (uint32_t start : {0u, 1u, 3u, 6u, 7u, 1000u, 0xffffffffu}) {
      uint32_t segment = start;
      float t = -0.5f;
      for (int i = 0; i < 4000; ++i) {
        switch (i % 4) {
          case 0: t += 1.0f / 60.0f; break;                                              // playing on
          case 1: t = keyTimes[next() % std::size(keyTimes)]; break;                      // on a key
          case 2: t = -1.5f + static_cast<float>(next() % 4000) / 1000.0f; break;         // a jump
          default: t = std::nextafter(t, (next() & 1) ? 3.0f : -2.0f); break;            // next to the last
        }
        const float want = c.Evaluate(t), got = c.Evaluate(t, segment);
        ASSERT_TRUE(same(got, want)) << "t=" << t << " start=" << start << " got " << got << " want " << want;
      }
    }
  }
}

TEST(Rotation, EulerAppliesZThenXThenY) {
  // Yaw +90 turns forward to right; pitch +90 turns forward to down (left-handed, +y up).
  ExpectVec(Euler(0, 90, 0) * Vec3(0, 0, 1), {1, 0, 0});
  ExpectVec(Euler(90, 0, 0) * Vec3(0, 0, 1), {0, -1, 0});
  ExpectVec(Euler(90, 37, 0) * Vec3(0, 0, 1), {0, -1, 0});  // downward whatever the yaw
  ExpectVec(Euler(0, 180, 0) * Vec3(0, 0, 1), {0, 0, -1});
  // Order: roll first, then pitch, then yaw.
  Quat q = Euler(30, 40, 50);
  Quat manual = AngleAxis(40, {0, 1, 0}) * AngleAxis(30, {1, 0, 0}) * AngleAxis(50, {0, 0, 1});
  ExpectVec(q * Vec3(1, 2, 3), manual * Vec3(1, 2, 3));
}

// Euler skips the library calls for angles of zero: the bits must be those of the plain
// sin/cos product, zero signs and all, or poses written through it would drift.
TEST(Rotation, EulerIsBitForBitThePlainSinCosProduct) {
  auto axis = [](float degrees, Vec3 a) {
    float h = degrees * (3.14159265358979323846f / 180.0f) * 0.5f;
    float s = std::sin(h);
    return Quat(std::cos(h), a.x * s, a.y * s, a.z * s);
  };
  const float denormal = std::numeric_limits<float>::denorm_min();
  const float angles[] = {0.0f, -0.0f, denormal, -denormal, 1e-40f, 42.0f, -42.0f, 90.0f, 359.99f, -720.0f, 1e30f};
  for (float x : angles)
    for (float y : angles)
      for (float z : {0.0f, -0.0f, -12.0f, denormal}) {
        Quat want = axis(y, {0, 1, 0}) * axis(x, {1, 0, 0}) * axis(z, {0, 0, 1});
        Quat got = Euler(x, y, z);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << x << " " << y << " " << z;
      }
  for (float a : angles) {
    Quat got = AngleAxis(a, {0, 2, 0}), want = axis(a, {0, 1, 0});
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << a;
  }
}

// Turns about x or y with the other angles at zero skip products, as does a pitch with a roll and
// no yaw: over every kind of angle (zeros of both signs, denormals, multiples of 90 and their
// neighbours, huge, infinite, NaN, and a spread of bit patterns) the bits stay those of the
// plain product.
TEST(Rotation, OneAxisEulerIsBitForBitThePlainProduct) {
  auto axis = [](float degrees, Vec3 a) {
    float h = degrees * (3.14159265358979323846f / 180.0f) * 0.5f;
    float s = h, c = 1.0f;
    if (h != 0) {
      s = std::sin(h);
      c = std::cos(h);
    }
    return Quat(c, a.x * s, a.y * s, a.z * s);
  };
  std::vector<float> angles = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -1e-40f, 1e-30f,
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(), 1e30f, -3e38f, 16777217.0f};
  for (float k = -1080; k <= 1080; k += 90)
    for (float a : {k, std::nextafter(k, -2000.0f), std::nextafter(k, 2000.0f)}) angles.push_back(a);
  uint32_t seed = 99;
  for (int i = 0; i < 100000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    float a;
    std::memcpy(&a, &seed, sizeof a);
    angles.push_back(a);
    angles.push_back(static_cast<float>(seed % 720000) / 1000.0f - 360.0f);
  }
  for (size_t i = 0; i < angles.size(); ++i) {
    const float a = angles[i], roll = angles[i * 7919 % angles.size()];
    for (Vec3 d : {Vec3(a, 0, 0), Vec3(a, -0.0f, 0), Vec3(a, 0, -0.0f), Vec3(a, -0.0f, -0.0f), Vec3(0, a, 0),
                   Vec3(-0.0f, a, 0), Vec3(0, a, -0.0f), Vec3(-0.0f, a, -0.0f), Vec3(a, 0, -12), Vec3(a, -0.0f, 135),
                   Vec3(a, 0, roll), Vec3(roll, -0.0f, a)}) {
      Quat want = axis(d.y, {0, 1, 0}) * axis(d.x, {1, 0, 0}) * axis(d.z, {0, 0, 1});
      Quat got = Euler(d);
      ASSERT_TRUE(std::memcmp(&got, &want, sizeof got) == 0 || std::isnan(d.x) || std::isnan(d.z))
          << d.x << " " << d.y << " " << d.z << ": " << got.w << " " << got.x << " " << got.y << " " << got.z;
    }
  }
}

TEST(Rotation, ToEulerInvertsEulerInto0To360) {
  Vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {-60, 45, 0}, {0, -75, 0}, {89, 170, -20}, {300, 200, 100}};
  for (Vec3 e : cases) {
    Vec3 back = ToEuler(Euler(e));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
    ExpectVec(Euler(back) * Vec3(0.3f, -1, 2), Euler(e) * Vec3(0.3f, -1, 2));
  }
  ExpectVec(ToEuler(Euler(-60, 45, 0)), {300, 45, 0});
  // Gimbal lock still reproduces the rotation.
  ExpectVec(Euler(ToEuler(Euler(90, 30, 20))) * Vec3(1, 0, 0), Euler(90, 30, 20) * Vec3(1, 0, 0));
}

TEST(Rotation, LookRotationPointsForwardWithUpNearWorldUp) {
  Vec3 dirs[] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {1, 1, 1}, {-2, 0.5f, 3}};
  for (Vec3 d : dirs) {
    Quat q = LookRotation(d);
    ExpectVec(q * Vec3(0, 0, 1), glm::normalize(d));
    EXPECT_GT((q * Vec3(0, 1, 0)).y, 0.0f);
    EXPECT_NEAR(glm::dot(q * Vec3(1, 0, 0), Vec3(0, 1, 0)), 0.0f, 1e-5f);  // no roll
  }
  ExpectVec(LookRotation({0, 5, 0}) * Vec3(0, 0, 1), {0, 1, 0});  // straight up still works
  Quat z = LookRotation({0, 0, 0});
  EXPECT_FLOAT_EQ(z.w, 1.0f);
}

TEST(Rotation, NlerpClampsAndTakesShortArc) {
  Quat a = Euler(0, 0, 0), b = Euler(0, 90, 0);
  ExpectVec(Nlerp(a, b, 2.0f) * Vec3(0, 0, 1), {1, 0, 0});
  ExpectVec(Nlerp(a, b, -1.0f) * Vec3(0, 0, 1), {0, 0, 1});
  Quat negB(-b.w, -b.x, -b.y, -b.z);
  ExpectVec(Nlerp(a, negB, 0.5f) * Vec3(0, 0, 1), Nlerp(a, b, 0.5f) * Vec3(0, 0, 1));
}

TEST(Scalars, ClampLerpInverseLerp) {
  EXPECT_EQ(Lerp(2, 4, 1.5f), 4);
  EXPECT_EQ(Lerp(2, 4, -1), 2);
  EXPECT_EQ(InverseLerp(3, 3, 10), 0);
  EXPECT_EQ(InverseLerp(0, 10, 15), 1);
  EXPECT_EQ(Clamp(5, 0, 3), 3);
  EXPECT_EQ(FloorToInt(-0.5f), -1);
}

TEST(Scalars, RepeatTimeIsBitForBitFmod) {
  auto same = [](float t, float l) {
    float got = RepeatTime(t, l), want = std::fmod(t, l);
    return std::memcmp(&got, &want, sizeof got) == 0 || (std::isnan(got) && std::isnan(want));
  };
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float lengths[] = {0.5f, 2.0f, 1.0f / 3.0f, 0.4f, 1e-30f, 3e38f, 0.0f, -0.5f, inf, nan};
  const float times[] = {0.0f, -0.0f, 0.25f, 0.5f, 1.0f, 2.0f, 59.999f, 60.0f, 1e7f, 3e38f, -1.5f, inf, nan,
                         std::nextafter(0.5f, 1.0f), std::nextafter(1.0f, 0.0f), std::nextafter(1.2f, 2.0f)};
  for (float l : lengths)
    for (float t : times) EXPECT_TRUE(same(t, l)) << t << " mod " << l;
  // Clip lengths against the times a minute of frames reaches, where quotients fall on or next
  // to whole numbers.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 200000; ++i) {
    float l = 0.05f + static_cast<float>(next() % 100000) / 10000.0f;
    float t = i % 2 ? l * static_cast<float>(next() % 5000) : static_cast<float>(next() % 10000000) / 1000.0f;
    if (i % 3 == 0) t = std::nextafter(t, i % 6 ? 0.0f : inf);
    ASSERT_TRUE(same(t, l)) << t << " mod " << l;
  }
}

TEST(NumberText, ParseInTheDeviceFormat) {
  struct Case { const char* text; std::optional<float> want; } cases[] = {
      {"0", 0.f}, {" -60 ", -60.f}, {"+4.5", 4.5f}, {"1e2", 100.f}, {"", std::nullopt}, {" ", std::nullopt},
      {"abc", std::nullopt}, {"1,5", std::nullopt}, {"5x", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}};
  for (auto& c : cases) EXPECT_EQ(ParseFloat(c.text), c.want) << "'" << c.text << "'";
  EXPECT_EQ(ParseInt(" 12\n"), 12);
  EXPECT_EQ(ParseInt("-3"), -3);
  EXPECT_EQ(ParseInt("1.5"), std::nullopt);
  EXPECT_EQ(ParseInt("99999999999"), std::nullopt);
  EXPECT_EQ(FormatFloat(0.5f), "0.5");
  EXPECT_EQ(FormatFloat(-0.0f), "0");
  EXPECT_EQ(FormatFloatG7(25.0f), "25");
  EXPECT_EQ(FormatFloatG7(1.0f / 3.0f), "0.3333333");
  EXPECT_EQ(FormatBool(true), "True");
  EXPECT_EQ(FormatList({"1", "2"}), "[1, 2]");
}
