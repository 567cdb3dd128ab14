// The game screen's flows end to end: the default scene, the run controller's result hand-off,
// the test ads service and the analytics sink. The runner's own progress (IntroAnim, GameOver)
// is set by hand where a run would set it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/ads/ads.h"
#include "engine/analytics/analytics.h"
#include "engine/app/runtime.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/ui/ui_input.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"
#include "screens/AdTimer.h"
#include "screens/UI_Objs.h"
#include "services/AdsDisplay.h"

using namespace engine;
using Ads::AdsDisplay;

namespace {

// Counts delayed calls and fixed steps, to see that a frozen game stands still.
class Probe final : public ComponentOf<Probe> {
 public:
  static constexpr const char* kTypeName = "Probe";
  // The method is registered by name because Invoke looks it up by that string when the delay has
  // passed.
  void Methods(MethodTable& t) override {
    t.Add("Tick", [this] { ++ticks; });
  }
  void FixedUpdate() override { ++fixedSteps; }
  int ticks = 0, fixedSteps = 0;
};

// Records which of the screen's panels are active. Comparing the whole set means that an
// unexpected extra panel fails a test just as a missing one does.
struct Panels {
  bool ribbon, backdrop, complete, failed, offer, intro;
  bool operator==(const Panels&) const = default;
};
// Lets the test framework print the panel names in a failure message.
std::ostream& operator<<(std::ostream& os, const Panels& p) {
  return os << "{ribbon " << p.ribbon << ", backdrop " << p.backdrop << ", complete " << p.complete << ", failed "
            << p.failed << ", offer " << p.offer << ", intro " << p.intro << "}";
}
// The values follow the field order ribbon, backdrop, complete, failed, offer, intro. The failed
// panel comes with the ribbon, while the complete and offer panels come with the backdrop.
constexpr Panels kNone{false, false, false, false, false, false};
constexpr Panels kIntro{false, false, false, false, false, true};
constexpr Panels kComplete{false, true, true, false, false, false};
constexpr Panels kOffer{false, true, false, false, true, false};
constexpr Panels kFailed{true, false, false, true, false, false};

class ScreenFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogEcho(false);
    RegisterGameComponents();
    // The callbacks and the two run values below are static, so they outlive a test's runtime and
    // would carry over into the next test.
    AdsDisplay::closedCallback_Interst = nullptr;
    AdsDisplay::closedCallback_Vid = nullptr;
    GameManager::Sliced_Current = 0;
    GameManager::Reward_Multiplier.clear();
  }
  void TearDown() override { SetLogEcho(true); }

  // The default scene, with the adverts loaded and a screen showing its intro.
  void Load(TestAdsSettings ads = {}) {
    // The settings go in before the scene loads so that adverts requested during the load already
    // follow them. Assigning them on each load also replaces what an earlier test chose.
    TestAds()->settings = ads;
    rt.LoadSceneNow("game");
    Seconds(2);
  }
  void Frame() {
    rt.input.BeginFrame();
    rt.Frame(1.0f / 30.0f);
  }
  void Seconds(float s) {
    // Time is counted in whole frames at 30 per second: 1.9 s is 57 frames, and 0.15 s rounds up
    // from 4.5 to 5.
    for (int i = 0, n = static_cast<int>(std::lround(s * 30)); i < n; ++i) Frame();
  }
  // The pointer changes after BeginFrame and before the frame runs, so the frame sees it as its
  // own new input.
  void Press() {
    rt.input.BeginFrame();
    rt.input.PressPointer();
    rt.Frame(1.0f / 30.0f);
  }
  void Release() {
    rt.input.BeginFrame();
    rt.input.ReleasePointer();
    rt.Frame(1.0f / 30.0f);
  }
  GameManager& Gm() { return *GameManager::instance; }
  // Looks the screen up anew on each call, since a result or a continue replaces it. Callers that
  // need to notice the removal keep a Ref, which tests false once its object is gone.
  UI_Objs* Screen() { return Gm().UI_canvas ? Gm().UI_canvas->GetComponent<UI_Objs>() : nullptr; }
  static bool On(const Ref<Object>& o) { return o && o->ActiveSelf(); }
  static Panels PanelsOf(const UI_Objs* s) {
    return {On(s->BlackRibbon), On(s->BlackFull), On(s->uComplete), On(s->uFailed), On(s->uAd), On(s->uIntro)};
  }
  // Calls the button directly, with no pointer position or hit test involved. It returns void
  // because ASSERT_TRUE can only be used in such a function.
  static void Click(const UI_Objs* s, const char* path) {
    Object* o = s->GetObject()->FindChild(path);
    ASSERT_TRUE(o) << path;
    o->GetComponent<Button>()->Click();
  }
  // Ends the run the way the runner does and lets the next frame hand it to a fresh screen.
  UI_Objs* Fail() {
    // 2 marks a failed run and 1 a completed one. The hand-off on the next frame changes either to
    // 20, which keeps it from running again.
    Gm().GameOver = 2;
    Frame();
    return Screen();
  }
  // Lists the recorded statuses in order, so comparing the whole list also catches events sent
  // twice or out of turn.
  std::vector<ProgressionStatus> Statuses() {
    std::vector<ProgressionStatus> out;
    for (auto& e : Analytics().Events()) out.push_back(e.status);
    return out;
  }

  Runtime rt;
};

