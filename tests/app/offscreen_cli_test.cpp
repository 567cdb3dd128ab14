// `twinrun --offscreen ... --screenshot FILE`: the run drawn by the GL renderer on SDL's offscreen
// driver, and its last frame as a PNG.
#include "support/program_run.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int RunOffscreen(const std::string& args, std::string& out) {
  ProgramRun r = RunTwinrun(args, kOffscreenEnv);
  out += r.output;
  return r.code;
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

namespace {

// Starts the game in a child process, its output dropped.
pid_t StartChild(const std::vector<std::string>& args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 1);
    std::vector<char*> argv{const_cast<char*>(TWINRUN_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (FILE* f = std::freopen("/dev/null", "w", stdout)) (void)f;
    if (FILE* f = std::freopen("/dev/null", "w", stderr)) (void)f;
    ::execv(TWINRUN_BINARY, argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for a child; its exit code and peak resident memory (kB).
int WaitMeasured(pid_t pid, long& maxRssKb) {
  int status = 0;
  struct rusage ru {};
  if (pid < 0 || ::wait4(pid, &status, 0, &ru) != pid) return -1;
  maxRssKb = ru.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The offscreen loop waits for the driver each frame, so a long run holds no more memory than a
// short one (without the wait, Mesa's software rasterizer queued every frame: 1.4 GB at 3000).
TEST(OffscreenCli, MemoryStaysFlatOverALongRun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "peak memory under AddressSanitizer measures its quarantine, not the game";
#endif
  fs::path dir = fs::temp_directory_path() / ("twinrun-offscreen-rss-" + std::to_string(::getpid()));
  auto start = [&](int frames, const char* data) {
    fs::create_directories(dir / data);
    return StartChild({"--offscreen", "--level", "1", "--frames", std::to_string(frames), "--data-dir",
                       (dir / data).string()});
  };
  // Side by side, so the check costs the long run's time only.
  pid_t shortPid = start(300, "short"), longPid = start(3000, "long");
  long shortRun = 0, longRun = 0;
  int shortCode = WaitMeasured(shortPid, shortRun);
  int longCode = WaitMeasured(longPid, longRun);
  if (shortCode == 3) GTEST_SKIP() << "no GL context here";
  ASSERT_EQ(shortCode, 0);
  ASSERT_EQ(longCode, 0);
  EXPECT_LE(static_cast<double>(longRun), 1.2 * static_cast<double>(shortRun))
      << "peak memory: " << shortRun << " kB at 300 frames, " << longRun << " kB at 3000";
  fs::remove_all(dir);
}
