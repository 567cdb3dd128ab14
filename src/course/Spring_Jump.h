// Spring_Jump: jump pads (slope and finish springs), trampolines and arches on the course.
// The course builder fills the jump fields when it places a piece; the proximity test, the
// launch, the trampoline break and the arch glow act on them during the run.
#pragma once

#include "engine/math/math.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/time/time.h"

#include <vector>

class Spring_Jump final : public engine::ComponentOf<Spring_Jump> {
 public:
  static constexpr const char* kTypeName = "Spring_Jump";
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  float DistThresh = 1;              // trigger distance, world units
  bool LineChk = false;              // distance to the pivot (true) or to character 1 (false)
  float InfusedJumpSpeed = 0;        // factor on jumpSpeed, written into JumpSpeedAdd at launch
  float InfusedJumpPower = 0;        // factor on jumpHeight, written into JumpHeightAdd at launch
  bool MultiArches = false;          // a pass lights every arch of the group
  bool LastJump = false;             // this launch is the level's final jump
  std::vector<engine::Ref<engine::Object>> breaks;  // pieces blown apart when a trampoline breaks
  bool ArchPoint = false;            // an arch, not a pad
  float a_Color = 1;                 // peak alpha of the glow's "_Color"
  float a_Emiss = 0.45f;             // peak alpha of the glow's "_Emmision"
  float OffestW = 1;                 // starting vertical texture offset of the glow
  engine::Curve ArchFx;              // glow alpha over normalised glow time
  engine::Vec2 Jump_Pos{0, 0};       // take-off z and landing z handed to the run at launch

  void ArchGo_Do();                  // marks the arch passed and starts its glow

 private:
  // One arch glow: colour blend, texture run and the "bounce" cue, one step per frame.
  struct ArchGlowRoutine {
    Spring_Jump* owner = nullptr;
    engine::Ref<engine::Renderer> glowRenderer;  // used through material 0
    engine::Ref<engine::Renderer> ringRenderer;  // used through material 1
    engine::MaterialRef fromMat, toMat;
    float elapsed = 0;               // seconds
    int bounced = 0;
    int step = 0;
    bool Step();                     // false once the routine has ended
  };

  void Launch();
  void BreakApart();
  void ArchPass();
  void ArchUpdate();
  ArchGlowRoutine ArchGlow(engine::Renderer* glowRenderer, engine::Renderer* ringRenderer,
                           engine::MaterialRef fromMat, engine::MaterialRef toMat);
  static engine::Routine RunGlow(ArchGlowRoutine glow);

  float jumpSpeed = 1;
  float jumpHeight = 1;
  float archFxTime = 0.1f;           // seconds
  float bounceDelay = 0.02f;         // seconds of glow before "bounce"
  int archState = 0;                 // 0 untouched, 1 approached, 2 passed, 3 missed
};