using S = ProgressionStatus;

}  // namespace

// ---- Intro and tutorial prompts ---------------------------------------------------------------
TEST_F(ScreenFlowTest, IntroHintLeavesOnceTheRunInIsUnderWay) {
  Load();
  Ref<UI_Objs> s = Screen();
  ASSERT_TRUE(s);
  EXPECT_EQ(PanelsOf(s.Get()), kIntro);
  EXPECT_TRUE(On(s->uIntro_t1));
  Object* hint = s->uIntro->FindChild("Tutor_c_start");
  EXPECT_TRUE(hint->ActiveSelf());
  EXPECT_TRUE(s->uIntro->FindChild("text")->ActiveSelf());

  Press();
  EXPECT_FALSE(hint->ActiveSelf());  // the first touch hides the hint
  Gm().SetEnabled(false);            // the run-in's phases are set by hand from here
  Gm().IntroAnim = 0;
  // The hint object is already hidden, but the screen itself has to last through this second and
  // go only when the phase reaches 1.
  Seconds(1);
  EXPECT_TRUE(s);
  Gm().IntroAnim = 1;
  Frame();
  EXPECT_FALSE(s);
}

TEST_F(ScreenFlowTest, IntroAfterAContinueShowsTheStartHintUntilThePairMovesAgain) {
  Load();
  Gm().SetEnabled(false);  // the run's state is set by hand
  Gm().IntroAnim = 10;     // as a continue leaves it
  Gm().Moving = -1;
  Ref<UI_Objs> s = Gm().NewScreen();
  s->Intro_UI();
  Seconds(3);
  ASSERT_TRUE(s) << "the hint went while the run still waits for its first touch";
  EXPECT_EQ(PanelsOf(s.Get()), kIntro);
  EXPECT_TRUE(s->uIntro->FindChild("Tutor_c_start")->ActiveSelf());
  Press();
  EXPECT_FALSE(s->uIntro->FindChild("Tutor_c_start")->ActiveSelf());
  Gm().Moving = 1;  // the first touch started the run
  Frame();
  EXPECT_FALSE(s);
  // A screen made while the run moves goes within the call.
  UI_Objs* late = Gm().NewScreen();
  late->Intro_UI();
  // The object is only marked for removal within the call, so its panels can still be read on the
  // next line.
  EXPECT_TRUE(late->GetObject()->DestroyPending());
  EXPECT_EQ(PanelsOf(late), kNone);
}

