// Default levels with a slope over a gap, played through the program by input scripts: the
// slope throws the pair over the gap and the level is completed, not failed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
  const char* input;  // a first tap starts the run; later holds steer past what needs it
  const char* jump;   // the slope jump's log line: gap length + 1
};

class SlopeLevelsTest : public ::testing::TestWithParam<SlopeLevel> {};

TEST_P(SlopeLevelsTest, SlopeJumpsTheGapAndTheLevelIsCompleted) {
  const SlopeLevel& p = GetParam();
  fs::path dir = fs::temp_directory_path() /
                 ("twinrun-slope-" + std::to_string(p.level) + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  std::ofstream(dir / "input.txt") << p.input;
  std::string cmd = std::string(TWINRUN_BINARY) + " --headless --seed 7 --level " + std::to_string(p.level) +
                    " --frames 2400 --input " + (dir / "input.txt").string() + " --log " + (dir / "run.log").string() + " --report " +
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
                         ::testing::Values(SlopeLevel{4, "0 down\n3 up\n", "jumpDist: 21 -start 50 "},
                                           SlopeLevel{10, "0 down\n3 up\n", "jumpDist: 21 -start 70 "},
                                           SlopeLevel{12, "0 down\n3 up\n135 down\n430 up\n", "jumpDist: 11 "},
                                           SlopeLevel{18, "0 down\n3 up\n", "jumpDist: 31 -start 70 "},
                                           SlopeLevel{19, "0 down\n3 up\n700 down\n960 up\n", "jumpDist: 21 -start 110 "}),
                         [](const auto& info) { return "Level" + std::to_string(info.param.level); });

}  // namespace
