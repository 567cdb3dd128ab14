#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"
#include "services/AdsDisplay.h"

#include <gtest/gtest.h>

#include <climits>

using namespace engine;

namespace {

TextAssetRef LevelText(std::string s) { return std::make_shared<TextAsset>(TextAsset{"test", std::move(s)}); }

// A controller on an inactive object, so settings can be made before its creation step runs.
struct ControllerTest : ::testing::Test {
  Runtime rt;
  Object* holder = nullptr;
  GameManager* gm = nullptr;
  ControllerTest() {
    RegisterGameComponents();
    SetLogEcho(false);
    holder = CreateObject("GameManager");
    holder->SetActive(false);
    gm = holder->AddComponent<GameManager>();
    gm->SpawnTxt = LevelText("free#1/2#free#1/2/3#free");
  }
  ~ControllerTest() override {
    SetLogEcho(true);
    Ads::AdsDisplay::DeleteSave = -1;
  }
  void Create() { holder->SetActive(true); }
  void Frame() { rt.Frame(1.0f / 30); }
};

}  // namespace

TEST(CameraPresets, ParseLikeTheDeviceFormat) {
  struct Case { const char* text; std::vector<Vec3> want; } cases[] = {
      {"0,90;-60,45;0,0;0,-75", {{0, 90, 0}, {-60, 45, 0}, {0, 0, 0}, {0, -75, 0}}},
      {"10,20;", {{10, 20, 0}, {0, 0, 0}}},
      {"5", {{5, 0, 0}}},
      {"1,2,3,4", {{1, 2, 3}}},
      {"", {{0, 0, 0}}},
      {" 1.5 , x ,-2", {{1.5f, 0, -2}}},
      {";;", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
  };
  for (auto& c : cases) EXPECT_EQ(GameManager::ParseCameraRotations(c.text), c.want) << "'" << c.text << "'";
}

TEST_F(ControllerTest, CreationReadsStoredProgressUnlessSaveLoadIsOff) {
  rt.prefs.SetInt("TwinRun_Coins", 42);
  rt.prefs.SetInt("TwinRun_Level", 7);
  Create();
  EXPECT_EQ(GameManager::instance, gm);
  EXPECT_EQ(gm->CoinsTotal, 42);
  EXPECT_EQ(gm->Level, 7);
  EXPECT_EQ(TargetFrameRate(), 30);
}

TEST_F(ControllerTest, SaveLoadOffIgnoresTheStore) {
  rt.prefs.SetInt("TwinRun_Coins", 42);
  rt.prefs.SetInt("TwinRun_Level", 7);
  gm->SaveLoad = false;
  Create();
  EXPECT_EQ(gm->CoinsTotal, 0);
  EXPECT_EQ(gm->Level, 1);
}

TEST_F(ControllerTest, ForceLevelBeatsDeletionWhichBeatsTheStore) {
  struct Case {
    bool deleteSave;
    int forceLevel;
    int flagBefore;
    int wantLevel;
    bool wantKeyKept;
  } cases[] = {
      {false, -1, -1, 7, true},  // stored level
      {true, -1, -1, 1, false},  // first load of the process deletes it
      {true, -1, 1, 7, true},    // later loads read it again
      {true, 3, -1, 3, false},   // ForceLevel wins, the deletion still happens
      {false, 0, -1, 0, true},   // 0 counts as set
  };
  for (auto& c : cases) {
    Runtime local;
    local.prefs.SetInt("TwinRun_Level", 7);
    Ads::AdsDisplay::DeleteSave = c.flagBefore;
    Object* o = CreateObject("gm");
    o->SetActive(false);
    auto* g = o->AddComponent<GameManager>();
    g->SpawnTxt = LevelText("#1#");
    g->DeleteSave = c.deleteSave;
    g->ForceLevel = c.forceLevel;
    o->SetActive(true);
    EXPECT_EQ(g->Level, c.wantLevel) << c.deleteSave << " " << c.forceLevel << " " << c.flagBefore;
    EXPECT_EQ(local.prefs.HasKey("TwinRun_Level"), c.wantKeyKept);
    if (c.deleteSave) {
      EXPECT_EQ(Ads::AdsDisplay::DeleteSave, 1);
    }
  }
}

TEST_F(ControllerTest, StartParsesPresetsAndBuildsTheLevel) {
  gm->CameraRotations = "1,2;3";
  Create();
  Frame();
  EXPECT_EQ(gm->camRotations, (std::vector<Vec3>{{1, 2, 0}, {3, 0, 0}}));
  EXPECT_EQ(gm->levelEntryId, 1);
  EXPECT_EQ(gm->PanelCount, 2);
  EXPECT_EQ(gm->Moving, -1);
  EXPECT_EQ(gm->GameOver, 0);
  ASSERT_TRUE(gm->BG_Parent);
  EXPECT_EQ(gm->BG_Parent->Parent(), holder);
  EXPECT_EQ(gm->BG_Parent->Child(0)->Name(), "Env_Parent");
}

TEST_F(ControllerTest, BeforeStartTheRunIsIdle) {
  Create();
  EXPECT_EQ(gm->Moving, 0);
  EXPECT_EQ(gm->GameOver, 0);
  EXPECT_EQ(gm->finDist, -1);
}

// ---- Level selection ---------------------------------------------------------------------
namespace {
struct Pick {
  int levelEntryId;
  std::vector<std::string> segments;
  std::vector<std::string> info;
};
Pick Select(const std::string& levels, std::optional<std::string> after, int level) {
  Runtime rt;
  Object* o = CreateObject("gm");
  o->SetActive(false);
  auto* g = o->AddComponent<GameManager>();
  g->SpawnTxt = LevelText(levels);
  if (after) g->AfterSequenceTxt = LevelText(*after);
  g->Level = level;
  LogCapture log;
  g->FormationSpawn();
  return {g->levelEntryId, g->strPub3_Level, log.Texts(LogLevel::Info)};
}
}  // namespace

TEST(LevelSelection, EntriesAfterSequenceAndClamps) {
  const std::string five = "free#A/B#free#C#end";  // two courses and a trailing entry
  const std::string four = "free#A/B#free#C";      // two courses, the last entry is course 2
  struct Case {
    std::string levels;
    std::optional<std::string> after;
    int level;
    std::vector<std::string> want;
  } cases[] = {
      {"free#A/B#free", std::nullopt, 1, {"A", "B"}},
      {five, "2,1", 1, {"A", "B"}},
      {five, "2,1", 2, {"C"}},
      {five, "2,1", 3, {"C"}},          // level 2's course
      {five, "2,1", 4, {"A", "B"}},     // level 1's course
      {five, "2,1", 5, {"C"}},
      {four, "2,1", 2, {"A", "B"}},     // the last course already hands over
      {four, "2,1", 3, {"C"}},
      {five, std::nullopt, 9, {"end"}}, // beyond the text: the last entry
      {five, "0", 3, {"end"}},          // 0 names no entry: the clamped body stays
      {five, " -2 ", 3, {"end"}},
      {five, "x", 3, {"end"}},
      {five, "2,1", 0, {"free"}},       // level 0 or less: entry 0, never the sequence
      {five, "2,1", -3, {"free"}},
      {"a b\r\n/ x c X/\n", std::nullopt, 0, {"ab", "cX", ""}},
      {"#", std::nullopt, 1, {""}},
      // Stored levels at the ends of the int range: 2L - 1 and L - h - 1 need 64 bits.
      {five, "2,1", 1 << 30, {"A", "B"}},  // p = 2^30 - 3, k = 1
      {five, "2,1", INT_MAX, {"C"}},       // p = 2^31 - 4, k = 0
      {five, "2,1", INT_MIN, {"free"}},
      {five, "2,2,1", (1 << 30) + 1, {"A", "B"}},  // k = p mod 3 = 2 exactly (a float quotient misses it)
  };
  for (auto& c : cases) {
    Pick p = Select(c.levels, c.after, c.level);
    EXPECT_EQ(p.segments, c.want) << c.levels << " level " << c.level;
  }
}

TEST(LevelSelection, AfterSequenceLogLine) {
  Pick p = Select("free#A/B#free#C#end", "2,1", 3);
  ASSERT_EQ(p.info.size(), 1u);
  EXPECT_EQ(p.info[0], "AfterSeq: Lvl: 3 ,c_Lvl: 5 - [lvl]: 2 ,varInt: 3 ,arrId: 1 ,arrLenght: 5 -- Level Str:C");
  EXPECT_TRUE(Select("free#A/B#free", std::nullopt, 1).info.empty());
  EXPECT_TRUE(Select("free#A/B#free", "1", 1).info.empty());  // 1 < n - 1
  EXPECT_EQ(Select("free#A/B#free#C#end", "x", 3).info.size(), 1u);  // still logged
  // [lvl] divides v by 2 truncating: an element 0 gives v = -1 and [lvl] 1.
  p = Select("free#A/B#free#C#end", "0", 3);
  ASSERT_EQ(p.info.size(), 1u);
  EXPECT_NE(p.info[0].find("[lvl]: 1 ,varInt: -1 "), std::string::npos) << p.info[0];
  // The largest level writes its entry number whole.
  p = Select("free#A/B#free#C#end", "2,1", INT_MAX);
  ASSERT_EQ(p.info.size(), 1u);
  EXPECT_NE(p.info[0].find("Lvl: 2147483647 ,c_Lvl: 4294967293 "), std::string::npos) << p.info[0];
  EXPECT_EQ(p.levelEntryId, INT_MAX);
}

TEST(LevelSelection, NoLevelTextSwitchesTheControllerOff) {
  Runtime rt;
  Object* o = CreateObject("gm");
  o->SetActive(false);
  auto* g = o->AddComponent<GameManager>();
  g->strPub3_Level = {"stale"};
  g->FormationSpawn();
  EXPECT_FALSE(g->Enabled());
  EXPECT_TRUE(g->strPub3_Level.empty());
}
