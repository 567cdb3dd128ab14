/*
 * Keeps the picture in step with the test ads service: on each LateUpdate it asks what is showing
 * and makes or destroys the card and the banner copy to match. While an advert is up, AdCard::Show
 * refills the card from the service's state. CloseAd only tells the service; the card goes at the
 * next LateUpdate that finds nothing showing.
 */
#include "services/AdsScreen.h"

#include <cmath>

#include "engine/log/log.h"

using namespace engine;

namespace {

void Replace(std::string& s, std::string_view what, const std::string& with) {
  // The search resumes behind the inserted value, so a value that contains the marker is not
  // expanded again. The marker must not be empty, as an empty one matches everywhere.
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

std::string Filled(std::string text, std::string_view marker, const std::string& value) {
  Replace(text, marker, value);
  return text;
}

}  // namespace

// ---- AdCard -----------------------------------------------------------------------------------
void AdCard::Fields(FieldVisitor& v) {
  v.Field("kindText", kindText);
  v.Field("unitText", unitText);
  v.Field("timeText", timeText);
  v.Field("timerImg", timerImg);
  v.Field("closeText", closeText);
  v.Field("interstitialTitle", interstitialTitle);
  v.Field("rewardedTitle", rewardedTitle);
  v.Field("interstitialClose", interstitialClose);
  v.Field("rewardedClose", rewardedClose);
}

void AdCard::Methods(MethodTable& t) { t.Add("CloseAd", [this] { CloseAd(); }); }

void AdCard::Show(const ShownAd& ad) {
  // The template's texts are patterns, filled afresh every frame.
  if (!kept_) {
    // The patterns are taken before the first fill overwrites them; without them the next frame
    // would find no [TIME] and the countdown would stand still.
    kept_ = true;
    if (Text* t = kindText.Get()) original_.kind = t->text;
    if (Text* t = unitText.Get()) original_.unit = t->text;
    if (Text* t = timeText.Get()) original_.time = t->text;
    if (Text* t = closeText.Get()) original_.close = t->text;
    // The first timeLeft seen counts as the whole length: with 5 seconds then and 2 now, the ring
    // is filled to 0.4.
    duration_ = ad.timeLeft;
  }
  const bool rewarded = ad.kind == AdKind::Rewarded;
  if (Text* t = kindText.Get()) t->text = Filled(original_.kind, "[KIND]", rewarded ? rewardedTitle : interstitialTitle);
  if (Text* t = unitText.Get()) t->text = Filled(original_.unit, "[UNIT]", ad.unitId);
  // Rounded up, so 4.2 seconds left reads 5, and 0 appears only when no time is left.
  if (Text* t = timeText.Get())
    t->text = Filled(original_.time, "[TIME]", std::to_string(static_cast<int>(std::ceil(ad.timeLeft))));
  if (Text* t = closeText.Get()) t->text = Filled(original_.close, "[CLOSE]", rewarded ? rewardedClose : interstitialClose);
  if (Image* img = timerImg.Get()) img->SetFillAmount(duration_ > 0 ? ad.timeLeft / duration_ : 0.0f);
}

void AdCard::CloseAd() {
  if (TestAdsService* ads = TestAds()) ads->CloseShowing();
}

// ---- AdsScreen --------------------------------------------------------------------------------
void AdsScreen::Fields(FieldVisitor& v) {
  v.Field("pAdCard", pAdCard);
  v.Field("pBanner", pBanner);
}

void AdsScreen::LateUpdate() {
  TestAdsService* ads = TestAds();
  if (!ads) return;

  std::optional<ShownAd> shown = ads->Showing();
  if (shown && !card_ && pAdCard) {
    card_ = Instantiate(pAdCard.Get(), GetObject());
    cardShow_ = card_->GetComponent<AdCard>();
    // The copy stays even without an AdCard, so this warns once for each copy and not on every
    // frame.
    if (!cardShow_) LogWarning("AdsScreen: the card template " + pAdCard->Name() + " has no AdCard");
  }
  if (!shown && card_) {
    Destroy(card_.Get());
    card_ = nullptr;
  }
  if (shown && card_)
    if (AdCard* c = cardShow_.Get()) c->Show(*shown);

  const bool bannerUp = ads->AnyBannerVisible();  // every frame: no list built
  if (bannerUp && !banner_ && pBanner) {
    banner_ = Instantiate(pBanner.Get(), GetObject());
    bannerCanvas_ = banner_->GetComponent<Canvas>();
    strip_ = banner_->FindChild("Strip");
    stripRect_ = strip_ ? strip_->GetComponent<RectTransform>() : nullptr;
  }
  if (!bannerUp && banner_) {
    Destroy(banner_.Get());
    banner_ = nullptr;
  }
  // The strip sits on the bottom edge of the screen, whatever its shape.
  if (banner_)
    if (Canvas* cv = bannerCanvas_.Get())
      if (Object* strip = strip_.Get())
        if (RectTransform* rt = stripRect_.Get()) {
          const Vec2 screen = cv->RectSize();
          // Only the width follows the screen; the height stays the template's and is used in the
          // next step.
          rt->size.x = screen.x;
          // Positions count from the canvas centre: with a height of 1000 and a strip 100 tall, y
          // is -500 + 50 = -450, which puts the lower edge at -500.
          strip->SetLocalPosition({0, -screen.y * 0.5f + rt->size.y * 0.5f, 0});
        }
}
