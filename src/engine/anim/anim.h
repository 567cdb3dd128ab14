// engine/anim: animators with controller assets (states, parameters, transitions, clips).
//
// A controller is a JSON asset (assets/animators/<name>.json, format in docs/ANIMATION.md): named
// parameters, states that play clips, transitions between states, behaviours told when a state is
// entered, and clips of keyed tracks on the animator's object and its descendants.
//
// [SECTION] One evaluation (AnimationSystem::PostUpdate, once per frame, scaled frame time):
//   1. a state entered since the last evaluation (Play, CrossFade, the first evaluation) runs
//      its entry behaviours
//   2. the state's time advances by dt * speed; a running blend advances by dt
//   3. the clips' values are written: only the properties they animate
//   4. unless a blend runs, the first transition whose conditions hold starts (any-state
//      transitions first, then the state's own, in file order); it consumes its triggers, the
//      new state's entry behaviours run and its values are written
//   5. animation events passed in this step call their method by name
// A disabled animator, or one on an inactive object, is not evaluated; its parameters, Play and
// CrossFade still work and take effect when it runs again. Deactivating the animator's object
// rewinds it to the default state (parameters are kept).
#pragma once

#include "engine/app/runtime.h"
#include "engine/math/math.h"
#include "engine/scene/scene.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Animator;

// ---- Controller asset -------------------------------------------------------------------------
enum class AnimParameterType { Trigger, Float, Bool };

struct AnimParameter {
  std::string name;
  AnimParameterType type = AnimParameterType::Float;
  float defaultFloat = 0;        // floats
  bool defaultBool = false;      // bools; triggers always start unset
};

// What a track writes on its target object.
enum class AnimProperty {
  PositionX, PositionY, PositionZ,     // local position
  EulerX, EulerY, EulerZ,              // local Euler angles, degrees
  ScaleX, ScaleY, ScaleZ,              // local scale
  Active,                              // activity (on when the value is above 0.5)
  MaterialColorR, MaterialColorG, MaterialColorB, MaterialColorA,  // a named colour's channel
  MaterialFloat,                       // a named float
};

// One animated value of one object; clips of a controller share them, so blends can pair them.
struct AnimChannel {
  std::string path;              // the object, relative to the animator's ("" = itself, "a/b")
  AnimProperty property = AnimProperty::PositionX;
  std::string materialProperty;  // "_Color" etc. for material properties, on the renderer's first slot
  int target = 0;                // index into AnimatorController::targets (the path)
};

struct AnimTrack {
  int channel = 0;               // index into AnimatorController::channels
  Curve curve;                   // value over clip time, seconds
};

// At a clip time, a method called by name on the components of the animator's object.
struct AnimEvent {
  float time = 0;                // seconds
  std::string method;
};

struct AnimClip {
  std::string name;
  float length = 0;              // seconds: the file's "length", else its last key or event
  std::vector<AnimTrack> tracks; // in channel order
  std::vector<AnimEvent> events; // in time order
};

struct AnimCondition {
  enum class Mode { TriggerSet, BoolEquals, FloatGreater, FloatLess } mode = Mode::TriggerSet;
  int parameter = 0;             // index into AnimatorController::parameters
  bool value = true;             // BoolEquals
  float threshold = 0;           // FloatGreater, FloatLess (strict comparisons)
};

struct AnimTransition {
  static constexpr int kAnyState = -1;
  int from = kAnyState;          // a state index, or kAnyState
  int to = 0;
  std::vector<AnimCondition> conditions;  // all must hold
  std::optional<float> exitTime; // normalised time of `from` after which it may start
  float duration = 0;            // blend length, in units of the length of the state left
};

// A hook on a state, told when the state is entered. Each animator gets its own copies.
class StateMachineBehaviour {
 public:
  virtual ~StateMachineBehaviour() = default;
  virtual const char* TypeName() const = 0;                        // the registry name
  virtual std::unique_ptr<StateMachineBehaviour> Clone() const = 0;  // copy of the settings
  virtual void Fields(FieldVisitor&) {}                            // settings, listed by name
  virtual void OnStateEnter(Animator& /*animator*/) {}             // its state was just entered
};

// CRTP helper, as ComponentOf: the registry name (T::kTypeName) and the copy.
template <class T>
class BehaviourOf : public StateMachineBehaviour {
 public:
  const char* TypeName() const override { return T::kTypeName; }
  std::unique_ptr<StateMachineBehaviour> Clone() const override {
    return std::make_unique<T>(static_cast<const T&>(*this));
  }
};

struct AnimState {
  std::string name;
  int clip = -1;                 // index into AnimatorController::clips; -1: no clip (length 0)
  float speed = 1;               // clip seconds per second, >= 0
  bool loop = false;
  std::vector<std::unique_ptr<StateMachineBehaviour>> behaviours;  // prototypes, with settings
};

struct AnimatorController {
  std::string name;              // the asset path it came from
  std::vector<AnimParameter> parameters;
  std::vector<std::string> targets;   // distinct object paths the channels write
  std::vector<AnimChannel> channels;
  std::vector<AnimClip> clips;
  std::vector<AnimState> states;
  std::vector<AnimTransition> transitions;
  int defaultState = 0;
  // Per state, the transitions that may leave it, in the order they are tried: the any-state
  // ones (but those into the state itself), then its own, each in file order. Built on parsing.
  std::vector<std::vector<int>> exits;

  int FindState(std::string_view name) const;       // -1 when there is none
  int FindParameter(std::string_view name) const;   // -1 when there is none
  float StateLength(int state) const;               // clip length in seconds (0 without a clip)
};
using AnimatorControllerRef = std::shared_ptr<const AnimatorController>;

