// The small effects on a bare runtime: their timings, how they end, and what they leave alone.
#include "course/Effects.h"

#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/random/random.h"
#include "run/GameComponents.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace engine;

namespace {

// Runs each effect component on a few bare objects at a fixed 30 frames a second and checks when
// it acts, what it changes and when its object is gone. Delays are measured by counting frames, so
// the time scale is set back to 1 before each test. Objects expected to vanish are watched through
// Ref handles, which read as false once the object is destroyed, where a raw pointer would dangle.
struct EffectsTest : ::testing::Test {
  static constexpr float kFrame = 1.0f / 30.0f;
  Runtime rt{RuntimeDesc{.assetRoot = TWINRUN_FIXTURES, .prefsFile = {}}};
  void SetUp() override {
    RegisterGameComponents();
    SetTimeScale(1);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) rt.Frame(kFrame);
  }
  // Frames until the handle reads as destroyed; the number of frames, or -1.
  int FramesUntilGone(const Ref<Object>& o, int max) {
    for (int i = 1; i <= max; ++i) {
      rt.Frame(kFrame);
      if (!o) return i;
    }
    // The -1 lies below the lower bounds the callers check, so an object that never goes fails the
    // test.
    return -1;
  }
  static Object* Mesh(const std::string& name, Object* parent = nullptr) {
    Object* o = CreateObject(name, parent);
    // Each mesh gets a new material, so a fade on one can't show on another.
    auto m = std::make_shared<Material>();
    m->SetMainColor({0.2f, 0.4f, 0.6f, 1});
    o->AddComponent<MeshRenderer>()->SetSharedMaterial(m);
    return o;
  }
};

TEST_F(EffectsTest, FadeObjWaitsFadesKeepingTheColourThenDestroysTheParentOrItself) {
  Object* parent = CreateObject("splash");
  Object* mesh = Mesh("mesh", parent);
  Ref<Object> sibling = CreateObject("sibling", parent);
  auto* fade = mesh->AddComponent<FadeObj>();
  fade->FadeTime = 1;  // set before start: applies
  Ref<Object> p = parent, m = mesh;
  Frames(29);
  // Held past the object's destruction, so that the final alpha can still be read.
  const MaterialRef own = m->GetComponent<MeshRenderer>()->GetMaterial();
  EXPECT_EQ(own->MainColor().a, 1) << "waiting";
  Frames(20);
  // 49 frames are 1.63 s, about half way through the 1.25 s fade that follows the 1 s wait, so
  // alpha should be near 0.5.
  const Color c = own->MainColor();
  EXPECT_GT(c.a, 0.3f);
  EXPECT_LT(c.a, 0.8f);
  EXPECT_FLOAT_EQ(c.r, 0.2f);
  EXPECT_FLOAT_EQ(c.b, 0.6f);
  const int more = FramesUntilGone(p, 40);
  // Starts in frame 1, fades from 1 s for 1.25 s: gone about 68 frames in.
  EXPECT_GE(49 + more, 66);
  EXPECT_LE(49 + more, 70);
  EXPECT_FALSE(m);
  EXPECT_FALSE(sibling) << "the parent goes with everything it holds";
  EXPECT_EQ(own->MainColor().a, 0);

  Object* lone = Mesh("lone");
  lone->AddComponent<FadeObj>()->FadeTime = 0;
  // The pointer becomes a temporary Ref that lasts for the whole call. With no wait the fade alone
  // still takes over 30 frames, so its length doesn't come from FadeTime.
  EXPECT_GT(FramesUntilGone(lone, 60), 30) << "no parent: it destroys itself";
}

TEST_F(EffectsTest, FadeTextStartsAtZeroEachEnableAndEndsAtExactlyOne) {
  Object* o = CreateObject("praise");
  auto* text = o->AddComponent<Text>();
  text->color = {1, 0.5f, 0, 1};
  auto* fade = o->AddComponent<FadeText>();
  fade->FadeTime = 0.1f;
  EXPECT_EQ(text->color.a, 0) << "alpha 0 at the enable";
  Frames(1);
  EXPECT_GT(text->color.a, 0);
  EXPECT_LT(text->color.a, 1);
  // Seven frames are 0.23 s, well past the 0.1 s fade, so alpha must stop at 1 and not overshoot.
  Frames(6);
  EXPECT_EQ(text->color.a, 1);
  EXPECT_EQ(text->color.g, 0.5f);
  o->SetActive(false);
  o->SetActive(true);
  // The routine's first step runs inside the enable: one frame's share, counted from 0.
  EXPECT_NEAR(text->color.a, kFrame / 0.1f, 1e-4f) << "a new fade-in from 0";
  Frames(10);
  EXPECT_EQ(text->color.a, 1);
}

