/*
 * Runs small independent effects, each driven by its own component's start, enable or per-frame
 * call. FadeObj, FadeText and Destroy_Timer start their delayed work by the string registered in
 * Methods, so that string must match in both places. The two fades keep their progress in a state
 * struct handed to a static routine, which reads the durations through its owner pointer.
 */
#include "course/Effects.h"

#include "engine/random/random.h"

using namespace engine;

// ---- FadeObj ---------------------------------------------------------------------------------
void FadeObj::Fields(FieldVisitor& v) { v.Field("FadeTime", FadeTime); }

void FadeObj::Methods(MethodTable& t) { t.Add("BeginFade", [this] { BeginFade(); }); }

void FadeObj::Start() { Invoke("BeginFade", FadeTime); }

void FadeObj::BeginFade() { StartRoutine(RunFadeOut(FadeOut())); }

FadeObj::FadeOutRoutine FadeObj::FadeOut() {
  FadeOutRoutine r;
  r.owner = this;
  return r;
}

// The state is taken by value, so it lives in the coroutine's frame across the waits. Without a
// mesh renderer the material stays null: the loop then only counts time, and the destroy still
// follows.
Routine FadeObj::RunFadeOut(FadeOutRoutine r) {
  Object* self = r.owner->GetObject();
  if (auto* mesh = self->GetComponent<MeshRenderer>()) r.material = mesh->GetMaterial();
  r.timeLeft = r.owner->fadeDuration;
  while (true) {
    r.timeLeft -= DeltaTime();
    if (r.timeLeft <= 0) break;
    if (r.material) {
      Color c = r.material->MainColor();
      // Alpha is the share of time left: 0.5 s of 1.25 gives 0.4.
      c.a = r.timeLeft / r.owner->fadeDuration;
      r.material->SetMainColor(c);
    }
    co_await WaitFrame{};
  }
  // The loop breaks before writing its last step, so without this a little alpha would remain.
  if (r.material) {
    Color c = r.material->MainColor();
    c.a = 0;
    r.material->SetMainColor(c);
  }
  Destroy(self->Parent() ? self->Parent() : self);
}

// ---- FadeText --------------------------------------------------------------------------------
void FadeText::Fields(FieldVisitor& v) { v.Field("FadeTime", FadeTime); }

void FadeText::Methods(MethodTable& t) {
  t.AddRoutine("FadeIn", [this] { return RunFadeIn(FadeInRoutine{this, 0}); });
}

void FadeText::OnEnable() {
  text = GetObject()->GetComponent<Text>();
  if (Text* t = text.Get()) t->color.a = 0;
  StartRoutine("FadeIn");
}

Routine FadeText::RunFadeIn(FadeInRoutine r) {
  r.elapsed = 0;
  while (true) {
    Text* t = r.owner->text.Get();
    // A FadeTime of 0 goes straight to full alpha and never reaches the division. The last step
    // may overshoot, which Clamp01 holds at 1: 0.1 s of 0.25 gives 0.4, 0.26 s gives 1.
    if (r.elapsed < r.owner->FadeTime) {
      r.elapsed += DeltaTime();
      if (t) t->color.a = Clamp01(r.elapsed / r.owner->FadeTime);
    } else {
      if (t) t->color.a = 1;
      co_await WaitFrame{};
      co_return;
    }
    co_await WaitFrame{};
  }
}

// ---- Destroy_Timer ---------------------------------------------------------------------------
void Destroy_Timer::Fields(FieldVisitor& v) { v.Field("Timer", Timer); }

void Destroy_Timer::Methods(MethodTable& t) { t.Add("Expire", [this] { Expire(); }); }

void Destroy_Timer::Start() { Invoke("Expire", Timer); }

void Destroy_Timer::Expire() {
  if (Object* first = GetObject()->Child(0)) first->SetActive(false);
  Destroy(GetObject());
}

// ---- LookAt_Cam ------------------------------------------------------------------------------
void LookAt_Cam::Update() {
  if (const Camera* cam = Camera::Main()) GetObject()->LookAt(cam->GetObject()->Position());
}

// ---- RandomRotate ----------------------------------------------------------------------------
void RandomRotate::Fields(FieldVisitor& v) { v.Field("range", range); }

void RandomRotate::Update() {
  // The turns add up over the frames, as nothing here restores the start rotation.
  GetObject()->Rotate({0, RandomRange(-range, range), 0});
  GetObject()->Rotate({RandomRange(-range, range), 0, 0});
}

// ---- TrailClear_Limiter ----------------------------------------------------------------------
void TrailClear_Limiter::Fields(FieldVisitor& v) { v.Field("Limit_Y", Limit_Y); }

void TrailClear_Limiter::Start() { trail = GetObject()->GetComponent<TrailRenderer>(); }

void TrailClear_Limiter::OnEnable() {
  if (TrailRenderer* t = trail.Get()) t->Clear();
}

void TrailClear_Limiter::Update() {
  // Clearing repeats on each frame above the limit, so no trail builds up there; at exactly
  // Limit_Y it is kept.
  if (GetObject()->Position().y > Limit_Y)
    if (TrailRenderer* t = trail.Get()) t->Clear();
}

// ---- Set_Float -------------------------------------------------------------------------------
void Set_Float::Fields(FieldVisitor& v) {
  v.Field("Name", Name);
  v.Field("Value", Value);
}

void Set_Float::OnStateEnter(Animator& animator) { animator.SetFloat(Name, Value); }
