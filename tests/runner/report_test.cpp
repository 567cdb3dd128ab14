// Scripted headless runs of the program on small courses of the default content, read back
// through the report.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Gives each test a directory of its own, named after the process and the test, so that test
// processes running side by side don't overwrite each other's files.
struct ReportTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("twinrun-report-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Clears leftovers of an earlier process with the same id, since preferences kept under data
  // would change the level and coins a run starts with.
  ReportTest() {
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
  }
  ~ReportTest() override { fs::remove_all(dir); }
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // program is launched.
  void Put(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  // Level 3 (no tutorial prompts) plays the given course.
  json Play(const std::string& course, const std::string& script, int frames) {
    // Notes and courses alternate between the # signs, which makes the given course the third one,
    // as --level 3 expects.
    Put("levels.txt", "notes#r1#notes#r1#notes#" + course + "#");
    Put("input.txt", script);
    std::string cmd = std::string(TWINRUN_BINARY) + " --headless --level 3 --frames " + std::to_string(frames) +
                      " --level-text " + (dir / "levels.txt").string() + " --input " + (dir / "input.txt").string() +
                      " --report " + (dir / "r.json").string() + " --data-dir " + (dir / "data").string() +
                      " > " + (dir / "out.txt").string() + " 2>&1";
    // std::system returns a wait status, not an exit code, so a normal exit and a zero code are
    // checked separately. The command is printed on failure so the run can be repeated by hand.
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    return json::parse(std::ifstream(dir / "r.json"));
  }
  static std::vector<std::string> Statuses(const json& r) {
    std::vector<std::string> out;
    for (auto& e : r["analytics"]) out.push_back(e["status"]);
    return out;
  }
};

}  // namespace

TEST_F(ReportTest, ARunPastTheFinishPaysOnTheRowAndCompletesTheLevel) {
  // Touch to start, let go at once: the pair runs at its rest positions on full-width road.
  json r = Play("r1/r1/r1/r1/f;2,1;3,1;5,1", "0 down\n3 up\n", 1200);
  EXPECT_EQ(r["IntroAnim"], 10);
  EXPECT_TRUE(r["LastJump"].get<bool>()) << "the final jump was flown";
  EXPECT_EQ(r["GameOver"], 20);
  EXPECT_EQ(r["Moving"], -2);
  // Indexing a non-const json object with a missing key yields null, so is_null() holds for a
  // value that was never reached as well as for an explicit null.
  ASSERT_FALSE(r["firstFrame"]["GameOver1"].is_null());
  EXPECT_TRUE(r["firstFrame"]["GameOver2"].is_null());
  EXPECT_EQ(r["firstFrame"]["GameOver20"].get<int>(), r["firstFrame"]["GameOver1"].get<int>() + 1)
      << "the next frame shows the result";
  // Level 3 was played, so the next level to play is the one stored.
  EXPECT_EQ(r["stored"]["TwinRun_Level"], 4);
  EXPECT_EQ(r["stored"]["TwinRun_Coins"], r["CoinsTotal"]);
  EXPECT_EQ(Statuses(r), (std::vector<std::string>{"Start", "Complete"}));
  // The event names the level that was played, padded to five digits, not the level that was just
  // stored.
  EXPECT_EQ(r["analytics"][1]["texts"][1], "00003");
  EXPECT_GT(r["pivotZ"].get<float>(), 80);
}

TEST_F(ReportTest, PostsAtTheRestPositionsBreakThePairAndTheFailureIsReported) {
  json r = Play("r1/r1;pylons,50/r1/r1/f;2,1", "0 down\n3 up\n", 600);
  ASSERT_FALSE(r["firstFrame"]["GameOver2"].is_null());
  EXPECT_EQ(r["firstFrame"]["GameOver20"], r["firstFrame"]["GameOver2"]) << "handed off by that frame's step";
  EXPECT_TRUE(r["firstFrame"]["GameOver1"].is_null());
  EXPECT_FALSE(r["stored"].contains("TwinRun_Level")) << "nothing stored on a failure";
  // Must be fatal: the checks below index the second event.
  ASSERT_GE(r["analytics"].size(), 2u);
  EXPECT_EQ(r["analytics"][1]["status"], "Fail");
  // rfind with position 0 matches only at the start, so this is a prefix test; the obstacle's full
  // name may follow.
  EXPECT_EQ(r["analytics"][1]["texts"][2].get<std::string>().rfind("HitObstacle_obstacle", 0), 0u)
      << r["analytics"][1].dump();
  // The pair must stop at the posts in the second row instead of running on down the course.
  EXPECT_LT(r["pivotZ"].get<float>(), 40);
}

TEST_F(ReportTest, HoldingThroughAGapFailsAsAFallWithNoName) {
  // The script has no "up" line, so the finger stays down for the whole run.
  json r = Play("r1/r1/rg1/r1/f;2,1", "0 down\n", 600);
  ASSERT_FALSE(r["firstFrame"]["GameOver2"].is_null());
  ASSERT_GE(r["analytics"].size(), 2u);
  EXPECT_EQ(r["analytics"][1]["status"], "Fail");
  // The whole text is compared here, since a fall has no obstacle to name and nothing may follow
  // the underscore.
  EXPECT_EQ(r["analytics"][1]["texts"][2], "HitObstacle_");
}
