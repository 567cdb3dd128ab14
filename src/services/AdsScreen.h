// What the player sees of the test ads service: a full-screen card while an interstitial or a
// rewarded video is up, and a strip at the bottom of the screen while a banner is visible. Both
// are copies of screen templates (content), kept under the ads object so they outlive scene
// reloads with it; they draw on their own canvases, above every other one.
//
// The card's close control ends the advert early: the service reports it closed, and a rewarded
// video closed this way earns nothing. Headless runs make the card too (nothing draws it), so a
// scripted tap can press its close control; left alone the advert times out as before.
#pragma once

#include <string>

#include "engine/ads/ads.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

// The card template's own component: its texts and the close control's method.
class AdCard final : public engine::ComponentOf<AdCard> {
 public:
  static constexpr const char* kTypeName = "AdCard";
  void Fields(engine::FieldVisitor& v) override;
  void Methods(engine::MethodTable& t) override;
  void Show(const engine::ShownAd& ad);  // fills the texts and the countdown ring
  void CloseAd();                        // the close control: the advert closes now, unrewarded

  engine::Ref<engine::Text> kindText;     // "[KIND]" becomes the title of the kind below
  engine::Ref<engine::Text> unitText;     // "[UNIT]" becomes the unit id
  engine::Ref<engine::Text> timeText;     // "[TIME]" becomes the whole seconds left
  engine::Ref<engine::Image> timerImg;    // filled with the share of the show left
  engine::Ref<engine::Text> closeText;    // "[CLOSE]" becomes the close label of the kind
  std::string interstitialTitle = "ADVERT";
  std::string rewardedTitle = "REWARDED VIDEO";
  std::string interstitialClose = "CLOSE";
  std::string rewardedClose = "CLOSE (NO REWARD)";

 private:
  struct Original {
    std::string kind, unit, time, close;
  };
  bool kept_ = false;
  Original original_;
  float duration_ = 0;
};

// On the ads object: puts the card and the banner strip up and takes them down.
class AdsScreen final : public engine::ComponentOf<AdsScreen> {
 public:
  static constexpr const char* kTypeName = "AdsScreen";
  void Fields(engine::FieldVisitor& v) override;
  void LateUpdate() override;  // after the service's step, so the picture shows this frame's state

  engine::Ref<engine::Object> pAdCard;  // template with an AdCard, on its own Canvas
  engine::Ref<engine::Object> pBanner;  // template with a Canvas; its child "Strip" is placed at the bottom

  engine::Object* Card() const { return card_.Get(); }
  engine::Object* Banner() const { return banner_.Get(); }

 private:
  engine::Ref<engine::Object> card_, banner_;
  // Found once when each copy is made, not looked up every frame it shows.
  engine::Ref<AdCard> cardShow_;
  engine::Ref<engine::Canvas> bannerCanvas_;
  engine::Ref<engine::Object> strip_;
  engine::Ref<engine::RectTransform> stripRect_;
};
