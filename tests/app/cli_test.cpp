// The program as a player or a script runs it: flags, bad files, exit codes, the report.
#include "support/program_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {


struct CliTest : ::testing::Test {
  // The process id and the test name give each test its own directory, also when several run at
  // once.
  fs::path dir = fs::temp_directory_path() / ("twinrun-cli-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  CliTest() {
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
  }
  ~CliTest() override { fs::remove_all(dir); }
  // Points the program at the test's own store, so a run neither reads nor changes progress kept
  // elsewhere.
  std::string Data() const { return "--data-dir " + (dir / "data").string(); }
  void Put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
};

}  // namespace

TEST_F(CliTest, OneFrameReportsTheStartedLevel) {
  auto r = RunTwinrun("--headless --frames 1 --report " + (dir / "r.json").string() + " " + Data());
  ASSERT_EQ(r.code, 0) << r.output;
  auto j = nlohmann::json::parse(std::ifstream(dir / "r.json"));
  EXPECT_EQ(j["frames"], 1);
  // The data directory is empty at this point, so level 1 is the program's default and not
  // something it read.
  EXPECT_EQ(j["Level"], 1);
  EXPECT_EQ(j["levelEntryId"], 1);
  EXPECT_EQ(j["GameOver"], 0);
  EXPECT_EQ(j["Moving"], -1);
  // The number of panels depends on the level's content, so only a lower bound is asked for.
  EXPECT_GE(j["PanelCount"].get<int>(), 1);
  EXPECT_TRUE(j["log"].contains("info"));
  EXPECT_TRUE(j["stored"].is_object());
}

TEST_F(CliTest, LevelFlagPlaysThatLevelAndStoredProgressIsRead) {
  Put(dir / "data/prefs.json", R"({"TwinRun_Coins": 33, "TwinRun_Level": 2})");
  auto r = RunTwinrun("--headless --frames 1 --report " + (dir / "r.json").string() + " " + Data());
  ASSERT_EQ(r.code, 0) << r.output;
  auto j = nlohmann::json::parse(std::ifstream(dir / "r.json"));
  EXPECT_EQ(j["Level"], 2);
  EXPECT_EQ(j["CoinsTotal"], 33);
  // The entry id is not the level number: level 1 reports entry 1 in the test above, and level 2
  // reports entry 3 here.
  EXPECT_EQ(j["levelEntryId"], 3);
  r = RunTwinrun("--headless --frames 1 --level 3 --report " + (dir / "r.json").string() + " " + Data());
  j = nlohmann::json::parse(std::ifstream(dir / "r.json"));
  // The flag wins over the stored level. The first run wrote 2 to this same report, so a 3 can
  // only come from the second.
  EXPECT_EQ(j["Level"], 3);
}

// The arguments cover an unknown flag, a missing value, two modes that exclude each other, and
// numbers that are words, negative, fractional or too large. "3x" has to fail as a whole, where a
// parser that stops at the first letter would read 3.
TEST_F(CliTest, BadFlagsPrintUsageAndExitTwo) {
  // Numbers out of range are refused, not clamped or wrapped.
  for (std::string args : {"--no-such-flag", "--frames minus", "--frames -4", "--headless --offscreen", "--level",
                           "--frames 99999999999999999999999", "--frames 1.5", "--seed 99999999999999999999999",
                           "--seed -1", "--level 99999999999", "--level -2", "--level 3x"}) {
    auto r = RunTwinrun(args + " " + Data());
    EXPECT_EQ(r.code, 2) << args << "\n" << r.output;
    EXPECT_NE(r.output.find("Usage"), std::string::npos) << args;
  }
  // Asking for the usage is not an error, so the same text that goes with exit code 2 above comes
  // with 0 here.
  EXPECT_EQ(RunTwinrun("--help").code, 0);
}

