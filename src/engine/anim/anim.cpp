// Animator playback: states, blends, transitions, pose writes and events.
//
// [SECTION] Parameters and playback requests
// [SECTION] Evaluation
// [SECTION] Sampling and writing
// [SECTION] Events
// [SECTION] AnimationSystem
#include "engine/anim/anim.h"

#include "engine/log/log.h"
#include "engine/render/render.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// prevTime of a pass not yet evaluated: events at time 0 still lie ahead of it.
constexpr float kBeforeStart = -1.0f;
// A very short looping clip under a long frame must not stall the frame on its events.
constexpr long kMaxLoopsPerStep = 1000;

constexpr int PoseSlot(AnimProperty p) { return static_cast<int>(p) - static_cast<int>(AnimProperty::PositionX); }
constexpr bool IsPose(AnimProperty p) { return p <= AnimProperty::ScaleZ; }

const char* KindName(AnimParameterType t) {
  switch (t) {
    case AnimParameterType::Trigger: return "trigger";
    case AnimParameterType::Float: return "float";
    case AnimParameterType::Bool: return "bool";
  }
  return "?";
}

const std::string& EmptyName() {
  static const std::string empty;
  return empty;
}
}  // namespace

// What the animator has bound for one object path, and what it writes there this evaluation.
struct Animator::Target {
  Ref<Object> object;
  Ref<Renderer> renderer;
  // The hierarchy generation at which object was last seen under the animator's object: until
  // something is re-parented, a live object stays there.
  uint64_t placedAt = 0;
  bool placed = false;
  bool missingWarned = false, rendererWarned = false;
  // The Euler angles we wrote last: reading them back from the rotation could flip them into
  // another triple, and an axis the clip does not animate would then jump.
  bool hasLastEuler = false;
  Vec3 lastEuler{0};
  Quat lastRotation{1, 0, 0, 0};
  // Staged writes.
  float pose[9] = {};
  uint16_t poseMask = 0;
  int active = -1;  // -1: not written
  std::vector<std::pair<int, float>> material;  // channel, value
};

Animator::Animator() = default;
Animator::Animator(const Animator& o)
    : ComponentOf<Animator>(o), controller(o.controller), defaultState(o.defaultState) {}
Animator::~Animator() = default;

void Animator::Fields(FieldVisitor& v) {
  v.Field("controller", controller);
  v.Field("defaultState", defaultState);
}

void Animator::Awake() { EnsureController(); }

void Animator::OnDisable() {
  // A switched-off animator pauses; a deactivated object starts over when it comes back.
  if (GetObject() && GetObject()->ActiveInHierarchy()) return;
  current_ = {};
  blending_ = entryPending_ = false;
  ++generation_;
}

std::string Animator::Where() const {
  return std::string("Animator on ") + (GetObject() ? GetObject()->Path() : std::string("(no object)"));
}

bool Animator::LoadController() const {
  if (loadTried_ || controller.empty()) return false;
  loadTried_ = true;  // a bad file throws once; afterwards the animator stays without controller
  controller_ = LoadAnimatorController(controller);
  const AnimatorController& c = *controller_;
  params_.clear();
  for (auto& p : c.parameters) params_.push_back({p.defaultFloat, p.defaultBool && p.type == AnimParameterType::Bool});
  behaviours_.clear();
  for (auto& s : c.states) {
    auto& list = behaviours_.emplace_back();
    for (auto& b : s.behaviours) list.push_back(b->Clone());
  }
  targets_.clear();
  for (size_t i = 0; i < c.targets.size(); ++i) targets_.push_back(std::make_unique<Target>());
  // The evaluation's scratch lists get their full size now, not on the first frames of play.
  const size_t channels = c.channels.size();
  for (auto* list : {&captured_, &srcValues_, &dstValues_}) list->reserve(channels);
  for (auto* list : {&srcAnimated_, &dstAnimated_}) list->reserve(channels);
  segments_.assign(channels, 0);
  touched_.reserve(c.targets.size());
  std::vector<size_t> materialChannels(c.targets.size(), 0);
  for (const AnimChannel& ch : c.channels)
    if (!IsPose(ch.property) && ch.property != AnimProperty::Active) ++materialChannels[static_cast<size_t>(ch.target)];
  for (size_t i = 0; i < targets_.size(); ++i) targets_[i]->material.reserve(materialChannels[i]);
  if (!defaultState.empty() && c.FindState(defaultState) < 0)
    LogWarning(Where() + ": default state '" + defaultState + "' is not in " + c.name + "; using '" +
               c.states[static_cast<size_t>(c.defaultState)].name + "'");
  return true;
}

