// Spring_Jump on a live runner world: pads, trampolines and arches built in code next to a
// configured GameManager whose own steps are switched off, so only the springs act.
#include "course/Spring_Jump.h"
#include "runner/runner_world.h"

#include "engine/anim/anim.h"
#include "engine/render/render.h"

using namespace engine;

namespace {

// With the manager's steps off, Jump, JumpHeightAdd, move_targetSpeed and ar_MissCount keep what a
// spring or the test last wrote. A test can therefore set one of them, run a frame and read the
// spring's effect directly. Distances are set through two reference points, the pivot (PivotAt)
// and character 1 (CharAt).
struct SpringJumpTest : ::testing::Test {
  RunnerWorld w;
  GameManager* gm = nullptr;
  Ref<Object> root;

  void SetUp() override {
    gm = &w.Load();
    w.SkipIntro(10);
    gm->SetEnabled(false);
    gm->finDist = 1000;
    w.Road(-20, 500);
    root = CreateObject("springs");
    // Character 1 starts 5 to the side, out of reach of springs near the pivot, so a spring that
    // measures from it stays quiet until the test moves it closer or sets LineChk.
    CharAt({5, 0, 0});
  }
  Vec3 Pivot() const { return gm->PlayerPivot->Position(); }
  // Only z changes; x and y are kept, so a test can move the run forward without shifting it
  // sideways.
  void PivotAt(float z) {
    const Vec3 p = Pivot();
    gm->PlayerPivot->SetPosition({p.x, p.y, z});
  }
  // Character 1 at this offset from the pivot (the steering is off, so it stays there).
  void CharAt(Vec3 offset) { gm->Char1M->SetPosition(Pivot() + offset); }

  // The controller path is set before the animator is handed over, so it is already in place when
  // the component joins the object.
  static void WithAnimator(Object* o) {
    auto a = std::make_unique<Animator>();
    a->controller = "animators/sj_pad.json";
    o->AddComponent(std::move(a));
  }
  // Needs an Animator on the object: the result of GetComponent is used without a null check.
  static const std::string& State(Object* o) { return o->GetComponent<Animator>()->CurrentState(); }

  // Without a parent the pad goes under the shared root. Trampolines and arches pass their own
  // parent, because the spring looks at its siblings or its group through it.
  Spring_Jump* Pad(const std::string& name, Vec3 pos, Object* parent = nullptr) {
    Object* o = CreateObject(name, parent ? parent : root.Get());
    o->SetPosition(pos);
    return o->AddComponent<Spring_Jump>();
  }

  // A trampoline as the templates make it: animator, box collider, inactive "dust", two halves.
  Spring_Jump* Trampoline(const std::string& name, Object* row, float x, float z, bool withBreaks = true) {
    Spring_Jump* s = Pad(name, {x, 0, z}, row);
    Object* o = s->GetObject();
    WithAnimator(o);
    o->AddComponent<BoxCollider>();
    CreateObject("dust", o)->SetActive(false);
    for (float side : {-0.7f, 0.7f}) {
      Object* half = CreateObject(side < 0 ? "halfl" : "halfr", o);
      half->SetLocalPosition({side, 0.2f, 0});
      if (withBreaks) s->breaks.emplace_back(half);
    }
    return s;
  }
  // True only when all the signs of breaking are there together: dust on, collider off and a
  // Rigidbody on both halves. A false result does not say which is absent, so tests for an
  // untouched trampoline check the parts one by one.
  static bool Broken(Spring_Jump* s) {
    Object* o = s->GetObject();
    return o->FindChild("dust")->ActiveSelf() && !o->GetComponent<BoxCollider>()->Enabled() &&
           o->FindChild("halfl")->GetComponent<Rigidbody>() && o->FindChild("halfr")->GetComponent<Rigidbody>();
  }

