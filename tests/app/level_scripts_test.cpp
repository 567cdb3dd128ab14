// Every shipped level, and the first after-sequence levels, played through the program with the
// winning input script stored for it: the level is completed and nothing fails on the way. The
// scripts are found by tools/solve_levels.py (--write-scripts tests/fixtures/solutions); a change
// of the levels or of the run's mechanics that breaks one is fixed by running it again.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kAfterSequenceLevels = 8;  // played after the written ones, each with its own script
constexpr int kSeed = 7;                 // the solver plays with this seed too

std::string ReadAll(const fs::path& p) {
  std::stringstream ss;
  ss << std::ifstream(p, std::ios::binary).rdbuf();
  return ss.str();
}

// Levels 1 … the written courses (entry 2N−1 of the level text), then the after-sequence ones.
std::vector<int> LevelsToReplay() {
  const std::string text = ReadAll(fs::path(TWINRUN_SOURCE_ASSETS) / "levels/levels.txt");
  size_t entries = 1;
  for (char c : text) entries += c == '#';
  std::vector<int> levels;
  for (int l = 1; l <= static_cast<int>(entries / 2) + kAfterSequenceLevels; ++l) levels.push_back(l);
  return levels;
}

class LevelScriptTest : public ::testing::TestWithParam<int> {};

