// Animator controllers and playback: loading errors, timing, transitions, writes, hooks.
#include "engine/anim/anim.h"
#include "engine/app/runtime.h"
#include "engine/assets/assets.h"
#include "engine/log/log.h"
#include "engine/render/render.h"
#include "engine/time/time.h"

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace engine {
namespace {
namespace fs = std::filesystem;

// Sets the float `Name` to `Value` on entry, and counts its own entries into "Entered".
class EntryProbe final : public BehaviourOf<EntryProbe> {
 public:
  static constexpr const char* kTypeName = "EntryProbe";
  void Fields(FieldVisitor& v) override {
    v.Field("Name", name);
    v.Field("Value", value);
  }
  void OnStateEnter(Animator& a) override {
    a.SetFloat(name, value);
    // The count belongs to this probe, not to the animator, so two states with a probe each write
    // their own counts into the same "Entered" parameter. The controller must declare both
    // parameters as floats, or the setter only logs a warning.
    a.SetFloat("Entered", static_cast<float>(++entries));
  }
  std::string name = "Offset";
  float value = 0;
  int entries = 0;
};

// Counts calls of "Ping" by name.
class PingReceiver final : public ComponentOf<PingReceiver> {
 public:
  static constexpr const char* kTypeName = "PingReceiver";
  // Animation events find their receiver through this name table, so the string must match the
  // "method" in the clip exactly.
  void Methods(MethodTable& t) override { t.Add("Ping", [this] { ++pings; }); }
  int pings = 0;
};

// Two states on the child "model": A moves x linearly 0..2 over 2 s (looping), B holds x at 10.
constexpr const char* kTwoStates = R"({
  "parameters": [{"name": "go", "type": "trigger"}],
  "clips": {
    "a": {"tracks": [{"path": "model", "property": "localPosition.x", "keys": [[0, 0, 1, 1], [2, 2, 1, 1]]}]},
    "b": {"tracks": [{"path": "model", "property": "localPosition.x", "keys": [[0, 10], [1, 10]]}]}
  },
  "states": [{"name": "A", "clip": "a", "loop": true, "speed": SPEED}, {"name": "B", "clip": "b"}]
})";

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not expanded again. The searched text must not be empty, since an empty match is found at
  // each position and the loop would not end.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

class AnimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogEcho(false);
    // The controller parser rejects behaviour types it does not know, so the probe must be
    // registered before a controller that names it is loaded.
    BehaviourRegistry::Register<EntryProbe>();
    // Process id and test name together give each test its own folder, so test processes running
    // side by side don't overwrite each other's controllers. Names of parameterised tests contain
    // a slash, which simply becomes one more folder level for create_directories.
    root_ = fs::temp_directory_path() /
            ("twinrun_anim_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "animators");
    RuntimeDesc desc;
    desc.assetRoot = root_;
    rt_ = std::make_unique<Runtime>(desc);
    ASSERT_NE(rt_->GetSystem<AnimationSystem>(), nullptr) << "every runtime evaluates its animators";
  }
  void TearDown() override {
    rt_.reset();
    fs::remove_all(root_);
  }

  std::string Write(const std::string& name, const std::string& text) {
    std::string path = "animators/" + name + ".json";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned. The path is relative to the asset root, the form in which an animator
    // names its controller.
    std::ofstream(root_ / path) << text;
    return path;
  }
  // An object "rig" with a child "model" and an animator on the rig.
  Animator* Rig(const std::string& text, const std::string& name = "test") {
    rig = CreateObject("rig");
    model = CreateObject("model", rig);
    auto a = std::make_unique<Animator>();
    // The controller must be set before AddComponent, because that call loads it and is where a
    // bad file throws. Controllers are cached by path, so a second rig with different text in the
    // same test needs a different name.
    a->controller = Write(name, text);
    return static_cast<Animator*>(rig->AddComponent(std::move(a)));
  }
  void Frames(int n, float dt = 0.125f) {
    // The default step of 0.125 s is a power of two and sums exactly in a float: three frames give
    // exactly 0.375. This is what lets the tests compare times and positions so closely.
    for (int i = 0; i < n; ++i) rt_->Frame(dt);
  }
  float ModelX() const { return model->LocalPosition().x; }

  fs::path root_;
  std::unique_ptr<Runtime> rt_;
  Object* rig = nullptr;
  Object* model = nullptr;
};

// ---- Loading -----------------------------------------------------------------------------------

struct LoadErrorCase {
  const char* what;
  const char* text;
  const char* place;   // JSON pointer, or line and column
  // Like the place, this is only a part of the expected message, so the wording around it can
  // change without breaking the case.
  const char* detail;
};

// GoogleTest finds this by the argument's type and prints the case's description in failure
// messages instead of its raw bytes.
void PrintTo(const LoadErrorCase& c, std::ostream* os) { *os << c.what; }

class ControllerLoadError : public AnimTest, public ::testing::WithParamInterface<LoadErrorCase> {};

TEST_P(ControllerLoadError, NamesTheFileAndThePlace) {
  const LoadErrorCase& c = GetParam();
  try {
    // Loading happens inside Rig when the animator is attached, so the error comes out of this
    // call. If nothing is thrown, FAIL ends the test here.
    Rig(c.text, "bad");
    FAIL() << "no error for " << c.what;
  } catch (const AssetError& e) {
    std::string m = e.what();
    EXPECT_NE(m.find((root_ / "animators/bad.json").string()), std::string::npos) << m;
    EXPECT_NE(m.find(c.place), std::string::npos) << m;
    EXPECT_NE(m.find(c.detail), std::string::npos) << m;
  }
}

constexpr const char* kOneClip = R"("clips": {"a": {"tracks": [{"property": "localPosition.x", "keys": [[0, 0], [1, 1]]}]}})";