TEST_F(ScreenFlowTest, TutorialPromptFreezesTheGameUntilTheAwaitedInput) {
  struct Case {
    int step;
    bool endsOnPress;
    const char* hint;
    int childOn;  // -1: no child switched
  } cases[] = {{1, false, "Tutor_r", 1}, {2, true, "Tutor_c", 2}, {3, true, "Tutor_c", 0}, {9, true, "", -1}};
  // Step 1 waits for a release and the others for a press. Step 9 has neither a hint nor a child
  // of its own but still freezes the game until a press.
  Load();
  Probe* probe = CreateObject("Probe")->AddComponent<Probe>();
  for (const Case& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.step));
    UI_Objs* s = Gm().NewScreen();
    Ref<UI_Objs> alive(s);
    Object* intro = s->uIntro.Get();
    s->Intro_Tut(c.step);
    EXPECT_EQ(TimeScale(), 0);
    EXPECT_EQ(PanelsOf(s), kIntro);
    EXPECT_FALSE(On(s->uIntro_t1));
    EXPECT_EQ(s->hintName, c.hint);
    for (int i = 0; i < intro->ChildCount(); ++i) {
      // The check for an empty name keeps step 9 from matching a child by name.
      bool named = !s->hintName.empty() && intro->Child(i)->Name() == s->hintName;
      EXPECT_EQ(intro->Child(i)->ActiveSelf(), i == c.childOn || named) << intro->Child(i)->Name();
    }

    // The call is due after 0.05 s of game time, well inside the second waited below, so it would
    // fire there if time were running.
    probe->Invoke("Tick", 0.05f);
    const float before = GameTime();
    const int steps = probe->fixedSteps;
    Seconds(1);
    // The wrong kind of input comes first and must leave the prompt standing; then the right kind
    // ends it.
    if (c.endsOnPress) {
      Release();
      EXPECT_TRUE(alive) << "a release does not answer a press prompt";
      Press();
    } else {
      Press();
      EXPECT_TRUE(alive) << "a press does not answer a release prompt";
      Release();
    }
    // The answering frame restores the time scale but began frozen, so even that frame adds no
    // game time and no fixed step.
    EXPECT_EQ(GameTime(), before);
    EXPECT_EQ(probe->fixedSteps, steps);
    EXPECT_EQ(probe->ticks, 0);
    EXPECT_EQ(TimeScale(), 1);  // answered on this frame
    EXPECT_FALSE(alive);        // and removed at its end
    Release();
    Seconds(0.1f);
    // The delayed call was held back and not lost: it fires once time runs again.
    EXPECT_EQ(probe->ticks, 1);
    // The probe serves all the cases, so its tick count has to go back to 0. The fixed steps are
    // compared with a saved value and need no reset.
    probe->ticks = 0;
  }
}

TEST_F(ScreenFlowTest, ScreenRemovedDuringAPromptUnfreezesTheGame) {
  Load();
  Gm().NewScreen()->Intro_Tut(1);
  // The time scale is global. A prompt removed without an answer has to restore it, or the game
  // would stay frozen under the new screen.
  Gm().GameOver = 2;  // e.g. a result hand-off replaces the screen
  Frame();
  EXPECT_EQ(TimeScale(), 1);
}

// ---- Level completed --------------------------------------------------------------------------
TEST_F(ScreenFlowTest, CompletedWithoutADueInterstitialWaitsHappyEndDelay) {
  Load();
  Ref<UI_Objs> intro = Screen();
  Gm().GameOver = 1;
  Frame();
  UI_Objs* s = Screen();
  EXPECT_FALSE(intro);  // the intro screen was replaced
  EXPECT_EQ(Gm().GameOver, 20);
  EXPECT_EQ(Gm().Moving, -2);
  EXPECT_EQ(Statuses(), (std::vector<S>{S::Start, S::Complete}));
  // The two waits put the check on either side of the 2 s delay: nothing shows after about 1.9 s,
  // and the panel is up by about 2.1 s.
  Seconds(1.9f);
  EXPECT_EQ(PanelsOf(s), kNone);
  Seconds(0.2f);
  EXPECT_EQ(PanelsOf(s), kComplete);
  EXPECT_EQ(s->uComplete->FindChild("Title")->GetComponent<Text>()->text, "LEVEL 1\nCOMPLETE");
  EXPECT_EQ(TestAds()->ShowCount(AdKind::Interstitial), 0);
  Seconds(3);
  EXPECT_EQ(Statuses().size(), 2u);  // the hand-off runs once per result
}

