// The game screen. The run controller puts a fresh copy of the screen template under its canvas
// for every screen and calls one flow on it (Intro_UI, Intro_Tut, Completed or AdOn); the screen
// runs the rest of that flow itself and hands back through LvlReset, LvlContinue or NextLevel.
//
// Advert callbacks only schedule their follow-up 0.1 s later, so panels change and the run
// controller is called from delayed calls on the main loop, never from inside an ads event.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/scene.h"
#include "engine/time/time.h"
#include "engine/ui/ui.h"

class UI_Objs final : public engine::ComponentOf<UI_Objs> {
 public:
  static constexpr const char* kTypeName = "UI_Objs";

  void Fields(engine::FieldVisitor& v) override;
  void Methods(engine::MethodTable& t) override;
  void OnEnable() override;  // becomes instance; fills the texts
  void OnDestroy() override;

  // Flows, called by the run controller.
  void Intro_UI();
  void Intro_Tut(int step);  // 1: release prompt; 2, 3: press prompts
  void Completed();
  void AdOn();

  // Bound to the template's controls.
  void VidShow();  // watch the rewarded advert for a continue
  void NextLvl();
  void LvlReset();
  void AdExpire();

  void Failed();   // failed panel, then restart
  void Failed2();  // Failed 0.1 s later (rewarded advert not earned)
  void SelfOff();  // hides every panel and removes the screen

  // Steps called by name after a delay or as advert callbacks.
  void Completed2();
  void AdShow_Comp();
  void AdOn2();
  void AdShow2();
  void AdShow();
  void AdContinue2();
  void AdContinue();
  void NextLvl_Do();
  void ShowPanels(bool ribbon, bool backdrop, bool complete, bool failed, bool offer, bool intro);

  // Routines, started by name.
  engine::Routine WaitIntroStart();
  engine::Routine WaitTutorInput();
  engine::Routine WaitTouchRelease();
  engine::Routine FailedCountdown();

  // Settings.
  engine::Ref<engine::Object> BlackRibbon;  // shown with the failed panel
  engine::Ref<engine::Object> BlackFull;    // backdrop of the complete panel and the offer
  engine::Ref<engine::Object> uComplete;
  engine::Ref<engine::Object> uFailed;
  engine::Ref<engine::Object> uAd;     // continue offer, carries the AdTimer
  engine::Ref<engine::Object> uIntro;  // hint group: children by index and by name
  engine::Ref<engine::Object> uIntro_t1;
  std::vector<engine::Ref<engine::Text>> lvlTexts;
  std::vector<engine::Ref<engine::Text>> scoreText;

  // State.
  std::string hintName;
  std::string tutorInput;
  int multiplier = 1;
  static inline engine::Ref<UI_Objs> instance;  // the screen enabled last

 private:
  void FillTexts();
  void SetChildActive(const std::string& name, bool on);
  std::function<void()> Later(void (UI_Objs::*step)());  // an advert callback on this screen
  bool frozeTime_ = false;
};
