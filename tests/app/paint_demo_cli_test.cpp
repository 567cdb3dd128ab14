// `twinrun --scene paint_demo`: the paint demo played from a scripted stroke, offscreen (the
// splats must show where the cursor's rays met the room) and headless (no window, no GUI).
#include "support/program_run.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

int RunDemo(const std::string& args, std::string& out) {
  ProgramRun r = RunTwinrun(args, kOffscreenEnv);
  out += r.output;
  return r.code;
}

struct Picture {
  int w = 0, h = 0;
  stbi_uc* px = nullptr;
  explicit Picture(const fs::path& f) {
    int n = 0;
    px = stbi_load(f.c_str(), &w, &h, &n, 4);
  }
  ~Picture() { stbi_image_free(px); }
  std::array<int, 3> At(int x, int y) const {  // y from the top
    const stbi_uc* p = px + (static_cast<size_t>(y) * w + x) * 4;
    return {p[0], p[1], p[2]};
  }
};

// The room's channel 0 paint is a pink, channel 1 a sky blue (materials/paint), lit or in shade;
// the room's own colours are greys and pastels.
bool Pink(std::array<int, 3> c) { return c[0] > c[1] + 80 && c[0] > c[2] + 40; }
bool Blue(std::array<int, 3> c) { return c[2] > c[0] + 80 && c[2] > c[1] + 20; }

// Points of the fixture's two first strokes (as the script draws them), in picture pixels.
std::vector<std::array<int, 2>> FloorStroke() {
  std::vector<std::array<int, 2>> p;
  for (int i = 5; i < 36; i += 3) p.push_back({40 + i * 12, static_cast<int>(715 + 40 * std::sin(i / 5.0))});
  return p;
}
std::vector<std::array<int, 2>> CubeStroke() {
  std::vector<std::array<int, 2>> p;
  for (double t = 0.06; t < 0.22; t += 0.04) p.push_back({static_cast<int>(40 + t * 420), static_cast<int>(460 - t * 260)});
  return p;
}

int Count(const Picture& pic, const std::vector<std::array<int, 2>>& pts, bool (*test)(std::array<int, 3>)) {
  int n = 0;
  for (auto [x, y] : pts) n += test(pic.At(x, y));
  return n;
}

}  // namespace

TEST(PaintDemoCli, AScriptedStrokeLeavesSplatsWhereTheRaysHit) {
  fs::path dir = fs::temp_directory_path() / ("twinrun-paint-demo-" + std::to_string(::getpid()));
  fs::create_directories(dir / "data");
  const std::string stroke = std::string(TWINRUN_FIXTURES) + "/input/paint_stroke.txt";
  std::string out;
  int code = RunDemo("--scene paint_demo --offscreen --frames 120 --input " + stroke + " --screenshot " +
                            (dir / "painted.png").string() + " --data-dir " + (dir / "data").string(),
                        out);
  if (code == 3) GTEST_SKIP() << "no GL context here: " << out;
  ASSERT_EQ(code, 0) << out;
  code = RunDemo("--scene paint_demo --offscreen --frames 10 --screenshot " + (dir / "clean.png").string() +
                        " --data-dir " + (dir / "data").string(),
                    out);
  ASSERT_EQ(code, 0) << out;
  Picture painted(dir / "painted.png"), clean(dir / "clean.png");
  ASSERT_TRUE(painted.px && clean.px);
  ASSERT_EQ(painted.w, 540);
  ASSERT_EQ(painted.h, 960);

  const auto floor = FloorStroke(), cube = CubeStroke();
  EXPECT_EQ(Count(clean, floor, Pink) + Count(clean, cube, Blue), 0) << "no paint before the stroke";
  EXPECT_GE(Count(painted, floor, Pink), static_cast<int>(floor.size()) - 1) << "channel 0 along the floor";
  EXPECT_GE(Count(painted, cube, Blue), static_cast<int>(cube.size()) - 1) << "channel 1 (key 2) on the cube";
  // The swatch at the bottom left shows the colour under the cursor (the sphere's blue paint).
  EXPECT_TRUE(Blue(painted.At(16, 944))) << painted.At(16, 944)[0] << "," << painted.At(16, 944)[1];
  EXPECT_FALSE(Blue(clean.At(16, 944)));
  fs::remove_all(dir);
}

TEST(PaintDemoCli, HeadlessTheDemoRunsWithoutAWindow) {
  fs::path dir = fs::temp_directory_path() / ("twinrun-paint-demo-headless-" + std::to_string(::getpid()));
  fs::create_directories(dir / "data");
  std::string out;
  int code = RunDemo("--scene paint_demo --headless --frames 120 --input " + std::string(TWINRUN_FIXTURES) +
                            "/input/paint_stroke.txt --report " + (dir / "r.json").string() + " --data-dir " +
                            (dir / "data").string(),
                        out);
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(fs::exists(dir / "r.json"));
  fs::remove_all(dir);
}