TEST_F(ScreenFlowTest, CompletedWithADueInterstitialShowsThePanelRightAfterIt) {
  Load();
  // A countdown below zero makes the interstitial due, so it shows in the same frame as the
  // hand-off.
  AdsDisplay::instance->AdsCountDown = -1;
  Gm().GameOver = 1;
  Frame();
  UI_Objs* s = Screen();
  ASSERT_TRUE(TestAds()->Showing());
  EXPECT_EQ(TestAds()->Showing()->kind, AdKind::Interstitial);
  EXPECT_GT(AdsDisplay::instance->AdsCountDown, 40);  // restarted
  Seconds(4.9f);
  EXPECT_EQ(PanelsOf(s), kNone);
  while (TestAds()->Showing()) Frame();
  // Five frames are far less than the usual 2 s delay, so the panel must be following the advert's
  // end.
  Seconds(0.15f);
  EXPECT_EQ(PanelsOf(s), kComplete);
}

TEST_F(ScreenFlowTest, NextLevelWaitsUntilEveryFingerIsLiftedThenReloads) {
  Load();
  Object* adsObject = AdsDisplay::instance->GetObject();
  Gm().GameOver = 1;
  Seconds(2.2f);
  UI_Objs* s = Screen();
  ASSERT_EQ(PanelsOf(s), kComplete);
  // The Ref becomes empty when the old controller is destroyed, which is how the test sees the
  // reload.
  Ref<GameManager> before(GameManager::instance);
  // The pointer is already down when the button is clicked, so the request has to wait. It stays
  // pending for the full second, until the release.
  rt.input.PressPointer();
  Click(s, "uComplete/NextBtn");
  Seconds(1);
  EXPECT_TRUE(before);
  Release();
  Frame();
  EXPECT_FALSE(before);  // the scene was reloaded with a new run controller
  ASSERT_TRUE(GameManager::instance);
  EXPECT_EQ(AdsDisplay::instance->GetObject(), adsObject);  // the display survived
  EXPECT_EQ(Statuses(), (std::vector<S>{S::Start, S::Complete, S::Start}));
}

// ---- Run failed, the continue offer and its countdown ---------------------------------------------
TEST_F(ScreenFlowTest, FailedThenOfferWithCountdownThenFailedPanelThenRestart) {
  Load();
  UI_Objs* s = Fail();
  EXPECT_EQ(Gm().GameOver, 20);
  EXPECT_EQ(Statuses(), (std::vector<S>{S::Start, S::Fail}));
  AdTimer* timer = s->uAd->FindChild("TimerImg")->GetComponent<AdTimer>();
  Object* skip = s->uAd->FindChild("SkipBtn");

  // The offer is due 1.5 s after the failure, between the checks at 1.4 s and 1.6 s.
  Seconds(1.4f);
  EXPECT_EQ(PanelsOf(s), kNone);
  Seconds(0.2f);
  ASSERT_EQ(PanelsOf(s), kOffer);
  EXPECT_GT(timer->TimerImg->FillAmount(), 0.95f);
  EXPECT_FALSE(skip->ActiveSelf());
  Seconds(1.9f);
  EXPECT_FALSE(skip->ActiveSelf());
  Seconds(0.2f);
  EXPECT_TRUE(skip->ActiveSelf());  // more than 2 s into the offer
  // The offer has been up for about 2.2 s of its 5 s, so the fill is 1 - 2.2 / 5 = 0.56.
  EXPECT_NEAR(timer->TimerImg->FillAmount(), 0.56f, 0.04f);
  Seconds(2.8f);
  EXPECT_EQ(PanelsOf(s), kOffer);
  Seconds(0.1f);
  EXPECT_EQ(PanelsOf(s), kFailed);  // about 5 s after the offer appeared
  EXPECT_EQ(s->uFailed->FindChild("Title")->GetComponent<Text>()->text, "LEVEL 1 FAILED");
  EXPECT_EQ(Gm().GameOver, 20);

  Ref<UI_Objs> alive(s);
  // The failed panel stays for one second and then restarts the level without any input.
  Seconds(1.1f);
  EXPECT_FALSE(alive);
  EXPECT_EQ(Gm().GameOver, 0);  // the level restarted
  EXPECT_EQ(Statuses(), (std::vector<S>{S::Start, S::Fail, S::Start}));
}

