// Default levels with a slope over a gap, played through the program by their stored winning
// scripts (tests/fixtures/solutions): the slope throws the pair over the gap and the level is
// completed, not failed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct SlopeLevel {
  int level;
  const char* jump;   // the slope jump's log line: gap length + 1, and the take-off z
};

class SlopeLevelsTest : public ::testing::TestWithParam<SlopeLevel> {};

TEST_P(SlopeLevelsTest, SlopeJumpsTheGapAndTheLevelIsCompleted) {
  const SlopeLevel& p = GetParam();
  fs::path dir = fs::temp_directory_path() /
                 ("twinrun-slope-" + std::to_string(p.level) + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  char script[64];
  std::snprintf(script, sizeof script, "/solutions/level_%02d.txt", p.level);
  std::string cmd = std::string(TWINRUN_BINARY) + " --headless --seed 7 --level " + std::to_string(p.level) +
                    " --frames 4000 --input " + std::string(TWINRUN_FIXTURES) + script + " --log " + (dir / "run.log").string() + " --report " +
                    (dir / "r.json").string() + " --data-dir " + (dir / "data").string() + " > " +
                    (dir / "out.txt").string() + " 2>&1";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  json r = json::parse(std::ifstream(dir / "r.json"));
  std::stringstream out;
  out << std::ifstream(dir / "run.log").rdbuf();  // the information lines, kept off the terminal

  EXPECT_NE(out.str().find(p.jump), std::string::npos) << "no slope jump over the gap: " << p.jump;
  EXPECT_EQ(r["GameOver"], 20);
  EXPECT_TRUE(r["firstFrame"]["GameOver1"].is_number()) << r["firstFrame"];
  EXPECT_TRUE(r["firstFrame"]["GameOver2"].is_null()) << r["analytics"];
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(DefaultLevels, SlopeLevelsTest,
                         ::testing::Values(SlopeLevel{7, "jumpDist: 21 -start 60 "}, SlopeLevel{7, "jumpDist: 21 -start 210 "},
                                           SlopeLevel{10, "jumpDist: 21 -start 90 "},
                                           SlopeLevel{15, "jumpDist: 31 -start 70 "}, SlopeLevel{15, "jumpDist: 11 -start 120 "}),
                         [](const auto& info) {
                           return "Level" + std::to_string(info.param.level) + "_" + std::to_string(info.index);
                         });

}  // namespace
