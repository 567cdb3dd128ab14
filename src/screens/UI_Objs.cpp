// [SECTION] index: settings and names, texts, panels, intro and tutorial, completed, failed and
// the continue offer, next level, routines.
#include "screens/UI_Objs.h"

#include <climits>
#include <cstdint>

#include "engine/input/input.h"
#include "engine/math/math.h"
#include "run/GameManager.h"
#include "services/AdsDisplay.h"

using namespace engine;
using Ads::AdsDisplay;

namespace {

// Spelled as its two UTF-8 bytes, so the search does not depend on the encoding of the source.
constexpr const char* kSection = "\xC2\xA7";  // "§"

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since an empty one matches at every
// position.
void ReplaceAll(std::string& s, std::string_view what, std::string_view with) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

// An unset reference is skipped, so a template may leave out panels.
void SetActive(const Ref<Object>& o, bool on) {
  if (Object* p = o.Get()) p->SetActive(on);
}

// Due when one is loaded and the display's countdown has run out.
bool InterstitialDue() { return AdsDisplay::InterstitialReady() && AdsDisplay::instance->AdsCountDown < 0; }

}  // namespace

// ---- Settings and names ----------------------------------------------------------------------
void UI_Objs::Fields(FieldVisitor& v) {
  v.Field("BlackRibbon", BlackRibbon);
  v.Field("BlackFull", BlackFull);
  v.Field("uComplete", uComplete);
  v.Field("uFailed", uFailed);
  v.Field("uAd", uAd);
  v.Field("uIntro", uIntro);
  v.Field("uIntro_t1", uIntro_t1);
  v.Field("lvlTexts", lvlTexts);
  v.Field("scoreText", scoreText);
}

// Invoke and StartRoutine name their targets by these strings, so a renamed step has to change
// both here and at its callers. Advert callbacks go through Later, which takes a member pointer
// instead.
void UI_Objs::Methods(MethodTable& t) {
  t.Add("Intro_UI", [this] { Intro_UI(); });
  t.Add("Completed", [this] { Completed(); });
  t.Add("AdOn", [this] { AdOn(); });
  t.Add("VidShow", [this] { VidShow(); });
  t.Add("NextLvl", [this] { NextLvl(); });
  t.Add("LvlReset", [this] { LvlReset(); });
  t.Add("AdExpire", [this] { AdExpire(); });
  t.Add("Failed", [this] { Failed(); });
  t.Add("Failed2", [this] { Failed2(); });
  t.Add("SelfOff", [this] { SelfOff(); });
  t.Add("Completed2", [this] { Completed2(); });
  t.Add("AdShow_Comp", [this] { AdShow_Comp(); });
  t.Add("AdOn2", [this] { AdOn2(); });
  t.Add("AdShow2", [this] { AdShow2(); });
  t.Add("AdShow", [this] { AdShow(); });
  t.Add("AdContinue2", [this] { AdContinue2(); });
  t.Add("AdContinue", [this] { AdContinue(); });
  t.Add("NextLvl_Do", [this] { NextLvl_Do(); });
  t.AddRoutine("WaitIntroStart", [this] { return WaitIntroStart(); });
  t.AddRoutine("WaitTutorInput", [this] { return WaitTutorInput(); });
  t.AddRoutine("WaitTouchRelease", [this] { return WaitTouchRelease(); });
  t.AddRoutine("FailedCountdown", [this] { return FailedCountdown(); });
}

// The callback keeps a Ref and looks the screen up when it fires, so an advert that ends after the
// screen has gone does nothing.
std::function<void()> UI_Objs::Later(void (UI_Objs::*step)()) {
  Ref<UI_Objs> self(this);
  return [self, step] {
    if (UI_Objs* s = self.Get()) (s->*step)();
  };
}

// ---- Texts -----------------------------------------------------------------------------------
void UI_Objs::OnEnable() {
  instance = this;
  // FillTexts reads the controller without a check of its own, so this return is what protects it.
  if (!GameManager::instance) return;
  FillTexts();
}

void UI_Objs::OnDestroy() {
  // A prompt that froze the game must not leave it frozen when its screen goes.
  if (frozeTime_) SetTimeScale(1);
}