// ---- Behaviour registry (state-entry behaviours by type name, for controller files) -----------
class BehaviourRegistry {
 public:
  template <class T> static void Register() { Add(T::kTypeName, [] { return std::make_unique<T>(); }); }
  static void Add(std::string name, std::function<std::unique_ptr<StateMachineBehaviour>()> make);
  static std::unique_ptr<StateMachineBehaviour> Make(std::string_view name);  // null when unknown
  static bool Has(std::string_view name);
};

// ---- Loading ----------------------------------------------------------------------------------
// Parses a controller file's text; file names it in errors. Throws AssetError naming the file
// and the JSON pointer (or line and column) of the fault.
AnimatorControllerRef ParseAnimatorController(std::string_view text, const std::string& file);
// A controller by asset path ("animators/coin.json"), parsed once per runtime when an
// AnimationSystem runs. Throws AssetError for a missing or bad file.
AnimatorControllerRef LoadAnimatorController(const std::string& path);

// ---- Animator component -----------------------------------------------------------------------
class Animator final : public ComponentOf<Animator> {
 public:
  static constexpr const char* kTypeName = "Animator";
  Animator();
  Animator(const Animator& o);                                // copies the settings, not the playback
  ~Animator() override;
  void Fields(FieldVisitor& v) override;
  void Awake() override;                                      // loads the controller (AssetError)
  void OnDisable() override;                                  // deactivation rewinds to the default state

  // Playback. An unknown state name logs one warning and changes nothing.
  void Play(std::string_view state);                          // jump to a state's start
  void CrossFade(std::string_view state, float normalizedDuration);  // blend over a share of the state left

  // Parameters, by name. An unknown name or the wrong kind logs one warning.
  void SetTrigger(std::string_view name);                     // stays set until a transition consumes it
  void ResetTrigger(std::string_view name);
  void SetFloat(std::string_view name, float v);
  void SetBool(std::string_view name, bool v);
  float GetFloat(std::string_view name) const;
  bool GetBool(std::string_view name) const;
  bool GetTrigger(std::string_view name) const;

  // Queries
  const std::string& CurrentState() const;                    // the state playing or about to ("" without controller)
  float StateTime() const;                                    // clip seconds in the current state
  float NormalizedTime() const;                               // StateTime / the clip's length
  bool InTransition() const { return blending_; }             // a blend runs
  const AnimatorControllerRef& Controller() const;            // null when there is none

  std::string controller;                                     // controller asset path ("" = none)
  std::string defaultState;                                   // overrides the controller's ("" = keep)

 private:
  friend class AnimationSystem;
  struct Playback {
    int state = -1;
    float time = 0;              // clip seconds since the state began
    float prevTime = 0;          // time before the last advance; < 0 when that was the first
    bool started = false;        // advanced at least once
  };
  struct Target;
  struct ParamValue {
    float f = 0;
    bool b = false;
  };

  void Evaluate(float dt);                                    // one evaluation (see the header)
  bool EnsureController() const { return controller_ || LoadController(); }  // false without a controller
  bool LoadController() const;                                // the first EnsureController
  int DefaultIndex() const;
  int StateOrWarn(std::string_view state, const char* op);
  int ParamOrWarn(std::string_view name, AnimParameterType type, const char* op) const;
  std::string Where() const;
  void Enter(int state, float blendSeconds);
  bool RunEntry() { return !entryPending_ || RunEntryBehaviours(); }
  bool RunEntryBehaviours();
  static void RunClock(Playback& p, float dt, float speed);    // the state time only
  // Inline ones run per track or per evaluation; anim.cpp, their only user, defines them.
  inline void Advance(Playback& p, float dt);                  // also collects the events passed
  void CollectEvents(const AnimState& s, const AnimClip& clip, float from, float to);  // in (from, to]
  bool TryTransition();
  bool ConditionsHold(const AnimTransition& t) const;
  bool ExitReached(const AnimTransition& t) const;
  float Normalized(const Playback& p) const;
  void Sample(const Playback& p, std::vector<float>& out, std::vector<uint8_t>& animated) const;
  inline void Stage(int channel, float value);                 // one value for the next write
  bool WritePose();                                            // true when it switched objects on or off
  void FireEvents(uint64_t generation);
  inline Target* Resolve(int target) const;
  Target* Rebind(int target) const;                            // Resolve when the binding may be stale
  float ReadChannel(int channel) const;

  mutable AnimatorControllerRef controller_;
  mutable bool loadTried_ = false;
  mutable std::vector<ParamValue> params_;
  mutable std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>> behaviours_;
  mutable std::vector<std::unique_ptr<Target>> targets_;
  Playback current_, source_;
  bool blending_ = false, entryPending_ = false;
  float blendElapsed_ = 0, blendSeconds_ = 0;
  uint64_t generation_ = 0;                                   // bumped by every state change
  // Scratch of the evaluation; sized when the controller loads (hence mutable).
  mutable std::vector<float> captured_, srcValues_, dstValues_;
  mutable std::vector<uint8_t> srcAnimated_, dstAnimated_;
  std::vector<const AnimEvent*> firing_;
  mutable std::vector<int> touched_;                          // targets staged by WritePose
  mutable std::vector<uint32_t> segments_;                     // per channel, its curve's last key segment
  bool stagedActivity_ = false;                               // a staged write switches an object
};

// ---- Animation system -------------------------------------------------------------------------
// Evaluates every enabled animator on an active object once per frame, after Update and the
// routines; dt is the scaled frame time, so time scale 0 freezes every animator.
class AnimationSystem final : public System {
 public:
  void PostUpdate(float dt) override;                         // evaluates the scene's animators
  AnimatorControllerRef Controller(const std::string& path);  // parsed once, then shared

 private:
  std::map<std::string, AnimatorControllerRef, std::less<>> controllers_;
};

}  // namespace engine
