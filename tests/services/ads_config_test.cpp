/*
 * Checks how the advert configuration is read from text and how it is fetched. The parsing tests
 * call ParseConfig directly and compare the record it leaves in the provider's config. The fetch
 * tests start LoadConfig against a local HTTP server with scripted replies, step the runtime
 * through game time, and look at what the subscriber received and when. A failed fetch is tried
 * again 30 seconds of game time later, so the expected counts follow from attempts at 0, 30, 60
 * and 90 seconds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/net/net.h"
#include "run/GameComponents.h"
#include "services/AdsConfigProvider.h"
#include "support/local_http_server.h"

using namespace engine;
using Ads::AdsConfig;
using Ads::AdsConfigProvider;
using Platform = engine::AppInfo::Platform;
using testing_support::LocalHttpServer;
using testing_support::Reply;

// ---- Parsing --------------------------------------------------------------------------------
namespace {

// Builds an expected record as the defaults plus a few changes, so a table row names just the
// fields that should differ. The lambdas must capture nothing to convert to this function pointer.
AdsConfig With(void (*change)(AdsConfig&)) {
  AdsConfig c;
  change(c);
  return c;
}

class ParseConfigTest : public ::testing::Test {
 protected:
  // Has to stay declared before provider: members are initialised in declaration order, and the
  // initialiser below creates an object in this runtime.
  Runtime rt;
  AdsConfigProvider* provider = CreateObject("Ads")->AddComponent<AdsConfigProvider>();
};

}  // namespace

// The line after a key is taken as its value, even when it is itself a key. In the row for other
// platforms, Banner swallows "Ads enabled", Rewarded Video (iOS) swallows the first AdsTime, and
// the second AdsTime gets 7. Had Banner not consumed its value, "Ads enabled" would have met a
// text that is no number and the row would have seen a warning.
TEST_F(ParseConfigTest, TextsAndTheRecordTheyLeave) {
  struct Case {
    const char* name;
    Platform platform;
    std::string text;
    AdsConfig want;
    int warnings;
  } cases[] = {
      {"empty body", Platform::Android, "", AdsConfig{}, 0},
      {"LF line ends", Platform::Android, "Ads enabled\n0\nBanner\nB1\nAdsTime\n12.5\n",
       With([](AdsConfig& c) { c.AdsEnabled = false, c.BannerId = "B1", c.AdsTime = 12.5f; }), 0},
      {"CR LF line ends", Platform::Android, "Ads enabled\r\n0\r\nBanner\r\nB1\r\nAdsTime\r\n12.5\r\n",
       With([](AdsConfig& c) { c.AdsEnabled = false, c.BannerId = "B1", c.AdsTime = 12.5f; }), 0},
      {"blanks around keys and values", Platform::Android, "  Interstitial \t\n   I7  \n",
       With([](AdsConfig& c) { c.InterstitialId = "I7"; }), 0},
      {"a key followed by a key takes it as its value", Platform::Android, "Banner\nInterstitial\nI2\n",
       With([](AdsConfig& c) { c.BannerId = "Interstitial"; }), 0},
      {"a repeated key: the last wins", Platform::Android, "Rewarded Video\nR1\nRewarded Video\nR2\n",
       With([](AdsConfig& c) { c.RewardedId = "R2"; }), 0},
      {"Ads enabled 1", Platform::Other, "Ads enabled\n1", AdsConfig{}, 0},
      {"Ads enabled 0", Platform::Other, "Ads enabled\n0", With([](AdsConfig& c) { c.AdsEnabled = false; }), 0},
      {"Ads enabled 2", Platform::Other, "Ads enabled\n2", With([](AdsConfig& c) { c.AdsEnabled = false; }), 0},
      {"unknown lines are skipped one at a time", Platform::Android, "hello\n\nBanner (Android)\nBanner\nB3",
       With([](AdsConfig& c) { c.BannerId = "B3"; }), 0},
      {"keys are case-sensitive", Platform::Android, "banner\nB4\nads enabled\n0", AdsConfig{}, 0},
      {"iPhone reads the iOS keys only", Platform::IPhone,
       "Banner\nA1\nBanner (iOS)\nI1\nInterstitial\nA2\nInterstitial (iOS)\nI2\nRewarded Video (iOS)\nI3",
       With([](AdsConfig& c) { c.BannerId = "I1", c.InterstitialId = "I2", c.RewardedId = "I3"; }), 0},
      {"other platforms ignore every unit id but consume its value", Platform::Other,
       "Banner\nAds enabled\nRewarded Video (iOS)\nAdsTime\nAdsTime\n7", With([](AdsConfig& c) { c.AdsTime = 7; }), 0},
      {"a key on the last line is ignored", Platform::Android, "Ads enabled\n0\nBanner",
       With([](AdsConfig& c) { c.AdsEnabled = false; }), 1},
      {"Ads enabled that is not a number keeps the field", Platform::Other, "Ads enabled\nyes\nAdsTime\n3",
       With([](AdsConfig& c) { c.AdsTime = 3; }), 1},
      {"AdsTime that is not a number keeps the field", Platform::Other, "AdsTime\n1,5\nAds enabled\n0",
       With([](AdsConfig& c) { c.AdsEnabled = false; }), 1},
      {"Ads enabled out of range is not a number", Platform::Other, "Ads enabled\n99999999999", AdsConfig{}, 1},
  };
  for (const Case& c : cases) {
    // ParseConfig changes just the fields its text names, so without this reset a row would
    // inherit ids from the row before.
    provider->config = AdsConfig{};
    LogCapture log;
    AdsConfig& got = provider->ParseConfig(c.text, c.platform);
    // The result refers to the provider's own record and is not a copy, which comparing addresses
    // proves.
    EXPECT_EQ(&got, &provider->config) << c.name;
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(log.Count(LogLevel::Warning), c.warnings) << c.name;
  }
}

// The second text names AdsTime alone, so the banner id and the off switch of the first must
// survive: parsing merges into the record.
TEST_F(ParseConfigTest, LaterTextsKeepWhatEarlierOnesSet) {
  provider->ParseConfig("Banner\nB1\nAds enabled\n0", Platform::Android);
  provider->ParseConfig("AdsTime\n30", Platform::Android);
  EXPECT_EQ(provider->config.BannerId, "B1");
  EXPECT_FALSE(provider->config.AdsEnabled);
  EXPECT_EQ(provider->config.AdsTime, 30);
}

// Without a platform argument, ParseConfig asks the running app at the time of the call. Changing
// rt.app.platform in between therefore switches the keys, and the second call stores I2, not A2.
TEST_F(ParseConfigTest, RunningPlatformDecidesWhichUnitKeysApply) {
  rt.app.platform = Platform::Android;
  EXPECT_EQ(provider->ParseConfig("Banner\nA\nBanner (iOS)\nI").BannerId, "A");
  rt.app.platform = Platform::IPhone;
  EXPECT_EQ(provider->ParseConfig("Banner\nA2\nBanner (iOS)\nI2").BannerId, "I2");
}

TEST_F(ParseConfigTest, WarningsShowHostileValuesShortAndOnOneLine) {
  LogCapture log;
  // The value starts with an escape byte, runs past 500 characters and holds bare carriage
  // returns. Written raw, it could recolour a terminal or overwrite the line, so the warning must
  // leave those bytes out and be cut short.
  provider->ParseConfig("Ads enabled\n\x1b[31m" + std::string(500, 'z') + "\r\rq", Platform::Other);
  auto lines = log.Texts(LogLevel::Warning);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find('\x1b'), std::string::npos);
  EXPECT_EQ(lines[0].find('\r'), std::string::npos);
  EXPECT_LT(lines[0].size(), 200u);
}

// The accented letter takes two bytes in UTF-8 and each is replaced by itself, hence two question
// marks.
TEST(DecodeAscii, BytesAboveSevenBitsBecomeQuestionMarks) {
  EXPECT_EQ(Ads::DecodeAscii("http://h/a\xC3\xA9.txt"), "http://h/a??.txt");
  EXPECT_EQ(Ads::DecodeAscii("asset://config/ads_config.txt"), "asset://config/ads_config.txt");
}

// ---- The fetch loop -------------------------------------------------------------------------
namespace {

class FetchConfigTest : public ::testing::Test {
 protected:
  // One notification: a copy of the record as it stood then, which later parsing cannot alter, and
  // the game time it arrived.
  struct Delivery {
    AdsConfig config;
    float time;
  };

  void SetUp() override {
    SetLogEcho(false);
    RegisterGameComponents();
    rt.app.platform = Platform::Android;
    provider = CreateObject("Ads")->AddComponent<AdsConfigProvider>();
    provider->Subscribe([this](const AdsConfig& c) { deliveries.push_back({c, GameTime()}); });
  }
  void TearDown() override { SetLogEcho(true); }

  // Game time stands still while a request is in flight, so the loop's timing does not depend
  // on how fast the loopback answers; a hang fails instead of blocking the suite.
  void Advance(float seconds) {
    const float end = GameTime() + seconds;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (GameTime() < end - 1e-4f) {
      // A fatal assertion leaves Advance but not the test that called it, so the test's own checks
      // still run after a hang.
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "request never finished";
      if (HttpRequestsInFlight() > 0) {
        // A zero-length frame lets the runtime pick up the answer without moving the clock that
        // the retry wait is measured on.
        rt.Frame(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        rt.Frame(0.25f);
      }
    }
  }
  void Start(const std::string& url) {
    provider->configUrl = url;
    provider->LoadConfig();
  }

  Runtime rt;
  AdsConfigProvider* provider = nullptr;
  std::vector<Delivery> deliveries;
};

}  // namespace

TEST_F(FetchConfigTest, SuccessDeliversTheParsedTextOnceAndStops) {
  LocalHttpServer server({{200, "Ads enabled\n0\nBanner\nB5\n"}});
  ASSERT_TRUE(server.Ok());
  Start(server.Url());
  // Time enough for several more attempts at 30 seconds apart, so one request and an empty
  // scheduler show that the loop ended.
  Advance(120);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_FALSE(deliveries[0].config.AdsEnabled);
  EXPECT_EQ(deliveries[0].config.BannerId, "B5");
  EXPECT_LT(deliveries[0].time, 1);
  EXPECT_EQ(server.Requests(), 1u);
  EXPECT_EQ(rt.scheduler.RoutineCount(), 0u);
}

// An error status counts as an answer: the first one hands subscribers the defaults, whereas a
// refused connection hands them nothing.
TEST_F(FetchConfigTest, HttpErrorDeliversTheDefaultsOnceThenTheTextOfALaterSuccess) {
  LocalHttpServer server({{500, "oops"}, {404, ""}, {200, "Banner\nB6\n"}});
  ASSERT_TRUE(server.Ok());
  Start(server.Url());
  Advance(29);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].config, AdsConfig{});  // the defaults, unparsed
  Advance(100);
  EXPECT_EQ(server.Requests(), 3u);  // at 0, 30 and 60 s; then done
  ASSERT_EQ(deliveries.size(), 2u);  // the second error delivers nothing
  EXPECT_EQ(deliveries[1].config.BannerId, "B6");
  EXPECT_GE(deliveries[1].time, 60 - 1e-3f);
}

TEST_F(FetchConfigTest, RefusedConnectionDeliversNothingAndKeepsRetrying) {
  int port = testing_support::FreePort();
  ASSERT_GT(port, 0);
  LogCapture log;
  Start("http://127.0.0.1:" + std::to_string(port) + "/ads.txt");
  Advance(65);
  EXPECT_TRUE(deliveries.empty());
  EXPECT_EQ(log.Count(LogLevel::Warning), 3);  // attempts at 0, 30 and 60 s

  // Comes up at 65 seconds on the port that was refusing; the next attempt, at 90, falls within
  // the advance below.
  LocalHttpServer server({{200, "AdsTime\n9\n"}}, port);
  ASSERT_TRUE(server.Ok()) << "port " << port << " was taken meanwhile";
  Advance(30);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].config.AdsTime, 9);
}

TEST_F(FetchConfigTest, RetryWaitStandsStillWhileGameTimeIsFrozen) {
  LocalHttpServer server({{503, ""}});
  ASSERT_TRUE(server.Ok());
  Start(server.Url());
  Advance(1);
  SetTimeScale(0);
  // Frames are run directly, because Advance waits for game time to move and at scale zero would
  // run into its time limit.
  for (int i = 0; i < 400; ++i) rt.Frame(0.25f);  // 100 s of frames, no game time
  EXPECT_EQ(server.Requests(), 1u);
  SetTimeScale(1);
  Advance(30);
  EXPECT_EQ(server.Requests(), 2u);
}

TEST_F(FetchConfigTest, SuccessWithoutSubscribersEndsTheLoopUnparsed) {
  LocalHttpServer server({{200, "Ads enabled\n0\n"}});
  ASSERT_TRUE(server.Ok());
  auto* lone = CreateObject("Lone")->AddComponent<AdsConfigProvider>();
  lone->configUrl = server.Url();
  lone->LoadConfig();
  Advance(90);
  EXPECT_EQ(server.Requests(), 1u);
  // The served text switches adverts off, so a field still at its default shows the body was not
  // parsed.
  EXPECT_TRUE(lone->config.AdsEnabled);
}

// A body over the size limit is treated like a refused connection and not like an error status: no
// defaults are delivered, and the next attempt comes at 30 seconds, which 29 + 2 = 31 passes.
TEST_F(FetchConfigTest, OversizedAnswerCountsAsNoAnswer) {
  LocalHttpServer server({{200, std::string(100 * 1024, 'x')}, {200, "AdsTime\n5"}});
  ASSERT_TRUE(server.Ok());
  Start(server.Url());
  Advance(29);
  EXPECT_TRUE(deliveries.empty());
  Advance(2);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].config.AdsTime, 5);
}

TEST_F(FetchConfigTest, ShippedDefaultAddressServesAPlayerWithoutNetwork) {
  Start(AdsConfigProvider{}.configUrl);
  Advance(1);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_TRUE(deliveries[0].config.AdsEnabled);
  EXPECT_EQ(deliveries[0].config.BannerId, kTestBannerUnitId);
  EXPECT_EQ(deliveries[0].config.RewardedId, kTestRewardedUnitId);
}

TEST_F(FetchConfigTest, OtherSchemesAreRefusedWithAWarning) {
  LogCapture log;
  Start("file:///etc/passwd");
  Advance(1);
  EXPECT_TRUE(deliveries.empty());
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "unsupported address")) << log.Texts(LogLevel::Warning).size();
}

TEST_F(FetchConfigTest, DestroyingTheProviderEndsTheLoopAndItsTransfer) {
  LocalHttpServer server({{200, "AdsTime\n5", 400}});
  ASSERT_TRUE(server.Ok());
  Start(server.Url());
  rt.Frame(0);
  EXPECT_EQ(HttpRequestsInFlight(), 1);
  Destroy(provider->GetObject());
  // Runs the frame in which the destruction takes effect; after it both the transfer and the
  // waiting routine must be gone.
  rt.Frame(0);
  EXPECT_EQ(HttpRequestsInFlight(), 0);
  EXPECT_EQ(rt.scheduler.RoutineCount(), 0u);
  EXPECT_TRUE(deliveries.empty());
}