  // An arch ring: first child of its holder, with an optional glow child.
  Spring_Jump* Arch(Object* holder, float z, bool glowChild = false) {
    Spring_Jump* s = Pad("arch_ring", {0, 0.5f, z}, holder);
    s->ArchPoint = true;
    // A reach of 2 lets the tests place an arch 1 ahead of the pivot and have it count as
    // approached in the first frame.
    s->DistThresh = 2;
    if (glowChild) CreateObject("glow", s->GetObject())->SetActive(false);
    return s;
  }
};

// The name contains "spring", so the slope factors apply: height 2 x 1.5 = 3.0 and speed 3 x 0.6 =
// 1.8. What holds back a second launch is the jump state, not a mark on the pad: the launch leaves
// Jump at 2, which is itself a blocking state.
TEST_F(SpringJumpTest, PadLaunchesOnceWithItsValuesAndAgainOnlyAfterTheBlockingStates) {
  gm->slp_JumpSpeed = 0.6f;
  gm->slp_JumpHeight = 1.5f;
  Spring_Jump* s = Pad("spring_ramp", Pivot() + Vec3(0, 0, 0.8f));
  s->LineChk = true;
  s->InfusedJumpSpeed = 3;
  s->InfusedJumpPower = 2;
  s->Jump_Pos = {10, 25};
  w.Frame();
  EXPECT_EQ(gm->Jump, 2) << "JumpStart ran";
  EXPECT_FLOAT_EQ(gm->JumpHeightAdd, 3.0f);
  EXPECT_FLOAT_EQ(gm->JumpSpeedAdd, 1.8f);
  EXPECT_EQ(gm->j_Pos, Vec2(10, 25));
  EXPECT_FALSE(gm->LastJump) << "a false LastJump is never written";

  for (int blocking : {1, 2, 3}) {
    gm->Jump = blocking;
    // 99 is a marker no launch here would write, so finding it unchanged proves that the pad did
    // not act.
    gm->JumpHeightAdd = 99;
    w.Frame();
    EXPECT_EQ(gm->JumpHeightAdd, 99) << "no launch in jump state " << blocking;
    EXPECT_EQ(gm->Jump, blocking);
  }
  for (int free : {0, 4, 5, 6}) {
    gm->Jump = free;
    gm->JumpHeightAdd = 99;
    w.Frame();
    EXPECT_FLOAT_EQ(gm->JumpHeightAdd, 3.0f) << "launches again in jump state " << free;
    EXPECT_EQ(gm->Jump, 2);
  }

  // State 0 would allow a launch, so only distance can prevent it now: the pad was 0.8 ahead and
  // is 4.2 behind after the move.
  gm->Jump = 0;
  PivotAt(Pivot().z + 5);
  w.Frame();
  EXPECT_EQ(gm->Jump, 0) << "out of range";
}

// The pad lies 0.5 ahead of the pivot throughout. Measured from character 1 it is first about 5
// away and then 0.3; with character 1 back at the side, LineChk switches the measuring to the
// pivot and the pad is in reach again.
TEST_F(SpringJumpTest, ReferenceIsCharacterOneUnlessLineChk) {
  Spring_Jump* nearPivot = Pad("pad", Pivot() + Vec3(0, 0, 0.5f));
  nearPivot->Jump_Pos = {Pivot().z, Pivot().z + 20};
  w.Frame();
  EXPECT_EQ(gm->Jump, 0) << "character 1 is 5 to the side";
  CharAt({0, 0, 0.2f});
  w.Frame();
  EXPECT_EQ(gm->Jump, 2);
  gm->Jump = 0;
  CharAt({5, 0, 0});
  nearPivot->LineChk = true;
  w.Frame();
  EXPECT_EQ(gm->Jump, 2);
}

// Both springs sit exactly on the pivot and measure from it, so distance cannot be the reason for
// their silence: one is disabled, the other is an arch.
TEST_F(SpringJumpTest, SwitchedOffSpringAndArchDoNotLaunch) {
  Spring_Jump* off = Pad("spring_ramp", Pivot());
  off->LineChk = true;
  off->InfusedJumpPower = 5;
  off->SetEnabled(false);
  Spring_Jump* arch = Pad("spring_arch", Pivot());
  arch->ArchPoint = true;
  arch->LineChk = true;
  w.Frames(3);
  EXPECT_EQ(gm->Jump, 0);
  EXPECT_EQ(gm->JumpHeightAdd, 0);
}

TEST_F(SpringJumpTest, KindFactorsFromTheName) {
  gm->slp_JumpSpeed = 0.6f;
  gm->slp_JumpHeight = 1.5f;
  // The base values are speed 2 and height 3. "spring" in the name multiplies them by the slope
  // factors, giving 1.2 and 4.5. "tramp" fixes the height at -4 and uses 0.82 for the speed,
  // giving 1.64. With both words the speed follows the slope factor (1.2) and the height stays -4.
  // With neither, the values pass unchanged.
  struct Case {
    const char* name;
    float speedAdd, heightAdd;
    bool trampoline;
  } cases[] = {
      {"pad", 2, 3, false},
      {"spring_ramp", 0.6f * 2, 1.5f * 3, false},
      {"trampoline3", 0.82f * 2, -4, true},
      {"tramp_spring", 0.6f * 2, -4, true},  // slope factors, trampoline launch
      {"Tramp_Spring", 2, 3, false},          // case matters
  };
  for (const Case& c : cases) {
    gm->Jump = 0;
    // A row of its own for each case keeps a trampoline launch from reaching the springs of
    // earlier cases.
    Object* row = CreateObject("row", root.Get());
    Spring_Jump* s = Pad(c.name, Pivot() + Vec3(0, 0, 0.5f), row);
    s->LineChk = true;
    s->InfusedJumpSpeed = 2;
    s->InfusedJumpPower = 3;
    // A trampoline must replace this window with its own, from its z to z + 6; the other kinds
    // must hand it on as it is.
    const Vec2 far{Pivot().z, Pivot().z + 20};
    s->Jump_Pos = far;
    w.Frame();
    EXPECT_EQ(gm->Jump, 2) << c.name;
    EXPECT_FLOAT_EQ(gm->JumpSpeedAdd, c.speedAdd) << c.name;
    EXPECT_FLOAT_EQ(gm->JumpHeightAdd, c.heightAdd) << c.name;
    const float z = s->GetObject()->Position().z;
    EXPECT_EQ(gm->j_Pos, c.trampoline ? Vec2(z, z + 6) : far) << c.name;
    // Left on, this spring would still be in reach when the next case sets Jump back to 0, and
    // could launch in place of the one under test.
    s->SetEnabled(false);
  }
}

TEST_F(SpringJumpTest, FinishSpringMarksTheLastJump) {
  Spring_Jump* s = Pad("finish_spring", Pivot() + Vec3(0, 0, 0.5f));
  s->LineChk = true;
  s->LastJump = true;
  w.Frame();
  EXPECT_TRUE(gm->LastJump);
  EXPECT_EQ(gm->Jump, 2);
}

// A row is the set of siblings at the launching trampoline's z. An offset of 0.01 is already
// enough to be outside it, and a sibling at the same x as well is passed over like the launcher
// itself.
TEST_F(SpringJumpTest, TrampolineWavesAndBreaksItsRowOnly) {
  Object* row = CreateObject("row0", root.Get());
  const float z = Pivot().z + 0.5f;
  Spring_Jump* left = Trampoline("trampoline0", row, -3, z);
  Spring_Jump* self = Trampoline("trampoline1", row, 0, z);
  Spring_Jump* right = Trampoline("trampoline2", row, 3, z);
  Spring_Jump* sameX = Trampoline("trampoline_twin", row, 0, z);       // same place: left alone
  Spring_Jump* otherZ = Trampoline("trampoline_off", row, 6, z + 0.01f);  // not in the row
  Object* plain = CreateObject("marker", row);                           // waves only
  plain->SetPosition({-6, 0, z});
  WithAnimator(plain);
  // With the other springs disabled, only trampoline1 can launch, so whatever happens to its
  // neighbours is its doing. It also shows that a disabled neighbour still waves and breaks.
  sameX->SetEnabled(false);
  otherZ->SetEnabled(false);
  left->SetEnabled(false);
  right->SetEnabled(false);
  self->InfusedJumpSpeed = 2;
  self->InfusedJumpPower = 10;
  CharAt({0, 0, 0.4f});
  w.Frame();

  EXPECT_EQ(gm->Jump, 2);
  EXPECT_FLOAT_EQ(gm->JumpHeightAdd, -4) << "whatever InfusedJumpPower says";
  EXPECT_FLOAT_EQ(gm->JumpSpeedAdd, 0.82f * 2);
  EXPECT_EQ(gm->j_Pos, Vec2(z, z + 6));
  EXPECT_EQ(self->Jump_Pos, Vec2(z, z + 6));
  for (Spring_Jump* s : {left, self, right}) {
    EXPECT_EQ(State(s->GetObject()), "wave") << s->GetObject()->Name();
    EXPECT_TRUE(Broken(s)) << s->GetObject()->Name();
  }
  EXPECT_EQ(State(plain), "wave");
  for (Spring_Jump* s : {sameX, otherZ}) {
    Object* o = s->GetObject();
    EXPECT_EQ(State(o), "idle") << o->Name();
    EXPECT_FALSE(o->FindChild("dust")->ActiveSelf()) << o->Name();
    EXPECT_TRUE(o->GetComponent<BoxCollider>()->Enabled()) << o->Name();
    EXPECT_FALSE(o->FindChild("halfl")->GetComponent<Rigidbody>()) << o->Name();
  }
  // The pieces are pushed away from a point 1 above the trampoline: the left half leftwards.
  Rigidbody* l = self->GetObject()->FindChild("halfl")->GetComponent<Rigidbody>();
  Rigidbody* r = self->GetObject()->FindChild("halfr")->GetComponent<Rigidbody>();
  // The push may still be queued as force or may already have become velocity; adding both catches
  // either case. Only the sign of the sum has a meaning.
  const Vec3 fl = l->pendingForce + l->velocity, fr = r->pendingForce + r->velocity;
  EXPECT_LT(fl.x, 0);
  EXPECT_GT(fr.x, 0);
}

// An empty breaks list skips the whole breaking step, dust and collider included, while the wave
// and the launch go on.
TEST_F(SpringJumpTest, TrampolineWithoutBreaksStaysWholeButLaunches) {
  Object* row = CreateObject("row0", root.Get());
  Spring_Jump* s = Trampoline("trampoline0", row, 0, Pivot().z + 0.5f, false);
  CharAt({0, 0, 0.4f});
  w.Frame();
  EXPECT_EQ(gm->Jump, 2);
  EXPECT_EQ(State(s->GetObject()), "wave");
  EXPECT_FALSE(s->GetObject()->FindChild("dust")->ActiveSelf());
  EXPECT_TRUE(s->GetObject()->GetComponent<BoxCollider>()->Enabled());
}

TEST_F(SpringJumpTest, ArchPassRaisesTheTargetSpeedOnceWithinTheLimits) {
  // The new target is start + add, held between 0.16 and 1.0: 0.5 + 0.2 = 0.7 fits, 0.9 + 0.2 =
  // 1.1 is cut to 1.0, and 0.1 + 0 and 0.3 - 1.0 are both lifted to 0.16.
  struct Case {
    float start, add, expected;
  } cases[] = {{0.5f, 0.2f, 0.7f}, {0.9f, 0.2f, 1.0f}, {0.1f, 0.0f, 0.16f}, {0.3f, -1.0f, 0.16f}};
  for (const Case& c : cases) {
    gm->move_targetSpeed = c.start;
    gm->move_SpeedAdd = c.add;
    Object* holder = CreateObject("arch", root.Get());
    Spring_Jump* a = Arch(holder, Pivot().z + 1);
    CharAt({1, 0, 0});
    w.Frame();
    EXPECT_FLOAT_EQ(gm->move_targetSpeed, c.expected) << c.start << " + " << c.add;
    w.Frame();
    EXPECT_FLOAT_EQ(gm->move_targetSpeed, c.expected) << "passed once";
    // The pivot is now 4 beyond the arch, well past the half unit at which an approached arch
    // counts as missed, so a zero count shows that the pass was remembered.
    PivotAt(Pivot().z + 5);
    w.Frame();
    EXPECT_EQ(gm->ar_MissCount, 0) << "a passed arch is no miss";
    a->SetEnabled(false);
  }
}

// Arches stand 10 apart and the pivot stops 1 before each, so one at a time is in reach. With a
// raise of 0.2 the target goes 0.7, 0.9, 1.0, and the last three arches leave it at the top.
TEST_F(SpringJumpTest, ManyArchesNeverTakeTheSpeedPastTheTop) {
  gm->move_targetSpeed = 0.5f;
  const float z0 = Pivot().z;
  for (int i = 0; i < 6; ++i) Arch(CreateObject("arch", root.Get()), z0 + 10 + 10 * i);
  CharAt({0, 0, 0});
  for (int i = 0; i < 6; ++i) {
    PivotAt(z0 + 9 + 10 * i);
    w.Frame();
  }
  EXPECT_FLOAT_EQ(gm->move_targetSpeed, gm->move_Limits.y);
}

TEST_F(SpringJumpTest, MissIsCountedOnceWhenTheApproachedArchFallsHalfAUnitBehind) {
  const float z = Pivot().z + 1;
  Arch(CreateObject("arch", root.Get()), z);
  CharAt({5, 0, 0});  // beside the arch: never passes
  // This frame matters: it sees the arch 1 ahead and within reach, and without that approach no
  // miss would be counted later.
  w.Frame();
  PivotAt(z + 0.4f);
  w.Frame();
  EXPECT_EQ(gm->ar_MissCount, 0) << "still inside the window";
  PivotAt(z + 0.5f);
  w.Frame();
  EXPECT_EQ(gm->ar_MissCount, 1);
  // The last step goes back to the arch itself, which must neither count a second miss nor reopen
  // it for a pass.
  for (float dz : {1.0f, 5.0f, 0.0f}) {
    PivotAt(z + dz);
    w.Frame();
  }
  EXPECT_EQ(gm->ar_MissCount, 1) << "a missed arch is final";
  EXPECT_FLOAT_EQ(gm->move_targetSpeed, gm->MoveSpeed);
}

// The pivot goes from 3 before the arch, outside its reach of 2, to 1 behind it. No frame sees it
// in front and in reach, so being close behind is not a pass and being 10 behind is not a miss.
TEST_F(SpringJumpTest, ArchSkippedInOneFrameIsNeitherPassedNorMissed) {
  const float z = Pivot().z + 3;
  const float speed = gm->move_targetSpeed;
  Arch(CreateObject("arch", root.Get()), z);
  CharAt({0, 0, 0});
  w.Frame();
  PivotAt(z + 1);
  w.Frame();
  PivotAt(z + 10);
  w.Frame();
  EXPECT_EQ(gm->ar_MissCount, 0);
  EXPECT_FLOAT_EQ(gm->move_targetSpeed, speed);
}

// The rings stand at z0 + 1, + 5 and + 9, each as first child of a holder in the group. Passing
// the first raises the target once, 0.3 to 0.5, and marks the others passed too. The two odd
// holders check that the walk over the group copes with entries that have no ring.
TEST_F(SpringJumpTest, MultiArchesOnePassLightsTheGroupAndTheOthersStaySilent) {
  Object* group = CreateObject("arch_multi", root.Get());
  const float z0 = Pivot().z;
  std::vector<Spring_Jump*> rings;
  for (int i = 0; i < 3; ++i) {
    Spring_Jump* r = Arch(CreateObject("arch" + std::to_string(i), group), z0 + 1 + 4 * i, true);
    r->MultiArches = true;
    rings.push_back(r);
  }
  CreateObject("empty", group);                           // no child: skipped
  CreateObject("bare", CreateObject("holder", group));    // first child without a spring
  gm->move_targetSpeed = 0.3f;
  CharAt({0, 0, 0});
  w.Frame();
  EXPECT_FLOAT_EQ(gm->move_targetSpeed, 0.5f);
  for (Spring_Jump* r : rings) EXPECT_TRUE(r->GetObject()->FindChild("glow")->ActiveSelf());

  // Through the other two, near and then far: no raise, no miss.
  for (float z = z0 + 1; z < z0 + 15; z += 0.5f) {
    // Steps of 0.5 let every ring be seen both in front and half a unit behind, so one that was
    // not marked passed would raise the speed or count a miss here.
    PivotAt(z);
    w.Frame();
  }
  EXPECT_FLOAT_EQ(gm->move_targetSpeed, 0.5f);
  EXPECT_EQ(gm->ar_MissCount, 0);
}

// ArchGo_Do is called by hand before any frame. The arch is then approached from 1 away and left 3
// behind, which would otherwise give a raise.
TEST_F(SpringJumpTest, ArchGoDoWithoutChildrenOnlyMarksItPassed) {
  const float z = Pivot().z + 1;
  Spring_Jump* a = Arch(CreateObject("arch", root.Get()), z);
  const float speed = gm->move_targetSpeed;
  a->ArchGo_Do();
  CharAt({0, 0, 0});
  w.Frame();
  PivotAt(z + 3);
  w.Frame();
  EXPECT_FLOAT_EQ(gm->move_targetSpeed, speed);
  EXPECT_EQ(gm->ar_MissCount, 0);
}

TEST_F(SpringJumpTest, GlowBlendsTheArchsOwnMaterialsToTheirEndValues) {
  auto mat = [](Color main, Color emission) {
    auto m = std::make_shared<Material>();
    m->SetMainColor(main);
    m->SetColor("_EmissionColor", emission);
    return m;
  };
  gm->Arch_Def = mat({1, 0, 0, 1}, {0, 0, 0, 1});
  gm->Arch_Pass = mat({0, 1, 0, 1}, {1, 1, 1, 1});
  MaterialRef glow = mat({0.2f, 0.4f, 0.6f, 1}, {0, 0, 0, 1});
  MaterialRef frame = mat({1, 1, 1, 1}, {0, 0, 0, 1});

  Spring_Jump* a = Arch(CreateObject("arch", root.Get()), Pivot().z + 1, true);
  a->a_Color = 0.8f;
  a->a_Emiss = 0.3f;
  a->OffestW = 2;
  // The curve is 1 from start to end, so the blend stands at its end values from the first step,
  // and the checks below do not depend on where the glow's last step falls.
  a->ArchFx = Curve({{0, 1, 0, 0}, {1, 1, 0, 0}});
  Object* o = a->GetObject();
  o->AddComponent<MeshRenderer>()->SetSharedMaterials({glow, frame});
  WithAnimator(o);
  CharAt({0, 0, 0});
  w.Frame();
  EXPECT_TRUE(o->FindChild("glow")->ActiveSelf());
  EXPECT_EQ(State(o), "bounce") << "the first step is past the bounce delay at 1/30 s";
  w.Frames(6);  // 0.1 s of glow at 1/30 s, then the ending steps

  const auto& own = o->GetComponent<MeshRenderer>()->GetMaterials();
  ASSERT_EQ(own.size(), 2u);
  // The renderer must work on its own copies; writing to the shared materials would recolour every
  // object that uses them.
  EXPECT_NE(own[0], glow);
  const Color c = own[0]->GetColor("_Color");
  EXPECT_FLOAT_EQ(c.r, 0.2f);
  EXPECT_FLOAT_EQ(c.b, 0.6f);
  EXPECT_FLOAT_EQ(c.a, 0.8f);
  EXPECT_FLOAT_EQ(own[0]->GetColor("_Emmision").a, 0.3f);
  // The glow material's _EmissionColor is black, so this green of 0.4 comes from its main colour;
  // only the alpha is taken from a_Emiss.
  EXPECT_FLOAT_EQ(own[0]->GetColor("_Emmision").g, 0.4f);
  EXPECT_EQ(own[0]->GetTextureOffset("_MainTex"), Vec2(0, 0));
  EXPECT_EQ(own[1]->MainColor(), (Color{0, 1, 0, 1}));
  EXPECT_EQ(own[1]->GetColor("_EmissionColor"), (Color{1, 1, 1, 1}));
  EXPECT_EQ(glow->GetColor("_Color"), (Color{0.2f, 0.4f, 0.6f, 1})) << "the shared material is untouched";
  EXPECT_EQ(frame->MainColor(), (Color{1, 1, 1, 1}));
}

TEST_F(SpringJumpTest, GlowMidwayIsPartWayAlongTheBlend) {
  gm->Arch_Def = std::make_shared<Material>();
  gm->Arch_Def->SetMainColor({0, 0, 0, 1});
  gm->Arch_Pass = std::make_shared<Material>();
  gm->Arch_Pass->SetMainColor({1, 1, 1, 1});
  Spring_Jump* a = Arch(CreateObject("arch", root.Get()), Pivot().z + 1, true);
  a->ArchFx = Curve({{0, 0, 1, 1}, {1, 1, 1, 1}});
  Object* o = a->GetObject();
  o->AddComponent<MeshRenderer>()->SetSharedMaterials({std::make_shared<Material>(), std::make_shared<Material>()});
  CharAt({0, 0, 0});
  w.Frame();  // first step: elapsed one frame of 0.1 s
  const auto& own = o->GetComponent<MeshRenderer>()->GetMaterials();
  // One frame of 1/30 s in a glow of 0.1 s gives u = 1/3. On the linear curve the frame material's
  // red and the glow's alpha have risen to about 0.333, while the texture offset has fallen from 1
  // to about 0.667.
  const float u = RunnerWorld::kFrame / 0.1f;
  EXPECT_NEAR(own[1]->MainColor().r, u, 1e-4f);
  EXPECT_NEAR(own[0]->GetColor("_Color").a, u, 1e-4f);
  EXPECT_NEAR(own[0]->GetTextureOffset("_MainTex").y, 1 - u, 1e-4f);
}

}  // namespace