TEST_F(CliTest, BadFilesNameTheFileAndPlaceExitTwoAndStoreNothing) {
  // This store is the witness for all cases below: each refused run must leave it as it is.
  Put(dir / "data/prefs.json", R"({"TwinRun_Coins": 5})");
  Put(dir / "in.txt", "0 down\n7 sideways\n");
  // The length is passed because the text holds a zero byte; built from the pointer alone, the
  // string would end right after the #. That byte is on the second line, the one the message must
  // name.
  Put(dir / "bin.txt", std::string("1/1\n#\0oops", 11));
  // A string where a number belongs. The file is valid JSON, so the message gives the place as a
  // path through the document and not as line and column.
  Put(dir / "assets/scenes/game.json", R"({"objects": [{"name": "GameManager", "components": [{"type": "GameManager", "MoveSpeed": "fast"}]}]})");
  // A well-formed scene outside the asset root, so that the refusal is due to the name and not to
  // the content.
  Put(dir / "outside.json", R"({"objects": [{"name": "Outside"}]})");
  // 1e999 is correct JSON syntax but beyond the largest double, about 1.8e308, so the parser
  // itself stops and reports line and column.
  Put(dir / "huge/scenes/game.json", R"({"objects": [{"name": "GameManager", "position": [0, 1e999, 0]}]})");
  fs::create_directories(dir / "adir");
  std::string big;
  while (big.size() <= (1u << 20)) big += "r1/";
  // The loop adds three bytes at a time and ends at 1048578, just two above 1 << 20, so the size
  // check is tried close to its limit.
  Put(dir / "big.txt", big);
  // env is set for the single run only; where it is given, it moves the asset root to one of the
  // directories made above, which hold nothing but the broken scene.
  struct Case { std::string args, env, want; } cases[] = {
      {"--headless --input " + (dir / "in.txt").string(), "", "in.txt: line 2: unknown change 'sideways'"},
      {"--headless --input " + (dir / "none.txt").string(), "", "none.txt: cannot be read"},
      {"--headless --level-text " + (dir / "bin.txt").string(), "", "bin.txt: line 2: not a text file"},
      {"--headless --scene nowhere", "", "nowhere.json: cannot be read"},
      // A scene is a name under the asset root's scenes/, never a path to a file elsewhere.
      {"--headless --scene " + (dir / "outside.json").string(), "", "outside.json': not a plain name"},
      {"--headless --scene ../../../../../../../.." + (dir / "outside").string(), "", "outside': not a plain name"},
      {"--headless --scene ../scenes/game", "", "scene name '../scenes/game': not a plain name"},
      {"--headless --scene .", "", "scene name '.': not a plain name"},
      {"--headless --scene ''", "", "scene name '': not a plain name"},
      {"--headless", "TWINRUN_ASSETS=" + (dir / "assets").string(), "game.json: /objects/0/components/0/MoveSpeed: expected a number"},
      {"--headless", "TWINRUN_ASSETS=" + (dir / "huge").string(), "game.json: line 1, column 54: number overflow parsing '1e999'"},
      // A directory is not a text, and a text has a size limit (an endless stream too).
      {"--headless --input " + (dir / "adir").string(), "", "adir: is a directory"},
      {"--headless --level-text " + (dir / "adir").string(), "", "adir: is a directory"},
      {"--headless --after-sequence " + (dir / "adir").string(), "", "adir: is a directory"},
      {"--headless --level-text " + (dir / "big.txt").string(), "", "big.txt: larger than 1 MB"},
      {"--headless --level-text /dev/zero", "", "/dev/zero: larger than 1 MB"},
      // Every output is checked before the run appends to the analytics file.
      {"--headless --report " + (dir / "nowhere/r.json").string(), "", "r.json: cannot be written (no directory"},
      {"--headless --report " + (dir / "adir").string(), "", "adir: is a directory"},
      {"--headless --screenshot " + (dir / "nowhere/s.png").string(), "", "s.png: cannot be written (no directory"},
      {"--headless --dump-course " + (dir / "adir").string(), "", "adir: is a directory"},
  };
  for (auto& c : cases) {
    auto r = RunTwinrun(c.args + " --frames 3 " + Data(), c.env);
    EXPECT_EQ(r.code, 2) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.want), std::string::npos) << r.output;
    std::ifstream in(dir / "data/prefs.json");
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    // Compared as text, so even a store written back with equal values in another layout would be
    // noticed.
    EXPECT_EQ(kept, R"({"TwinRun_Coins": 5})");
    EXPECT_FALSE(fs::exists(dir / "data/analytics.jsonl")) << c.args;
  }
}

TEST_F(CliTest, ALeadingByteOrderMarkIsDropped) {
  // Level 3 plays the course the after-sequence names: level 2's, of two segments.
  const std::string bom = "\xEF\xBB\xBF";
  // Level 1 is the course r1 and level 2 is r1/r1. A PanelCount of 2 therefore needs both this
  // text and the after-sequence to be read correctly behind their marks.
  Put(dir / "levels.txt", bom + "notes#r1#notes#r1/r1#end");
  Put(dir / "after.txt", bom + "2");
  // The mark comes directly before the frame number, so if it were kept the first line would no
  // longer begin with a number.
  Put(dir / "in.txt", bom + "0 down\n");
  auto r = RunTwinrun("--headless --frames 1 --level 3 --level-text " + (dir / "levels.txt").string() +
                      " --after-sequence " + (dir / "after.txt").string() + " --input " + (dir / "in.txt").string() +
                      " --report " + (dir / "r.json").string() + " " + Data());
  ASSERT_EQ(r.code, 0) << r.output;
  auto j = nlohmann::json::parse(std::ifstream(dir / "r.json"));
  EXPECT_EQ(j["PanelCount"], 2);
}

