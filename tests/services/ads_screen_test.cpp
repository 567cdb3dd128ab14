// What the player sees of the adverts: the card of a shown interstitial or rewarded video and the
// banner strip, made from their templates, drawn over everything (checked on the rendered
// picture), and the card's close control, which ends an advert early and earns no reward.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/ads/ads.h"
#include "engine/app/runtime.h"
#include "engine/app/window.h"
#include "engine/log/log.h"
#include "engine/render/device.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"
#include "screens/UI_Objs.h"
#include "services/AdsDisplay.h"
#include "services/AdsScreen.h"
#include "support/gl_context.h"

using namespace engine;
using Ads::AdsDisplay;

namespace {

// ---- In the game: the default scene, headless ---------------------------------------------------
class AdsScreenGame : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogEcho(false);
    RegisterGameComponents();
    AdsDisplay::closedCallback_Interst = nullptr;
    AdsDisplay::closedCallback_Vid = nullptr;
  }
  void TearDown() override { SetLogEcho(true); }
  void Load(TestAdsSettings ads = {}) {
    // The settings go in before the scene loads, because its display starts loading adverts in the
    // frames that follow.
    TestAds()->settings = ads;
    rt.LoadSceneNow("game");
    Seconds(2);  // configuration, initialisation and the first loads
  }
  void Frame() {
    rt.input.BeginFrame();
    rt.Frame(1.0f / 30.0f);
  }
  void Seconds(float s) {
    // Converts to whole frames at 30 a second: 1.6 gives 48 and 0.3 gives 9. Truncating instead of
    // rounding could lose a frame when the product lands just under a whole number.
    for (int i = 0, n = static_cast<int>(std::lround(s * 30)); i < n; ++i) Frame();
  }
  AdsScreen& Screen() { return *AdsDisplay::instance->GetObject()->GetComponent<AdsScreen>(); }
  // A missing object yields a readable marker, so a failed comparison names the path. The card
  // itself has to be up when this is called.
  std::string TextOf(const char* path) {
    Object* o = Screen().Card()->FindChild(path);
    return o ? o->GetComponent<Text>()->text : "(no " + std::string(path) + ")";
  }
  GameManager& Gm() { return *GameManager::instance; }
  UI_Objs* GameScreen() { return Gm().UI_canvas ? Gm().UI_canvas->GetComponent<UI_Objs>() : nullptr; }
  // A failed run up to the continue offer, then the watch control.
  void WatchForAContinue() {
    // 2 ends the run as failed, while 1 ends it as completed; the offer then has 1.6 seconds to
    // appear.
    Gm().GameOver = 2;
    Frame();
    Seconds(1.6f);
    UI_Objs* s = GameScreen();
    ASSERT_TRUE(s && s->uAd && s->uAd->ActiveSelf()) << "no continue offer";
    s->uAd->FindChild("WatchBtn")->GetComponent<Button>()->Click();
    Frame();
  }
  Runtime rt;
};

TEST_F(AdsScreenGame, RewardedCardShowsKindUnitAndCountdownUntilTheRewardThenGoes) {
  Load();
  ASSERT_FALSE(Screen().Card());
  WatchForAContinue();
  ASSERT_TRUE(Screen().Card()) << "no card while the rewarded video shows";
  EXPECT_EQ(TextOf("Card/Kind"), "REWARDED VIDEO");
  EXPECT_EQ(TextOf("Card/Unit"), "unit " + AdsDisplay::instance->configAds->RewardedId);
  EXPECT_EQ(TextOf("Card/Timer/Seconds"), "5");
  EXPECT_EQ(TextOf("Card/CloseBtn/Label"), "CLOSE (NO REWARD)");
  Seconds(2);
  EXPECT_EQ(TextOf("Card/Timer/Seconds"), "3");
  // Two of the five seconds are gone, so 3/5 = 0.6 of the wipe is left; the tolerance of 0.05
  // equals a quarter of a second.
  Image* wipe = Screen().Card()->FindChild("Card/Timer/Wipe")->GetComponent<Image>();
  EXPECT_NEAR(wipe->FillAmount(), 3.0f / 5.0f, 0.05f);

  Seconds(3.2f);  // watched to the end: the reward, the card gone, the continue under way
  EXPECT_FALSE(Screen().Card());
  EXPECT_FALSE(TestAds()->Showing());
  EXPECT_EQ(AdsDisplay::instance->rewardCount, 1) << "the continue was granted";
}

