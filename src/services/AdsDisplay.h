// The game's adverts: a banner at the bottom, an interstitial and a rewarded video, created
// from each configuration that arrives. One display lives for the whole process; a copy in a
// reloaded scene removes itself.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/ads/ads.h"
#include "engine/scene/scene.h"
#include "services/AdsConfigProvider.h"

namespace Ads {

class AdsDisplay;

struct BannerAd {
  explicit BannerAd(const std::string& unitId);  // 320 x 50 at the bottom of the screen
  void Load();                                   // once: later calls do nothing
  void Hide();
  std::shared_ptr<engine::BannerView> bannerView;
  bool isLoaded = false;
};

// One initialisation of the ads service for one configuration.
struct AdsInitHandler {
  engine::Ref<AdsDisplay> display;
  AdsConfig config;
  int generation = 0;  // the display's configuration count when made
  void OnAdsInitialized();
};

class AdsDisplay final : public engine::ComponentOf<AdsDisplay> {
 public:
  static constexpr const char* kTypeName = "AdsDisplay";
  AdsDisplay() = default;
  AdsDisplay(const AdsDisplay& o);  // settings and counters; no adverts

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;  // also run again at each level advance

  // Used by the game screen.
  static bool InterstitialReady();
  static bool RewardedAdReady();
  static void ShowInterstitial(std::function<void()> callback);  // runs callback once it closes
  static void ShowRewarded(std::function<void()> callback);      // runs callback on the reward

  void ApplyConfig(const AdsConfig& config);
  void CreateAds(const AdsConfig& config);
  void Init_Interstitial();
  void Init_RewardVid();

  // Ads-service event handlers.
  static void InterstitialClose();
  static void RewardClose();
  static void RewardCloseB();

  float AdsTimer = 45;      // seconds between interstitials
  float AdsCountDown = 45;  // an interstitial is due below 0
  float rewardCount = 0;    // continues granted in this level
  int rewardCall = 0;       // 1 once the reward was earned

  static inline int DeleteSave = -1;
  static inline engine::Ref<AdsDisplay> instance;
  static inline std::function<void()> closedCallback_Interst;
  static inline std::function<void()> closedCallback_Vid;

  std::optional<AdsConfig> configAds;
  std::unique_ptr<BannerAd> bannerAd;
  std::shared_ptr<engine::InterstitialAd> interstitialAd;
  std::shared_ptr<engine::RewardedAd> rewardedAd;

 private:
  friend struct AdsInitHandler;
  bool AdvertsOn() const { return configAds && configAds->AdsEnabled; }
  int subscription_ = 0;
  engine::Ref<AdsConfigProvider> provider_;
  int configGeneration_ = 0;
};

}  // namespace Ads