// A store that cannot be read is never replaced, and the report says progress is not saved.
TEST_F(CliTest, AStoreThatCannotBeReadIsLeftAloneAndTheReportSaysSo) {
  // A directory with something in it stands where the store file belongs: it cannot be read as a
  // file, a plain remove fails on it, and a file cannot be renamed over it. The inner directory
  // shows afterwards whether anything was lost.
  fs::create_directories(dir / "data/prefs.json/mine");
  auto r = RunTwinrun("--headless --frames 2 --report " + (dir / "r.json").string() + " " + Data());
  ASSERT_EQ(r.code, 0) << r.output;
  // Setting aside is for a store that can be read but not parsed, as in the next test; here
  // nothing may be moved.
  EXPECT_EQ(r.output.find("kept aside as"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("progress is not being saved"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::is_directory(dir / "data/prefs.json/mine"));
  auto j = nlohmann::json::parse(std::ifstream(dir / "r.json"));
  EXPECT_EQ(j["progressSaved"], false);
  // With nothing read, the report still has the field, as an empty object.
  EXPECT_EQ(j["stored"], nlohmann::json::object());
}

TEST_F(CliTest, CorruptStoreWarnsKeepsACopyAndPlaysFromDefaults) {
  Put(dir / "data/prefs.json", "{not json");
  auto r = RunTwinrun("--headless --frames 1 --report " + (dir / "r.json").string() + " " + Data());
  // A corrupt store does not end the run, unlike a bad input or scene file, which exits with 2.
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("kept aside"), std::string::npos) << r.output;
  // The copies are numbered, and in a fresh directory the first one gets 1.
  EXPECT_TRUE(fs::exists(dir / "data/prefs.json.corrupt-1"));
  auto j = nlohmann::json::parse(std::ifstream(dir / "r.json"));
  EXPECT_EQ(j["Level"], 1);
  EXPECT_EQ(j["CoinsTotal"], 0);
}

// The terminal shows warnings and errors; -v adds the information lines; --log keeps them all.
TEST_F(CliTest, TerminalShowsWarningsUnlessVerboseAndLogFileKeepsEveryLine) {
  const std::string run = "--headless --frames 40 " + Data();
  auto quiet = RunTwinrun(run);
  ASSERT_EQ(quiet.code, 0) << quiet.output;
  EXPECT_EQ(quiet.output.find("[info]"), std::string::npos) << quiet.output;
  // Both spellings of the flag must have the same effect.
  for (const std::string flag : {"-v", "--verbose"}) {
    auto loud = RunTwinrun(run + " " + flag);
    ASSERT_EQ(loud.code, 0) << loud.output;
    EXPECT_NE(loud.output.find("[info] LvlRes"), std::string::npos) << flag << "\n" << loud.output;
  }
  auto logged = RunTwinrun(run + " --log " + (dir / "run.log").string() + " --report " + (dir / "r.json").string());
  ASSERT_EQ(logged.code, 0) << logged.output;
  // --log alone does not make the terminal verbose: the information lines go to the file only.
  EXPECT_EQ(logged.output.find("[info]"), std::string::npos) << logged.output;
  std::ifstream in(dir / "run.log");
  std::string log((std::istreambuf_iterator<char>(in)), {});
  // The line break in the search text makes sure that the message ends there.
  EXPECT_NE(log.find("[info] LvlRes\n"), std::string::npos) << log;
  // The report still counts every line, shown or not.
  auto j = nlohmann::json::parse(std::ifstream(dir / "r.json"));
  // Each message takes one line of the file, so the information lines are what is left after
  // warnings and errors: 12 lines with 1 warning and 1 error must be reported as 10.
  EXPECT_EQ(static_cast<size_t>(j["log"]["info"].get<int>()),
            static_cast<size_t>(std::count(log.begin(), log.end(), '\n')) -
                static_cast<size_t>(j["log"]["warning"].get<int>() + j["log"]["error"].get<int>()));

  // The path's directories do not exist, so the log cannot even be opened, and that counts as a
  // wrong argument.
  auto bad = RunTwinrun(run + " --log " + (dir / "no/such/dir/run.log").string());
  EXPECT_EQ(bad.code, 2) << bad.output;
  EXPECT_NE(bad.output.find("run.log: cannot be written"), std::string::npos) << bad.output;
  // A log that fills its disk is not a success: the lines are lost.
  auto full = RunTwinrun(run + " --log /dev/full");
  // /dev/full opens like a normal file and then refuses the data for lack of space, so the failure
  // shows only in writing: exit code 1, against 2 for a log that cannot be opened.
  EXPECT_EQ(full.code, 1) << full.output;
  EXPECT_NE(full.output.find("/dev/full: the log could not be written in full"), std::string::npos) << full.output;
}

// The log is opened (and emptied) at once and the other outputs replace their files: a path named
// twice, or naming the progress store, is refused before either is touched.
TEST_F(CliTest, AFileNamedTwiceIsRefusedAndEveryFileIsKept) {
  const std::string prefs = R"({"TwinRun_Coins": 5})", script = "0 down\n5 up\n", level = "r1#end";
  Put(dir / "data/prefs.json", prefs);
  Put(dir / "in.txt", script);
  Put(dir / "level.txt", level);
  // Not a report the program could write, so any replacement shows in the comparison below.
  Put(dir / "r.json", "old report");
  const std::string in = (dir / "in.txt").string(), store = (dir / "data/prefs.json").string(),
                    report = (dir / "r.json").string();
  // Some cases spell one file in two ways, such as ./level.txt or data/../in.txt, so comparing the
  // arguments as text would not be enough. The analytics file does not exist yet, so its name must
  // be recognised without a file to look at.
  struct Case { std::string args, want; } cases[] = {
      {"--input " + in + " --log " + in, "in.txt: --log names the same file as --input"},
      {"--level-text " + (dir / "level.txt").string() + " --log " + (dir / "./level.txt").string(),
       "level.txt: --log names the same file as --level-text"},
      {"--log " + store, "prefs.json: --log names the same file as the progress store"},
      {"--log " + (dir / "data/analytics.jsonl").string(), "--log names the same file as the analytics file"},
      {"--log " + report + " --report " + report, "r.json: --report names the same file as --log"},
      {"--input " + in + " --report " + (dir / "data/../in.txt").string(), "--report names the same file as --input"},
      {"--report " + store, "--report names the same file as the progress store"},
  };
  for (auto& c : cases) {
    auto r = RunTwinrun("--headless --frames 3 " + c.args + " " + Data());
    EXPECT_EQ(r.code, 2) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.want), std::string::npos) << c.args << "\n" << r.output;
    auto text = [](const fs::path& p) {
      std::ifstream f(p);
      return std::string((std::istreambuf_iterator<char>(f)), {});
    };
    // All files are compared after each case, not just the one named twice, because opening a log
    // empties its file at once and a late refusal would already have cost the content.
    EXPECT_EQ(text(dir / "data/prefs.json"), prefs) << c.args;
    EXPECT_EQ(text(dir / "in.txt"), script) << c.args;
    EXPECT_EQ(text(dir / "level.txt"), level) << c.args;
    EXPECT_EQ(text(dir / "r.json"), "old report") << c.args;
    EXPECT_FALSE(fs::exists(dir / "data/analytics.jsonl")) << c.args;
  }
}

