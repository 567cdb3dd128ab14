/*
 * Drives the advert display against the test advert service: start-up from the shipped
 * configuration, showing interstitials and rewarded videos, and switching adverts on, off or to
 * another banner. A display gets its configuration from a provider on the same object, or from a
 * direct ApplyConfig call, and then loads its adverts as frames pass. Showing an advert stores a
 * static callback that runs when it closes. The tests step time in tenths of a second and check
 * callbacks, counters and readiness.
 */
#include <gtest/gtest.h>

#include "engine/ads/ads.h"
#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "run/GameComponents.h"
#include "screens/UI_Objs.h"
#include "services/AdsDisplay.h"

using namespace engine;
using Ads::AdsConfig;
using Ads::AdsConfigProvider;
using Ads::AdsDisplay;

namespace {

class AdsDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogEcho(false);
    RegisterGameComponents();
    // The callbacks are static and outlive a runtime, so one left over from an earlier test could
    // otherwise run in this one.
    AdsDisplay::closedCallback_Interst = nullptr;
    AdsDisplay::closedCallback_Vid = nullptr;
    TestAds()->settings = TestAdsSettings{};
    screen = CreateObject("Screen")->AddComponent<UI_Objs>();
  }
  void TearDown() override {
    AdsDisplay::closedCallback_Interst = nullptr;
    AdsDisplay::closedCallback_Vid = nullptr;
    SetLogEcho(true);
  }

  // A display with its provider on one object, as the scene holds them.
  AdsDisplay* MakeDisplay(const char* name = "Ads") {
    Object* o = CreateObject(name);
    o->AddComponent<AdsConfigProvider>();
    return o->AddComponent<AdsDisplay>();
  }
  // A display that received the shipped configuration and whose adverts have loaded.
  AdsDisplay* ReadyDisplay() {
    AdsDisplay* d = MakeDisplay();
    Run(2);
    return d;
  }
  void Run(float seconds) {
    // The slack absorbs rounding in the summed tenths, so Run(2) is 20 frames and not 21.
    for (float t = 0; t < seconds - 1e-4f; t += 0.1f) rt.Frame(0.1f);
  }
  static AdsConfig Config(bool on, std::string banner = kTestBannerUnitId) {
    AdsConfig c;
    c.AdsEnabled = on;
    c.BannerId = std::move(banner);
    return c;
  }
  bool FailedScheduled() { return screen->IsInvoking("Failed"); }

  Runtime rt;
  UI_Objs* screen = nullptr;
};

}  // namespace

TEST_F(AdsDisplayTest, StartUpAppliesTheShippedConfigurationAndLoadsEveryAdvert) {
  AdsDisplay* d = MakeDisplay();
  EXPECT_FALSE(AdsDisplay::InterstitialReady());
  EXPECT_FALSE(AdsDisplay::RewardedAdReady());
  Run(2);
  ASSERT_TRUE(d->configAds);
  EXPECT_TRUE(d->configAds->AdsEnabled);
  EXPECT_TRUE(AdsDisplay::InterstitialReady());
  EXPECT_TRUE(AdsDisplay::RewardedAdReady());
  auto banners = TestAds()->VisibleBanners();
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0].unitId, kTestBannerUnitId);
  EXPECT_EQ(banners[0].position, AdPosition::Bottom);
  EXPECT_EQ(TestAds()->InitializeCount(), 1);
}

TEST_F(AdsDisplayTest, ReadinessNeedsADisplayAndLoadedAdverts) {
  EXPECT_FALSE(AdsDisplay::InterstitialReady());
  EXPECT_FALSE(AdsDisplay::RewardedAdReady());
  // Set before the display exists, since the setting has to be in place when the loads start.
  TestAds()->settings.fillRewarded = false;
  ReadyDisplay();
  EXPECT_TRUE(AdsDisplay::InterstitialReady());
  EXPECT_FALSE(AdsDisplay::RewardedAdReady());
  Run(10);
  EXPECT_FALSE(AdsDisplay::RewardedAdReady());  // an unfilled load never completes
}

