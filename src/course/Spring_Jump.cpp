/*
 * Watches the runner's distance to a course piece each frame and reacts in one of two ways, chosen
 * by ArchPoint. A pad goes from Update to Launch, which fills the jump values in the GameManager
 * and then starts the jump, breaking a whole row first if it is a trampoline. An arch goes through
 * ArchUpdate, which either counts a miss or calls ArchPass to raise the run speed and start the
 * glow routine. GameManager::instance carries everything shared with the run, and without it
 * Update does nothing.
 */
#include "course/Spring_Jump.h"

#include "engine/anim/anim.h"
#include "engine/physics/physics.h"
#include "run/GameManager.h"

#include <string_view>

using namespace engine;

namespace {
bool NameHas(const Object* o, std::string_view part) { return o->Name().find(part) != std::string::npos; }

void PlayIfAny(Object* o, std::string_view state) {
  if (auto* anim = o->GetComponent<Animator>()) anim->Play(state);
}
}  // namespace

void Spring_Jump::Fields(engine::FieldVisitor& v) {
  v.Field("DistThresh", DistThresh);
  v.Field("LineChk", LineChk);
  v.Field("InfusedJumpSpeed", InfusedJumpSpeed);
  v.Field("InfusedJumpPower", InfusedJumpPower);
  v.Field("MultiArches", MultiArches);
  v.Field("LastJump", LastJump);
  v.Field("breaks", breaks);
  v.Field("ArchPoint", ArchPoint);
  v.Field("a_Color", a_Color);
  v.Field("a_Emiss", a_Emiss);
  v.Field("OffestW", OffestW);
  v.Field("ArchFx", ArchFx);
  v.Field("Jump_Pos", Jump_Pos);
}

void Spring_Jump::Start() {
  GameManager* gm = GameManager::instance;
  // Arches never launch, so they need no factors. A pad whose name holds neither part keeps both
  // factors at 1.
  if (ArchPoint || !gm) return;
  // Both tests run, so a name holding both parts ends with the slope factors.
  if (NameHas(GetObject(), "tramp")) {
    jumpSpeed = gm->tr_JumpSpeed;
    jumpHeight = gm->tr_JumpHeight;
  }
  if (NameHas(GetObject(), "spring")) {
    jumpSpeed = gm->slp_JumpSpeed;
    jumpHeight = gm->slp_JumpHeight;
  }
}

void Spring_Jump::Update() {
  GameManager* gm = GameManager::instance;
  if (!gm) return;
  if (ArchPoint) {
    ArchUpdate();
    return;
  }
  Object* ref = LineChk ? gm->PlayerPivot.Get() : gm->Char1M.Get();
  if (!ref) return;
  // Jump states 1..3 (take-off, flight, landing) block a launch.
  const bool blocked = gm->Jump >= 1 && gm->Jump <= 3;
  if (!blocked && glm::distance(GetObject()->Position(), ref->Position()) < DistThresh) Launch();
}

// Tracks the pivot through a window along z, open from DistThresh before the arch to 0.5 past it.
// With DistThresh 1 and the arch at z 20, the window holds pivot z between 19 and 20.5. Inside it
// the full distance to the reference object is tested each frame until it passes; z alone only
// marks the arch as approached.
void Spring_Jump::ArchUpdate() {
  GameManager* gm = GameManager::instance;
  Object* pivot = gm->PlayerPivot.Get();
  Object* ref = LineChk ? pivot : gm->Char1M.Get();
  if (!pivot) return;
  const Vec3 own = GetObject()->Position();
  const float dz = own.z - pivot->Position().z;
  if (dz < DistThresh) {
    // States 2 and 3 are final, so an arch raises the speed or adds to the miss count at most
    // once.
    if (archState > 1) return;
    if (dz > -0.5f) {
      // Set before ArchPass, which moves the state on to 2; the other order would undo the pass.
      archState = 1;
      if (ref && glm::distance(own, ref->Position()) < DistThresh) ArchPass();
      return;
    }
  }
  // The pivot was in the window on an earlier frame and has left it without a pass.
  if (archState == 1) {
    gm->ar_MissCount += 1;
    archState = 3;
  }
}