// Text that is not valid JSON is located by line and column, while a well-formed file with wrong
// content is located by a JSON pointer. The two number cases fall on either side of this: 1e999 is
// beyond a double and fails in the parser, while 1e300 fits a double but not a float, whose limit
// is about 3.4e38, and fails when the speed is read. The line break in the first of them proves
// that lines are counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerLoadError,
    ::testing::Values(
        LoadErrorCase{"bad JSON", "{\"states\": [{\"name\": \"A\",}]}", "line 1, column", "parse error"},
        LoadErrorCase{"number too large for a double", "{\"states\": [{\"name\": \"A\",\n \"speed\": 1e999}]}",
                      "line 2, column", "number overflow parsing '1e999'"},
        LoadErrorCase{"number too large for a float", R"({"states": [{"name": "A", "speed": 1e300}]})", "/states/0/speed",
                      "number out of range"},
        LoadErrorCase{"no states", "{}", "/states", "needs \"states\""},
        LoadErrorCase{"unknown state in a transition",
                      R"({"parameters": [{"name": "go", "type": "trigger"}], "states": [{"name": "A"}],
                          "transitions": [{"from": "A", "to": "C", "conditions": [{"parameter": "go"}]}]})",
                      "/transitions/0/to", "no state named 'C'"},
        LoadErrorCase{"unknown from state",
                      R"({"states": [{"name": "A"}], "transitions": [{"from": "Z", "to": "A", "exitTime": 1}]})",
                      "/transitions/0/from", "no state named 'Z'"},
        LoadErrorCase{"unknown property",
                      R"({"clips": {"a": {"tracks": [{"path": "m", "property": "localPos.x", "keys": [[0, 1]]}]}},
                          "states": [{"name": "A", "clip": "a"}]})",
                      "/clips/a/tracks/0/property", "unknown property 'localPos.x'"},
        LoadErrorCase{"unknown colour channel",
                      R"({"states": [{"name": "A", "clip": {"tracks": [{"property": "material._Color.q", "keys": [[0, 1]]}]}}]})",
                      "/states/0/clip/tracks/0/property", "unknown property"},
        LoadErrorCase{"unknown clip", R"({"states": [{"name": "A", "clip": "nope"}]})", "/states/0/clip",
                      "no clip named 'nope'"},
        LoadErrorCase{"unknown parameter in a condition",
                      R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A",
                          "conditions": [{"parameter": "speed", "greater": 1}]}]})",
                      "/transitions/0/conditions/0/parameter", "no parameter named 'speed'"},
        LoadErrorCase{"float compared for equality",
                      R"({"parameters": [{"name": "f", "type": "float"}], "states": [{"name": "A"}],
                          "transitions": [{"from": "A", "to": "A", "conditions": [{"parameter": "f", "equals": 1}]}]})",
                      "/transitions/0/conditions/0", "float condition"},
        LoadErrorCase{"transition that would always fire",
                      R"({"states": [{"name": "A"}, {"name": "B"}], "transitions": [{"from": "A", "to": "B"}]})",
                      "/transitions/0", "conditions or an exit time"},
        LoadErrorCase{"keys out of order",
                      R"({"clips": {"a": {"tracks": [{"property": "active", "keys": [[1, 0], [0.5, 1]]}]}},
                          "states": [{"name": "A", "clip": "a"}]})",
                      "/clips/a/tracks/0/keys/1/0", "key times must increase"},
        LoadErrorCase{"misspelt key", R"({"states": [{"name": "A", "lop": true}]})", "/states/0/lop", "unknown key 'lop'"},
        LoadErrorCase{"two states of one name", R"({"states": [{"name": "A"}, {"name": "A"}]})", "/states/1/name",
                      "a second state named 'A'"},
        LoadErrorCase{"negative speed", R"({"states": [{"name": "A", "speed": -1}]})", "/states/0/speed", "negative"},
        LoadErrorCase{"unknown behaviour type",
                      R"({"states": [{"name": "A", "behaviours": [{"type": "Nope"}]}]})",
                      "/states/0/behaviours/0/type", "unknown behaviour type 'Nope'"},
        LoadErrorCase{"unknown behaviour setting",
                      R"({"states": [{"name": "A", "behaviours": [{"type": "EntryProbe", "settings": {"Nmae": "x"}}]}]})",
                      "/states/0/behaviours/0/settings/Nmae", "unknown setting 'Nmae' of EntryProbe"},
        LoadErrorCase{"behaviour setting of the wrong kind",
                      R"({"states": [{"name": "A", "behaviours": [{"type": "EntryProbe", "settings": {"Value": "2"}}]}]})",
                      "/states/0/behaviours/0/settings/Value", "expected a number"},
        LoadErrorCase{"event past the clip's length",
                      R"({"clips": {"a": {"length": 1, "events": [{"time": 2, "method": "Ping"}]}},
                          "states": [{"name": "A", "clip": "a"}]})",
                      "/clips/a/length", "past the clip's length"},
        LoadErrorCase{"unknown default state", R"({"states": [{"name": "A"}], "defaultState": "B"})", "/defaultState",
                      "no state named 'B'"}),
    [](const ::testing::TestParamInfo<LoadErrorCase>& i) {
      std::string n;
      // GoogleTest accepts only letters, digits and underscores in these names, so "bad JSON"
      // becomes "bad_JSON". The descriptions must stay different after this replacement. The cast
      // is needed because isalnum is undefined for negative char values.
      for (char ch : std::string(i.param.what)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST_F(AnimTest, MissingControllerFileNamesIt) {
  auto a = std::make_unique<Animator>();
  a->controller = "animators/absent.json";
  Object* o = CreateObject("o");
  try {
    o->AddComponent(std::move(a));
    FAIL() << "no error for a missing controller";
  } catch (const AssetError& e) {
    EXPECT_NE(std::string(e.what()).find("animators/absent.json"), std::string::npos) << e.what();
  }
}

TEST_F(AnimTest, BadControllerFailsOnceAndLeavesTheRestPlaying) {
  Animator* good = Rig(Replace(kTwoStates, "SPEED", "1"), "good");
  Object* other = CreateObject("other");
  auto bad = std::make_unique<Animator>();
  bad->controller = Write("bad", R"({"states": [{"name": "A", "clip": "missing"}]})");
  // The call throws but the component stays on the object, as the lookup below shows, so the game
  // may still reach a broken animator and call it.
  EXPECT_THROW(other->AddComponent(std::move(bad)), AssetError);
  auto* broken = other->GetComponent<Animator>();
  ASSERT_NE(broken, nullptr);

  LogCapture log;
  broken->Play("A");  // no second throw: one warning, nothing runs
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
  EXPECT_EQ(broken->Controller(), nullptr);
  Frames(2);
  EXPECT_EQ(good->CurrentState(), "A");
  // Two frames of 0.125 s at speed 1 put the good rig's model at 0.25, so the broken animator did
  // not hold up the shared evaluation.
  EXPECT_FLOAT_EQ(ModelX(), 0.25f);
}

TEST_F(AnimTest, SceneWithBadControllerFailsToLoadNamingTheController) {
  // The controller is valid JSON but its transition leads to a state that does not exist. The
  // scene only refers to the file, so the error must name the controller and the place in it, not
  // just the scene.
  Write("bad", R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B", "exitTime": 1}]})");
  fs::create_directories(root_ / "scenes");
  std::ofstream(root_ / "scenes/s.json") << R"({"objects": [{"name": "o", "components": [
      {"type": "Animator", "controller": "animators/bad.json"}]}]})";
  try {
    rt_->LoadSceneNow("s");
    FAIL() << "the scene loaded";
  } catch (const AssetError& e) {
    std::string m = e.what();
    EXPECT_NE(m.find("animators/bad.json"), std::string::npos) << m;
    EXPECT_NE(m.find("/transitions/0/to"), std::string::npos) << m;
  }
}

TEST_F(AnimTest, ControllersAreParsedOncePerRuntime) {
  std::string path = Write("shared", Replace(kTwoStates, "SPEED", "1"));
  auto* sys = rt_->GetSystem<AnimationSystem>();
  AnimatorControllerRef first = sys->Controller(path);
  // The file is overwritten with text that cannot be parsed. Getting the same pointer back from
  // both the system and the free function proves that neither read the file again.
  Write("shared", "not json any more");
  EXPECT_EQ(sys->Controller(path), first);
  EXPECT_EQ(LoadAnimatorController(path), first);
}

// ---- Play and CrossFade ------------------------------------------------------------------------

TEST_F(AnimTest, PlayJumpsToTheStartOfAState) {
  Animator* a = Rig(Replace(kTwoStates, "SPEED", "1"));
  EXPECT_EQ(a->CurrentState(), "A");  // the default, before the first evaluation
  Frames(3);
  EXPECT_FLOAT_EQ(a->StateTime(), 0.375f);
  EXPECT_FLOAT_EQ(ModelX(), 0.375f);

  // Play changes the reported state at once, but the pose is written by the next frame. That frame
  // also advances the clock, so the state time is then 0.125 and not 0.
  a->Play("B");
  EXPECT_EQ(a->CurrentState(), "B");
  Frames(1);
  EXPECT_FLOAT_EQ(a->StateTime(), 0.125f);
  EXPECT_FLOAT_EQ(ModelX(), 10.0f);
  EXPECT_FALSE(a->InTransition());

  // Two more frames bring B to 0.375 s. Playing it again while it is current must restart it, so
  // one frame later the clock reads 0.125 rather than 0.5.
  Frames(2);
  a->Play("B");  // again: from its start
  Frames(1);
  EXPECT_FLOAT_EQ(a->StateTime(), 0.125f);
}

struct CrossFadeCase {
  float speedA;       // A is 2 s of clip
  float normalized;
  float blendSeconds; // normalized * (2 / speedA)
};

void PrintTo(const CrossFadeCase& c, std::ostream* os) {
  *os << "speed " << c.speedA << ", share " << c.normalized;
}

class CrossFadeTiming : public AnimTest, public ::testing::WithParamInterface<CrossFadeCase> {};

