// The app's ads and analytics options, through the real binary.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/local_http_server.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Each test starts the built program as a child process and judges it by its exit code and the
// files it leaves in the test's own directory.
class AppServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("twinrun_app_services_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the game headless with extra arguments; returns its exit code.
  int Run(const std::string& args) {
    // The shell splits args into separate options. Each run overwrites out.txt and err.txt, so
    // they describe the latest run only.
    std::string cmd = std::string(TWINRUN_BINARY) + " --headless --data-dir " + (dir / "data").string() + " --report " +
                      (dir / "report.json").string() + " " + args + " >" + (dir / "out.txt").string() + " 2>" +
                      (dir / "err.txt").string();
    int status = std::system(cmd.c_str());
    // system() returns a wait status, not the exit code; on Linux an exit code of 2 arrives as
    // 512.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A missing file reads as an empty string, which json::parse in Report() then rejects with an
  // exception.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  json Report() { return json::parse(Read(dir / "report.json")); }

  fs::path dir;
};

}  // namespace

TEST_F(AppServicesTest, ReportListsTheAnalyticsEventsThatTheDataDirectoryHolds) {
  ASSERT_EQ(Run("--frames 60"), 0) << Read(dir / "err.txt");
  // Copied by value, since the object Report() returns is gone after this statement.
  const json events = Report().at("analytics");
  ASSERT_GE(events.size(), 1u);
  EXPECT_EQ(events.at(0).at("status").get<std::string>(), "Start");
  EXPECT_EQ(events.at(0).at("texts").at(1).get<std::string>(), "00001");

  std::ifstream lines(dir / "data" / "analytics.jsonl");
  // Starts as an array because a default json is null, which would not equal an empty list.
  json fromFile = json::array();
  for (std::string l; std::getline(lines, l);) fromFile.push_back(json::parse(l));
  EXPECT_EQ(fromFile, events);
}

// The error must name both the option and the rejected value.
TEST_F(AppServicesTest, BadAdsSettingsStopBeforeAnythingIsWritten) {
  EXPECT_EQ(Run("--frames 10 --ads fill=2"), 2);
  std::string err = Read(dir / "err.txt");
  EXPECT_NE(err.find("--ads"), std::string::npos) << err;
  EXPECT_NE(err.find("fill=2"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "data" / "analytics.jsonl"));
  EXPECT_FALSE(fs::exists(dir / "report.json"));
}

TEST_F(AppServicesTest, AdsConfigAddressReachesTheProvider) {
  testing_support::LocalHttpServer server({{200, "Ads enabled\n1\n"}});
  ASSERT_TRUE(server.Ok());
  ASSERT_EQ(Run("--frames 30 --ads-config " + server.Url("/game/ads.txt")), 0) << Read(dir / "err.txt");
  EXPECT_GE(server.Requests(), 1u);

  // An unsupported address is only a warning: the game still runs its frames and exits with 0.
  ASSERT_EQ(Run("--frames 30 --ads-config file:///etc/passwd"), 0) << Read(dir / "err.txt");
  EXPECT_GE(Report().at("log").at("warning").get<int>(), 1);
  EXPECT_NE(Read(dir / "err.txt").find("unsupported address"), std::string::npos);
}
