/*
 * Takes a splash colour from a record higher up the scene tree and hands it to a group of particle
 * systems. Awake silences the systems under the parent; Start then finds the record and has
 * AssignSplashColor colour each system before turning its emission on. With no parent or no
 * record, Start changes no colour and enables nothing.
 */
#include "course/SplashAssign.h"

#include "engine/render/render.h"
#include "engine/slicing/slicing.h"

using namespace engine;

void SplashAssign::Awake() {
  Object* parent = GetObject()->Parent();
  if (!parent) return;
  for (ParticleSystem* ps : parent->GetComponentsInChildren<ParticleSystem>()) ps->emissionEnabled = false;
}

void SplashAssign::Start() {
  Object* parent = GetObject()->Parent();
  if (!parent) return;
  Vars* vars = parent->GetComponent<Vars>();
  if (!vars && parent->Parent()) vars = parent->Parent()->GetComponent<Vars>();
  varsObj = vars;
  if (!vars) return;
  AssignSplashColor(GetObject());
  for (int i = 0; i < GetObject()->ChildCount(); ++i) {
    Object* child = GetObject()->Child(i);
    AssignSplashColor(child);
    // Activated only after its colour and emission are set.
    child->SetActive(true);
  }
}

void SplashAssign::AssignSplashColor(Object* t) {
  auto* ps = t->GetComponent<ParticleSystem>();
  if (!ps || !varsObj) return;
  ParticleColor colour = varsObj->SplashGradient;
  if (varsObj->Different_Color) {
    // The course builder sets the flag only where it gave the parent's sliceable a cut-face
    // material; without one the object's own colour stands in.
    const auto* slice = GetObject()->Parent()->GetComponent<Sliceable>();
    // Resetting the whole value first keeps nothing of the record's gradients; equal minimum and
    // maximum then give one flat colour.
    if (slice && slice->SliceMaterial()) {
      colour = {};
      colour.colorMin = colour.colorMax = slice->SliceMaterial()->MainColor();
    }
  }
  ps->startColorMode = colour;
  if (colour.mode == ParticleColor::Mode::Color) ps->startColor = colour.colorMin;
  ps->emissionEnabled = true;
}