int Animator::DefaultIndex() const {
  int s = defaultState.empty() ? -1 : controller_->FindState(defaultState);
  return s >= 0 ? s : controller_->defaultState;
}

const AnimatorControllerRef& Animator::Controller() const {
  EnsureController();
  return controller_;
}

// ==== [SECTION] Parameters and playback requests ==============================================

int Animator::StateOrWarn(std::string_view state, const char* op) {
  if (!EnsureController()) {
    LogWarning(Where() + ": " + op + "('" + std::string(state) + "'): no controller");
    return -1;
  }
  int s = controller_->FindState(state);
  if (s < 0) LogWarning(Where() + ": " + op + ": no state '" + std::string(state) + "' in " + controller_->name);
  return s;
}

int Animator::ParamOrWarn(std::string_view name, AnimParameterType type, const char* op) const {
  if (!EnsureController()) {
    LogWarning(Where() + ": " + op + "('" + std::string(name) + "'): no controller");
    return -1;
  }
  int p = controller_->FindParameter(name);
  if (p < 0) {
    LogWarning(Where() + ": " + op + ": no parameter '" + std::string(name) + "' in " + controller_->name);
    return -1;
  }
  AnimParameterType actual = controller_->parameters[static_cast<size_t>(p)].type;
  if (actual != type) {
    LogWarning(Where() + ": " + op + ": parameter '" + std::string(name) + "' is a " + KindName(actual) +
               ", not a " + KindName(type));
    return -1;
  }
  return p;
}

void Animator::SetTrigger(std::string_view name) {
  if (int p = ParamOrWarn(name, AnimParameterType::Trigger, "SetTrigger"); p >= 0) params_[static_cast<size_t>(p)].b = true;
}
void Animator::ResetTrigger(std::string_view name) {
  if (int p = ParamOrWarn(name, AnimParameterType::Trigger, "ResetTrigger"); p >= 0) params_[static_cast<size_t>(p)].b = false;
}
void Animator::SetFloat(std::string_view name, float v) {
  if (int p = ParamOrWarn(name, AnimParameterType::Float, "SetFloat"); p >= 0) params_[static_cast<size_t>(p)].f = v;
}
void Animator::SetBool(std::string_view name, bool v) {
  if (int p = ParamOrWarn(name, AnimParameterType::Bool, "SetBool"); p >= 0) params_[static_cast<size_t>(p)].b = v;
}
float Animator::GetFloat(std::string_view name) const {
  int p = ParamOrWarn(name, AnimParameterType::Float, "GetFloat");
  return p < 0 ? 0.0f : params_[static_cast<size_t>(p)].f;
}
bool Animator::GetBool(std::string_view name) const {
  int p = ParamOrWarn(name, AnimParameterType::Bool, "GetBool");
  return p >= 0 && params_[static_cast<size_t>(p)].b;
}
bool Animator::GetTrigger(std::string_view name) const {
  int p = ParamOrWarn(name, AnimParameterType::Trigger, "GetTrigger");
  return p >= 0 && params_[static_cast<size_t>(p)].b;
}

const std::string& Animator::CurrentState() const {
  if (!EnsureController()) return EmptyName();
  int s = current_.state >= 0 ? current_.state : DefaultIndex();
  return controller_->states[static_cast<size_t>(s)].name;
}
float Animator::StateTime() const { return current_.state >= 0 ? current_.time : 0.0f; }
float Animator::NormalizedTime() const { return current_.state >= 0 ? Normalized(current_) : 0.0f; }

void Animator::Play(std::string_view state) {
  if (int s = StateOrWarn(state, "Play"); s >= 0) Enter(s, 0);
}

void Animator::CrossFade(std::string_view state, float normalizedDuration) {
  int s = StateOrWarn(state, "CrossFade");
  if (s < 0) return;
  if (!(normalizedDuration >= 0)) {
    LogWarning(Where() + ": CrossFade('" + std::string(state) + "'): duration " + FormatFloat(normalizedDuration) +
               " is below 0; switching at once");
    normalizedDuration = 0;
  }
  float seconds = 0;
  if (current_.state >= 0) {
    const AnimState& left = controller_->states[static_cast<size_t>(current_.state)];
    float length = controller_->StateLength(current_.state);
    seconds = normalizedDuration * (left.speed > 0 ? length / left.speed : length);
  }
  Enter(s, seconds);
}