// With the default settings an advert stays up for about five seconds and a load takes about one.
// The callback is thus due between 4.8 and 5.2 seconds, and the next advert is ready 1.1 seconds
// after that.
TEST_F(AdsDisplayTest, InterstitialRestartsTheCountdownAndCallsBackWhenItCloses) {
  AdsDisplay* d = ReadyDisplay();
  d->AdsCountDown = -3;
  int calls = 0;
  AdsDisplay::ShowInterstitial([&] { ++calls; });
  EXPECT_EQ(d->AdsCountDown, d->AdsTimer);
  ASSERT_TRUE(TestAds()->Showing());
  Run(4.8f);
  EXPECT_EQ(calls, 0);
  Run(0.4f);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(AdsDisplay::InterstitialReady());  // the next one is loading
  Run(1.1f);
  EXPECT_TRUE(AdsDisplay::InterstitialReady());
  EXPECT_EQ(calls, 1);
}

// With nothing to show, the callback runs inside the call itself, before another frame, so a flow
// waiting on it is not left hanging. The counters reach 1 without a display and 2 with a display
// whose loads went unfilled.
TEST_F(AdsDisplayTest, ShowCallsWithNothingLoadedCallBackAtOnce) {
  int interstitial = 0, rewarded = 0;
  AdsDisplay::ShowInterstitial([&] { ++interstitial; });  // no display at all
  AdsDisplay::ShowRewarded([&] { ++rewarded; });
  EXPECT_EQ(interstitial, 1);
  EXPECT_EQ(rewarded, 1);

  TestAds()->settings.fillInterstitial = TestAds()->settings.fillRewarded = false;
  AdsDisplay* d = ReadyDisplay();
  AdsDisplay::ShowInterstitial([&] { ++interstitial; });
  AdsDisplay::ShowRewarded([&] { ++rewarded; });
  EXPECT_EQ(interstitial, 2);
  EXPECT_EQ(rewarded, 2);
  EXPECT_EQ(d->AdsCountDown, d->AdsTimer);
  EXPECT_FALSE(TestAds()->Showing());
}