// All values for the run are written before JumpStart, so whatever it reads already belongs to
// this pad. A trampoline replaces the height computed here with the manager's own trampoline
// height but keeps the speed product.
void Spring_Jump::Launch() {
  GameManager* gm = GameManager::instance;
  Object* self = GetObject();
  gm->JumpHeightAdd = jumpHeight * InfusedJumpPower;
  gm->JumpSpeedAdd = jumpSpeed * InfusedJumpSpeed;
  if (NameHas(self, "tramp")) {
    PlayIfAny(self, "wave");
    const Vec3 own = self->Position();
    if (Object* row = self->Parent()) {
      // Snapshot: a break changes no hierarchy, but the walk must not depend on that.
      std::vector<Object*> others;
      for (const auto& child : row->Children()) others.push_back(child.get());
      for (Object* o : others) {
        const Vec3 p = o->Position();
        // A row is the siblings at exactly the same z and a different x. The comparison has no
        // tolerance, so panels of one row must be placed with identical z values.
        if (o == self || p.z != own.z || p.x == own.x) continue;
        PlayIfAny(o, "wave");
        // Neighbours only break; the launch stays with the trampoline that was touched.
        if (auto* spring = o->GetComponent<Spring_Jump>()) spring->BreakApart();
      }
    }
    BreakApart();
    // The landing point is one trampoline spacing further along z: from z 40 with a spacing of 12,
    // the jump runs from 40 to 52.
    Jump_Pos = {own.z, own.z + gm->TrampolinesSpacing};
    gm->JumpHeightAdd = gm->Trampolines_JumpHeight;
  }
  gm->j_Pos = Jump_Pos;
  if (LastJump) gm->LastJump = true;
  gm->JumpStart();
}

// With no pieces listed this does nothing at all: the collider stays on and no dust shows.
// Otherwise the collider goes off and each piece gets a push from a point one unit above this
// object.
void Spring_Jump::BreakApart() {
  if (breaks.empty()) return;
  Object* self = GetObject();
  for (const auto& child : self->Children())
    if (child->Name() == "dust") {
      child->SetActive(true);
      break;
    }
  if (auto* box = self->GetComponent<BoxCollider>()) box->SetEnabled(false);
  const float force = GameManager::instance ? GameManager::instance->TrampsExplode_Force : 0;
  const Vec3 centre = self->Position() + Vec3(0, 1, 0);
  for (const Ref<Object>& piece : breaks) {
    Object* o = piece.Get();
    if (!o) continue;
    Rigidbody* body = o->GetComponent<Rigidbody>();
    // A piece may come without a body; one is added only then, since the push needs it.
    if (!body) body = o->AddComponent<Rigidbody>();
    body->AddExplosionForce(force, centre, 100, 0, ForceMode::Force);
  }
}

// Raises the target speed by one step within move_Limits, then marks arches as passed. With a step
// of 2 and an upper limit of 15, a speed of 14 becomes 15, not 16.
void Spring_Jump::ArchPass() {
  GameManager* gm = GameManager::instance;
  gm->move_targetSpeed = Clamp(gm->move_targetSpeed + gm->move_SpeedAdd, gm->move_Limits.x, gm->move_Limits.y);
  Object* parent = GetObject()->Parent();
  Object* group = parent ? parent->Parent() : nullptr;
  // The walk expects group, then arch, then a first child carrying this component. Marking the
  // whole group keeps its other arches from counting a miss or raising the speed again.
  if (MultiArches && group) {
    std::vector<Object*> arches;
    for (const auto& child : group->Children()) arches.push_back(child.get());
    for (Object* a : arches)
      if (Object* first = a->Child(0))
        if (auto* spring = first->GetComponent<Spring_Jump>()) spring->ArchGo_Do();
  }
  // Without a group holder the walk cannot reach this arch; it must still end up passed, or
  // every later frame in range would raise the speed again.
  if (archState != 2) ArchGo_Do();
}