void Animator::Enter(int state, float blendSeconds) {
  blending_ = blendSeconds > 0 && current_.state >= 0;
  if (blending_) {
    source_ = current_;
    blendElapsed_ = 0;
    blendSeconds_ = blendSeconds;
    // A channel only one side animates blends from its value at the blend's start.
    const AnimatorController& c = *controller_;
    captured_.assign(c.channels.size(), 0.0f);
    for (int st : {source_.state, state}) {
      int clip = c.states[static_cast<size_t>(st)].clip;
      if (clip < 0) continue;
      for (auto& t : c.clips[static_cast<size_t>(clip)].tracks) captured_[static_cast<size_t>(t.channel)] = ReadChannel(t.channel);
    }
  }
  current_ = Playback{state, 0, kBeforeStart, false};
  entryPending_ = true;
  ++generation_;
}

// ==== [SECTION] Evaluation =====================================================================

void Animator::Evaluate(float dt) {
  if (!EnsureController()) return;
  if (current_.state < 0) Enter(DefaultIndex(), 0);
  if (!RunEntry()) return;
  const auto state = static_cast<size_t>(current_.state);
  if (!blending_ && controller_->states[state].clip < 0 && controller_->exits[state].empty()) {
    // Nothing to write, no event and no way out (an idle reward target): only its clock runs.
    RunClock(current_, dt, controller_->states[state].speed);
    return;
  }
  firing_.clear();
  if (blending_) {
    Advance(source_, dt);
    blendElapsed_ += dt;
  }
  Advance(current_, dt);
  if (blending_ && blendElapsed_ >= blendSeconds_) blending_ = false;
  // Write before looking for a transition: a clip that ends into a state animating other
  // channels must still leave its last keys behind.
  uint64_t generation = generation_;
  // Only switching objects on or off sends messages that could change the animator.
  if (WritePose() && (generation_ != generation || !IsActiveAndEnabled())) return;
  const bool mayLeave = !controller_->exits[static_cast<size_t>(current_.state)].empty();
  if (!blending_ && mayLeave && TryTransition()) {
    if (!RunEntry()) return;
    Advance(current_, 0);  // events at the new state's time 0
    generation = generation_;
    WritePose();
  }
  if (!firing_.empty()) FireEvents(generation);
}

// Entry behaviours of the state just entered. False when one of them changed the state or
// switched the animator off: the rest of this evaluation no longer applies.
bool Animator::RunEntryBehaviours() {
  entryPending_ = false;
  uint64_t generation = generation_;
  for (auto& b : behaviours_[static_cast<size_t>(current_.state)]) {
    b->OnStateEnter(*this);
    if (generation_ != generation || !IsActiveAndEnabled()) return false;
  }
  return true;
}

void Animator::RunClock(Playback& p, float dt, float speed) {
  p.prevTime = p.started ? p.time : kBeforeStart;
  p.started = true;
  p.time += dt * speed;
}

inline void Animator::Advance(Playback& p, float dt) {
  const AnimatorController& c = *controller_;
  const AnimState& s = c.states[static_cast<size_t>(p.state)];
  RunClock(p, dt, s.speed);
  const float from = p.prevTime;
  if (s.clip < 0) return;
  const AnimClip& clip = c.clips[static_cast<size_t>(s.clip)];
  if (clip.events.empty() || p.time < from) return;
  CollectEvents(s, clip, from, p.time);
}

void Animator::CollectEvents(const AnimState& s, const AnimClip& clip, float from, float to) {
  float length = clip.length;
  if (!s.loop || length <= 0) {
    for (auto& e : clip.events)
      if (e.time > from && e.time <= to) firing_.push_back(&e);
    return;
  }
  // Unroll the loops this step passed through, so each pass fires its events once.
  long first = from < 0 ? 0 : static_cast<long>(std::floor(from / length));
  long last = static_cast<long>(std::floor(to / length));
  first = std::max(first, last - kMaxLoopsPerStep);
  for (long k = first; k <= last; ++k)
    for (auto& e : clip.events) {
      float t = e.time + static_cast<float>(k) * length;
      if (t > from && t <= to) firing_.push_back(&e);
    }
}