TEST_F(AdsDisplayTest, RewardedVideoOutcomes) {
  struct Case {
    const char* name;
    bool closeEarly, failShow;
    float rewardCount;
    int wantCallbacks, wantRewardCall;
    bool wantFailed, wantReloaded;
  } cases[] = {
      {"watched: reward then close grants one continue", false, false, 0, 1, 1, false, true},
      {"closed before the reward", true, false, 0, 0, 0, true, true},
      {"failed to show", false, true, 0, 0, 0, true, true},
      // The continue is used: the close does nothing at all, not even a new load.
      {"closed early after the level's continue was used", true, false, 1, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own runtime, so no display or reward count carries over. The settings go
    // in once it is constructed and before the display starts loading.
    Runtime local;
    RegisterGameComponents();
    TestAds()->settings.closeEarly = c.closeEarly;
    TestAds()->settings.failShow = c.failShow;
    UI_Objs* s = CreateObject("Screen")->AddComponent<UI_Objs>();
    AdsDisplay* d = MakeDisplay();
    for (int i = 0; i < 20; ++i) local.Frame(0.1f);
    ASSERT_TRUE(AdsDisplay::RewardedAdReady());
    d->rewardCount = c.rewardCount;
    int callbacks = 0;
    bool sawFailed = false;
    // Tests false once the screen is destroyed, so the loop can go on running frames past that
    // point.
    Ref<UI_Objs> screenRef(s);
    AdsDisplay::ShowRewarded([&] { ++callbacks; });
    for (int i = 0; i < 60; ++i) {
      local.Frame(0.1f);
      // A scheduled call is no longer pending once it has fired, so it is sampled after each frame
      // and not just at the end.
      sawFailed |= screenRef && screenRef->IsInvoking("Failed");
    }
    EXPECT_EQ(callbacks, c.wantCallbacks);
    EXPECT_EQ(d->rewardCall, c.wantRewardCall);
    EXPECT_EQ(sawFailed, c.wantFailed);
    // The 60 frames above outlast the five-second video; these 12 give a new load, about one
    // second, time to finish.
    for (int i = 0; i < 12; ++i) local.Frame(0.1f);
    EXPECT_EQ(AdsDisplay::RewardedAdReady(), c.wantReloaded);
  }
}

TEST_F(AdsDisplayTest, SecondDisplayRemovesItselfAndTheFirstKeepsItsState) {
  AdsDisplay* first = ReadyDisplay();
  first->AdsCountDown = 12;
  first->rewardCount = 1;
  first->rewardCall = 1;
  // Keeping this handle lets the check below tell the advert already loaded from a newly made one.
  auto rewarded = first->rewardedAd;
  AdsDisplay* second = MakeDisplay("Ads (reloaded)");
  Ref<Object> secondObject(second->GetObject());
  Run(0.2f);
  EXPECT_FALSE(secondObject);
  EXPECT_EQ(AdsDisplay::instance.Get(), first);
  EXPECT_EQ(first->rewardedAd, rewarded);
  EXPECT_NEAR(first->AdsCountDown, 12, 1e-4f);
  EXPECT_EQ(first->rewardCount, 1);
  EXPECT_EQ(first->rewardCall, 1);
  Run(60);
  EXPECT_EQ(TestAds()->InitializeCount(), 1);  // the copy fetched and applied nothing
}

// Switching off drops the banner too, and a missing banner makes the next enabled configuration
// initialise the service again, so the count goes from 1 to 2. Replacing a banner that still
// exists leaves it at 1.
TEST_F(AdsDisplayTest, AdvertsOffHidesTheBannerAndDropsEverythingUntilOnAgain) {
  AdsDisplay* d = ReadyDisplay();
  d->ApplyConfig(Config(false));
  EXPECT_TRUE(TestAds()->VisibleBanners().empty());
  EXPECT_FALSE(AdsDisplay::InterstitialReady());
  EXPECT_FALSE(AdsDisplay::RewardedAdReady());
  EXPECT_FALSE(d->bannerAd);

  d->ApplyConfig(Config(true, "B-again"));
  EXPECT_EQ(TestAds()->InitializeCount(), 2);  // no banner, so the service starts again
  Run(2);
  EXPECT_TRUE(AdsDisplay::RewardedAdReady());
  ASSERT_EQ(TestAds()->VisibleBanners().size(), 1u);
  EXPECT_EQ(TestAds()->VisibleBanners()[0].unitId, "B-again");
}

TEST_F(AdsDisplayTest, ASecondConfigurationReplacesTheBanner) {
  AdsDisplay* d = ReadyDisplay();
  d->ApplyConfig(Config(true, "B2"));
  EXPECT_EQ(TestAds()->InitializeCount(), 1);  // the banner exists: adverts are made at once
  Run(1.1f);
  auto banners = TestAds()->VisibleBanners();
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0].unitId, "B2");
}

TEST_F(AdsDisplayTest, AdvertsOffWhileAnInterstitialShowsStillCallsBackAndLoadsNoMore) {
  AdsDisplay* d = ReadyDisplay();
  int calls = 0;
  AdsDisplay::ShowInterstitial([&] { ++calls; });
  d->ApplyConfig(Config(false));
  // Longer than the five-second showing. The callback must still arrive, or the flow that waits
  // for the advert to close would stall.
  Run(6);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(d->interstitialAd);
  EXPECT_FALSE(AdsDisplay::InterstitialReady());
}

// Both configurations arrive before a frame has run, so the start requested by the first completes
// when adverts are already off. The later configuration must win, and no advert may be made.
TEST_F(AdsDisplayTest, AdvertsOffBeforeTheServiceStartedKeepsThemOff) {
  Object* o = CreateObject("Ads");
  AdsDisplay* d = o->AddComponent<AdsDisplay>();  // no provider: configurations come by hand
  d->ApplyConfig(Config(true));
  d->ApplyConfig(Config(false));
  Run(3);
  EXPECT_FALSE(d->bannerAd);
  EXPECT_FALSE(AdsDisplay::RewardedAdReady());
  EXPECT_TRUE(TestAds()->VisibleBanners().empty());
}
