#include "engine/log/log.h"
#include "engine/storage/storage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

using namespace engine;
namespace fs = std::filesystem;

namespace {
struct StoreTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("twinrun-store-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path file = dir / "prefs.json";
  StoreTest() {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~StoreTest() override { fs::remove_all(dir); }
  void Write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
};
}  // namespace

TEST_F(StoreTest, MissingKeysAndRoundTrip) {
  {
    PrefStore s(file);
    EXPECT_FALSE(s.HasKey("TwinRun_Level"));
    EXPECT_EQ(s.GetInt("TwinRun_Level", 7), 7);
    s.SetInt("TwinRun_Coins", 120);
    s.SetInt("TwinRun_Level", -4);  // no range check
  }
  PrefStore s(file);
  EXPECT_EQ(s.GetInt("TwinRun_Coins"), 120);
  EXPECT_EQ(s.GetInt("TwinRun_Level"), -4);
  s.DeleteKey("TwinRun_Level");
  EXPECT_FALSE(PrefStore(file).HasKey("TwinRun_Level"));
  EXPECT_FALSE(fs::exists(dir / "prefs.json.tmp"));
}

TEST_F(StoreTest, CorruptFilesAreKeptAsideAndPlayStartsFromDefaults) {
  const char* bad[] = {"{\"TwinRun_Coins\": 5", "[1,2]", "{\"TwinRun_Coins\": \"five\"}", "", "{\"a\": 1e99}"};
  int n = 0;
  for (const char* text : bad) {
    Write(text);
    LogCapture log;
    PrefStore s(file);
    EXPECT_FALSE(s.HasKey("TwinRun_Coins")) << text;
    EXPECT_EQ(log.Count(LogLevel::Warning), 1) << text;
    ++n;
    fs::path aside = file;
    aside += ".corrupt-" + std::to_string(n);
    ASSERT_TRUE(fs::exists(aside)) << text;
    std::ifstream in(aside);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, text);  // the bad file is kept whole for a person to look at
  }
}

TEST_F(StoreTest, AnInterruptedSaveLeavesTheOldStoreWhole) {
  PrefStore(file).SetInt("TwinRun_Coins", 10);
  // A crash after the temp file was written but before the rename: the store must read as before.
  std::ofstream(dir / "prefs.json.tmp") << "{\"TwinRun_Co";
  EXPECT_EQ(PrefStore(file).GetInt("TwinRun_Coins"), 10);
}

TEST_F(StoreTest, UnwritableDirectoryIsReportedAndKeepsValuesInMemory) {
  fs::path ro = dir / "ro";
  fs::create_directories(ro);
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  PrefStore s(ro / "prefs.json");
  LogCapture log;
  s.SetInt("k", 1);
  EXPECT_TRUE(s.LastSaveFailed());
  EXPECT_EQ(s.GetInt("k"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
}

TEST(DataDir, ExplicitThenXdgThenHome) {
  fs::path base = fs::temp_directory_path() / ("twinrun-dd-" + std::to_string(::getpid()));
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  std::optional<std::string> oldXdg;
  if (const char* x = std::getenv("XDG_DATA_HOME")) oldXdg = x;
  EXPECT_EQ(ResolveDataDir((base / "given").string()), base / "given");
  ::setenv("XDG_DATA_HOME", (base / "xdg").c_str(), 1);
  EXPECT_EQ(ResolveDataDir(""), base / "xdg" / "twinrun");
  ::setenv("XDG_DATA_HOME", "relative/path", 1);  // relative values are ignored
  ::setenv("HOME", (base / "home").c_str(), 1);
  EXPECT_EQ(ResolveDataDir(""), base / "home" / ".local/share/twinrun");
  ::setenv("HOME", oldHome.c_str(), 1);
  if (oldXdg) ::setenv("XDG_DATA_HOME", oldXdg->c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  fs::remove_all(base);
}