float Animator::Normalized(const Playback& p) const {
  float length = controller_->StateLength(p.state);
  // A state without length is over as soon as it has begun.
  return length > 0 ? p.time / length : 1.0f;
}

bool Animator::ExitReached(const AnimTransition& t) const {
  float e = *t.exitTime;
  float n = Normalized(current_);
  if (n < e) return false;
  const AnimState& s = controller_->states[static_cast<size_t>(current_.state)];
  float length = controller_->StateLength(current_.state);
  if (!s.loop || e >= 1 || length <= 0) return true;
  // Looping: from the exit point to the end of each loop, or when this step jumped over one.
  float prev = current_.prevTime / length;
  return n - std::floor(n) >= e || std::floor(n - e) > std::floor(prev - e);
}

bool Animator::ConditionsHold(const AnimTransition& t) const {
  for (auto& c : t.conditions) {
    const ParamValue& v = params_[static_cast<size_t>(c.parameter)];
    bool ok = false;
    switch (c.mode) {
      case AnimCondition::Mode::TriggerSet: ok = v.b; break;
      case AnimCondition::Mode::BoolEquals: ok = v.b == c.value; break;
      case AnimCondition::Mode::FloatGreater: ok = v.f > c.threshold; break;
      case AnimCondition::Mode::FloatLess: ok = v.f < c.threshold; break;
    }
    if (!ok) return false;
  }
  return true;
}

bool Animator::TryTransition() {
  const AnimatorController& c = *controller_;
  // An any-state transition into the state already playing would restart it every frame, so
  // the state's list leaves those out.
  for (int index : c.exits[static_cast<size_t>(current_.state)]) {
    const AnimTransition& t = c.transitions[static_cast<size_t>(index)];
    if (t.exitTime && !ExitReached(t)) continue;
    if (!ConditionsHold(t)) continue;
    for (auto& cond : t.conditions)
      if (cond.mode == AnimCondition::Mode::TriggerSet) params_[static_cast<size_t>(cond.parameter)].b = false;
    const AnimState& left = c.states[static_cast<size_t>(current_.state)];
    float length = c.StateLength(current_.state);
    Enter(t.to, t.duration * (left.speed > 0 ? length / left.speed : length));
    return true;
  }
  return false;
}

// ==== [SECTION] Sampling and writing ===========================================================

namespace {
// The clip time a playback's state time samples: wrapped when looping, held at the end otherwise.
float ClipTime(const AnimState& s, const AnimClip& clip, float time) {
  float t = std::max(time, 0.0f);
  return s.loop && clip.length > 0 ? RepeatTime(t, clip.length) : std::min(t, clip.length);
}
}  // namespace

void Animator::Sample(const Playback& p, std::vector<float>& out, std::vector<uint8_t>& animated) const {
  const AnimatorController& c = *controller_;
  out.assign(c.channels.size(), 0.0f);
  animated.assign(c.channels.size(), 0);
  const AnimState& s = c.states[static_cast<size_t>(p.state)];
  if (s.clip < 0) return;
  const AnimClip& clip = c.clips[static_cast<size_t>(s.clip)];
  const float t = ClipTime(s, clip, p.time);
  for (auto& track : clip.tracks) {
    out[static_cast<size_t>(track.channel)] = track.curve.Evaluate(t);
    animated[static_cast<size_t>(track.channel)] = 1;
  }
}

inline Animator::Target* Animator::Resolve(int index) const {
  Target& t = *targets_[static_cast<size_t>(index)];
  return t.placed && t.placedAt == HierarchyGeneration() && t.object.Get() ? &t : Rebind(index);
}

Animator::Target* Animator::Rebind(int index) const {
  Target& t = *targets_[static_cast<size_t>(index)];
  Object* o = t.object.Get();
  const uint64_t hierarchy = HierarchyGeneration();
  if (o && t.placed && t.placedAt == hierarchy) return &t;
  Object* self = GetObject();
  if (!o || !o->IsDescendantOf(self)) {
    const std::string& path = controller_->targets[static_cast<size_t>(index)];
    o = path.empty() ? self : self->FindChild(path);
    t.object.Reset(o);
    t.renderer.Reset();
    t.hasLastEuler = false;
    if (!o) {
      if (!t.missingWarned)
        LogWarning(Where() + ": no object at '" + path + "' for the clips of " + controller_->name);
      t.missingWarned = true;
      t.placed = false;
      return nullptr;
    }
  }
  t.placed = true;
  t.placedAt = hierarchy;
  return &t;
}

