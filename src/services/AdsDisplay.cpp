/*
 * Turns each configuration that arrives into a banner, an interstitial and a rewarded video, and
 * replaces or drops them when the next one comes. Start subscribes to the provider on the same
 * object and asks for a fetch; ApplyConfig stores the result and then either starts the ads
 * service or, with a banner already standing, rebuilds at once. The Show calls keep the game's
 * callback in a static slot, from which the service's close and reward events run it before the
 * next advert is loaded. Those handlers are static, so they find the display through instance and
 * check it before use.
 */
#include "services/AdsDisplay.h"

#include "screens/UI_Objs.h"

namespace Ads {

// ---- BannerAd ---------------------------------------------------------------------------------
BannerAd::BannerAd(const std::string& unitId)
    : bannerView(engine::Ads().CreateBanner(unitId, engine::AdSize{320, 50}, engine::AdPosition::Bottom)) {}

void BannerAd::Load() {
  // isLoaded means that a load was requested, not that it finished.
  if (isLoaded) return;
  bannerView->LoadAd(engine::AdRequest{});
  isLoaded = true;
}

void BannerAd::Hide() {
  if (isLoaded) bannerView->Hide();
}

// ---- AdsInitHandler ---------------------------------------------------------------------------
void AdsInitHandler::OnAdsInitialized() {
  // The service may answer after the display is destroyed, so the Ref is asked again here. If a
  // second configuration came meanwhile, generation 1 meets a count of 2 and the answer is
  // dropped.
  AdsDisplay* d = display.Get();
  // A newer configuration (adverts off, or another set) has arrived while the service started.
  if (!d || generation != d->configGeneration_) return;
  d->CreateAds(config);
}

// ---- AdsDisplay -------------------------------------------------------------------------------
AdsDisplay::AdsDisplay(const AdsDisplay& o)
    : ComponentOf(o),
      AdsTimer(o.AdsTimer),
      AdsCountDown(o.AdsCountDown),
      rewardCount(o.rewardCount),
      rewardCall(o.rewardCall) {}

void AdsDisplay::Fields(engine::FieldVisitor& v) { v.Field("AdsTimer", AdsTimer); }

void AdsDisplay::Awake() {
  AdsCountDown = AdsTimer;
  if (AdsDisplay* live = instance.Get(); live && live != this) {
    engine::Destroy(GetObject());
    return;
  }
  instance = this;
  engine::DontDestroyOnLoad(GetObject());
}

void AdsDisplay::Start() {
  // A duplicate that lost in Awake must not subscribe should its Start still run.
  if (instance.Get() != this) return;
  if (!provider_) provider_ = GetObject()->GetComponent<AdsConfigProvider>();
  AdsConfigProvider* p = provider_.Get();
  if (!p) return;
  // Start is repeated, so a nonzero id keeps it to one subscription while the fetch below runs
  // each time.
  if (!subscription_) {
    engine::Ref<AdsDisplay> self(this);
    subscription_ = p->Subscribe([self](const AdsConfig& c) {
      if (AdsDisplay* d = self.Get()) d->ApplyConfig(c);
    });
  }
  p->StartRoutine(p->FetchConfig());
}

bool AdsDisplay::InterstitialReady() {
  AdsDisplay* d = instance.Get();
  return d && d->interstitialAd && d->interstitialAd->IsLoaded();
}

bool AdsDisplay::RewardedAdReady() {
  AdsDisplay* d = instance.Get();
  return d && d->rewardedAd && d->rewardedAd->IsLoaded();
}

void AdsDisplay::ShowInterstitial(std::function<void()> callback) {
  AdsDisplay* d = instance.Get();
  // The countdown restarts even when no advert is ready, so the next attempt also waits the full
  // AdsTimer.
  if (d) d->AdsCountDown = d->AdsTimer;
  closedCallback_Interst = callback;
  if (d && d->interstitialAd && d->interstitialAd->IsLoaded()) {
    d->interstitialAd->Show();
  } else if (callback) {
    callback();
  }
}

void AdsDisplay::ShowRewarded(std::function<void()> callback) {
  if (RewardedAdReady()) {
    closedCallback_Vid = std::move(callback);
    // RewardedAdReady has just found both instance and its video, so neither is checked again.
    instance->rewardedAd->Show();
  } else if (callback) {
    callback();
  }
}

void AdsDisplay::ApplyConfig(const AdsConfig& config) {
  configAds = config;
  // Counted before the handler copies it, and also when adverts go off, so each new configuration
  // outdates a start still in progress.
  ++configGeneration_;
  if (config.AdsEnabled) {
    // A standing banner means CreateAds has already run, so the service needs no second start.
    if (bannerAd) {
      CreateAds(config);
    } else {
      AdsInitHandler handler{this, config, configGeneration_};
      engine::Ads().Initialize([handler]() mutable { handler.OnAdsInitialized(); });
    }
    return;
  }
  if (bannerAd) bannerAd->Hide();
  bannerAd.reset();
  interstitialAd.reset();
  rewardedAd.reset();
}

void AdsDisplay::CreateAds(const AdsConfig& config) {
  if (bannerAd) bannerAd->Hide();
  bannerAd = std::make_unique<BannerAd>(config.BannerId);
  bannerAd->Load();
  Init_Interstitial();
  Init_RewardVid();
}

void AdsDisplay::Init_Interstitial() {
  // An advert closing after adverts were switched off must not bring them back.
  if (!AdvertsOn()) return;
  interstitialAd = engine::Ads().CreateInterstitial(configAds->InterstitialId);
  interstitialAd->LoadAd(engine::AdRequest{});
  interstitialAd->onAdClosed = &AdsDisplay::InterstitialClose;
}

void AdsDisplay::Init_RewardVid() {
  if (!AdvertsOn()) return;
  rewardedAd = engine::Ads().CreateRewarded(configAds->RewardedId);
  rewardedAd->LoadAd(engine::AdRequest{});
  rewardedAd->onAdClosed = &AdsDisplay::RewardCloseB;
  // A video that fails to show is handled like one closed without a reward.
  rewardedAd->onAdFailedToShow = &AdsDisplay::RewardCloseB;
  rewardedAd->onUserEarnedReward = &AdsDisplay::RewardClose;
}

void AdsDisplay::InterstitialClose() {
  // Runs a copy, since the callback may call ShowInterstitial and replace the slot while it is
  // running.
  if (auto cb = closedCallback_Interst) cb();
  AdsDisplay* d = instance.Get();
  if (!d) return;
  if (d->interstitialAd) d->interstitialAd->Destroy();
  d->Init_Interstitial();
}

void AdsDisplay::RewardClose() {
  AdsDisplay* d = instance.Get();
  // Set before the callback, so that RewardCloseB, when the same video closes afterwards, sees 1
  // and returns.
  if (d) d->rewardCall = 1;
  if (auto cb = closedCallback_Vid) cb();
  if (d) d->Init_RewardVid();
}

void AdsDisplay::RewardCloseB() {
  AdsDisplay* d = instance.Get();
  // After an earned reward RewardClose has granted the continue and loaded the next video; once
  // the level's continue is used there is nothing to offer, so nothing is done either.
  if (!d || d->rewardCall > 0 || d->rewardCount > 0) return;
  if (UI_Objs* screen = UI_Objs::instance.Get()) screen->Failed2();
  d->Init_RewardVid();
}

}  // namespace Ads