TEST_P(CrossFadeTiming, BlendsOverAShareOfTheStateLeft) {
  const CrossFadeCase& c = GetParam();
  Animator* a = Rig(Replace(kTwoStates, "SPEED", std::to_string(c.speedA)));
  Frames(2);
  // Two frames at the default step are 0.25 s, scaled by the state's speed. In these cases A's
  // clip time stays below 2 s through the blend, so the expected value needs no wrapping for the
  // loop.
  float tA = 0.25f * c.speedA;
  a->CrossFade("B", c.normalized);
  EXPECT_EQ(a->CurrentState(), "B");
  const float dt = 0.125f;
  // Checks the frames strictly inside the blend and leaves the last one to the code after the
  // loop. A 0.5 s blend gets three passes, at 0.125, 0.25 and 0.375. A blend of 0 s gets none, so
  // the single frame below must land on B directly.
  for (float elapsed = dt; elapsed < c.blendSeconds - 1e-4f; elapsed += dt) {
    Frames(1, dt);
    tA += dt * c.speedA;
    float w = elapsed / c.blendSeconds;
    ASSERT_TRUE(a->InTransition()) << "at " << elapsed;
    // The state being left keeps playing while its weight falls. At speed 1 the first blend frame
    // has A at 0.375 and a weight of 0.125 / 0.5 = 0.25, so x is 0.375 + 9.625 * 0.25 = 2.78125.
    EXPECT_NEAR(ModelX(), tA + (10 - tA) * w, 1e-4f) << "at " << elapsed;
  }
  Frames(1, dt);
  EXPECT_FALSE(a->InTransition());
  EXPECT_FLOAT_EQ(ModelX(), 10.0f);
}

// The share is of the length as played, so speed matters: 0.25 of a 2 s clip takes 0.5 s at speed
// 1, 0.25 s at speed 2 and 1 s at speed 0.5.
INSTANTIATE_TEST_SUITE_P(Cases, CrossFadeTiming,
                         ::testing::Values(CrossFadeCase{1, 0.25f, 0.5f}, CrossFadeCase{2, 0.25f, 0.25f},
                                           CrossFadeCase{0.5f, 0.25f, 1.0f}, CrossFadeCase{1, 0, 0}));

TEST_F(AnimTest, UnknownStateLogsOneWarningAndChangesNothing) {
  Animator* a = Rig(Replace(kTwoStates, "SPEED", "1"));
  Frames(2);
  // The unary plus turns each lambda into a plain function pointer. Without it the lambdas have
  // different types and cannot share one initializer list.
  for (auto request : {+[](Animator* x) { x->Play("x7"); }, +[](Animator* x) { x->CrossFade("x7", 0.1f); }}) {
    LogCapture log;
    request(a);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "'x7'"));
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(a->CurrentState(), "A");
    EXPECT_FALSE(a->InTransition());
  }
  Frames(1);
  // Two frames before the bad requests and one after make 0.375, so neither request restarted or
  // paused the state.
  EXPECT_FLOAT_EQ(a->StateTime(), 0.375f);
}

TEST_F(AnimTest, UnknownOrMistypedParameterLogsOneWarning) {
  Animator* a = Rig(Replace(kTwoStates, "SPEED", "1"));
  // One unknown name, then a float write and a bool write to a parameter that is a trigger. The
  // last check below makes sure that the mistyped writes did not set the trigger by accident.
  for (auto call : {+[](Animator* x) { x->SetFloat("nope", 1); }, +[](Animator* x) { x->SetFloat("go", 1); },
                    +[](Animator* x) { x->SetBool("go", true); }}) {
    LogCapture log;
    call(a);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
  }
  EXPECT_FALSE(a->GetTrigger("go"));
}

// ---- Transitions -------------------------------------------------------------------------------

TEST_F(AnimTest, TriggerIsConsumedByOneTransition) {
  // Both transitions wait for the same trigger. If the first did not use it up, the animator would
  // run on from A to B within the following frames, so staying in A is the proof.
  Animator* a = Rig(R"({
    "parameters": [{"name": "go", "type": "trigger"}],
    "states": [{"name": "Idle"}, {"name": "A"}, {"name": "B"}],
    "transitions": [
      {"from": "Idle", "to": "A", "conditions": [{"parameter": "go"}]},
      {"from": "A", "to": "B", "conditions": [{"parameter": "go"}]}]})");
  Frames(1);
  a->SetTrigger("go");
  EXPECT_TRUE(a->GetTrigger("go"));
  Frames(1);
  EXPECT_EQ(a->CurrentState(), "A");
  EXPECT_FALSE(a->GetTrigger("go"));
  Frames(3);
  EXPECT_EQ(a->CurrentState(), "A");

  a->SetTrigger("go");
  Frames(1);
  EXPECT_EQ(a->CurrentState(), "B");

  // No transition takes it in B: it stays set until reset.
  a->SetTrigger("go");
  Frames(3);
  EXPECT_TRUE(a->GetTrigger("go"));
  a->ResetTrigger("go");
  EXPECT_FALSE(a->GetTrigger("go"));
}

struct ConditionCase {
  // The text of a JSON array, pasted as it is into the controller built by the test.
  const char* conditions;
  float f;
  bool b;
  bool fires;
};

void PrintTo(const ConditionCase& c, std::ostream* os) { *os << c.conditions << " f=" << c.f << " b=" << c.b; }

class Conditions : public AnimTest, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(Conditions, DecideTheTransition) {
  const ConditionCase& c = GetParam();
  Animator* a = Rig(std::string(R"({
    "parameters": [{"name": "f", "type": "float", "default": -5}, {"name": "b", "type": "bool"}],
    "states": [{"name": "Idle"}, {"name": "Go"}],
    "transitions": [{"from": "Idle", "to": "Go", "conditions": )") + c.conditions + "}]}");
  // The declared default must be readable before the first frame. Both parameters are then set in
  // each case, so the default plays no part in the result.
  EXPECT_FLOAT_EQ(a->GetFloat("f"), -5);
  a->SetFloat("f", c.f);
  a->SetBool("b", c.b);
  Frames(1);
  EXPECT_EQ(a->CurrentState(), c.fires ? "Go" : "Idle");
}

// Greater and less are strict: a value of exactly 0.5 passes neither test against 0.5. With two
// conditions both must hold, so a true bool with f at 0 does not fire against "greater 1", while f
// at 2 does.
INSTANTIATE_TEST_SUITE_P(
    Cases, Conditions,
    ::testing::Values(ConditionCase{R"([{"parameter": "f", "greater": 0.5}])", 0.5f, false, false},
                      ConditionCase{R"([{"parameter": "f", "greater": 0.5}])", 0.6f, false, true},
                      ConditionCase{R"([{"parameter": "f", "less": 0.5}])", 0.4f, false, true},
                      ConditionCase{R"([{"parameter": "f", "less": 0.5}])", 0.5f, false, false},
                      ConditionCase{R"([{"parameter": "b", "equals": true}])", 0, false, false},
                      ConditionCase{R"([{"parameter": "b", "equals": true}])", 0, true, true},
                      ConditionCase{R"([{"parameter": "b", "equals": false}])", 0, false, true},
                      ConditionCase{R"([{"parameter": "b", "equals": true}, {"parameter": "f", "greater": 1}])", 0, true,
                                    false},
                      ConditionCase{R"([{"parameter": "b", "equals": true}, {"parameter": "f", "greater": 1}])", 2, true,
                                    true}));

struct ExitCase {
  const char* what;
  bool loop;
  float exitTime;
  bool needsGo;          // also needs the bool "go"
  // -1 means the bool is never set, since no frame has that index. An index equal to the number of
  // frames would have the same effect.
  int goBeforeFrame;     // frame index before which "go" is set
  std::vector<float> dts;
  int transitionFrame;   // index of the frame after which the state is "B"; -1: never
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.what; }