namespace {
Renderer* RendererOf(Ref<Renderer>& cache, Object* o, bool& warned, const std::string& where) {
  if (!cache) cache.Reset(o->GetComponent<Renderer>());
  if (!cache && !warned) {
    LogWarning(where + ": '" + o->Path() + "' has no renderer for its material tracks");
    warned = true;
  }
  return cache.Get();
}

// The base Euler angles for a write: ours when the rotation is still the one we wrote.
Vec3 EulerBase(const Object* o, bool hasLast, Vec3 lastEuler, Quat lastRotation) {
  return hasLast && o->LocalRotation() == lastRotation ? lastEuler : o->LocalEulerAngles();
}

float ColorChannel(const Color& c, AnimProperty p) {
  switch (p) {
    case AnimProperty::MaterialColorR: return c.r;
    case AnimProperty::MaterialColorG: return c.g;
    case AnimProperty::MaterialColorB: return c.b;
    default: return c.a;
  }
}
void SetColorChannel(Color& c, AnimProperty p, float v) {
  switch (p) {
    case AnimProperty::MaterialColorR: c.r = v; break;
    case AnimProperty::MaterialColorG: c.g = v; break;
    case AnimProperty::MaterialColorB: c.b = v; break;
    default: c.a = v; break;
  }
}
}  // namespace

float Animator::ReadChannel(int channel) const {
  const AnimChannel& ch = controller_->channels[static_cast<size_t>(channel)];
  Target* t = Resolve(ch.target);
  if (!t) return 0;
  Object* o = t->object.Get();
  switch (ch.property) {
    case AnimProperty::PositionX:
    case AnimProperty::PositionY:
    case AnimProperty::PositionZ: return o->LocalPosition()[PoseSlot(ch.property)];
    case AnimProperty::EulerX:
    case AnimProperty::EulerY:
    case AnimProperty::EulerZ:
      return EulerBase(o, t->hasLastEuler, t->lastEuler, t->lastRotation)[PoseSlot(ch.property) - 3];
    case AnimProperty::ScaleX:
    case AnimProperty::ScaleY:
    case AnimProperty::ScaleZ: return o->LocalScale()[PoseSlot(ch.property) - 6];
    case AnimProperty::Active: return o->ActiveSelf() ? 1.0f : 0.0f;
    default: break;
  }
  Renderer* r = RendererOf(t->renderer, o, t->rendererWarned, Where());
  MaterialRef m = r ? r->SharedMaterial() : nullptr;
  if (!m) return 0;
  if (ch.property == AnimProperty::MaterialFloat) return m->GetFloat(ch.materialProperty);
  return ColorChannel(m->GetColor(ch.materialProperty), ch.property);
}

inline void Animator::Stage(int channel, float v) {
  const AnimChannel& ch = controller_->channels[static_cast<size_t>(channel)];
  Target* t = Resolve(ch.target);
  if (!t) return;
  if (t->poseMask == 0 && t->active < 0 && t->material.empty()) touched_.push_back(ch.target);
  if (IsPose(ch.property)) {
    t->pose[PoseSlot(ch.property)] = v;
    t->poseMask = static_cast<uint16_t>(t->poseMask | (1u << PoseSlot(ch.property)));
  } else if (ch.property == AnimProperty::Active) {
    t->active = v > 0.5f ? 1 : 0;
    stagedActivity_ = true;
  } else {
    t->material.emplace_back(channel, v);
  }
}