TEST_F(ScreenFlowTest, WatchedAdvertGrantsExactlyOneContinue) {
  Load();
  UI_Objs* s = Fail();
  Seconds(1.6f);
  ASSERT_EQ(PanelsOf(s), kOffer);
  // The continue replaces this screen, so it is watched through a Ref; the raw pointer must not be
  // used after that.
  Ref<UI_Objs> offer(s);
  Click(s, "uAd/WatchBtn");
  EXPECT_EQ(PanelsOf(s), kNone);
  ASSERT_TRUE(TestAds()->Showing());
  Seconds(5.2f);
  EXPECT_FALSE(TestAds()->Showing());
  EXPECT_FALSE(offer);
  EXPECT_EQ(Gm().GameOver, 0);
  EXPECT_EQ(AdsDisplay::instance->rewardCount, 1);
  ASSERT_TRUE(Screen());
  EXPECT_EQ(PanelsOf(Screen()), kIntro);  // the continue's fresh intro screen
  // The long wait shows that nothing further follows: neither a second continue nor a restart adds
  // to the three events.
  Seconds(10);
  ASSERT_EQ(Statuses(), (std::vector<S>{S::Start, S::Fail, S::Undefined}));
  // rfind with position 0 matches only at the start of the text, so whatever follows the prefix is
  // left open.
  EXPECT_EQ(Analytics().Events()[2].texts[1].rfind("Continue From AdProgress_", 0), 0u);
}

TEST_F(ScreenFlowTest, AdvertClosedBeforeItsRewardLeadsToTheFailedPanel) {
  TestAdsSettings ads;
  ads.closeEarly = true;
  Load(ads);
  UI_Objs* s = Fail();
  Seconds(1.6f);
  Click(s, "uAd/WatchBtn");
  while (TestAds()->Showing()) Frame();
  Seconds(0.15f);
  EXPECT_EQ(PanelsOf(s), kFailed);
  Seconds(1.1f);
  EXPECT_EQ(Gm().GameOver, 0);
  // The list has no Undefined entry, the status a continue records, so closing early gave a
  // restart and not a continue.
  EXPECT_EQ(Statuses(), (std::vector<S>{S::Start, S::Fail, S::Start}));
}

TEST_F(ScreenFlowTest, WithoutALoadedRewardedAdvertTheFailedPanelFollowsAtOnce) {
  TestAdsSettings ads;
  ads.fillRewarded = false;
  Load(ads);
  UI_Objs* s = Fail();
  // This is just past the 1.5 s at which the offer would have appeared; the failed panel takes its
  // place.
  Seconds(1.6f);
  EXPECT_EQ(PanelsOf(s), kFailed);
}

TEST_F(ScreenFlowTest, WatchControlWithNothingLoadedGrantsTheContinue) {
  Load();
  UI_Objs* s = Fail();
  Seconds(1.6f);
  ASSERT_EQ(PanelsOf(s), kOffer);
  // The advert is dropped only after the offer is on screen, because an offer is not made at all
  // when nothing is loaded.
  AdsDisplay::instance->rewardedAd.reset();  // gone meanwhile
  Click(s, "uAd/WatchBtn");
  // The continue is not granted inside the click or on the next frame; it arrives within the five
  // frames that follow.
  Frame();
  EXPECT_EQ(Gm().GameOver, 20);
  Seconds(0.15f);
  EXPECT_EQ(Gm().GameOver, 0);
  EXPECT_EQ(Statuses().back(), S::Undefined);
}

