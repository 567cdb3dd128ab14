/*
 * Drives the fake advert service by stepping its clock by hand, so load delays, show times and
 * callbacks can be checked without waiting. The fixture sets short delays, hands out adverts whose
 * callbacks append to one shared event list, and has a helper that steps the service. A test
 * creates and loads an advert, runs past the load delay, shows it, runs again and compares the
 * list, so the order of events counts as well as their number. The first test stands apart and
 * checks how settings text is parsed.
 */
#include "engine/ads/ads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

TEST(TestAdsSettingsText, ParsesEntriesAndRejectsBadOnesWhole) {
  TestAdsSettings s;
  std::string err;
  ASSERT_TRUE(ParseTestAdsSettings("fill=0, loadDelay=1.5,closeEarly=1,failShow=true,showDuration=0", s, err)) << err;
  EXPECT_FALSE(s.fillBanner);
  EXPECT_FALSE(s.fillInterstitial);
  EXPECT_FALSE(s.fillRewarded);
  EXPECT_EQ(s.loadDelay, 1.5f);
  EXPECT_TRUE(s.closeEarly);
  EXPECT_TRUE(s.failShow);
  EXPECT_EQ(s.showDuration, 0);

  // The same settings object is parsed into again. "fill=1" switches all kinds on and the later
  // "fillRewarded=0" takes one back, so banner ends true and rewarded false.
  ASSERT_TRUE(ParseTestAdsSettings("fill=1,fillRewarded=0", s, err)) << err;
  EXPECT_TRUE(s.fillBanner);
  EXPECT_FALSE(s.fillRewarded);
  ASSERT_TRUE(ParseTestAdsSettings("", s, err));

  // Each text fails for its own reason: no value, a flag that is neither 0 nor 1, a negative time,
  // no number, nan, an unknown key. The last starts with a valid closeEarly=1, which must not
  // stick once initDelay=x fails.
  for (const char* bad : {"fill", "fill=2", "loadDelay=-1", "loadDelay=abc", "showDuration=nan", "colour=red",
                          "closeEarly=1,initDelay=x"}) {
    TestAdsSettings before;
    TestAdsSettings t = before;
    err.clear();
    EXPECT_FALSE(ParseTestAdsSettings(bad, t, err)) << bad;
    EXPECT_FALSE(err.empty()) << bad;
    EXPECT_EQ(t.closeEarly, before.closeEarly) << bad;  // nothing applied from a bad text
    EXPECT_EQ(t.initDelay, before.initDelay) << bad;
  }
}

namespace {

// Counts every event of one rewarded video and one interstitial, in order.
class TestAdsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ads.settings.initDelay = 0.2f;
    ads.settings.loadDelay = 1.0f;
    ads.settings.showDuration = 5.0f;
  }
  std::shared_ptr<RewardedAd> Rewarded() {
    // The advert is returned with its load already started, so a test needs Run(1) to cover the 1
    // s delay before Show can work.
    auto r = ads.CreateRewarded(kTestRewardedUnitId);
    r->onUserEarnedReward = [this] { events.push_back("reward"); };
    r->onAdClosed = [this] { events.push_back("closed"); };
    r->onAdFailedToShow = [this] { events.push_back("failed"); };
    r->LoadAd({});
    return r;
  }
  std::shared_ptr<InterstitialAd> Interstitial() {
    auto i = ads.CreateInterstitial(kTestInterstitialUnitId);
    i->onAdClosed = [this] { events.push_back("interstitial closed"); };
    i->LoadAd({});
    return i;
  }
  void Run(float seconds, float dt = 0.1f) {
    // The 1e-4 margin absorbs float drift in t. Run(1) takes ten steps of 0.1: after the tenth, t
    // is about 1.0 and no longer below 0.9999, so no eleventh step slips in.
    for (float t = 0; t < seconds - 1e-4f; t += dt) ads.Step(dt);
  }

  TestAdsService ads;
  std::vector<std::string> events;
};

}  // namespace

TEST_F(TestAdsServiceTest, InitializeCallsBackOnceAfterItsDelayNeverInsideTheCall) {
  int calls = 0;
  ads.Initialize([&] { ++calls; });
  EXPECT_EQ(calls, 0);
  // One step reaches 0.1 s of the 0.2 s delay. The next Run brings the total to 0.3 s, and five
  // more seconds must not call back again.
  Run(0.1f);
  EXPECT_EQ(calls, 0);
  Run(0.2f);
  EXPECT_EQ(calls, 1);
  Run(5);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ads.InitializeCount(), 1);
}

TEST_F(TestAdsServiceTest, LoadsCompleteAfterTheDelayOnlyForFilledKinds) {
  ads.settings.fillInterstitial = false;
  auto r = Rewarded();
  auto i = Interstitial();
  // 0.9 s is short of the 1 s load delay and 1.1 s is past it, which brackets the moment of
  // loading.
  Run(0.9f);
  EXPECT_FALSE(r->IsLoaded());
  Run(0.2f);
  EXPECT_TRUE(r->IsLoaded());
  Run(10);
  EXPECT_FALSE(i->IsLoaded());  // a failed load is not reported, it just never loads
  EXPECT_TRUE(events.empty());
}