bool Animator::WritePose() {
  const AnimatorController& c = *controller_;
  touched_.clear();
  stagedActivity_ = false;
  if (!blending_) {
    // One clip: its tracks, already in channel order. A state without tracks (an idle target
    // between its pops) has nothing to write.
    const AnimState& s = c.states[static_cast<size_t>(current_.state)];
    if (s.clip < 0) return false;
    const AnimClip& clip = c.clips[static_cast<size_t>(s.clip)];
    if (clip.tracks.empty()) return false;
    const float time = ClipTime(s, clip, current_.time);
    for (const AnimTrack& track : clip.tracks)
      Stage(track.channel, track.curve.Evaluate(time, segments_[static_cast<size_t>(track.channel)]));
  } else {
    Sample(current_, dstValues_, dstAnimated_);
    Sample(source_, srcValues_, srcAnimated_);
    const float w = Clamp01(blendElapsed_ / blendSeconds_);
    for (size_t i = 0; i < c.channels.size(); ++i) {
      bool inDst = dstAnimated_[i] != 0, inSrc = srcAnimated_[i] != 0;
      if (!inDst && !inSrc) continue;
      float a = inSrc ? srcValues_[i] : captured_[i];
      float b = inDst ? dstValues_[i] : captured_[i];
      Stage(static_cast<int>(i), a + (b - a) * w);
    }
  }

  // Poses and materials first; activity last, so a clip that switches its own object off
  // still leaves the final pose behind.
  for (int index : touched_) {
    Target& t = *targets_[static_cast<size_t>(index)];
    Object* o = t.object.Get();
    if (!o) continue;
    if (t.poseMask & 0x7) {
      Vec3 p = o->LocalPosition();
      for (int k = 0; k < 3; ++k)
        if (t.poseMask & (1u << k)) p[k] = t.pose[k];
      o->SetLocalPosition(p);
    }
    if (t.poseMask & 0x38) {
      Vec3 e = EulerBase(o, t.hasLastEuler, t.lastEuler, t.lastRotation);
      for (int k = 0; k < 3; ++k)
        if (t.poseMask & (1u << (k + 3))) e[k] = t.pose[k + 3];
      // The same angles, bit for bit, make the rotation they made last time.
      if (t.hasLastEuler && SameBits(e, t.lastEuler)) {
        o->SetLocalRotation(t.lastRotation);
      } else {
        o->SetLocalEulerAngles(e);
        t.hasLastEuler = true;
        t.lastEuler = e;
        t.lastRotation = o->LocalRotation();
      }
    }
    if (t.poseMask & 0x1c0) {
      Vec3 s = o->LocalScale();
      for (int k = 0; k < 3; ++k)
        if (t.poseMask & (1u << (k + 6))) s[k] = t.pose[k + 6];
      o->SetLocalScale(s);
    }
    t.poseMask = 0;
    if (!t.material.empty()) {
      // The renderer's own copy: other renderers sharing the material are left alone.
      Renderer* r = RendererOf(t.renderer, o, t.rendererWarned, Where());
      MaterialRef m = r ? r->GetMaterial() : nullptr;
      if (m) {
        for (auto [channel, v] : t.material) {
          const AnimChannel& ch = c.channels[static_cast<size_t>(channel)];
          if (ch.property == AnimProperty::MaterialFloat) {
            m->SetFloat(ch.materialProperty, v);
          } else {
            Color col = m->GetColor(ch.materialProperty);
            SetColorChannel(col, ch.property, v);
            m->SetColor(ch.materialProperty, col);
          }
        }
      }
      t.material.clear();
    }
  }
  if (!stagedActivity_) return false;
  Object* self = GetObject();
  bool switched = false;
  for (int pass = 0; pass < 2; ++pass)
    for (int index : touched_) {
      Target& t = *targets_[static_cast<size_t>(index)];
      Object* o = t.object.Get();
      if (t.active < 0 || !o || (o == self) != (pass == 1)) continue;
      o->SetActive(t.active == 1);
      t.active = -1;
      switched = true;
    }
  return switched;
}

// ==== [SECTION] Events =========================================================================

void Animator::FireEvents(uint64_t generation) {
  for (size_t i = 0; i < firing_.size(); ++i) {
    if (generation_ != generation || !IsActiveAndEnabled()) return;
    const AnimEvent& e = *firing_[i];
    Object* self = GetObject();
    std::vector<Ref<Component>> receivers;
    for (auto& comp : self->Components()) receivers.emplace_back(comp.get());
    int called = 0;
    for (auto& r : receivers)
      if (Component* comp = r.Get(); comp && comp->CallMethod(e.method)) ++called;
    if (!called)
      LogWarning(Where() + ": animation event '" + e.method + "' at " + FormatFloat(e.time) +
                 " s: no component on this object has that method");
  }
}

// ==== [SECTION] AnimationSystem ================================================================

void AnimationSystem::PostUpdate(float dt) {
  const std::vector<Component*>& all = CurrentRuntime().scene.ComponentsOfType<Animator>();
  // Animators created during this pass are first evaluated next frame.
  const size_t n = all.size();
  for (size_t i = 0; i < n && i < all.size(); ++i)
    if (auto* a = static_cast<Animator*>(all[i]); a && a->IsActiveAndEnabled()) a->Evaluate(dt);
}

}  // namespace engine
