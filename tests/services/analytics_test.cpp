/*
 * Checks the progression events that AnalyticsTracker's static Track calls produce, both in memory
 * and as lines of analytics.jsonl. The fixture points a Runtime at a fresh temporary directory
 * before a tracker is made; its tests then make the static calls and compare Sent() or FileLines()
 * with the expected texts. Level formatting and the sink without a file are tested outside the
 * fixture, with no Runtime at all.
 */
#include "engine/analytics/analytics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "run/GameComponents.h"
#include "services/AnalyticsTracker.h"

using namespace engine;
namespace fs = std::filesystem;

// Zeros pad on the left and digits are not cut: 7 gives 00007, while 123456 keeps its six.
TEST(FormatLevel, PadsToFiveCharactersUpToLevel9999) {
  struct Case {
    int level;
    const char* want;
  } cases[] = {{7, "00007"},    {10, "00010"},   {99, "00099"},    {100, "00100"},     {123, "00123"}, {999, "00999"},
               {1000, "01000"}, {9999, "09999"}, {10000, "10000"}, {123456, "123456"}, {0, "00000"}};
  for (const Case& c : cases) EXPECT_EQ(AnalyticsTracker::FormatLevel(c.level), c.want) << c.level;
}

namespace {

// TearDown deletes the directory while rt is still alive, because gtest calls it before the
// fixture's members are destroyed.
class AnalyticsTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGameComponents();
    // Process id and test name keep tests that run in parallel out of each other's directories.
    dir = fs::temp_directory_path() / ("twinrun_analytics_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    rt.dataDir = dir;
    // Expected as the first text of the events below.
    rt.app.version = "1.4.2";
  }
  void TearDown() override { fs::remove_all(dir); }

  AnalyticsTracker* MakeTracker() { return CreateObject("Analytics")->AddComponent<AnalyticsTracker>(); }
  const std::vector<ProgressionEvent>& Sent() { return Analytics().Events(); }
  // A file that does not exist gives an empty list: the stream fails to open and the first getline
  // ends the loop.
  std::vector<std::string> FileLines() {
    std::ifstream in(dir / "analytics.jsonl");
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  Runtime rt;
  fs::path dir;
};

using S = ProgressionStatus;

}  // namespace

TEST_F(AnalyticsTrackerTest, EventTextsOfEachLevelCall) {
  MakeTracker();
  AnalyticsTracker::TrackLevelStart(7);
  AnalyticsTracker::TrackLevelCompleted(10);
  AnalyticsTracker::TrackLevelFailed(0.25f, 40, "Wall");
  AnalyticsTracker::TrackLevelContinue(0.25f, 40, "Wall");
  AnalyticsTracker::TrackLevelFailed(1.0f, 120, "");
  AnalyticsTracker::TrackLevelStart(10000);
  // Only the complete event carries a score. The continue text has no space before Distance,
  // unlike the fail text, and an empty obstacle name leaves the bare HitObstacle_ prefix.
  std::vector<ProgressionEvent> want = {
      {S::Start, {"1.4.2", "00007"}, std::nullopt},
      {S::Complete, {"1.4.2", "00010"}, 1},
      {S::Fail, {"1.4.2", "Progress_25 Distance_40", "HitObstacle_Wall"}, std::nullopt},
      {S::Undefined, {"1.4.2", "Continue From AdProgress_25Distance_40", "HitObstacle_Wall"}, std::nullopt},
      {S::Fail, {"1.4.2", "Progress_100 Distance_120", "HitObstacle_"}, std::nullopt},
      {S::Start, {"1.4.2", "10000"}, std::nullopt},
  };
  EXPECT_EQ(Sent(), want);
}