TEST_F(ScreenFlowTest, FailureAfterTheContinueWasUsedGetsNoSecondOffer) {
  Load();
  UI_Objs* s = Fail();
  Seconds(1.6f);
  Click(s, "uAd/WatchBtn");
  // Leaves time for the advert of about 5 s to finish and for another rewarded one to load.
  Seconds(7);
  ASSERT_EQ(AdsDisplay::instance->rewardCount, 1);
  // With a rewarded advert ready, the missing second offer can only come from the continue already
  // used.
  ASSERT_TRUE(AdsDisplay::RewardedAdReady());

  AdsDisplay::instance->AdsCountDown = -1;  // and an interstitial is due
  s = Fail();
  Seconds(1.6f);
  ASSERT_TRUE(TestAds()->Showing());
  EXPECT_EQ(TestAds()->Showing()->kind, AdKind::Interstitial);
  while (TestAds()->Showing()) {
    EXPECT_FALSE(On(s->uAd));
    Frame();
  }
  Seconds(0.15f);
  EXPECT_EQ(PanelsOf(s), kFailed);
}

TEST_F(ScreenFlowTest, RetryControlRestartsAtOnce) {
  TestAdsSettings ads;
  ads.fillRewarded = false;
  Load(ads);
  UI_Objs* s = Fail();
  Seconds(1.6f);
  ASSERT_EQ(PanelsOf(s), kFailed);
  Click(s, "uFailed/RetryBtn");
  // The restart happens inside the click, with no frame in between. The old screen is only marked
  // for removal, so it can still be read.
  EXPECT_EQ(Gm().GameOver, 0);
  EXPECT_TRUE(s->GetObject()->DestroyPending());
}

// A player's tap (down and up over the button) works from the first frame the panel shows, well
// inside the panel's one second.
TEST_F(ScreenFlowTest, RetryTakesARealTapFromTheFrameThePanelAppears) {
  TestAdsSettings ads;
  ads.fillRewarded = false;
  Load(ads);
  // The other tests call the button directly; this system is needed to turn a pointer position
  // into a click.
  rt.AddSystem(std::make_unique<UiInputSystem>());
  UI_Objs* s = Fail();
  // The limit of 90 frames, or 3 s, ends the wait if the panel does not appear, and the assertion
  // after the loop then fails.
  int frames = 0;
  while (PanelsOf(s) != kFailed && frames++ < 90) Frame();
  ASSERT_EQ(PanelsOf(s), kFailed);
  Object* retry = s->uFailed->FindChild("RetryBtn");
  Vec2 mn, mx;
  ASSERT_TRUE(CanvasRect(Gm().Canvas.Get(), retry, mn, mx));
  // Takes the middle of the button in canvas units and converts it to the screen pixel the pointer
  // has to hit.
  const Vec2 pixel = MapCanvas(Gm().Canvas->GetComponent<Canvas>()->size, Camera::screenSize).ToScreen((mn + mx) * 0.5f);
  // Confirms that this pixel really hits the retry button, so a later failure points to the tap
  // and not to the layout.
  ASSERT_EQ(UiInputSystem::ButtonAt(rt.scene, pixel, Camera::screenSize), retry->GetComponent<Button>());
  auto startsNow = [&] {
    const std::vector<S> all = Statuses();
    return std::count(all.begin(), all.end(), S::Start);
  };
  const auto starts = startsNow();
  rt.input.mouse = pixel;
  Press();
  Release();
  // Only two frames have passed since the panel appeared, so its own restart after one second
  // cannot be the cause.
  EXPECT_EQ(Gm().GameOver, 0) << "the tap restarted the level";
  EXPECT_EQ(startsNow(), starts + 1);
}

