#include "engine/log/log.h"
#include "engine/storage/storage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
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

namespace {
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
}  // namespace

// What is at the store's path may be the player's progress: if it cannot be read, or a corrupt
// file cannot be copied aside, nothing overwrites it.
TEST_F(StoreTest, AFileThatCannotBeReadOrKeptAsideIsNeverOverwritten) {
  struct Case {
    const char* what;
    std::function<fs::path()> make;  // lays out the case and returns the store's file
    std::string content;             // what the file holds (none for a directory)
    bool asRootToo;
  };
  const std::string good = "{\"TwinRun_Coins\": 500, \"TwinRun_Level\": 9}";
  const fs::path longName = dir / std::string(250, 'p');  // + ".corrupt-1" passes the name limit
  Case cases[] = {
      {"a directory", [&] { fs::create_directories(file / "inside"); return file; }, "", true},
      {"no read permission",
       [&] {
         Write(good);
         fs::permissions(file, fs::perms::none);
         return file;
       },
       good, false},
      {"corrupt, and the copy's name is too long",
       [&] {
         std::ofstream(longName) << "{broken";
         return longName;
       },
       "{broken", true},
  };
  for (auto& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (!c.asRootToo && ::geteuid() == 0) continue;  // root reads whatever the permissions say
    const fs::path f = c.make();
    LogCapture log;
    PrefStore s(f);
    EXPECT_FALSE(s.HasKey("TwinRun_Coins")) << c.what;
    EXPECT_FALSE(s.Saving()) << c.what;
    s.SetInt("TwinRun_Coins", 1);
    s.SetInts({{"TwinRun_Coins", 2}, {"TwinRun_Level", 2}});
    EXPECT_EQ(s.GetInt("TwinRun_Coins"), 2) << c.what;  // play goes on from memory
    EXPECT_TRUE(s.Stored().empty()) << c.what;
    const auto warnings = log.Texts(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u) << c.what;
    EXPECT_NE(warnings[0].find("progress is not being saved"), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[0].find("; kept aside as"), std::string::npos) << warnings[0];
    fs::path aside = f;
    aside += ".corrupt-1";
    std::error_code ec;
    EXPECT_FALSE(fs::exists(aside, ec)) << c.what;
    if (c.content.empty()) {
      EXPECT_TRUE(fs::is_directory(f / "inside")) << c.what;
    } else {
      fs::permissions(f, fs::perms::owner_read, fs::perm_options::add);
      EXPECT_EQ(Slurp(f), c.content) << c.what;
    }
  }
}

TEST_F(StoreTest, ACorruptCopyNeverReplacesOrFollowsWhatIsThere) {
  fs::path target = dir / "elsewhere.txt";
  std::ofstream(target) << "keep";
  fs::create_symlink(target, dir / "prefs.json.corrupt-1");  // dangling or not, it is taken
  Write("{broken");
  LogCapture log;
  PrefStore s(file);
  EXPECT_TRUE(s.Saving());
  EXPECT_EQ(Slurp(target), "keep");
  EXPECT_EQ(Slurp(dir / "prefs.json.corrupt-2"), "{broken");
}

// A data directory where saving fails (here the temporary file's name is taken by a directory):
// one warning, the values in memory, and Stored() tells what is really on disk.
TEST_F(StoreTest, AFailingSaveWarnsOnceAndStoredTellsWhatIsOnDisk) {
  Write("{\"TwinRun_Coins\": 7}");
  fs::create_directories(dir / "prefs.json.tmp");
  LogCapture log;
  PrefStore s(file);
  EXPECT_TRUE(s.Saving());
  s.SetInt("TwinRun_Coins", 8);
  s.SetInts({{"TwinRun_Coins", 9}, {"TwinRun_Level", 3}});
  EXPECT_FALSE(s.Saving());
  EXPECT_EQ(s.GetInt("TwinRun_Coins"), 9);
  EXPECT_EQ(s.Stored(), (std::map<std::string, int>{{"TwinRun_Coins", 7}}));
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
  EXPECT_TRUE(fs::is_directory(dir / "prefs.json.tmp"));
  EXPECT_EQ(PrefStore(file).GetInt("TwinRun_Coins"), 7);
  // Once the way is clear again, the next change is saved whole.
  fs::remove_all(dir / "prefs.json.tmp");
  s.SetInt("TwinRun_Level", 4);
  EXPECT_TRUE(s.Saving());
  EXPECT_EQ(s.Stored(), (std::map<std::string, int>{{"TwinRun_Coins", 9}, {"TwinRun_Level", 4}}));
  EXPECT_EQ(PrefStore(file).GetInt("TwinRun_Coins"), 9);
}

TEST_F(StoreTest, SeveralValuesAreOneSave) {
  PrefStore s(file);
  const int before = s.Commits();
  s.SetInts({{"TwinRun_Coins", 40}, {"TwinRun_Level", 6}});
  EXPECT_EQ(s.Commits(), before + 1);
  PrefStore back(file);
  EXPECT_EQ(back.GetInt("TwinRun_Coins"), 40);
  EXPECT_EQ(back.GetInt("TwinRun_Level"), 6);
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
