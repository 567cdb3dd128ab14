// What the shipped levels are built from, read from the courses the program builds (--dump-course):
// together they lay every template a level text can name, and every level after the two tutorial
// ones has at least one of the course pieces that do something (arches, trampolines, slopes,
// sliceables, coin groups).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path kAssets = TWINRUN_SOURCE_ASSETS;

std::string ReadAll(const fs::path& p) {
  std::stringstream ss;
  ss << std::ifstream(p, std::ios::binary).rdbuf();
  return ss.str();
}

const json* FindKey(const json& j, const std::string& key) {
  if (j.is_object()) {
    if (j.contains(key)) return &j;
    for (auto& [k, v] : j.items())
      if (const json* f = FindKey(v, key)) return f;
  } else if (j.is_array()) {
    for (auto& v : j)
      if (const json* f = FindKey(v, key)) return f;
  }
  return nullptr;
}

// The root object name of a template asset (the placed copies carry it, plus "(Clone)").
std::string TemplateObjectName(const std::string& asset) {
  for (auto& e : fs::recursive_directory_iterator(kAssets / "templates"))
    if (e.path().filename() == asset + ".json") return json::parse(ReadAll(e.path())).value("name", "");
  return "";
}

std::string StripClone(std::string n) {
  if (auto p = n.find("(Clone)"); p != std::string::npos) n.erase(p);
  return n;
}

struct Shipped {
  json manager;                                    // the GameManager's settings in the scene
  std::vector<std::string> courses;                // course text of level 1, 2, …
  std::vector<std::set<std::string>> names;        // names of every object each level builds
};

const Shipped& Levels() {
  static const Shipped s = [] {
    Shipped s;
    const json scene = json::parse(ReadAll(kAssets / "scenes/game.json"));
    const json* gm = FindKey(scene, "pBG_Pannels");
    if (!gm) throw std::runtime_error("no GameManager settings in the scene");
    s.manager = *gm;
    std::vector<std::string> entries;
    std::string text = ReadAll(kAssets / "levels/levels.txt"), cur;
    for (char c : text) {
      if (c == '#') {
        entries.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    entries.push_back(cur);
    for (size_t e = 1; e < entries.size(); e += 2) s.courses.push_back(entries[e]);

    fs::path dir = fs::temp_directory_path() / ("twinrun-content-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    for (size_t l = 1; l <= s.courses.size(); ++l) {
      const fs::path dump = dir / ("course" + std::to_string(l) + ".json");
      std::string cmd = std::string(TWINRUN_BINARY) + " --headless --frames 1 --level " + std::to_string(l) +
                        " --dump-course " + dump.string() + " --data-dir " + (dir / "data").string() + " > /dev/null 2>&1";
      int status = std::system(cmd.c_str());
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(cmd);
      std::set<std::string> names;
      const json built = json::parse(ReadAll(dump));
      for (auto& o : built["objects"]) names.insert(StripClone(o["name"]));
      s.names.push_back(std::move(names));
    }
    fs::remove_all(dir);
    return s;
  }();
  return s;
}

std::set<std::string> AllNames() {
  std::set<std::string> all;
  for (auto& n : Levels().names) all.insert(n.begin(), n.end());
  return all;
}

TEST(LevelContent, EveryTemplateALevelTextCanNameIsLaidSomewhere) {
  const Shipped& s = Levels();
  ASSERT_GE(s.courses.size(), 22u);
  const std::set<std::string> all = AllNames();
  // Road table entries 44 and 50 are never reached by a head (their names hold an r).
  const std::map<std::string, std::set<size_t>> lists = {
      {"pBG_Pannels", {44, 50}}, {"pTrampolines", {}}, {"pCoins", {}}, {"pSlopeJump", {}}, {"pArch", {}}};
  for (const auto& [list, never] : lists) {
    const json& assets = s.manager[list];
    for (size_t i = 0; i < assets.size(); ++i) {
      if (assets[i].is_null() || never.count(i)) continue;
      const std::string name = TemplateObjectName(assets[i]);
      ASSERT_FALSE(name.empty()) << assets[i];
      EXPECT_TRUE(all.count(name)) << list << "[" << i << "] (" << name << ") is laid by no level";
    }
  }
  EXPECT_TRUE(all.count(TemplateObjectName(s.manager["pFinish"][0])));
}

TEST(LevelContent, EveryLevelAfterTheTutorialHasAPieceThatActs) {
  const Shipped& s = Levels();
  const std::set<std::string> acting = {"arch", "arch_multi", "t1", "t2", "t3", "tramp_oin_spawn",
                                        "slope_ramp", "slope_ramp_big", "melon", "orange", "jelly",
                                        "coin", "coins_line", "coins_sides", "coins_row", "coins_wave"};
  for (size_t l = 3; l <= s.names.size(); ++l) {
    bool any = false;
    for (const std::string& n : s.names[l - 1]) any = any || acting.count(n) || n.find("-pGenIn-") == 0;
    EXPECT_TRUE(any) << "level " << l << " has no arch, trampoline, slope, sliceable or coin group";
  }
}

// Written reward rows (before the random ones) use both target shapes; items colour with every
// interior and exterior set of the scene.
TEST(LevelContent, RowsUseBothTargetShapesAndItemsEveryMaterialSet) {
  const Shipped& s = Levels();
  const int randomFrom = s.manager.value("EndRand_Level", 20);
  bool centre = false, sides = false;
  std::set<int> interior, exterior;
  const std::regex row(R"(;\s*x?\d+\s*,\s*(\w+))"), set(R"(-([ie])(\d+)\b)");
  for (size_t l = 1; l <= s.courses.size(); ++l) {
    const std::string& c = s.courses[l - 1];
    if (static_cast<int>(l) < randomFrom) {
      const std::string finish = c.substr(c.rfind('/') + 1);
      for (std::sregex_iterator it(finish.begin(), finish.end(), row), end; it != end; ++it)
        ((*it)[1].str().find('1') != std::string::npos ? centre : sides) = true;
    }
    for (std::sregex_iterator it(c.begin(), c.end(), set), end; it != end; ++it)
      ((*it)[1] == "i" ? interior : exterior).insert(std::stoi((*it)[2]));
  }
  EXPECT_TRUE(centre && sides);
  for (int i = 0; i < static_cast<int>(s.manager["Interior_Str"].size()); ++i) EXPECT_TRUE(interior.count(i)) << "i" << i;
  for (int i = 0; i < static_cast<int>(s.manager["Exterior_Str"].size()); ++i) EXPECT_TRUE(exterior.count(i)) << "e" << i;
}

}  // namespace