// The state is set before the early return, so an arch without children still counts as passed,
// just without a glow.
void Spring_Jump::ArchGo_Do() {
  archState = 2;
  Object* self = GetObject();
  if (self->ChildCount() == 0) return;
  auto* renderer = self->GetComponent<MeshRenderer>();
  GameManager* gm = GameManager::instance;
  // One renderer serves both roles: its material 0 is the glow and its material 1 the ring.
  StartRoutine(RunGlow(ArchGlow(renderer, renderer, gm ? gm->Arch_Def : nullptr, gm ? gm->Arch_Pass : nullptr)));
}

Spring_Jump::ArchGlowRoutine Spring_Jump::ArchGlow(Renderer* glowRenderer, Renderer* ringRenderer, MaterialRef fromMat,
                                                   MaterialRef toMat) {
  ArchGlowRoutine g;
  g.owner = this;
  g.glowRenderer = glowRenderer;
  g.ringRenderer = ringRenderer;
  g.fromMat = std::move(fromMat);
  g.toMat = std::move(toMat);
  return g;
}

// Takes the glow by value so that its state lives in the coroutine across frames, after the
// caller's temporary is gone.
Routine Spring_Jump::RunGlow(ArchGlowRoutine glow) {
  while (glow.Step()) co_await WaitFrame{};
}

// Advances the glow by one frame. With archFxTime 0.1 and frames of 0.04 s, elapsed goes 0.04,
// 0.08, 0.12; the fourth call sets the end mark and the fifth returns false.
bool Spring_Jump::ArchGlowRoutine::Step() {
  Object* self = owner->GetObject();
  if (step++ == 0) {
    if (Object* first = self->Child(0)) first->SetActive(true);
    elapsed = 0;
    bounced = 0;
  }
  if (elapsed <= -1) return false;
  if (elapsed >= owner->archFxTime) {
    elapsed = -10;  // the next step ends the routine
    return true;
  }
  elapsed += DeltaTime();
  // Can exceed 1 on the last drawn step: 0.12 / 0.1 gives 1.2.
  const float u = elapsed / owner->archFxTime;
  const float k = owner->ArchFx.Evaluate(u);
  if (Renderer* r = glowRenderer.Get()) {
    const auto& mats = r->GetMaterials();
    if (!mats.empty() && mats[0]) {
      Material& m = *mats[0];
      const Color c = m.MainColor();
      // Only alpha follows the curve, and the material keeps its own red, green and blue. The
      // texture offset ignores the curve and moves evenly: from 1, it is 0.6 at u 0.4.
      m.SetColor("_Color", {c.r, c.g, c.b, Lerp(0, owner->a_Color, k)});
      m.SetColor("_Emmision", {c.r, c.g, c.b, Lerp(0, owner->a_Emiss, k)});
      m.SetTextureOffset("_MainTex", {0, Lerp(owner->OffestW, 0, u)});
    }
  }
  if (Renderer* r = ringRenderer.Get(); r && fromMat && toMat) {
    const auto& mats = r->GetMaterials();
    if (mats.size() > 1 && mats[1]) {
      mats[1]->SetMainColor(Lerp(fromMat->MainColor(), toMat->MainColor(), u));
      mats[1]->SetColor("_EmissionColor", Lerp(fromMat->GetColor("_EmissionColor"), toMat->GetColor("_EmissionColor"), u));
    }
  }
  // The flag makes the cue play once; without it every later step would restart the animation.
  if (elapsed > owner->bounceDelay && bounced == 0) {
    PlayIfAny(self, "bounce");
    bounced = 1;
  }
  return true;
}