TEST_F(EffectsTest, DestroyTimerSwitchesTheFirstChildOffAndGoesAfterItsTime) {
  struct Case { float timer; int children; };
  for (const Case c : {Case{0.5f, 2}, Case{1.0f, 0}}) {
    Object* o = CreateObject("popup");
    std::vector<Ref<Object>> kids;
    for (int i = 0; i < c.children; ++i) kids.emplace_back(CreateObject("k", o));
    o->AddComponent<Destroy_Timer>()->Timer = c.timer;
    Ref<Object> ref = o;
    const int frames = FramesUntilGone(ref, 60);
    // The timers of 0.5 and 1 s are expected to take 16 and 31 frames, give or take one. The
    // second case has no children, so expiry must also work without a first child.
    EXPECT_NEAR(frames, c.timer * 30 + 1, 1.5) << c.timer;
    for (const auto& k : kids) EXPECT_FALSE(k);
  }
  // The first child is switched off in the frame of the expiry, before the destroy.
  Object* o = CreateObject("popup");
  Object* first = CreateObject("first", o);
  auto* timer = o->AddComponent<Destroy_Timer>();
  // Expire is called directly, with no frame after it. The destroy is still pending then, so both
  // objects can be read.
  timer->Expire();
  EXPECT_FALSE(first->ActiveSelf());
  EXPECT_TRUE(o->DestroyPending());
}

TEST_F(EffectsTest, LookAtCamFacesTheMainCamera) {
  Object* camObj = CreateObject("cam");
  camObj->SetTag("MainCamera");
  camObj->AddComponent<Camera>();
  camObj->SetPosition({10, 5, -20});
  Object* o = CreateObject("label");
  o->SetPosition({0, 5, 0});
  o->AddComponent<LookAt_Cam>();
  Frames(1);
  const Vec3 toCam = glm::normalize(camObj->Position() - o->Position());
  // The dot product of two unit vectors is 1 when they agree; a label with its back to the camera
  // would give -1.
  EXPECT_NEAR(glm::dot(o->Forward(), toCam), 1, 1e-4f);
  EXPECT_NEAR(o->Right().y, 0, 1e-4f) << "world up stays up";
}

TEST_F(EffectsTest, RandomRotateTurnsWithinItsRangeAndRangeZeroLeavesTheRotation) {
  Object* still = CreateObject("still");
  // A rotation other than identity, so that a reset would show as well as a turn.
  still->SetLocalRotation(Euler(10, 20, 30));
  const Quat before = still->LocalRotation();
  still->AddComponent<RandomRotate>()->range = 0;
  Object* jitter = CreateObject("jitter");
  jitter->AddComponent<RandomRotate>()->range = 5;
  RandomSeed(3);
  float largest = 0;
  for (int i = 0; i < 30; ++i) {
    const Quat q0 = jitter->LocalRotation();
    Frames(1);
    // The turn of this frame alone, relative to the rotation before it, so turns that add up over
    // the frames don't count against the limit.
    const float angle = glm::degrees(glm::angle(glm::inverse(q0) * jitter->LocalRotation()));
    // The angle can come out as the long way round: 358 degrees is a turn of 2.
    largest = std::max(largest, std::min(angle, 360 - angle));
  }
  EXPECT_EQ(still->LocalRotation(), before);
  EXPECT_GT(largest, 0.5f);
  EXPECT_LE(largest, 5 * std::sqrt(2.0f) + 1e-3f) << "two turns of at most 5 degrees";
}

TEST_F(EffectsTest, TrailIsClearedOnlyAboveTheLimit) {
  Object* o = CreateObject("trail");
  auto* trail = o->AddComponent<TrailRenderer>();
  auto* limiter = o->AddComponent<TrailClear_Limiter>();
  struct Case { float y; bool cleared; };
  for (const Case c : {Case{0.0f, false}, Case{0.12f, false}, Case{0.13f, true}, Case{-1.0f, false}}) {
    o->SetPosition({0, c.y, 0});
    // Marked points; the trail itself may record a new one after the test.
    const float t = GameTime();
    // The points carry the current time so that age doesn't remove them. The one at z 1 is the
    // marker, because the object stays at z 0 and can't record it itself.
    trail->points = {{{0, 0, 0}, t}, {{0, 0, 1}, t}};
    Frames(1);
    const bool kept =
        std::any_of(trail->points.begin(), trail->points.end(), [](auto& p) { return p.position == Vec3(0, 0, 1); });
    EXPECT_EQ(!kept, c.cleared) << "y " << c.y;
  }
  trail->points = {{{0, 0, 0}, 0}};
  // The limiter is already enabled, so it must go off first for the second call to count as an
  // enable. No frame runs in between, so the clearing happens in the call.
  limiter->SetEnabled(false);
  limiter->SetEnabled(true);
  EXPECT_TRUE(trail->points.empty()) << "an enable clears";
}

TEST_F(EffectsTest, SetFloatSetsTheParameterOnEnteringItsState) {
  Object* o = CreateObject("anim");
  auto a = std::make_unique<Animator>();
  a->controller = "animators/fx_set_float.json";
  auto* anim = static_cast<Animator*>(o->AddComponent(std::move(a)));
  Frames(2);
  EXPECT_EQ(anim->GetFloat("Speed"), 0) << "not entered yet";
  // Offset starts at 3 so that the later change to 0 can be seen.
  EXPECT_EQ(anim->GetFloat("Offset"), 3);
  anim->Play("go");
  Frames(1);
  EXPECT_EQ(anim->GetFloat("Speed"), 2.5f);
  EXPECT_EQ(anim->GetFloat("Offset"), 0) << "the default behaviour sets Offset to 0";
}

}  // namespace