void UI_Objs::FillTexts() {
  const std::string level = std::to_string(GameManager::instance->Level);
  for (const Ref<Text>& t : lvlTexts) {
    Text* text = t.Get();
    if (!text) continue;
    // A text with the sign keeps its other words, and one without it is overwritten whole. At
    // level 7, "Stage §" becomes "Stage 7" and "Stage" becomes "Level 7".
    if (text->text.find(kSection) != std::string::npos)
      ReplaceAll(text->text, kSection, level);
    else
      text->text = "Level " + level;
  }

  const std::string& rewardText = GameManager::Reward_Multiplier;
  const int sliced = GameManager::Sliced_Current;
  for (const Ref<Text>& t : scoreText) {
    Text* text = t.Get();
    if (!text) continue;
    // A multiplier text that does not parse counts as 1, and zero or a negative number is raised
    // to 1. With "3" and 40 sliced, the first placeholder gets 40 and the x3 sprite, the second
    // 120 and the coin. The sprite name uses the raw text, not the clamped number.
    multiplier = Clamp(ParseInt(rewardText).value_or(1), 1, INT_MAX);
    // The reward is a 32-bit product, as the payout computes it; wrap without overflow.
    auto reward = static_cast<int32_t>(static_cast<uint32_t>(multiplier) * static_cast<uint32_t>(sliced));
    ReplaceAll(text->text, "[FIRST_LINE]", std::to_string(sliced) + "<sprite name=x" + rewardText + ">");
    ReplaceAll(text->text, "[SECOND_LINE]", std::to_string(reward) + "<sprite name=coin>");
  }
}

// ---- Panels ----------------------------------------------------------------------------------
void UI_Objs::ShowPanels(bool ribbon, bool backdrop, bool complete, bool failed, bool offer, bool intro) {
  SetActive(BlackRibbon, ribbon);
  SetActive(BlackFull, backdrop);
  SetActive(uComplete, complete);
  SetActive(uFailed, failed);
  SetActive(uAd, offer);
  SetActive(uIntro, intro);
  SetActive(uIntro_t1, intro);
}

void UI_Objs::SetChildActive(const std::string& name, bool on) {
  if (Object* intro = uIntro.Get())
    if (Object* c = intro->FindChild(name)) c->SetActive(on);
}

void UI_Objs::SelfOff() {
  ShowPanels(false, false, false, false, false, false);
  Destroy(GetObject());
}

// ---- Intro and tutorial ------------------------------------------------------------------------
void UI_Objs::Intro_UI() {
  if (uIntro) {
    // WaitIntroStart hides the hint by this name on the first press. Without a hint group the name
    // stays as it was, and an empty name makes the routine skip that step.
    hintName = "Tutor_c_start";
    SetChildActive("Tutor_c_start", true);
    SetChildActive("text", true);
  }
  ShowPanels(false, false, false, false, false, true);
  StartRoutine("WaitIntroStart");
}

void UI_Objs::Intro_Tut(int step) {
  tutorInput = step > 1 ? "cross" : "release";
  // Steps map to children as 1 to 1, 2 to 2 and 3 to 0. The bound check uses the step itself, so
  // step 3 needs at least four children although it shows child 0.
  if (Object* intro = uIntro.Get(); intro && step < intro->ChildCount()) {
    hintName = step > 1 ? "Tutor_c" : "Tutor_r";
    // Hidden before the chosen child is shown, because for step 3 they are the same object and the
    // reverse order would leave it off.
    if (Object* first = intro->Child(0)) first->SetActive(false);
    if (Object* shown = intro->Child(step == 3 ? 0 : step)) shown->SetActive(true);
    SetChildActive(hintName, true);
  }
  ShowPanels(false, false, false, false, false, true);
  // Has to follow ShowPanels, which has just switched this object on together with the hint group.
  SetActive(uIntro_t1, false);
  StartRoutine("WaitTutorInput");
}

// ---- Level completed ---------------------------------------------------------------------------
void UI_Objs::Completed() {
  // Both routes end in Completed2. With an advert due, its callback leads there through
  // AdShow_Comp; otherwise the controller's HappyEnd_Delay passes first, or 2 seconds if there is
  // no controller.
  if (InterstitialDue()) {
    AdsDisplay::ShowInterstitial(Later(&UI_Objs::AdShow_Comp));
    return;
  }
  Invoke("Completed2", GameManager::instance ? GameManager::instance->HappyEnd_Delay : 2.0f);
}

void UI_Objs::AdShow_Comp() { Invoke("Completed2", 0.1f); }

void UI_Objs::Completed2() { ShowPanels(false, true, true, false, false, false); }

// ---- Run failed and the continue offer ---------------------------------------------------------
void UI_Objs::AdOn() { Invoke("AdOn2", 1.5f); }

