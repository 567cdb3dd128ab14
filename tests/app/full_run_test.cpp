// A whole scripted run through the program: start, a fall, the continue paid by a rewarded
// advert (a scripted tap on the watch control), and the completed level.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
// Level 3 of a small course (no tutorial prompts; side lanes catch the pair at rest but not while
// it swings), played by a script; returns the report (exit code checked).
json PlayLevel3(const fs::path& dir, const std::string& script, const std::string& extra, std::string* output = nullptr) {
  std::ofstream(dir / "levels.txt") << "notes#r1#notes#r1#notes#r1/r1/r2/r2/r1/f;2,1;3,1;5,1#";
  std::ofstream(dir / "input.txt") << script;
  std::string cmd = std::string(TWINRUN_BINARY) + " --headless --seed 7 --level 3 --level-text " +
                    (dir / "levels.txt").string() + " --input " + (dir / "input.txt").string() + " --report " +
                    (dir / "r.json").string() + " --data-dir " + (dir / "data").string() + " " + extra + " > " +
                    (dir / "out.txt").string() + " 2>&1";
  int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  if (output) {
    std::ifstream out(dir / "out.txt");
    *output = std::string((std::istreambuf_iterator<char>(out)), {});
  }
  return json::parse(std::ifstream(dir / "r.json"));
}

struct FullRunDir : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("twinrun-fullrun-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  FullRunDir() {
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
  }
  ~FullRunDir() override { fs::remove_all(dir); }
};
}  // namespace

TEST_F(FullRunDir, StartFailContinueCompleteReachReportAndAnalyticsFileInOrder) {
  // Hold through the side lanes (a fall), let go, tap "watch" on the offer, then start again
  // and let the pair run at rest to the reward row.
  json r = PlayLevel3(dir, "0 down\n150 up\n200 click WatchBtn\n420 down\n423 up\n", "--frames 1800");

  std::vector<std::string> statuses;
  for (auto& e : r["analytics"]) statuses.push_back(e["status"]);
  EXPECT_EQ(statuses, (std::vector<std::string>{"Start", "Fail", "Undefined", "Complete"}));
  EXPECT_EQ(r["analytics"][2]["texts"][1].get<std::string>().rfind("Continue From Ad", 0), 0u);
  EXPECT_EQ(r["GameOver"], 20);
  EXPECT_EQ(r["stored"]["TwinRun_Level"], 4);

  // The same events, line for line, in the data directory's analytics file.
  std::ifstream lines(dir / "data/analytics.jsonl");
  std::vector<json> file;
  for (std::string line; std::getline(lines, line);) file.push_back(json::parse(line));
  ASSERT_EQ(file.size(), r["analytics"].size());
  for (size_t i = 0; i < file.size(); ++i) EXPECT_EQ(file[i], r["analytics"][i]) << i;
}

// A scripted tap on the advert card's close control ends the rewarded video early: no reward, so
// no continue; the failed panel restarts the level.
TEST_F(FullRunDir, ClosingTheRewardedVideoEarlyByAScriptedTapGrantsNoContinue) {
  json r = PlayLevel3(dir, "0 down\n150 up\n200 click WatchBtn\n240 click CloseBtn\n", "--frames 400");
  std::vector<std::string> statuses;
  for (auto& e : r["analytics"]) statuses.push_back(e["status"]);
  EXPECT_EQ(statuses, (std::vector<std::string>{"Start", "Fail", "Start"})) << r["analytics"];
  EXPECT_EQ(r["log"]["warning"], 0) << "the close control was not found";
}


// Saving fails (the temporary file's name is taken): the level is still played and paid, the
// terminal says so once, and the report shows what is on disk, not what was never written.
TEST_F(FullRunDir, AStoreThatCannotBeSavedIsReportedAsItIsOnDisk) {
  std::ofstream(dir / "data/prefs.json") << R"({"TwinRun_Coins": 11, "TwinRun_Level": 3})";
  fs::create_directories(dir / "data/prefs.json.tmp");
  std::string out;
  json r = PlayLevel3(dir, "0 down\n3 up\n", "--frames 1500", &out);
  ASSERT_EQ(r["firstFrame"]["GameOver1"].is_null(), false) << "the level completes";
  EXPECT_EQ(r["Level"], 3);
  EXPECT_EQ(r["stored"], (json{{"TwinRun_Coins", 11}, {"TwinRun_Level", 3}}));
  EXPECT_EQ(r["progressSaved"], false);
  size_t n = 0;
  for (size_t at = out.find("progress is not being saved"); at != std::string::npos;
       at = out.find("progress is not being saved", at + 1))
    ++n;
  EXPECT_EQ(n, 1u) << out;
}

// A scripted tap acts where a pointer's tap does: RETRY on the failed panel resets the level once.
TEST_F(FullRunDir, AScriptedRetryResetsTheLevelOnce) {
  std::string out;
  json r = PlayLevel3(dir, "0 down\n150 up\n210 click RetryBtn\n", "--frames 300 --verbose --ads fillRewarded=0", &out);
  std::vector<std::string> statuses;
  for (auto& e : r["analytics"]) statuses.push_back(e["status"]);
  EXPECT_EQ(statuses, (std::vector<std::string>{"Start", "Fail", "Start"}));
  EXPECT_EQ(out.find("no active button"), std::string::npos) << "the tap reached the panel";
  size_t resets = 0;
  for (size_t at = out.find("LvlRes\n"); at != std::string::npos; at = out.find("LvlRes\n", at + 1)) ++resets;
  EXPECT_EQ(resets, 2u) << "the first build and the one retry";
}