class ExitTime : public AnimTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitTime, GatesTheTransition) {
  const ExitCase& c = GetParam();
  std::string cond = c.needsGo ? R"(, "conditions": [{"parameter": "go", "equals": true}])" : "";
  Animator* a = Rig(std::string(R"({
    "parameters": [{"name": "go", "type": "bool"}],
    "clips": {"one": {"tracks": [{"property": "localPosition.y", "keys": [[0, 0], [1, 1]]}]}},
    "states": [{"name": "A", "clip": "one", "loop": )") + (c.loop ? "true" : "false") + R"(}, {"name": "B"}],
    "transitions": [{"from": "A", "to": "B", "exitTime": )" + std::to_string(c.exitTime) + cond + "}]}");
  int firstB = -1;
  for (int i = 0; i < static_cast<int>(c.dts.size()); ++i) {
    if (i == c.goBeforeFrame) a->SetBool("go", true);
    Frames(1, c.dts[static_cast<size_t>(i)]);
    // Keeps only the first frame found in B. The value stays -1 if the transition never happens,
    // which is also how the table writes "never".
    if (firstB < 0 && a->CurrentState() == "B") firstB = i;
  }
  EXPECT_EQ(firstB, c.transitionFrame) << c.what;
}

// Frame i ends at (i + 1) * 0.125 s, so 0.5 is reached by frame 3. A condition set before frame 5
// still fires there, at 0.75, because that loop has passed its exit point. Set before frame 8,
// which ends at 1.125, it has missed the first loop and waits for 1.5, at frame 11. In the long
// step, time goes from 0.375 to 1.125: its place in the loop is then only 0.125, yet the exit
// point was crossed and must count.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitTime,
    ::testing::Values(
        // t = 0.125 per frame: frame 5 reaches 0.75.
        ExitCase{"once past the exit time", false, 0.75f, false, -1, std::vector<float>(8, 0.125f), 5},
        ExitCase{"condition already true at the exit time", true, 0.5f, true, 0, std::vector<float>(8, 0.125f), 3},
        ExitCase{"condition late in the loop's window", true, 0.5f, true, 5, std::vector<float>(8, 0.125f), 5},
        ExitCase{"condition after the window waits for the next loop", true, 0.5f, true, 8,
                 std::vector<float>(16, 0.125f), 11},
        ExitCase{"a long step over the exit point", true, 0.5f, false, -1, {0.375f, 0.75f}, 1},
        ExitCase{"never without its condition", true, 0.5f, true, -1, std::vector<float>(16, 0.125f), -1}),
    [](const ::testing::TestParamInfo<ExitCase>& i) { return "case" + std::to_string(i.index); });

TEST_F(AnimTest, StateEndingIntoAnotherLeavesItsLastKeys) {
  Animator* a = Rig(R"({
    "clips": {"a": {"tracks": [{"path": "model", "property": "localPosition.x", "keys": [[0, 0, 1, 1], [1, 1, 1, 1]]}]}},
    "states": [{"name": "A", "clip": "a"}, {"name": "Rest"}],
    "transitions": [{"from": "A", "to": "Rest", "exitTime": 1}]})");
  Frames(3, 0.3f);
  EXPECT_NEAR(ModelX(), 0.9f, 1e-5f);
  // The fourth frame goes from 0.9 s to 1.2 s, past the end of the clip. The final key must be
  // written before the state is left, because Rest has no clip and x would otherwise stay at 0.9.
  Frames(1, 0.3f);
  EXPECT_EQ(a->CurrentState(), "Rest");
  EXPECT_FLOAT_EQ(ModelX(), 1);
}

TEST_F(AnimTest, AnyStateTransitionDoesNotRestartTheStatePlaying) {
  Animator* a = Rig(R"({
    "parameters": [{"name": "b", "type": "bool"}],
    "states": [{"name": "Idle"}, {"name": "On", "clip": {"length": 1}, "loop": true}],
    "transitions": [{"from": "Any State", "to": "On", "conditions": [{"parameter": "b", "equals": true}]}]})");
  a->SetBool("b", true);
  Frames(1);
  EXPECT_EQ(a->CurrentState(), "On");
  Frames(4);
  // The bool stays true, so the any-state transition holds on each of these frames. The frame that
  // entered the state left its clock at 0, and four more make 0.5. A restart on each frame would
  // have kept it near 0.
  EXPECT_FLOAT_EQ(a->StateTime(), 0.5f);
}

TEST_F(AnimTest, StateWithoutClipOrWayOutKeepsItsClockAndStillTakesPlay) {
  Animator* a = Rig(R"({
    "states": [{"name": "Idle", "speed": 2},
               {"name": "Pop", "clip": {"tracks": [{"path": "model", "property": "localPosition.x", "keys": [[0, 3]]}]}}],
    "transitions": [{"from": "Pop", "to": "Idle", "exitTime": 1}]})");
  Frames(4);
  EXPECT_EQ(a->CurrentState(), "Idle");
  // Four frames of 0.125 s at speed 2 give 1.0, although there is no clip to play.
  EXPECT_FLOAT_EQ(a->StateTime(), 1.0f);
  EXPECT_FLOAT_EQ(ModelX(), 0);
  a->Play("Pop");
  // The clip's only key is at time 0, so a single frame both writes x = 3 and takes the exit back
  // to Idle. The pose must be written even though the state is left in the same frame.
  Frames(1);
  EXPECT_FLOAT_EQ(ModelX(), 3);
  EXPECT_EQ(a->CurrentState(), "Idle");
}

// ---- Time and the enabled switch ---------------------------------------------------------------

TEST_F(AnimTest, TimeScaleZeroFreezesPlaybackAndBlends) {
  Animator* a = Rig(Replace(kTwoStates, "SPEED", "1"));
  Frames(2);
  SetTimeScale(0);
  Frames(5);
  EXPECT_FLOAT_EQ(a->StateTime(), 0.25f);
  EXPECT_FLOAT_EQ(ModelX(), 0.25f);
  // The fade is requested while time stands still. It counts as started, but its weight stays at 0
  // and x keeps A's value.
  a->CrossFade("B", 0.5f);
  Frames(5);
  EXPECT_TRUE(a->InTransition());
  EXPECT_FLOAT_EQ(ModelX(), 0.25f);
  SetTimeScale(1);
  Frames(1);
  EXPECT_FLOAT_EQ(a->StateTime(), 0.125f);
  // The blend lasts half of A's 2 s, so 0.125 s gives a weight of 0.125. A is at 0.375 by then,
  // and x comes to about 1.58.
  EXPECT_GT(ModelX(), 0.25f);
}

TEST_F(AnimTest, DisabledAnimatorKeepsParametersAndDoesNotRun) {
  Animator* a = Rig(R"({
    "parameters": [{"name": "moveOn", "type": "bool", "default": true}, {"name": "Offset", "type": "float"},
                   {"name": "Entered", "type": "float"}, {"name": "shine", "type": "trigger"}],
    "states": [{"name": "Idle"},
               {"name": "Start", "behaviours": [{"type": "EntryProbe", "settings": {"Name": "Offset", "Value": 3}}],
                "clip": {"tracks": [{"path": "model", "property": "localPosition.x", "keys": [[0, 10], [1, 10]]}]}}]})");
  a->SetEnabled(false);
  // 42 is a value that no clip here writes. If the disabled animator wrote a pose, x would turn
  // into 10.
  model->SetLocalPosition({42, 0, 0});
  LogCapture log;
  a->SetBool("moveOn", false);
  a->SetFloat("Offset", 0.5f);
  a->SetTrigger("shine");
  a->Play("Start");
  EXPECT_EQ(log.Lines().size(), 0u);
  Frames(4);
  EXPECT_FALSE(a->GetBool("moveOn"));
  EXPECT_FLOAT_EQ(a->GetFloat("Offset"), 0.5f);
  EXPECT_TRUE(a->GetTrigger("shine"));
  EXPECT_EQ(a->CurrentState(), "Start");
  EXPECT_FLOAT_EQ(a->StateTime(), 0);
  // Play has already selected Start, but its entry behaviour is held back until the animator runs.
  // That is why Offset still has the 0.5 set by the test.
  EXPECT_FLOAT_EQ(a->GetFloat("Entered"), 0);
  EXPECT_FLOAT_EQ(ModelX(), 42);

  a->SetEnabled(true);
  // The first frame after enabling does the postponed work: the entry probe runs once and replaces
  // Offset with 3, the clock starts, and the clip writes x = 10.
  Frames(1);
  EXPECT_FLOAT_EQ(a->GetFloat("Entered"), 1);
  EXPECT_FLOAT_EQ(a->GetFloat("Offset"), 3);
  EXPECT_FLOAT_EQ(a->StateTime(), 0.125f);
  EXPECT_FLOAT_EQ(ModelX(), 10);
  EXPECT_FALSE(a->GetBool("moveOn"));
}