// Runs 1.5 s after AdOn, so advert readiness is judged now and not when the run ended. Either
// branch arrives at AdShow, which decides between the offer and the failed panel.
void UI_Objs::AdOn2() {
  if (InterstitialDue())
    AdsDisplay::ShowInterstitial(Later(&UI_Objs::AdShow2));
  else
    AdShow();
}

void UI_Objs::AdShow2() { Invoke("AdShow", 0.1f); }

void UI_Objs::AdShow() {
  AdsDisplay* display = AdsDisplay::instance.Get();
  // The offer needs a display, a loaded rewarded advert and a reward count still below 1. If one
  // of these is missing, the run goes straight to the failed panel.
  if (display && display->rewardCount < 1 && AdsDisplay::RewardedAdReady())
    ShowPanels(false, true, false, false, true, false);
  else
    Failed();
}

void UI_Objs::VidShow() {
  AdsDisplay::closedCallback_Vid = Later(&UI_Objs::AdContinue2);
  AdsDisplay::ShowRewarded(Later(&UI_Objs::AdContinue2));
  // Hides the panels but keeps the screen object, because the callbacks made by Later need it
  // alive to reach AdContinue.
  ShowPanels(false, false, false, false, false, false);
}

void UI_Objs::AdContinue2() { Invoke("AdContinue", 0.1f); }

void UI_Objs::AdContinue() {
  if (GameManager* gm = GameManager::instance) gm->LvlContinue();
  SelfOff();
}

void UI_Objs::Failed2() { Invoke("Failed", 0.1f); }

void UI_Objs::AdExpire() { Failed(); }

void UI_Objs::Failed() {
  ShowPanels(true, false, false, true, false, false);
  StartRoutine("FailedCountdown");
}

void UI_Objs::LvlReset() {
  if (GameManager* gm = GameManager::instance) gm->LvlReset();
  SelfOff();
}

// ---- Next level ------------------------------------------------------------------------------
void UI_Objs::NextLvl() { StartRoutine("WaitTouchRelease"); }

void UI_Objs::NextLvl_Do() {
  if (GameManager* gm = GameManager::instance) gm->NextLevel();
  SelfOff();
}

// ---- Routines --------------------------------------------------------------------------------
Routine UI_Objs::WaitIntroStart() {
  for (;;) {
    // A press only hides the hint; the screen itself stays until the controller reports movement
    // below.
    if ((GetMouseButtonDown(0) || TouchCount() > 0) && !hintName.empty()) SetChildActive(hintName, false);
    // After a continue the run-in is long over, so the hint stays until the pair moves again.
    if (GameManager* gm = GameManager::instance; gm && gm->IntroAnim > 0 && gm->Moving != -1 && gm->Moving != 0) {
      SelfOff();
      co_return;
    }
    co_await WaitFrame{};
  }
}

Routine UI_Objs::WaitTutorInput() {
  // Stops game time until the prompt is answered. The loop waits by frames and not by seconds, so
  // it can still read input meanwhile.
  SetTimeScale(0);
  frozeTime_ = true;
  for (;;) {
    // The "cross" prompts are answered by pressing, the release prompt by letting go.
    bool answered = tutorInput == "cross" ? GetMouseButtonDown(0) : GetMouseButtonUp(0);
    if (answered) {
      SetTimeScale(1);
      // Cleared before SelfOff, so OnDestroy does not set the time scale a second time.
      frozeTime_ = false;
      SelfOff();
      co_return;
    }
    co_await WaitFrame{};
  }
}

// GameManager::ReadTouch takes any finger on the screen as steering, so the level changes only
// once the finger that pressed the control has lifted.
Routine UI_Objs::WaitTouchRelease() {
  while (TouchCount() > 0) co_await WaitFrame{};
  Invoke("NextLvl_Do", 0);
}

Routine UI_Objs::FailedCountdown() {
  float left = GameManager::instance ? GameManager::instance->FailedEnd_Duration : 1.0f;
  for (;;) {
    GameManager* gm = GameManager::instance;
    // Leaves early if the controller goes away or its GameOver is no longer above zero. Without a
    // controller the loop ends on its first check, so the 1 second fallback is not waited out.
    // Each way out leads to LvlReset.
    if (!(left > 0 && gm && gm->GameOver > 0)) break;
    left -= DeltaTime();
    co_await WaitFrame{};
  }
  LvlReset();
}