TEST_P(LevelScriptTest, StoredScriptCompletesTheLevelWithoutAFailure) {
  const int level = GetParam();
  char name[32];
  std::snprintf(name, sizeof name, "level_%02d.txt", level);
  const fs::path script = fs::path(TWINRUN_FIXTURES) / "solutions" / name;
  ASSERT_TRUE(fs::exists(script)) << script << " is missing: python3 tools/solve_levels.py --write-scripts tests/fixtures/solutions";

  fs::path dir = fs::temp_directory_path() / ("twinrun-script-" + std::to_string(level) + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  std::string cmd = std::string(TWINRUN_BINARY) + " --headless --until-result --seed " + std::to_string(kSeed) +
                    " --level " + std::to_string(level) + " --frames 4000 --input " + script.string() + " --report " +
                    (dir / "r.json").string() + " --data-dir " + (dir / "data").string() + " > " +
                    (dir / "out.txt").string() + " 2>&1";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd << "\n" << ReadAll(dir / "out.txt");
  json r = json::parse(std::ifstream(dir / "r.json"));

  const std::string hint = "; the script no longer wins: python3 tools/solve_levels.py --reuse tests/fixtures/solutions "
                           "--write-scripts tests/fixtures/solutions";
  EXPECT_EQ(r["Level"], level);
  EXPECT_TRUE(r["firstFrame"]["GameOver2"].is_null()) << "failed at frame " << r["firstFrame"]["GameOver2"] << ": "
                                                      << r["analytics"].dump() << hint;
  EXPECT_TRUE(r["firstFrame"]["GameOver1"].is_number()) << "not completed in " << r["frames"] << " frames" << hint;
  std::vector<std::string> statuses;
  for (auto& e : r["analytics"]) statuses.push_back(e["status"]);
  EXPECT_EQ(statuses, (std::vector<std::string>{"Start", "Complete"})) << r["analytics"].dump();
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, LevelScriptTest, ::testing::ValuesIn(LevelsToReplay()),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

}  // namespace

namespace {

struct Played {
  json report;
  int status;
};

Played Play(const std::string& tag, const std::string& levelText, int level, const std::string& input,
            const std::string& extra) {
  fs::path dir = fs::temp_directory_path() / ("twinrun-until-" + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  std::ofstream(dir / "levels.txt") << levelText;
  std::ofstream(dir / "input.txt") << input;
  std::string cmd = std::string(TWINRUN_BINARY) + " --headless --seed 7 --frames 900 --level " + std::to_string(level) +
                    " --level-text " + (dir / "levels.txt").string() + " --input " + (dir / "input.txt").string() +
                    " --report " + (dir / "r.json").string() + " --data-dir " + (dir / "data").string() + " " +
                    extra + " > /dev/null 2>&1";
  Played p{json(), std::system(cmd.c_str())};
  if (fs::exists(dir / "r.json")) p.report = json::parse(std::ifstream(dir / "r.json"));
  fs::remove_all(dir);
  return p;
}

// Level 3 (no prompts): holding through side lanes drops the pair.
constexpr const char* kSideLanes = "notes#r1#notes#r1#notes#r1/r1/r2/r2/r1/f;2,1;3,1;5,1#";

TEST(UntilResult, StopsAfterTheFrameThatShowsAFailure) {
  Played on = Play("on", kSideLanes, 3, "0 down\n", "--until-result");
  Played off = Play("off", kSideLanes, 3, "0 down\n", "");
  ASSERT_TRUE(WIFEXITED(on.status) && WEXITSTATUS(on.status) == 0);
  ASSERT_TRUE(WIFEXITED(off.status) && WEXITSTATUS(off.status) == 0);
  ASSERT_TRUE(on.report["firstFrame"]["GameOver2"].is_number()) << on.report;
  EXPECT_EQ(on.report["firstFrame"], off.report["firstFrame"]);
  EXPECT_EQ(on.report["frames"], on.report["firstFrame"]["GameOver20"].get<int>() + 1);
  EXPECT_EQ(off.report["frames"], 900);
  EXPECT_EQ(on.report["lastFixedStepFrame"], on.report["frames"].get<int>() - 1);
}

TEST(UntilResult, StopsAfterTheFrameThatShowsACompletion) {
  Played on = Play("done", kSideLanes, 3, "0 down\n3 up\n", "--until-result");
  ASSERT_TRUE(on.report["firstFrame"]["GameOver1"].is_number()) << on.report;
  EXPECT_TRUE(on.report["firstFrame"]["GameOver2"].is_null());
  EXPECT_EQ(on.report["frames"], on.report["firstFrame"]["GameOver20"].get<int>() + 1);
}

// --until-decided: a failure stops as with --until-result; a completion stops in the frame of the
// payout, which the full run shows as completionDue, and the run to its result agrees on the rest.
TEST(UntilDecided, StopsAtTheFailureOrInTheFrameThePayoutMadeTheCompletionCertain) {
  Played fail = Play("dfail", kSideLanes, 3, "0 down\n", "--until-decided");
  Played failFull = Play("dfailfull", kSideLanes, 3, "0 down\n", "--until-result");
  ASSERT_TRUE(fail.report["firstFrame"]["GameOver2"].is_number()) << fail.report;
  EXPECT_EQ(fail.report["frames"], failFull.report["frames"]);
  EXPECT_EQ(fail.report["firstFrame"], failFull.report["firstFrame"]);
  EXPECT_TRUE(fail.report["firstFrame"]["completionDue"].is_null());

  Played win = Play("dwin", kSideLanes, 3, "0 down\n3 up\n", "--until-decided");
  Played full = Play("dwinfull", kSideLanes, 3, "0 down\n3 up\n", "--until-result");
  ASSERT_TRUE(full.report["firstFrame"]["GameOver1"].is_number()) << full.report;
  const json& due = full.report["firstFrame"]["completionDue"];
  ASSERT_TRUE(due.is_number()) << full.report;
  EXPECT_EQ(due, full.report["runEnd"]["frame"]);  // the payout's frame
  EXPECT_LT(due.get<int>(), full.report["firstFrame"]["GameOver1"].get<int>());
  EXPECT_EQ(win.report["frames"], due.get<int>() + 1);
  EXPECT_EQ(win.report["firstFrame"]["completionDue"], due);
  EXPECT_TRUE(win.report["firstFrame"]["GameOver1"].is_null());
  EXPECT_TRUE(win.report["firstFrame"]["GameOver2"].is_null());
  EXPECT_EQ(win.report["runEnd"], full.report["runEnd"]);
  EXPECT_EQ(win.report["stored"], full.report["stored"]);  // paid and stored at that frame
}

// Level 1 shows a prompt that stops the game clock while the finger stays down: no result, so
// the run goes on to --frames, and the report tells where the clock stopped.
TEST(UntilResult, APromptThatWaitsRunsToTheFrameLimitAndTheReportShowsWhereTheClockStopped) {
  Played p = Play("prompt", "notes#r1/r1/r1/r1/f;2,1;3,1#", 1, "0 down\n", "--until-result");
  ASSERT_TRUE(WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0);
  EXPECT_EQ(p.report["frames"], 900);
  EXPECT_TRUE(p.report["firstFrame"]["GameOver20"].is_null());
  ASSERT_TRUE(p.report["lastFixedStepFrame"].is_number());
  EXPECT_LT(p.report["lastFixedStepFrame"].get<int>(), 200) << p.report;
}

}  // namespace
