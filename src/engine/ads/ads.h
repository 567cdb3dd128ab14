// engine/ads: the ads service and the local test service behind it.
//
// The game creates adverts through AdsService and binds handlers to their events. Handlers are
// always called on the main loop, from the ads system's step after the frame's routines and
// delayed calls (engine/time, phase 5), never from inside the call that caused them.
//
// The test service never touches the network. It fills every unit id; what it does is set by
// TestAdsSettings, so every path of the game's advert flows can be driven from tests and the
// command line. A shown advert is a full-screen card (unit id, countdown, close control) that the
// renderer draws when there is one; it runs on unscaled frame time, so in a headless run it
// times out after showDuration seconds of frames. A rewarded video earns its reward when its
// countdown ends: reward-earned is raised first, then closed, in the same step.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// ---- What the game passes ---------------------------------------------------------------------
struct AdRequest {};  // the default advert request
struct AdSize {
  int width = 320, height = 50;  // density-independent pixels; the standard banner
};
enum class AdPosition { Top, Bottom };
enum class AdKind { Banner, Interstitial, Rewarded };

// ---- Adverts ------------------------------------------------------------------------------------
// Published test units: the test service fills any unit id, these name its test adverts.
inline constexpr const char* kTestBannerUnitId = "test-banner";
inline constexpr const char* kTestInterstitialUnitId = "test-interstitial";
inline constexpr const char* kTestRewardedUnitId = "test-rewarded";

class BannerView {
 public:
  virtual ~BannerView() = default;
  virtual void LoadAd(const AdRequest& request) = 0;  // shown at its position once loaded
  virtual void Hide() = 0;
};

class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  virtual void LoadAd(const AdRequest& request) = 0;  // a failed load is not reported
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;     // one that cannot be shown raises closed
  virtual void Destroy() = 0;  // no longer loaded, never shown
  std::function<void()> onAdClosed;
};

class RewardedAd {
 public:
  virtual ~RewardedAd() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;  // one that cannot be shown raises failed-to-show
  std::function<void()> onAdClosed;
  std::function<void()> onAdFailedToShow;
  std::function<void()> onUserEarnedReward;
};

// ---- The service ------------------------------------------------------------------------------
class AdsService {
 public:
  virtual ~AdsService() = default;
  virtual void Initialize(std::function<void()> onInitialized) = 0;  // called back once
  virtual std::shared_ptr<BannerView> CreateBanner(const std::string& unitId, AdSize size, AdPosition position) = 0;
  virtual std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& unitId) = 0;
  virtual std::shared_ptr<RewardedAd> CreateRewarded(const std::string& unitId) = 0;
  virtual void Step(float unscaledDelta) = 0;  // advances the service and delivers its events
};

// ---- The test service -------------------------------------------------------------------------
struct TestAdsSettings {
  bool fillBanner = true;  // false: loads of that kind never complete
  bool fillInterstitial = true;
  bool fillRewarded = true;
  float initDelay = 0.2f;     // seconds until Initialize calls back
  float loadDelay = 1.0f;     // seconds from LoadAd to loaded
  float showDuration = 5.0f;  // seconds a shown advert stays up
  bool closeEarly = false;    // the viewer closes each advert halfway (no reward)
  bool failShow = false;      // every Show fails
};

// Parses "key=value,key=value": fill, fillBanner, fillInterstitial, fillRewarded, closeEarly,
// failShow (0/1/true/false) and initDelay, loadDelay, showDuration (seconds, 0 or more). On error
// leaves settings as they were, sets error to a message naming the entry and returns false.
bool ParseTestAdsSettings(std::string_view text, TestAdsSettings& settings, std::string& error);

// The advert on screen, for the renderer.
struct ShownAd {
  AdKind kind = AdKind::Interstitial;
  std::string unitId;
  float timeLeft = 0;  // seconds until it closes by itself
};
struct ShownBanner {
  std::string unitId;
  AdSize size;
  AdPosition position = AdPosition::Bottom;
};

class TestAdsService final : public AdsService {
 public:
  explicit TestAdsService(TestAdsSettings settings = {});
  ~TestAdsService() override;

  void Initialize(std::function<void()> onInitialized) override;
  std::shared_ptr<BannerView> CreateBanner(const std::string& unitId, AdSize size, AdPosition position) override;
  std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& unitId) override;
  std::shared_ptr<RewardedAd> CreateRewarded(const std::string& unitId) override;
  void Step(float unscaledDelta) override;

  TestAdsSettings settings;                // read at each load and show
  std::optional<ShownAd> Showing() const;  // the full-screen advert, if one is up
  void CloseShowing();                     // the card's close control: closed, no reward
  std::vector<ShownBanner> VisibleBanners() const;
  bool AnyBannerVisible() const;           // as !VisibleBanners().empty(), without building the list
  int InitializeCount() const;       // Initialize calls so far
  int ShowCount(AdKind kind) const;  // adverts of that kind put on screen so far

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

// ---- The current runtime's service ------------------------------------------------------------
class System;
std::unique_ptr<System> MakeAdsSystem();  // steps the test service; the runtime adds it
AdsService& Ads();                        // the service of the current runtime
TestAdsService* TestAds();                // the same, when it is the test service

}  // namespace engine
