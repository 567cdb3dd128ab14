// --branches: input scripts played from the same start as the main run, each forked from it where
// its input first differs. Each branch must end exactly as a run of its own would: the same
// report byte for byte, the same progress store and analytics file in its own data directory.
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {


// A file that cannot be opened reads as an empty string, so two missing files would compare equal;
// that is why the test asserts that a branch's report exists before it compares.
std::string ReadAll(const fs::path& p) {
  std::stringstream ss;
  ss << std::ifstream(p, std::ios::binary).rdbuf();
  return ss.str();
}

// A short level 3 (no prompts): side lanes drop a pair that holds, so the scripts below end in
// a completion, a fall, or a fall further on.
constexpr const char* kLevels = "notes#r1#notes#r1#notes#r1/r1/r2/r2/r1/r3/r1/f;2,1;3,1;5,1#";
// The runs being compared must begin with the same progress, so this text is put back before each
// of them.
constexpr const char* kStored = R"({"TwinRun_Coins": 5, "TwinRun_Level": 3})";

struct BranchesTest : ::testing::Test {
  // The process id and the test name keep tests that run side by side out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("twinrun-branches-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  BranchesTest() {
    // A directory left behind by an earlier process with the same id would otherwise bring its old
    // outputs in.
    fs::remove_all(dir);
    fs::create_directories(dir);
    Put(dir / "levels.txt", kLevels);
  }
  ~BranchesTest() override { fs::remove_all(dir); }
  void Put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the program is started.
    std::ofstream(p) << text;
  }
  fs::path Sub(const char* prefix, size_t i) const {
    std::string name = prefix;
    name += std::to_string(i);
    return dir / name;
  }
  // Seed, level and course are the same for every run, which leaves the input script as the only
  // thing that can make two results differ.
  std::string Common() const {
    return "--headless --seed 7 --level 3 --frames 900 --until-result --level-text " + (dir / "levels.txt").string();
  }
};

TEST_F(BranchesTest, EachBranchEndsAsARunOfItsOwn) {
  // The script with "5000 down" has its extra change beyond the 900 frames that Common allows, so
  // it must end exactly as main does.
  const std::string main = "0 down\n3 up\n";
  // Differing at frame 0, at the first toggle, later on, never, and only after the main run ended.
  const std::vector<std::string> scripts = {"",
                                            "0 down\n",
                                            "0 down\n3 up\n40 down\n",
                                            "0 down\n3 up\n40 down\n70 up\n",
                                            "0 down\n5 up\n",
                                            main,
                                            main + "5000 down\n"};
  Put(dir / "main.txt", main);
  Put(dir / "data/prefs.json", kStored);
  // The comment and the empty line stand in a list that must be accepted, so they also check that
  // both are skipped.
  std::string list = "# input, report, data directory\n\n";
  for (size_t i = 0; i < scripts.size(); ++i) {
    const fs::path b = Sub("b", i);
    Put(b / "in.txt", scripts[i]);
    fs::create_directories(b / "data");
    // Tabs separate the three fields; the first case of the bad lists below shows that spaces do
    // not.
    list += (b / "in.txt").string() + "\t" + (b / "r.json").string() + "\t" + (b / "data").string() + "\n";
  }
  Put(dir / "branches.txt", list);
  // Once one after another and once three together: the number of branches running at a time must
  // not show in their results.
  for (int jobs : {1, 3}) {
    for (size_t i = 0; i < scripts.size(); ++i) {
      const fs::path b = Sub("b", i);
      // Outputs of the round before are removed, or a branch that wrote nothing would pass on the
      // files left from it.
      fs::remove_all(b / "data");
      fs::remove(b / "r.json");
      fs::create_directories(b / "data");
    }
    fs::remove_all(dir / "data");
    Put(dir / "data/prefs.json", kStored);
    ProgramRun r = RunTwinrun(Common() + " --input " + (dir / "main.txt").string() + " --report " + (dir / "r.json").string() +
                          " --data-dir " + (dir / "data").string() + " --branches " + (dir / "branches.txt").string() +
                          " --branch-jobs " + std::to_string(jobs));
    ASSERT_EQ(r.code, 0) << r.output;
    for (size_t i = 0; i < scripts.size(); ++i) {
      SCOPED_TRACE("branch " + std::to_string(i) + ", " + std::to_string(jobs) + " at a time: " + scripts[i]);
      const fs::path b = Sub("b", i);
      const fs::path own = Sub("own", i);
      fs::remove_all(own);
      // The branch's data directory was left empty while this run is given the stored progress, so
      // the two stores agree when a branch takes its start from the main run's store.
      Put(own / "data/prefs.json", kStored);
      ProgramRun s = RunTwinrun(Common() + " --input " + (b / "in.txt").string() + " --report " + (own / "r.json").string() +
                            " --data-dir " + (own / "data").string());
      ASSERT_EQ(s.code, 0) << s.output;
      ASSERT_TRUE(fs::exists(b / "r.json"));
      EXPECT_EQ(ReadAll(b / "r.json"), ReadAll(own / "r.json"));
      EXPECT_EQ(ReadAll(b / "data/prefs.json"), ReadAll(own / "data/prefs.json"));
      // A run of its own records events from its first frame, so a branch that forks at frame 40
      // must also have those from before the fork.
      EXPECT_EQ(ReadAll(b / "data/analytics.jsonl"), ReadAll(own / "data/analytics.jsonl"));
    }
    // The main run keeps its own store and report.
    const fs::path own = dir / "own-main";
    fs::remove_all(own);
    Put(own / "data/prefs.json", kStored);
    // The same script without --branches: forking must leave no trace in the main run's report or
    // store.
    ASSERT_EQ(RunTwinrun(Common() + " --input " + (dir / "main.txt").string() + " --report " + (own / "r.json").string() +
                         " --data-dir " + (own / "data").string()).code, 0);
    EXPECT_EQ(ReadAll(dir / "r.json"), ReadAll(own / "r.json"));
    EXPECT_EQ(ReadAll(dir / "data/prefs.json"), ReadAll(own / "data/prefs.json"));
  }
  // The scripts do end differently, so the comparison above is not of one result seven times.
  EXPECT_NE(ReadAll(dir / "b1/r.json"), ReadAll(dir / "b5/r.json"));
  // These two share their input until the release at frame 70, so a late fork must change the
  // result as well.
  EXPECT_NE(ReadAll(dir / "b2/r.json"), ReadAll(dir / "b3/r.json"));
}

