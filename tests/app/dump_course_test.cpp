// --dump-course: the first build written as JSON, and its bad-input paths.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {
// What one run leaves for the tests to judge: its exit code and everything it wrote to standard
// error.
struct Result {
  int code;
  std::string err;
};

// GoogleTest builds a new fixture for each test, so each one starts with an empty directory; the
// process id in its name keeps test processes running side by side apart.
class DumpCourse : public ::testing::Test {
 protected:
  DumpCourse() : dir(fs::temp_directory_path() / ("twinrun_dump_" + std::to_string(::getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~DumpCourse() override { fs::remove_all(dir); }
  Result Run(const std::string& args) {
    const std::string errFile = (dir / "stderr.txt").string();
    // The shell splits this string, so args may hold several options; only standard error is kept,
    // and the redirection empties its file on each run.
    const std::string cmd = std::string(TWINRUN_BINARY) + " --headless --data-dir " + (dir / "data").string() + " " +
                            args + " >/dev/null 2>" + errFile;
    int status = std::system(cmd.c_str());
    std::ifstream in(errFile);
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // std::system returns a wait status rather than the exit code: on Linux an exit with 2 arrives
    // as 512, which WEXITSTATUS turns back into 2.
    return {WEXITSTATUS(status), err};
  }
  fs::path dir;
};

TEST_F(DumpCourse, WritesTheFirstBuildFromTheGivenLevelText) {
  const fs::path out = dir / "course.json";
  Result r = Run("--frames 3 --level-text " TWINRUN_FIXTURES "/levels/dump_course.txt --dump-course " + out.string());
  ASSERT_EQ(r.code, 0) << r.err;
  std::ifstream in(out);
  const nlohmann::json d = nlohmann::json::parse(in);
  EXPECT_EQ(d["levelEntryId"].get<int>(), 1);
  EXPECT_EQ(d["PanelCount"].get<int>(), 4);
  // Pieces of 20, 10 and 20 from -10: the finish at 40, the row after it.
  EXPECT_EQ(d["finDist"].get<double>(), 40.0);
  EXPECT_EQ(d["finRoadDist"].get<double>(), 40.0);
  // 40 + 3 + 26 + 11 = 80; whole numbers this small are exact in a double, so comparing with
  // equality works.
  EXPECT_EQ(d["finDist_End"].get<double>(), 40.0 + 3 + 13 * 2 + 11);
  EXPECT_EQ(d["Sliced_Total"].get<int>(), 0);

  const auto& objects = d["objects"];
  ASSERT_TRUE(objects.is_array());
  EXPECT_EQ(objects[0]["path"].get<std::string>(), "BG_Parent/Env_Parent");
  std::vector<std::string> top;
  bool gapHidden = false;
  for (const auto& o : objects) {
    const std::string path = o["path"].get<std::string>();
    // Checked before the reads below, because operator[] on a const json object must not be given
    // a missing key.
    for (const char* k : {"name", "position", "euler", "scale", "active"}) ASSERT_TRUE(o.contains(k)) << path;
    // One slash marks a direct child of a root: "BG_Parent/1,0.5(Clone)" counts, its own child
    // "BG_Parent/1,0.5(Clone)/1,0.5" does not.
    if (std::count(path.begin(), path.end(), '/') == 1) top.push_back(o["name"].get<std::string>());
    if (path == "BG_Parent/1,0.5(Clone)/1,0.5") gapHidden = !o["active"].get<bool>();
  }
  const std::vector<std::string> want{"Env_Parent", "1(Clone)",   "coins_line(Clone)", "1,0.5(Clone)", "2(Clone)",
                                      "block(Clone)", "finish(Clone)", "reward_2", "reward_5", "GameObject", "GameObject"};
  // Order and repeats count too, hence the two GameObject entries.
  EXPECT_EQ(top, want);
  // Also fails if the inner piece is absent, as the flag then stays false.
  EXPECT_TRUE(gapHidden);
}

TEST_F(DumpCourse, BadInputIsReportedAndNothingIsWritten) {
  struct Case {
    std::string args, message;
  } cases[] = {
      {"--frames 1 --dump-course " + (dir / "no/such/dir/c.json").string(), "cannot be written"},
      {"--frames 0 --dump-course " + (dir / "c.json").string(), "no level was built"},
      {"--frames 1 --level-text " + (dir / "missing.txt").string() + " --dump-course " + (dir / "c.json").string(),
       "missing.txt: cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Run(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The cases share one directory, so a file written by one would fail the later ones too.
    EXPECT_FALSE(fs::exists(dir / "c.json"));
  }
}

}  // namespace