TEST_F(AdsScreenGame, CloseControlEndsTheVideoEarlyWithoutTheRewardAndTheFailedPanelFollows) {
  Load();
  WatchForAContinue();
  Seconds(1);
  Object* close = Screen().Card()->FindChild("Card/CloseBtn");
  ASSERT_TRUE(close);
  close->GetComponent<Button>()->Click();
  Frame();
  EXPECT_FALSE(TestAds()->Showing());
  EXPECT_FALSE(Screen().Card()) << "the card stays after its advert closed";
  // The failed panel is scheduled and does not open in the frame of the close, so nine frames pass
  // before the checks.
  Seconds(0.3f);
  EXPECT_EQ(AdsDisplay::instance->rewardCall, 0);
  EXPECT_EQ(AdsDisplay::instance->rewardCount, 0);
  UI_Objs* s = GameScreen();
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->uFailed && s->uFailed->ActiveSelf()) << "an unrewarded close leads to the failed panel";
}

TEST_F(AdsScreenGame, InterstitialCardIsTitledAsAnAdvert) {
  Load();
  AdsDisplay::instance->AdsCountDown = -1;  // one is due at the level end
  ASSERT_TRUE(AdsDisplay::InterstitialReady());
  Gm().GameOver = 1;
  Frame();
  Frame();
  ASSERT_TRUE(Screen().Card());
  EXPECT_EQ(TextOf("Card/Kind"), "ADVERT");
  EXPECT_EQ(TextOf("Card/CloseBtn/Label"), "CLOSE");
  Screen().Card()->FindChild("Card/CloseBtn")->GetComponent<Button>()->Click();
  Seconds(0.3f);
  EXPECT_FALSE(Screen().Card());
  UI_Objs* s = GameScreen();
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->uComplete && s->uComplete->ActiveSelf()) << "the complete panel follows the closed interstitial";
}

TEST_F(AdsScreenGame, BannerStripIsUpWhileABannerIsVisibleAndSitsOnTheBottomEdge) {
  Load();
  ASSERT_TRUE(Screen().Banner());
  Object* strip = Screen().Banner()->FindChild("Strip");
  ASSERT_TRUE(strip);
  const Vec2 screen = Screen().Banner()->GetComponent<Canvas>()->RectSize();
  const Vec2 size = strip->GetComponent<RectTransform>()->size;
  // Canvas coordinates start at the centre with y pointing up, so the bottom edge lies at minus
  // half the height. For example, on a canvas 960 high, a strip 100 high must be centred at -430,
  // as -430 - 50 = -480.
  EXPECT_NEAR(strip->LocalPosition().y - size.y / 2, -screen.y / 2, 0.5f);
  EXPECT_NEAR(size.x, screen.x, 0.5f);

  // Hides the advert, not the strip: the strip has to follow the banner's state by itself within
  // one frame.
  AdsDisplay::instance->bannerAd->Hide();
  Frame();
  EXPECT_FALSE(Screen().Banner());
}

TEST_F(AdsScreenGame, NoBannerWhenNoneFills) {
  TestAdsSettings s;
  s.fillBanner = false;
  Load(s);
  EXPECT_FALSE(Screen().Banner());
}

// ---- On screen: the GL device on SDL's offscreen driver ------------------------------------------
constexpr int kW = 120, kH = 200;

struct Rgb {
  int r, g, b;
};

