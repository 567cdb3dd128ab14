// A default level played headless through the program: the knives cut the course's sliceable
// objects on the way, and the payout is the multiplier times the objects sliced.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

TEST(SlicingRun, LevelThreeHeldThroughoutSlicesAndPaysMultiplierTimesSlices) {
  // Level 3 held from the first frame (its stored winning script): the pair swings through the
  // melons of the middle formation and the oranges of the pairs.
  const fs::path dir = fs::temp_directory_path() / ("twinrun-slicing-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  const fs::path script = fs::path(TWINRUN_FIXTURES) / "solutions" / "level_03.txt";
  const std::string cmd = std::string(TWINRUN_BINARY) + " --headless --until-result --seed 7 --level 3 --frames 3000" +
                          " --input " + script.string() + " --report " + (dir / "r.json").string() + " --data-dir " +
                          (dir / "data").string() + " > " + (dir / "out.txt").string() + " 2>&1";
  const int status = std::system(cmd.c_str());
  std::stringstream out;
  out << std::ifstream(dir / "out.txt").rdbuf();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd << "\n" << out.str();
  const json r = json::parse(std::ifstream(dir / "r.json"));
  EXPECT_TRUE(r["firstFrame"]["GameOver1"].is_number()) << "completed";
  const int sliced = r["Sliced_Current"], multiplier = r["CoinsCurrent"];
  EXPECT_GT(sliced, 0);
  EXPECT_LE(sliced, r["Sliced_Total"].get<int>());
  EXPECT_GT(multiplier, 0);
  EXPECT_EQ(r["runEnd"]["coinsAdded"], multiplier * sliced);
  EXPECT_EQ(r["stored"]["TwinRun_Coins"], r["CoinsTotal"]);
  EXPECT_EQ(r["log"]["warning"], 0) << out.str();
  EXPECT_EQ(r["log"]["error"], 0) << out.str();
  fs::remove_all(dir);
}