// ---- What clips write --------------------------------------------------------------------------

TEST_F(AnimTest, ClipWritesOnlyTheChannelsItAnimates) {
  Rig(R"({"states": [{"name": "A", "loop": true, "clip": {"tracks": [
      {"path": "model", "property": "localPosition.y", "keys": [[0, 1, 2, 2], [1, 3, 2, 2]]},
      {"path": "model", "property": "localScale.x", "keys": [[0, 4], [1, 4]]}]}}]})");
  rig->SetLocalPosition({1, 2, 3});
  rig->SetLocalEulerAngles({0, 90, 0});
  model->SetLocalPosition({5, 0, 7});
  model->SetLocalScale({1, 2, 3});
  model->SetLocalEulerAngles({10, 20, 30});
  // Taken before playback for an exact comparison at the end. No track touches rotation, so these
  // must not even pick up rounding from being read and written back.
  Quat modelRotation = model->LocalRotation(), rigRotation = rig->LocalRotation();
  for (int i = 0; i < 4; ++i) {
    // Writes a new x on each pass and puts y back unchanged. The clip animates only y, so the last
    // x, 5 + 3 = 8, must survive the frame.
    model->SetLocalPosition({5.0f + static_cast<float>(i), model->LocalPosition().y, 7});  // the game's own write
    Frames(1);
  }
  EXPECT_FLOAT_EQ(model->LocalPosition().x, 8);
  EXPECT_FLOAT_EQ(model->LocalPosition().y, 2);  // 1 + 2 * 0.5
  EXPECT_FLOAT_EQ(model->LocalPosition().z, 7);
  EXPECT_EQ(model->LocalScale(), Vec3(4, 2, 3));
  EXPECT_EQ(model->LocalRotation(), modelRotation);
  EXPECT_EQ(rig->LocalPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(rig->LocalRotation(), rigRotation);
}

TEST_F(AnimTest, ClipWritesReachTheWorldPoseOfTheAnimatedSubtree) {
  Rig(Replace(kTwoStates, "SPEED", "1"));
  rig->SetLocalPosition({100, 0, 0});
  Object* tip = CreateObject("tip", model);
  tip->SetLocalPosition({0.5f, 0, 0});
  for (int i = 0; i < 6; ++i) {
    // The world position is read on each pass before the next frame. A world pose worked out on
    // one pass must therefore be renewed after the clip moves the parent, or the tip would lag
    // behind.
    EXPECT_FLOAT_EQ(tip->Position().x, 100 + ModelX() + 0.5f) << "frame " << i;
    Frames(1);
  }
  EXPECT_GT(ModelX(), 0.5f);
}

TEST_F(AnimTest, OneEulerAxisTurnsPastNinetyWithoutFlippingTheOthers) {
  Rig(R"({"states": [{"name": "A", "clip": {"tracks": [
      {"path": "model", "property": "localEulerAngles.x", "keys": [[0, 0, 180, 180], [1, 180, 180, 180]]}]}}]})");
  model->SetLocalEulerAngles({0, 30, 0});
  for (int i = 1; i <= 8; ++i) {
    Frames(1);
    // The angle grows by 22.5 degrees a frame and passes 90 after the fourth. Beyond 90, the same
    // rotation can be read back as different angles with the other two axes turned by 180, so
    // rebuilding from such a reading would flip them.
    Quat want = Euler(180.0f * 0.125f * static_cast<float>(i), 30, 0);
    // A quaternion and its negative are the same rotation, so the absolute dot product is compared
    // with 1.
    EXPECT_NEAR(std::abs(glm::dot(model->LocalRotation(), want)), 1.0f, 1e-5f) << "frame " << i;
  }
}

// Angles held from frame to frame reuse the rotation they made; one the game writes in between
// must still be read back for the axes the clip leaves alone. Every frame the rotation is the one
// Euler gives, bit for bit.
TEST_F(AnimTest, HeldEulerKeysKeepEulersRotationAcrossTheGamesTurns) {
  Rig(R"({"states": [{"name": "A", "clip": {"tracks": [
      {"path": "model", "property": "localEulerAngles.x", "keys": [[0, 40]]}]}}]})");
  // Compares the bytes, which is stricter than ==: 0 and -0 count as different.
  auto same = [](Quat a, Quat b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  Quat want{1, 0, 0, 0};
  for (int i = 0; i < 9; ++i) {
    // The model is turned before frames 0, 3 and 6. The two frames after each turn have nothing
    // new to read, so they cover the reused rotation, while the turn itself must cause a fresh
    // read.
    if (i % 3 == 0) {  // the game turns the model
      model->SetLocalEulerAngles({5.0f * static_cast<float>(i), 30.0f + static_cast<float>(i), 10});
      // The expected rotation is built from the angles read back, not from those just set, because
      // the trip through a quaternion can change their last bits. Only x is replaced, by the
      // clip's 40.
      const Vec3 read = model->LocalEulerAngles();
      want = Euler(40, read.y, read.z);
    }
    Frames(1);
    EXPECT_TRUE(same(model->LocalRotation(), want)) << "frame " << i;
  }
}

TEST_F(AnimTest, ActivityTrackSwitchesObjects) {
  Animator* a = Rig(R"({"states": [
      {"name": "Idle"},
      {"name": "Hide", "clip": {"tracks": [{"path": "model", "property": "active", "keys": [[0, 1], [0.5, 0]]}]}},
      {"name": "Show", "clip": {"tracks": [{"path": "model", "property": "active", "keys": [[0, 1]]}]}},
      {"name": "Collect", "clip": {"tracks": [
        {"property": "localScale.x", "keys": [[0, 1, -2, -2], [0.5, 0, -2, -2]]},
        {"property": "active", "keys": [[0, 1], [0.49, 1], [0.5, 0]]}]}}]})");
  a->Play("Hide");
  // At 0.125 s the key at 0 still applies and the model is on. Three more frames reach 0.5 s,
  // exactly the key that switches it off.
  Frames(1);
  EXPECT_TRUE(model->ActiveSelf());
  Frames(3);
  EXPECT_FALSE(model->ActiveSelf());
  a->Play("Show");  // finds the inactive child again
  Frames(1);
  EXPECT_TRUE(model->ActiveSelf());

  // Switching its own object off stops it, and leaves the last pose.
  a->Play("Collect");
  // Four frames reach 0.5 s, where the scale is 1 - 2 * 0.5 = 0 and the rig goes inactive. The
  // scale must be written in that same frame, as the animator stops afterwards.
  Frames(4);
  EXPECT_FALSE(rig->ActiveSelf());
  EXPECT_FLOAT_EQ(rig->LocalScale().x, 0);
  // Overwrites the last pose by hand. It would go back to 0 if the animator were still running on
  // the inactive object.
  rig->SetLocalScale({1, 1, 1});
  Frames(2);
  EXPECT_FLOAT_EQ(rig->LocalScale().x, 1);
  // Back on, it starts over from its default state.
  rig->SetActive(true);
  EXPECT_EQ(a->CurrentState(), "Idle");
  Frames(1);
  EXPECT_TRUE(rig->ActiveSelf());
  EXPECT_FLOAT_EQ(a->StateTime(), 0.125f);
}

