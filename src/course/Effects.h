// Small effects that templates carry to animate or end themselves: a delayed fade-out that then
// removes the object's parent (or the object), a UI text's fade-in, a timed destroy, facing the
// camera, a random rotation jitter, a trail kept off the air, and an animator float set on
// entering a state. None of them reads the run controller.
#pragma once

#include "engine/anim/anim.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/time/time.h"
#include "engine/ui/ui.h"

#include <string>

// Waits FadeTime seconds from start, fades the mesh's main colour out over 1.25 s, then destroys
// the parent with everything under it (or the object itself when it has no parent).
class FadeObj final : public engine::ComponentOf<FadeObj> {
 public:
  static constexpr const char* kTypeName = "FadeObj";
  void Fields(engine::FieldVisitor& v) override;
  void Methods(engine::MethodTable& t) override;
  void Start() override;             // BeginFade after FadeTime (read here, so a value set first applies)
  void BeginFade();                  // starts the fade-out routine

  float FadeTime = 1;                // seconds from start to the fade
  float FadeDuration() const { return fadeDuration; }

 private:
  struct FadeOutRoutine {
    FadeObj* owner = nullptr;
    engine::MaterialRef material;    // the renderer's own copy
    float timeLeft = 0;              // seconds
  };
  FadeOutRoutine FadeOut();
  static engine::Routine RunFadeOut(FadeOutRoutine r);
  float fadeDuration = 1.25f;        // seconds
};

// Fades the UI text of its object in from alpha 0 to 1 over FadeTime, every time it is enabled.
class FadeText final : public engine::ComponentOf<FadeText> {
 public:
  static constexpr const char* kTypeName = "FadeText";
  void Fields(engine::FieldVisitor& v) override;
  void Methods(engine::MethodTable& t) override;
  void OnEnable() override;          // takes the text, alpha 0, starts "FadeIn"

  float FadeTime = 0.25f;            // seconds of the fade-in
  engine::Ref<engine::Text> text;    // the text of the same object, taken at each enable

 private:
  struct FadeInRoutine {
    FadeText* owner = nullptr;
    float elapsed = 0;               // seconds
  };
  static engine::Routine RunFadeIn(FadeInRoutine r);
};

// Destroys its object Timer seconds after start, switching its first child off first.
class Destroy_Timer final : public engine::ComponentOf<Destroy_Timer> {
 public:
  static constexpr const char* kTypeName = "Destroy_Timer";
  void Fields(engine::FieldVisitor& v) override;
  void Methods(engine::MethodTable& t) override;
  void Start() override;
  void Expire();

  float Timer = 2.5f;                // seconds from start to the destroy
};

// Turns its object each frame so that its forward axis points at the main camera.
class LookAt_Cam final : public engine::ComponentOf<LookAt_Cam> {
 public:
  static constexpr const char* kTypeName = "LookAt_Cam";
  void Update() override;
};

// Each frame a random turn about its own up axis, then one about its own right axis.
class RandomRotate final : public engine::ComponentOf<RandomRotate> {
 public:
  static constexpr const char* kTypeName = "RandomRotate";
  void Fields(engine::FieldVisitor& v) override;
  void Update() override;

  float range = 10;                  // largest turn per axis and frame, degrees
};

// Clears the trail of its object whenever the object is above Limit_Y, and when enabled.
class TrailClear_Limiter final : public engine::ComponentOf<TrailClear_Limiter> {
 public:
  static constexpr const char* kTypeName = "TrailClear_Limiter";
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;             // takes the trail
  void OnEnable() override;          // clears it (nothing to clear before start)
  void Update() override;

  float Limit_Y = 0.12f;             // world height above which the trail is cleared

 private:
  engine::Ref<engine::TrailRenderer> trail;
};

// An animator state behaviour: sets the animator float Name to Value when its state is entered.
class Set_Float final : public engine::BehaviourOf<Set_Float> {
 public:
  static constexpr const char* kTypeName = "Set_Float";
  void Fields(engine::FieldVisitor& v) override;
  void OnStateEnter(engine::Animator& animator) override;

  std::string Name = "Offset";
  float Value = 0;
};
