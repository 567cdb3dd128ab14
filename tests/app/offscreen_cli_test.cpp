// `twinrun --offscreen ... --screenshot FILE`: the run drawn by the GL renderer on SDL's offscreen
// driver, and its last frame as a PNG.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// In the sanitizer build the child's leak check would report Mesa's own allocations in the GL
// driver it unloads at exit; our code's leaks are checked by the in-process tests.
int RunOffscreen(const std::string& args, std::string& out) {
  std::string cmd = std::string("SDL_VIDEODRIVER=offscreen MESA_GL_VERSION_OVERRIDE=3.3 ASAN_OPTIONS=detect_leaks=0 ") +
                    TWINRUN_BINARY + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(OffscreenCli, WritesAPngOfTheRunInProgress) {
  fs::path dir = fs::temp_directory_path() / ("twinrun-offscreen-" + std::to_string(::getpid()));
  fs::create_directories(dir / "data");
  std::ofstream(dir / "input.txt") << "20 down\n50 up\n70 down\n";
  fs::path shot = dir / "shot.png";
  std::string out;
  int code = RunOffscreen("--offscreen --level 1 --input " + (dir / "input.txt").string() +
                              " --frames 90 --screenshot " + shot.string() + " --data-dir " + (dir / "data").string(),
                          out);
  if (code == 3) GTEST_SKIP() << "no GL context here: " << out;
  ASSERT_EQ(code, 0) << out;
  int w = 0, h = 0, n = 0;
  stbi_uc* px = stbi_load(shot.c_str(), &w, &h, &n, 4);
  ASSERT_NE(px, nullptr) << "no PNG at " << shot;
  EXPECT_EQ(w, 540);
  EXPECT_EQ(h, 960);
  // A real picture: many colours (scene and UI), not a cleared screen.
  std::set<uint32_t> colours;
  for (int i = 0; i < w * h; i += 7) colours.insert(reinterpret_cast<uint32_t*>(px)[i]);
  EXPECT_GT(colours.size(), 20u);
  stbi_image_free(px);
  fs::remove_all(dir);
}

TEST(OffscreenCli, HeadlessScreenshotWarnsAndDrawsNothing) {
  fs::path dir = fs::temp_directory_path() / ("twinrun-headless-shot-" + std::to_string(::getpid()));
  fs::create_directories(dir / "data");
  std::string out;
  int code = RunOffscreen(
      "--headless --frames 2 --screenshot " + (dir / "s.png").string() + " --data-dir " + (dir / "data").string(), out);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("use --offscreen"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir / "s.png"));
  fs::remove_all(dir);
}