TEST_F(AnimTest, MaterialTrackChangesOnlyThisRenderersCopy) {
  auto shared = std::make_shared<Material>();
  shared->name = "coin";
  shared->SetColor("_Color", {0.2f, 0.4f, 0.6f, 1});
  shared->SetFloat("_Glossiness", 0.25f);
  Rig(R"({"states": [{"name": "Fade", "clip": {"tracks": [
      {"path": "model", "property": "material._Color.a", "keys": [[0, 1, -1, -1], [1, 0, -1, -1]]},
      {"path": "model", "property": "material._Glossiness", "keys": [[0, 0, 1, 1], [1, 1, 1, 1]]}]}}]})");
  auto* mine = model->AddComponent<MeshRenderer>();
  mine->SetSharedMaterial(shared);
  auto* theirs = CreateObject("other")->AddComponent<MeshRenderer>();
  theirs->SetSharedMaterial(shared);

  // Four frames are 0.5 s, which brings both alpha and glossiness to 0.5. The shared material
  // starts at 1 and 0.25, so a write to it would show in the checks below.
  Frames(4);
  MaterialRef m = mine->SharedMaterial();
  // The renderer must have a material of its own by now. Its red, green and blue still come from
  // the shared one, since only alpha has a track.
  ASSERT_NE(m, shared);
  Color c = m->GetColor("_Color");
  EXPECT_FLOAT_EQ(c.a, 0.5f);
  EXPECT_FLOAT_EQ(c.r, 0.2f);
  EXPECT_FLOAT_EQ(c.g, 0.4f);
  EXPECT_FLOAT_EQ(c.b, 0.6f);
  EXPECT_FLOAT_EQ(m->GetFloat("_Glossiness"), 0.5f);
  EXPECT_EQ(shared->GetColor("_Color"), (Color{0.2f, 0.4f, 0.6f, 1}));
  EXPECT_FLOAT_EQ(shared->GetFloat("_Glossiness"), 0.25f);
  EXPECT_EQ(theirs->SharedMaterial(), shared);
}

TEST_F(AnimTest, MissingTargetsWarnOnceAndTheRestStillPlays) {
  Rig(R"({"states": [{"name": "A", "clip": {"tracks": [
      {"path": "nobody", "property": "localPosition.x", "keys": [[0, 1]]},
      {"path": "model", "property": "material._Color.a", "keys": [[0, 1]]},
      {"path": "model", "property": "localPosition.y", "keys": [[0, 6]]}]}}]})");
  // Capture starts after the rig is built, so both warnings come from playback: one for the
  // missing child, one for a model that has no renderer. Five frames must not repeat them.
  LogCapture log;
  Frames(5);
  EXPECT_EQ(log.Count(LogLevel::Warning), 2);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "'nobody'"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no renderer"));
  EXPECT_FLOAT_EQ(model->LocalPosition().y, 6);
}

// A target is bound once; only a re-parenting can take it out from under the animator, and then
// the path is looked up again.
TEST_F(AnimTest, TargetTakenOutOfTheRigIsLookedUpAgain) {
  Rig(R"({"states": [{"name": "A", "clip": {"tracks": [
      {"path": "model", "property": "localPosition.y", "keys": [[0, 0, 1, 1], [10, 10, 1, 1]]}]}}]})");
  Frames(2);
  EXPECT_FLOAT_EQ(model->LocalPosition().y, 0.25f);
  Object* inner = CreateObject("inner", rig);
  // The path "model" no longer leads here from the rig, but the target already bound is still
  // under it, so playback goes on and y reaches 0.375.
  model->SetParent(inner);  // still under the rig: it keeps playing
  Frames(1);
  EXPECT_FLOAT_EQ(model->LocalPosition().y, 0.375f);

  Object* away = model;
  away->SetParent(nullptr);
  // The new child takes over the old path before the next frame. The clock has kept running, so it
  // starts at 0.5 and not at 0, while the detached object keeps its last 0.375.
  Object* fresh = CreateObject("model", rig);
  Frames(1);
  EXPECT_FLOAT_EQ(away->LocalPosition().y, 0.375f) << "no longer the rig's";
  EXPECT_FLOAT_EQ(fresh->LocalPosition().y, 0.5f);
}

struct ExitOrderCase {
  const char* what;
  const char* transitions;
  const char* entered;  // the state the first frame with both bools set goes to
};

void PrintTo(const ExitOrderCase& c, std::ostream* os) { *os << c.what; }

class ExitOrder : public AnimTest, public ::testing::WithParamInterface<ExitOrderCase> {};

// The first transition whose conditions hold wins: any-state ones before the state's own, each
// group in file order; an any-state transition into the state playing is passed over.
TEST_P(ExitOrder, FirstTransitionThatHoldsWins) {
  const ExitOrderCase& c = GetParam();
  Animator* a = Rig(std::string(R"({
    "parameters": [{"name": "p", "type": "bool"}, {"name": "q", "type": "bool"}],
    "states": [{"name": "Idle"}, {"name": "A"}, {"name": "B"}, {"name": "C"}],
    "transitions": )") + c.transitions + "}");
  // With both bools still false no transition may fire. They are then set together, so that both
  // transitions can hold in one frame and only their order decides.
  Frames(1);
  ASSERT_EQ(a->CurrentState(), "Idle");
  a->SetBool("p", true);
  a->SetBool("q", true);
  Frames(1);
  EXPECT_EQ(a->CurrentState(), c.entered);
}

// The first two rows list the expected winner against what the parameter order or file order alone
// would suggest: q comes before p in the first, and the any-state entry comes last in the second.
// In the fourth, the transition from Any State into Idle holds but is skipped, and must not stop
// the search before the next one leads to A.
INSTANTIATE_TEST_SUITE_P(
    Anim, ExitOrder,
    ::testing::Values(
        ExitOrderCase{"own transitions in file order", R"([
          {"from": "Idle", "to": "B", "conditions": [{"parameter": "q", "equals": true}]},
          {"from": "Idle", "to": "A", "conditions": [{"parameter": "p", "equals": true}]}])", "B"},
        ExitOrderCase{"any state before the state's own", R"([
          {"from": "Idle", "to": "A", "conditions": [{"parameter": "p", "equals": true}]},
          {"from": "Any State", "to": "C", "conditions": [{"parameter": "q", "equals": true}]}])", "C"},
        ExitOrderCase{"another state's transitions are not tried", R"([
          {"from": "A", "to": "C", "conditions": [{"parameter": "p", "equals": true}]},
          {"from": "Idle", "to": "B", "conditions": [{"parameter": "q", "equals": true}]}])", "B"},
        ExitOrderCase{"any state into the state playing is passed over", R"([
          {"from": "Any State", "to": "Idle", "conditions": [{"parameter": "p", "equals": true}]},
          {"from": "Any State", "to": "A", "conditions": [{"parameter": "q", "equals": true}]}])", "A"}));

// ---- State-entry behaviours --------------------------------------------------------------------

constexpr const char* kEntry = R"({
  "parameters": [{"name": "Offset", "type": "float"}, {"name": "Other", "type": "float"},
                 {"name": "Entered", "type": "float"}, {"name": "back", "type": "trigger"}],
  "states": [
    {"name": "Idle", "behaviours": [{"type": "EntryProbe", "settings": {"Value": 1.5}}]},
    {"name": "Shine", "behaviours": [{"type": "EntryProbe", "settings": {"Name": "Other", "Value": 4}}]}],
  "transitions": [{"from": "Shine", "to": "Idle", "conditions": [{"parameter": "back"}]}]})";

TEST_F(AnimTest, EntryBehaviourRunsOnEachEntryWithItsSettings) {
  Animator* a = Rig(kEntry);
  // The default state counts as entered too, so its probe runs on the first frame without a Play
  // or a transition. Three more frames in the same state must not run it again.
  Frames(1);
  EXPECT_FLOAT_EQ(a->GetFloat("Offset"), 1.5f);  // "Name" left at its default
  EXPECT_FLOAT_EQ(a->GetFloat("Entered"), 1);
  Frames(3);
  EXPECT_FLOAT_EQ(a->GetFloat("Entered"), 1);

  a->Play("Shine");
  EXPECT_FLOAT_EQ(a->GetFloat("Other"), 0);  // runs when the animator next runs
  Frames(1);
  EXPECT_FLOAT_EQ(a->GetFloat("Other"), 4);
  EXPECT_FLOAT_EQ(a->GetFloat("Entered"), 1);  // Shine's own probe counts from 1

  a->SetFloat("Offset", 0);
  a->SetTrigger("back");
  Frames(1);
  EXPECT_EQ(a->CurrentState(), "Idle");
  EXPECT_FLOAT_EQ(a->GetFloat("Offset"), 1.5f);
  // Idle's probe kept its own count while Shine was playing: this is its second entry, so it
  // writes 2 over the 1 left by Shine's probe.
  EXPECT_FLOAT_EQ(a->GetFloat("Entered"), 2);
}