// Draws real frames without the game scene, with a camera that clears to a known colour and the
// advert templates assigned by hand, then reads the pixels back. The tests are skipped where no GL
// device can be opened.
class AdsScreenPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogEcho(false);
    RegisterGameComponents();
    auto gl = testsupport::OpenGl(kW, kH);
    // TearDown still runs after a skip, with rt_ empty; resetting an empty pointer does nothing.
    if (!gl.device) GTEST_SKIP() << gl.error;
    window_ = std::move(gl.window);
    rt_ = std::make_unique<Runtime>();
    // The runtime takes over the render system, which in turn takes the device; render_ is a
    // borrowed pointer, valid until rt_ is reset.
    render_ = static_cast<RenderSystem*>(rt_->AddSystem(std::make_unique<RenderSystem>(std::move(gl.device))));
    int w = 0, h = 0;
    window_->DrawableSize(w, h);
    render_->SetDrawableSize(w, h);
    Object* cam = CreateObject("Main Camera");
    cam->SetPosition({0, 0, -10});
    // Times 255 this gives 25.5, 51 and 204, the sky_ colour expected wherever no advert covers
    // the picture.
    cam->AddComponent<Camera>()->background = {0.1f, 0.2f, 0.8f, 1};
    screen_ = CreateObject("Ads")->AddComponent<AdsScreen>();
    screen_->pAdCard = const_cast<Object*>(rt_->assets.Template("AdCard"));
    screen_->pBanner = const_cast<Object*>(rt_->assets.Template("AdBanner"));
    // Without a load delay an advert is ready in the next frame, and the one-second showing keeps
    // the number of drawn frames small.
    TestAds()->settings.loadDelay = 0;
    TestAds()->settings.showDuration = 1;
  }
  void TearDown() override {
    SetLogEcho(true);
    // The runtime goes first because its render system holds the GL device, which needs the
    // window's context while it is released.
    rt_.reset();
    window_.reset();
  }
  void Draw() {
    rt_->input.BeginFrame();
    rt_->Frame(1.0f / 30);
    ASSERT_TRUE(render_->Device().ReadPixels(px_, w_, h_));
  }
  Rgb At(int x, int y) const {  // y from the top
    // Four bytes a pixel, row after row: in a picture 120 wide, the pixel (2, 2) starts at byte (2
    // * 120 + 2) * 4 = 968.
    const uint8_t* p = px_.data() + (static_cast<size_t>(y) * w_ + x) * 4;
    return {p[0], p[1], p[2]};
  }
  static bool Near(Rgb a, Rgb b, int tol = 4) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
  }
  std::unique_ptr<Window> window_;
  std::unique_ptr<Runtime> rt_;
  RenderSystem* render_ = nullptr;
  AdsScreen* screen_ = nullptr;
  std::vector<uint8_t> px_;
  int w_ = 0, h_ = 0;
  const Rgb sky_{26, 51, 204};
  const Rgb backdrop_{10, 13, 20};  // the card template's backdrop
  const Rgb strip_{242, 242, 247};  // the banner template's strip
};

TEST_F(AdsScreenPicture, CardCoversTheScreenWhileTheAdvertShowsAndIsGoneAfter) {
  auto ad = engine::Ads().CreateInterstitial("unit-x");
  ad->LoadAd({});
  Draw();
  ASSERT_TRUE(ad->IsLoaded());
  EXPECT_TRUE(Near(At(2, 2), sky_));
  ad->Show();
  Draw();
  ASSERT_TRUE(TestAds()->Showing());
  // Two opposite corners and the middle of the left edge, all outside the card, so the backdrop
  // must reach the borders.
  for (auto [x, y] : {std::pair{2, 2}, {w_ - 3, h_ - 3}, {2, h_ / 2}})
    EXPECT_TRUE(Near(At(x, y), backdrop_)) << x << "," << y << ": " << At(x, y).r << " " << At(x, y).g << " " << At(x, y).b;
  // The card itself is lighter than the backdrop around it.
  Rgb mid = At(w_ / 2, h_ / 2);
  // The backdrop's channels add up to 43, so the middle has to exceed 103.
  EXPECT_GT(mid.r + mid.g + mid.b, backdrop_.r + backdrop_.g + backdrop_.b + 60);
  // 40 draws make 1.33 seconds, past the one-second showing; the bound ends the loop even if the
  // advert stays up.
  for (int i = 0; i < 40 && TestAds()->Showing(); ++i) Draw();
  ASSERT_FALSE(TestAds()->Showing());
  // Takes one more picture, so the pixels checked below were drawn after the advert had closed.
  Draw();
  EXPECT_TRUE(Near(At(2, 2), sky_));
  EXPECT_TRUE(Near(At(w_ / 2, h_ / 2), sky_));
}

TEST_F(AdsScreenPicture, BannerStripIsDrawnAlongTheBottomWhileVisible) {
  auto banner = engine::Ads().CreateBanner("banner-x", {}, AdPosition::Bottom);
  banner->LoadAd({});
  Draw();
  Draw();
  EXPECT_TRUE(Near(At(w_ - 3, h_ - 2), strip_)) << At(w_ - 3, h_ - 2).r;
  EXPECT_TRUE(Near(At(2, h_ - 2), strip_));
  EXPECT_TRUE(Near(At(w_ / 2, h_ / 2), sky_)) << "the strip stays at the bottom";
  // Looks an eighth of the height further up: in a picture 200 high, row 198 is strip and row 173
  // must be sky again.
  EXPECT_TRUE(Near(At(w_ - 3, h_ - 2 - h_ / 8), sky_)) << "the strip is a strip";
  banner->Hide();
  Draw();
  EXPECT_TRUE(Near(At(w_ - 3, h_ - 2), sky_));
}

}  // namespace