// Paint settings that cannot work: a warning or an error and a safe stand-in, and the run goes on.
TEST_F(CliTest, BadPaintSettingsAreReportedAndTheSceneStillPaints) {
  const std::string env = std::string("TWINRUN_ASSETS=") + TWINRUN_FIXTURES + "/bad_content";
  // The first scene has two bad settings and is listed once for each, so both messages must appear
  // and the first must not hide the second.
  struct Case { std::string scene, want; } cases[] = {
      // An atlas of no columns would divide by zero at the first splat.
      {"paint_no_columns", "Brush: splatsX 0 is not a count of atlas cells; using 1"},
      {"paint_no_columns", "Brush: splatsY -3 is not a count of atlas cells; using 1"},
      // An atlas path that climbs out of the asset root is not read.
      {"paint_outside_atlas", "image '../bad_content/textures/splats.png': not a path under the asset root"},
  };
  for (auto& c : cases) {
    auto r = RunTwinrun("--headless --frames 10 --scene " + c.scene + " --input " + TWINRUN_FIXTURES +
                            "/input/paint_click.txt --report " + (dir / "r.json").string() + " " + Data(),
                        env);
    // Unlike a value of the wrong type in a scene, which ends the program with 2, these settings
    // are replaced or left out and the run succeeds.
    EXPECT_EQ(r.code, 0) << c.scene << "\n" << r.output;
    EXPECT_NE(r.output.find(c.want), std::string::npos) << c.scene << "\n" << r.output;
    auto j = nlohmann::json::parse(std::ifstream(dir / "r.json"));
    // All 10 frames are counted, so the run was not cut short after the message.
    EXPECT_EQ(j["frames"], 10) << c.scene;
  }
}