TEST_F(TestAdsServiceTest, WatchedRewardedVideoEarnsItsRewardThenCloses) {
  auto r = Rewarded();
  Run(1);
  r->Show();
  EXPECT_TRUE(events.empty());  // nothing inside Show
  ASSERT_TRUE(ads.Showing());
  EXPECT_EQ(ads.Showing()->kind, AdKind::Rewarded);
  EXPECT_EQ(ads.Showing()->unitId, kTestRewardedUnitId);
  EXPECT_FALSE(r->IsLoaded());  // a shown advert is used up
  // 49 steps leave about 0.1 s of the 5 s, so timeLeft is under 0.2 and no reward is due yet. The
  // next two steps pass the end.
  Run(4.9f);
  EXPECT_TRUE(events.empty());
  EXPECT_LT(ads.Showing()->timeLeft, 0.2f);
  Run(0.2f);
  EXPECT_EQ(events, (std::vector<std::string>{"reward", "closed"}));
  EXPECT_FALSE(ads.Showing());
  EXPECT_EQ(ads.ShowCount(AdKind::Rewarded), 1);
}

TEST_F(TestAdsServiceTest, ClosedEarlyOrByTheCloseControlEarnsNothing) {
  ads.settings.closeEarly = true;
  auto r = Rewarded();
  Run(1);
  r->Show();
  // The early close falls between 2.4 s and 2.6 s, around half of the 5 s show time.
  Run(2.4f);
  EXPECT_TRUE(events.empty());
  Run(0.2f);
  EXPECT_EQ(events, (std::vector<std::string>{"closed"}));

  ads.settings.closeEarly = false;
  events.clear();
  auto again = Rewarded();
  Run(1);
  again->Show();
  Run(0.5f);
  // Closing by hand at 0.5 s also gives no reward, and its event is expected only after the
  // following step.
  ads.CloseShowing();
  Run(0.1f);
  EXPECT_EQ(events, (std::vector<std::string>{"closed"}));
}

TEST_F(TestAdsServiceTest, AnAdvertThatCannotBeShownReportsItOnTheNextStep) {
  struct Case {
    const char* name;
    bool failShow, loaded, otherShowing;
  } cases[] = {
      {"failShow", true, true, false},
      {"not loaded", false, false, false},
      {"another advert is up", false, true, true},
  };
  for (const Case& c : cases) {
    // A fresh service for each row keeps its settings and any advert still on screen out of the
    // next row.
    TestAdsService service;
    service.settings.failShow = c.failShow;
    std::vector<std::string> seen;
    auto r = service.CreateRewarded("r");
    r->onAdFailedToShow = [&] { seen.push_back("failed"); };
    r->onAdClosed = [&] { seen.push_back("closed"); };
    r->onUserEarnedReward = [&] { seen.push_back("reward"); };
    auto i = service.CreateInterstitial("i");
    i->onAdClosed = [&] { seen.push_back("interstitial closed"); };
    if (c.loaded) r->LoadAd({});
    i->LoadAd({});
    // One 2 s step must outlast the default load delay, because the third row needs a loaded
    // interstitial to occupy the screen.
    service.Step(2);
    if (c.otherShowing) {
      service.settings.failShow = false;
      i->Show();
    }
    r->Show();
    EXPECT_TRUE(seen.empty()) << c.name;
    service.Step(0.01f);
    EXPECT_EQ(seen, (std::vector<std::string>{"failed"})) << c.name;
  }

  // An interstitial has no failure event: it reports closed, so its waiter goes on.
  ads.settings.failShow = true;
  auto i = Interstitial();
  Run(1);
  i->Show();
  Run(0.1f);
  EXPECT_EQ(events, (std::vector<std::string>{"interstitial closed"}));
}

TEST_F(TestAdsServiceTest, DroppedAdvertStillReportsItsClose) {
  auto i = Interstitial();
  Run(1);
  i->Show();
  i.reset();  // the game let go of it while it was on screen
  // 5.1 s passes the 5 s show time. The close callback must still run although the test holds no
  // pointer to the advert.
  Run(5.1f);
  EXPECT_EQ(events, (std::vector<std::string>{"interstitial closed"}));
}

TEST_F(TestAdsServiceTest, DestroyedInterstitialIsNoLongerLoadedNorShown) {
  auto i = Interstitial();
  Run(1);
  ASSERT_TRUE(i->IsLoaded());
  i->Destroy();
  EXPECT_FALSE(i->IsLoaded());
  i->Show();
  EXPECT_FALSE(ads.Showing());
}

TEST_F(TestAdsServiceTest, BannerShowsOnceLoadedUntilHiddenOrDropped) {
  auto b = ads.CreateBanner(kTestBannerUnitId, AdSize{320, 50}, AdPosition::Bottom);
  b->LoadAd({});
  EXPECT_TRUE(ads.VisibleBanners().empty());
  Run(1);
  auto shown = ads.VisibleBanners();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].unitId, kTestBannerUnitId);
  EXPECT_EQ(shown[0].size.width, 320);
  EXPECT_EQ(shown[0].size.height, 50);
  EXPECT_EQ(shown[0].position, AdPosition::Bottom);
  b->Hide();
  EXPECT_TRUE(ads.VisibleBanners().empty());
  // Hide is not final: loading the same banner again brings it back after the delay, with no
  // separate show call. Dropping the last pointer removes it at once, without a step.
  b->LoadAd({});
  Run(1);
  EXPECT_EQ(ads.VisibleBanners().size(), 1u);
  b.reset();
  EXPECT_TRUE(ads.VisibleBanners().empty());
}