// The blocks share one scene and depend on their order. The first waits for the level to restart,
// the second leaves its offer open, and the third works on that open offer.
TEST_F(ScreenFlowTest, CountdownEdges) {
  Load();
  {
    SCOPED_TRACE("a skip time not below the offer's length never shows the skip control");
    UI_Objs* s = Fail();
    AdTimer* timer = s->uAd->FindChild("TimerImg")->GetComponent<AdTimer>();
    timer->Skip_Timer = timer->AdShow_Timer;
    Seconds(1.6f);
    ASSERT_EQ(PanelsOf(s), kOffer);
    while (On(s->uAd)) {
      EXPECT_FALSE(s->uAd->FindChild("SkipBtn")->ActiveSelf());
      Frame();
    }
    EXPECT_EQ(PanelsOf(s), kFailed);
    Seconds(1.1f);
  }
  {
    SCOPED_TRACE("frozen time freezes the countdown");
    UI_Objs* s = Fail();
    Seconds(1.6f);
    ASSERT_EQ(PanelsOf(s), kOffer);
    Image* img = s->uAd->FindChild("TimerImg")->GetComponent<Image>();
    float fill = img->FillAmount();
    SetTimeScale(0);
    // Ten seconds is twice the length of the offer, so an unfrozen countdown would have ended long
    // before.
    Seconds(10);
    EXPECT_EQ(img->FillAmount(), fill);
    EXPECT_EQ(PanelsOf(s), kOffer);
    // The next block needs running time, and the scale is global.
    SetTimeScale(1);
  }
  {
    SCOPED_TRACE("a run no longer over ends the offer and restarts at once");
    Ref<UI_Objs> s = Screen();
    Gm().GameOver = 0;
    Frame();
    EXPECT_FALSE(s);
    EXPECT_EQ(Statuses().back(), S::Start);
  }
}

// ---- Texts -----------------------------------------------------------------------------------
TEST_F(ScreenFlowTest, LevelAndScoreTexts) {
  Load();
  struct Case {
    // Each § becomes the level, and a text without one gets the level after it, with "Level"
    // standing in for an empty text. The second line is slices times multiplier, 12 * 3 = 36. Text
    // that is not a positive number counts as 1, so "-5" leaves 4 at 4, while the sprite name
    // keeps the raw text.
    std::string multiplierText;
    int level, sliced;
    std::string levelText, want, firstLine, secondLine;
  } cases[] = {
      {"3", 7, 12, "LEVEL §", "LEVEL 7", "12<sprite name=x3>", "36<sprite name=coin>"},
      {"abc", 7, 12, "Level", "Level 7", "12<sprite name=xabc>", "12<sprite name=coin>"},
      {"0", 12, 5, "§ / §", "12 / 12", "5<sprite name=x0>", "5<sprite name=coin>"},
      {"-5", 3, 4, "", "Level 3", "4<sprite name=x-5>", "4<sprite name=coin>"},
      {" 10 ", 9999, 0, "§§", "99999999", "0<sprite name=x 10 >", "0<sprite name=coin>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.multiplierText);
    Gm().Level = c.level;
    GameManager::Sliced_Current = c.sliced;
    GameManager::Reward_Multiplier = c.multiplierText;
    Object* o = CreateObject("Screen");
    // The object stays inactive while its children and lists are filled in, because the screen
    // writes its texts when it becomes active.
    o->SetActive(false);
    auto addText = [&](const char* name, std::string text) {
      Text* t = CreateObject(name, o)->AddComponent<Text>();
      t->text = std::move(text);
      return t;
    };
    UI_Objs* s = o->AddComponent<UI_Objs>();
    Text* lvl = addText("Level", c.levelText);
    Text* score = addText("Score", "[FIRST_LINE] / [SECOND_LINE]!");
    // The empty entry checks that a gap in the list is skipped.
    s->lvlTexts = {lvl, nullptr};
    s->scoreText = {score};
    o->SetActive(true);
    EXPECT_EQ(UI_Objs::instance.Get(), s);
    EXPECT_EQ(lvl->text, c.want);
    EXPECT_EQ(score->text, c.firstLine + " / " + c.secondLine + "!");
    Destroy(o);
  }
}

TEST_F(ScreenFlowTest, DefaultScreenShowsTheRunsSlicesAndReward) {
  Load();
  // Both values are set before the screen is made, since it fills in its texts at creation: 12
  // slices times 3 give the reward of 36.
  GameManager::Sliced_Current = 12;
  GameManager::Reward_Multiplier = "3";
  UI_Objs* s = Gm().NewScreen();
  EXPECT_EQ(s->uComplete->FindChild("Slices")->GetComponent<Text>()->text, "12<sprite name=x3>");
  EXPECT_EQ(s->uComplete->FindChild("Reward")->GetComponent<Text>()->text, "+36<sprite name=coin>");
  EXPECT_EQ(s->multiplier, 3);
}