TEST_F(AnimTest, EachAnimatorHasItsOwnBehaviours) {
  Animator* first = Rig(kEntry, "entry");
  Object* second = CreateObject("second");
  auto b = std::make_unique<Animator>();
  // Uses the file written by the first rig, so both animators share one parsed controller. Their
  // probes must still be separate: with a shared one, the second to start would write 2.
  b->controller = "animators/entry.json";
  auto* other = static_cast<Animator*>(second->AddComponent(std::move(b)));
  Frames(1);
  EXPECT_FLOAT_EQ(first->GetFloat("Entered"), 1);
  EXPECT_FLOAT_EQ(other->GetFloat("Entered"), 1);
}

// ---- Animation events --------------------------------------------------------------------------

struct EventCase {
  const char* what;
  bool loop;
  float eventTime;
  std::vector<float> dts;
  int calls;
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.what; }

class Events : public AnimTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(Events, CallTheMethodOncePerPass) {
  const EventCase& c = GetParam();
  Rig(std::string(R"({"states": [{"name": "A", "loop": )") + (c.loop ? "true" : "false") +
                    R"(, "clip": {"length": 1, "events": [{"time": )" + std::to_string(c.eventTime) +
                    R"(, "method": "Ping"}]}}]})");
  // Two receivers sit on the animator's object and one on its child. An event calls all receivers
  // on the same object and does not go down to children.
  auto* first = rig->AddComponent<PingReceiver>();
  auto* second = rig->AddComponent<PingReceiver>();
  auto* elsewhere = model->AddComponent<PingReceiver>();
  for (float dt : c.dts) Frames(1, dt);
  EXPECT_EQ(first->pings, c.calls) << c.what;
  EXPECT_EQ(second->pings, c.calls) << c.what;
  EXPECT_EQ(elsewhere->pings, 0) << c.what;
}

// 24 frames are 3 s and pass 0.5, 1.5 and 2.5: three calls. Nine frames end at 1.125 s and include
// times 0 and 1: two calls. A single step of 2.5 s must still make all three calls, the last
// exactly at its end. Without looping, 5 s of playing gives one call, even for an event at the
// very end of the clip, where playback then rests.
INSTANTIATE_TEST_SUITE_P(
    Cases, Events,
    ::testing::Values(EventCase{"looping, three loops", true, 0.5f, std::vector<float>(24, 0.125f), 3},
                      EventCase{"looping, at time 0 of each loop", true, 0, std::vector<float>(9, 0.125f), 2},
                      EventCase{"looping, one long step", true, 0.5f, {2.5f}, 3},
                      EventCase{"once, then held at the end", false, 0.5f, std::vector<float>(40, 0.125f), 1},
                      EventCase{"once, event at the end", false, 1.0f, std::vector<float>(40, 0.125f), 1},
                      EventCase{"not reached yet", false, 0.5f, {0.125f, 0.125f}, 0}),
    [](const ::testing::TestParamInfo<EventCase>& i) { return "case" + std::to_string(i.index); });

TEST_F(AnimTest, PlayStartsANewPassOfEvents) {
  Animator* a = Rig(R"({"states": [{"name": "A", "clip": {"length": 1, "events": [{"time": 1, "method": "Ping"}]}}]})");
  auto* r = rig->AddComponent<PingReceiver>();
  // 20 frames are 2.5 s, long past the end of the 1 s clip, and the event fires once. After Play,
  // seven frames reach only 0.875 s and the eighth reaches the event again.
  Frames(20);
  EXPECT_EQ(r->pings, 1);
  a->Play("A");
  Frames(7);
  EXPECT_EQ(r->pings, 1);
  Frames(1);
  EXPECT_EQ(r->pings, 2);
}

TEST_F(AnimTest, EventWithoutReceiverWarnsAndFrozenTimeFiresNothingTwice) {
  Rig(R"({"states": [{"name": "A", "clip": {"length": 1, "events": [{"time": 0, "method": "Nobody"}]}}]})");
  LogCapture log;
  // With no time passing, the first evaluation still fires the event at time 0. The clock then
  // stays on that same time, and the three later frames must not fire it again.
  SetTimeScale(0);
  Frames(4);
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "'Nobody'"));
}

// ---- Default content ---------------------------------------------------------------------------

struct ContentCase {
  const char* file;
  // Empty lists are allowed. Such a row only checks that the file loads.
  std::vector<const char*> states;
  std::vector<std::pair<const char*, AnimParameterType>> parameters;
};
void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.file; }

class DefaultControllers : public ::testing::TestWithParam<ContentCase> {};

TEST_P(DefaultControllers, HaveTheNamesTheGameUses) {
  SetLogEcho(false);
  // Built with its default description, so the files come from the default asset root and not from
  // a temporary folder as in the tests above.
  Runtime rt;
  const ContentCase& c = GetParam();
  AnimatorControllerRef ctl = LoadAnimatorController(c.file);
  for (const char* s : c.states) EXPECT_GE(ctl->FindState(s), 0) << c.file << ": state " << s;
  for (auto [name, type] : c.parameters) {
    int p = ctl->FindParameter(name);
    // Must stop the test here: a missing parameter gives a negative index, which would be cast and
    // used to index the list on the next line.
    ASSERT_GE(p, 0) << c.file << ": parameter " << name;
    EXPECT_EQ(ctl->parameters[static_cast<size_t>(p)].type, type) << c.file << ": parameter " << name;
  }
}

using P = AnimParameterType;
// The file name without its extension becomes the case name, so it may hold only letters, digits
// and underscores, and a file may appear in one row only.
INSTANTIATE_TEST_SUITE_P(
    Content, DefaultControllers,
    ::testing::Values(ContentCase{"animators/coin.json", {"idle", "Coin_collect"}, {}},
                      ContentCase{"animators/reward_target.json", {"idle", "x1", "x2", "x3", "x5", "x10"}, {}},
                      ContentCase{"animators/trampoline.json", {"idle", "wave"}, {}},
                      ContentCase{"animators/arch.json", {"idle", "bounce"}, {}},
                      ContentCase{"animators/character.json", {"run", "shine"}, {{"shine", P::Trigger}}},
                      ContentCase{"animators/pivot.json",
                                  {"Start"},
                                  {{"moveOn", P::Bool}, {"Blend", P::Float}, {"Offset", P::Float}, {"IntroPass", P::Float}}},
                      ContentCase{"animators/oneup.json", {}, {}}),
    [](const ::testing::TestParamInfo<ContentCase>& i) { return fs::path(i.param.file).stem().string(); });

TEST(DefaultContent, EveryControllerFileLoads) {
  SetLogEcho(false);
  Runtime rt;
  int n = 0;
  for (auto& e : fs::directory_iterator(rt.assets.Root() / "animators")) {
    if (e.path().extension() != ".json") continue;
    EXPECT_NO_THROW(LoadAnimatorController("animators/" + e.path().filename().string())) << e.path();
    ++n;
  }
  // Keeps the test from passing on a folder with no controllers. Seven is the number of files
  // listed in the table above.
  EXPECT_GE(n, 7);
}

// Calls of "SelfDestroy", as the game's floating-text effect registers it.
class SelfDestroyProbe final : public ComponentOf<SelfDestroyProbe> {
 public:
  static constexpr const char* kTypeName = "SelfDestroyProbe";
  // Only counts and does not destroy anything, so the object is still there to be examined after
  // the event.
  void Methods(MethodTable& t) override { t.Add("SelfDestroy", [this] { ++calls; }); }
  int calls = 0;
};

