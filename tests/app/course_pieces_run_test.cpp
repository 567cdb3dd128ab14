// Course pieces through the program: coins taken on a scripted run of level 1 reach the total and
// the stored progress, and landing splashes and popups leave the course after their time.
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

json RunReport(const std::string& name, const std::string& args, const std::string& input) {
  fs::path dir = fs::temp_directory_path() / ("twinrun-pieces-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  std::ofstream(dir / "input.txt") << input;
  std::string cmd = std::string(TWINRUN_BINARY) + " --headless --seed 7 " + args + " --input " +
                    (dir / "input.txt").string() + " --report " + (dir / "r.json").string() + " --data-dir " +
                    (dir / "data").string() + " > " + (dir / "out.txt").string() + " 2>&1";
  int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  json r = json::parse(std::ifstream(dir / "r.json"));
  fs::remove_all(dir);
  return r;
}

// The stored winning script of a shipped level (tests/fixtures/solutions).
std::string StoredScript(int level) {
  char name[64];
  std::snprintf(name, sizeof name, "%s/solutions/level_%02d.txt", TWINRUN_FIXTURES, level);
  std::stringstream ss;
  ss << std::ifstream(name).rdbuf();
  return ss.str();
}

TEST(CoursePiecesRun, LevelOneCoinsAddToThePayoutAndAreStored) {
  // Level 1's winning script lets go early, so the pair takes the side coins at rest.
  json r = RunReport("coins", "--level 1 --frames 1500", StoredScript(1));
  ASSERT_EQ(r["GameOver"], 20) << r["firstFrame"];
  const int total = r["CoinsTotal"];
  const int payout = r["CoinsCurrent"].get<int>() * r["Sliced_Current"].get<int>();
  EXPECT_GT(total, payout) << "coins were picked up besides the payout";
  EXPECT_GE(total - payout, 8) << "the side coins of level 1";
  EXPECT_EQ(r["stored"]["TwinRun_Coins"], total);
  EXPECT_EQ(r["stored"]["TwinRun_Level"], 2);
  std::vector<std::string> statuses;
  for (auto& e : r["analytics"]) statuses.push_back(e["status"]);
  EXPECT_EQ(statuses, (std::vector<std::string>{"Start", "Complete"}));
  EXPECT_EQ(r["liveEffects"]["pickupMarkers"], 0) << "each +1 removes itself";
  EXPECT_EQ(r["liveEffects"]["praises"], 0);
}

TEST(CoursePiecesRun, LandingSplashesShowAndAreGoneSixSecondsAfterTheLanding) {
  // Level 3 (no prompts) of this text: a slope over a gap lands the pair in frame 259 or 260, and
  // the default scene's splashes wait 4.5 s and fade for 1.25 s.
  fs::path text = fs::temp_directory_path() / ("twinrun-pieces-levels-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(text) << "n#r1#n#r1#n#r1/r1;slope1/rg1/r1/r1/r1/r1/r1/f;1,1;2,2#";
  const std::string level = "--level 3 --level-text " + text.string();
  json shortly = RunReport("splash-a", level + " --frames 270", "0 down\n3 up\n");
  EXPECT_EQ(shortly["liveEffects"]["splashes"], 2) << "one under each character";
  json later = RunReport("splash-b", level + " --frames 440", "0 down\n3 up\n");
  EXPECT_EQ(later["GameOver"], 0) << "still running, before the final jump";
  EXPECT_EQ(later["liveEffects"]["splashes"], 0);
  fs::remove(text);
}

}  // namespace