TEST_F(BranchesTest, BadListsNameTheFileAndLineExitTwoAndWriteNothing) {
  Put(dir / "in.txt", "0 down\n");
  Put(dir / "bad_script.txt", "0 sideways\n");
  const std::string in = (dir / "in.txt").string(), rep = (dir / "out/r.json").string(), data = (dir / "bd").string();
  // The report's directory has to exist, or the lists would be refused for that and not for the
  // mistake each one is about.
  fs::create_directories(dir / "out");
  struct Case {
    std::string list, extra, says;
  };
  const std::vector<Case> cases = {
      {in + " " + rep + " " + data + "\n", "", "branches.txt: line 1: expected INPUT, REPORT and DATADIR"},
      {"\n" + in + "\t" + rep + "\n", "", "branches.txt: line 2: expected INPUT, REPORT and DATADIR"},
      {in + "\t" + rep + "\t\n", "", "line 1: expected"},
      {(dir / "bad_script.txt").string() + "\t" + rep + "\t" + data + "\n", "", "bad_script.txt: line 1"},
      {(dir / "missing.txt").string() + "\t" + rep + "\t" + data + "\n", "", "branches.txt: line 1: " + (dir / "missing.txt").string() + ": cannot be read"},
      {in + "\t" + rep + "\t" + data + "\n" + in + "\t" + rep + "\t" + data + "2\n", "", "line 2: " + rep + ": a report named twice"},
      {in + "\t" + (dir / "r.json").string() + "\t" + data + "\n", "", "a report named twice"},
      {in + "\t" + (dir / "nowhere/r.json").string() + "\t" + data + "\n", "", "cannot be written (no directory"},
      {in + "\t" + rep + "\t" + (dir / "data").string() + "\n", "", "the main run's data directory"},
      {in + "\t" + rep + "\t" + data + "\n", " --log " + (dir / "log.txt").string(), "cannot be combined with --log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list + c.extra);
    Put(dir / "branches.txt", c.list);
    ProgramRun r = RunTwinrun(Common() + " --input " + in + " --report " + (dir / "r.json").string() + " --data-dir " +
                          (dir / "data").string() + " --branches " + (dir / "branches.txt").string() + c.extra);
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir / "r.json"));
    EXPECT_FALSE(fs::exists(rep));
    // No store was put there beforehand, so a file here could only come from a run that went
    // ahead.
    EXPECT_FALSE(fs::exists(dir / "data/prefs.json"));
  }
  // The list left by the last case is well formed, since only --log was wrong there, so this
  // refusal comes from the mode alone.
  ProgramRun r = RunTwinrun("--offscreen --frames 1 --branches " + (dir / "branches.txt").string() + " --data-dir " +
                        (dir / "data").string());
  EXPECT_EQ(r.code, 2) << r.output;
  EXPECT_NE(r.output.find("--branches plays headless only"), std::string::npos) << r.output;
  // The number of jobs is checked even when no --branches is given.
  r = RunTwinrun("--headless --frames 1 --branch-jobs 0 --data-dir " + (dir / "data").string());
  EXPECT_EQ(r.code, 2) << r.output;
}

}  // namespace