// The fraction is multiplied by 100 and kept to seven significant digits, so 0.123456789 gives
// 12.34568. It is not clamped: -0.02 gives -2.
TEST_F(AnalyticsTrackerTest, ProgressIsAPercentWithUpToSevenDigits) {
  MakeTracker();
  struct Case {
    float progress;
    const char* want;
  } cases[] = {{0.5f, "Progress_50 Distance_3"},
               {0.123456789f, "Progress_12.34568 Distance_3"},
               {0, "Progress_0 Distance_3"},
               {-0.02f, "Progress_-2 Distance_3"}};
  for (const Case& c : cases) AnalyticsTracker::TrackLevelFailed(c.progress, 3, "x");
  // Stops the test here on a wrong count, so the loop below can't index past the end.
  ASSERT_EQ(Sent().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Sent()[i].texts[1], cases[i].want);
}

TEST_F(AnalyticsTrackerTest, EachEventIsOneJsonLineInTheDataDirectory) {
  MakeTracker();
  AnalyticsTracker::TrackLevelStart(3);
  AnalyticsTracker::TrackLevelCompleted(3);
  AnalyticsTracker::TrackLevelFailed(0.25f, 40, "Wall \"big\"\n\xff");
  auto lines = FileLines();
  // A line break written raw would split the third event and make the count four.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], R"({"status":"Start","texts":["1.4.2","00003"]})");
  EXPECT_EQ(lines[1], R"({"status":"Complete","texts":["1.4.2","00003"],"score":1})");
  // Quotes, a line break and a broken byte in a name stay inside one valid line.
  const auto j = nlohmann::json::parse(lines[2]);
  EXPECT_EQ(j.at("status").get<std::string>(), "Fail");
  // The 22 characters are HitObstacle_ (12) and the name up to its closing quote (10). How the
  // line break and the broken byte come back is left open.
  EXPECT_EQ(j.at("texts").at(2).get<std::string>().substr(0, 22), "HitObstacle_Wall \"big\"");
}

TEST_F(AnalyticsTrackerTest, WithoutATrackerNothingIsSent) {
  AnalyticsTracker::TrackLevelStart(1);
  AnalyticsTracker::TrackLevelFailed(0.5f, 1, "Wall");
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(FileLines().empty());
  EXPECT_EQ(Analytics().InitializeCount(), 0);
}

TEST_F(AnalyticsTrackerTest, SecondTrackerRemovesItselfAndTheServiceStartsOnce) {
  AnalyticsTracker* first = MakeTracker();
  // A Ref can be asked after the frame whether its object is gone; a raw pointer would dangle.
  Ref<AnalyticsTracker> second(MakeTracker());
  rt.Frame(0.02f);
  EXPECT_EQ(AnalyticsTracker::instance.Get(), first);
  EXPECT_FALSE(second);  // destroyed with its object at the end of the frame
  EXPECT_EQ(Analytics().InitializeCount(), 1);
  AnalyticsTracker::TrackLevelStart(2);
  EXPECT_EQ(Sent().size(), 1u);
}

// Opening a directory for writing fails even for root, which a test based on file permissions
// could not rely on.
TEST_F(AnalyticsTrackerTest, UnwritableFileWarnsOnceAndKeepsTheEvents) {
  fs::create_directories(dir / "analytics.jsonl");  // a directory where the file should be
  MakeTracker();
  LogCapture log;
  AnalyticsTracker::TrackLevelStart(1);
  AnalyticsTracker::TrackLevelStart(2);
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
  EXPECT_EQ(Sent().size(), 2u);
}

// The fourth text, d, is dropped while the score stays.
TEST(JsonLinesAnalytics, KeepsAtMostThreeTextsInMemoryOnlyWithoutAFile) {
  JsonLinesAnalytics sink;
  sink.AddProgressionEvent({ProgressionStatus::Fail, {"a", "b", "c", "d"}, 5});
  ASSERT_EQ(sink.Events().size(), 1u);
  EXPECT_EQ(sink.Events()[0].texts.size(), 3u);
  EXPECT_EQ(ProgressionEventJson(sink.Events()[0]), R"({"status":"Fail","texts":["a","b","c"],"score":5})");
}