class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLogEcho(false); }
  // The object the content expects: an animator on the root, the visible part in "Visual".
  Animator* Rig(const std::string& controller, Vec3 visualPosition = {0, 0, 0}, Vec3 visualScale = {1, 1, 1}) {
    root = CreateObject("root");
    // The name matters: clips find their targets by path from the animator's object, and a child
    // with another name would only cause a warning.
    visual = CreateObject("Visual", root);
    visual->SetLocalPosition(visualPosition);
    visual->SetLocalScale(visualScale);
    auto a = std::make_unique<Animator>();
    a->controller = controller;
    return static_cast<Animator*>(root->AddComponent(std::move(a)));
  }
  void Seconds(float s) {
    // Rounding in t can add one step, so this runs for at least the given time and up to about
    // 1/30 s longer. Tests built on it use margins rather than exact times.
    for (float t = 0; t < s; t += 1.0f / 30) rt.Frame(1.0f / 30);
  }
  Runtime rt;
  Object* root = nullptr;
  Object* visual = nullptr;
};

// The runner figure's limbs, as the scene builds them under "Visual".
std::map<std::string, Object*> Limbs(Object* visual) {
  std::map<std::string, Object*> out;
  // Call this before the first frame. Clips look up their targets when they play, and a missing
  // limb would log a warning, which the character tests do not allow.
  for (const char* name : {"LegL", "LegR", "ArmL", "ArmR"}) out[name] = CreateObject(name, visual);
  return out;
}

TEST_F(ContentTest, CharacterRunsWithSwingingLimbsAndTakesItsAirPoseWhileAirborne) {
  Animator* a = Rig("animators/character.json", {0, 0.8f, 0}, {1.6f, 1.6f, 1.6f});
  auto limbs = Limbs(visual);
  LogCapture log;
  float minL = 1e9f, maxL = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (int i = 0; i < 30; ++i) {
    rt.Frame(1.0f / 30);
    const float l = limbs["LegL"]->LocalEulerAngles().x, r = limbs["LegR"]->LocalEulerAngles().x;
    // Moves angles above 180 to the negative side, so that 330 becomes -30. Otherwise a leg
    // swinging through 0 would seem to jump by almost 360 and spoil the minimum and maximum.
    const float wrapped = l > 180 ? l - 360 : l, wrappedR = r > 180 ? r - 360 : r;
    minL = std::min(minL, wrapped);
    maxL = std::max(maxL, wrapped);
    EXPECT_NEAR(wrapped, -wrappedR, 1.0f) << "the legs swing in turn";
    minY = std::min(minY, visual->LocalPosition().y);
    maxY = std::max(maxY, visual->LocalPosition().y);
  }
  EXPECT_GT(maxL - minL, 60) << "a stride";
  EXPECT_GT(maxY - minY, 0.05f) << "a bob";
  // 0.8 is the height given to the visual at the start, so the bob may only lift it. The margin
  // allows for rounding.
  EXPECT_GE(minY, 0.8f - 1e-3f) << "the feet never sink below the ground";

  a->SetBool("air", true);
  // Long enough for the blend into the air pose to finish, since the leg is then expected within
  // one degree of -70.
  Seconds(0.6f);
  EXPECT_EQ(a->CurrentState(), "air");
  const float tucked = limbs["LegL"]->LocalEulerAngles().x;
  EXPECT_NEAR(tucked > 180 ? tucked - 360 : tucked, -70, 1.0f);
  a->SetBool("air", false);
  Seconds(0.6f);
  EXPECT_EQ(a->CurrentState(), "run");
  // No line in the log also means that each track found its limb.
  EXPECT_EQ(log.Lines().size(), 0u);
}

TEST_F(ContentTest, CharacterShinesOnceAndLeavesItsOwnRotationToTheGame) {
  Animator* a = Rig("animators/character.json", {0, 0.8f, 0}, {1.6f, 1.6f, 1.6f});
  Limbs(visual);
  // A track with an empty path acts on the animator's own object. None of them may turn it, or it
  // would fight with the rotation set by the game. The range test relies on the X, Y and Z
  // properties being next to each other in the enum.
  for (auto& ch : a->Controller()->channels)
    EXPECT_FALSE(ch.path.empty() && ch.property >= AnimProperty::EulerX && ch.property <= AnimProperty::EulerZ);
  LogCapture log;
  Seconds(0.5f);
  a->SetTrigger("shine");
  bool shone = false;
  for (int i = 0; i < 45; ++i) {
    root->SetLocalEulerAngles({0, 3.0f * static_cast<float>(i), 0});  // the game's spin
    rt.Frame(1.0f / 30);
    // Remembers the state from frame to frame, because shine is over and run is back before the
    // loop's 1.5 s end.
    shone = shone || a->CurrentState() == "shine";
    // The game's angle must come through each frame unchanged. It ends at 44 * 3 = 132 degrees, so
    // no wrap at 360 comes into it.
    EXPECT_NEAR(root->LocalEulerAngles().y, 3.0f * static_cast<float>(i), 1e-3f);
  }
  EXPECT_TRUE(shone);
  EXPECT_EQ(a->CurrentState(), "run");
  EXPECT_FALSE(a->GetTrigger("shine"));
  EXPECT_NEAR(visual->LocalScale().x, 1.6f, 1e-3f);
  EXPECT_EQ(log.Lines().size(), 0u);
}

TEST_F(ContentTest, CoinCollectShrinksAndSwitchesTheCoinOff) {
  Animator* a = Rig("animators/coin.json");
  Seconds(0.5f);
  a->CrossFade("Coin_collect", 0.1f);
  // Covers both the short fade and the whole collect clip. The clip switches off the root, while
  // the shrinking is done on the visual child, whose last scale must stay near 0.
  Seconds(1);
  EXPECT_FALSE(root->ActiveSelf());
  EXPECT_NEAR(visual->LocalScale().x, 0, 1e-3f);
}

TEST_F(ContentTest, RewardTargetPopsAndSettles) {
  Animator* a = Rig("animators/reward_target.json");
  a->Play("x5");
  // Looks in the middle of the pop, when the visual must be clearly larger than normal. A second
  // later the controller must have gone back to idle by itself, with the scale at 1 again.
  Seconds(0.1f);
  EXPECT_GT(visual->LocalScale().x, 1.05f);
  Seconds(1);
  EXPECT_EQ(a->CurrentState(), "idle");
  EXPECT_NEAR(visual->LocalScale().x, 1, 1e-3f);
}

TEST_F(ContentTest, OneUpRisesAndAsksToBeDestroyedOnce) {
  Rig("animators/oneup.json");
  auto* probe = root->AddComponent<SelfDestroyProbe>();
  // The fade needs a renderer with a material to write to. The visual gets a new one, and the
  // alpha is read back through the renderer because the animator writes to that renderer's own
  // copy.
  visual->AddComponent<MeshRenderer>()->SetSharedMaterial(std::make_shared<Material>());
  Seconds(0.4f);
  EXPECT_GT(visual->LocalPosition().y, 0.5f);
  EXPECT_EQ(probe->calls, 0);
  // Goes well past the end of the clip, so a repeated event would show as a second call.
  Seconds(2);
  EXPECT_EQ(probe->calls, 1);
  EXPECT_NEAR(visual->GetComponent<MeshRenderer>()->SharedMaterial()->MainColor().a, 0, 1e-3f);
}

TEST_F(ContentTest, PivotTakesItsParametersWhileDisabled) {
  Animator* a = Rig("animators/pivot.json");
  a->SetEnabled(false);
  LogCapture log;
  a->SetBool("moveOn", false);
  // A parameter that is unknown or not a float would log a warning, so the empty log below proves
  // that the three names exist with the right type. The same holds for the bool and the state.
  for (const char* f : {"Blend", "Offset", "IntroPass"}) a->SetFloat(f, 0);
  a->Play("Start");
  Seconds(0.2f);
  EXPECT_EQ(log.Lines().size(), 0u);
  EXPECT_EQ(a->CurrentState(), "Start");
}

}  // namespace
}  // namespace engine
