// Ray checks, breaking and falling, landing splashes.
#include "runner_world.h"

#include "course/Effects.h"
#include "engine/anim/anim.h"
#include "engine/render/render.h"

using namespace engine;

namespace {

// Runs the ray checks by hand against boxes and roads placed around a pair of characters that
// stands still. SetUp loads the world, skips the intro and switches the controller off, so that
// state changes come from the calls a test makes. A test then sets the controller's fields, calls
// Check for one fixed step, and reads back the run state, the miss count, the cooldown and the
// log. The splash tests at the end reuse this setup and call GroundSplashes directly.
struct ChecksTest : ::testing::Test {
  RunnerWorld w;
  GameManager* gm = nullptr;
  // Leaves the checks armed: the finish is far off at 1000, so the ground check is not held back,
  // and the cooldown is 0.
  void SetUp() override {
    gm = &w.Load();
    w.SkipIntro(20);
    gm->finDist = 1000;
    gm->hitCooldown = 0;
    gm->SetEnabled(false);
  }
  // One call is one fixed step, which also takes 0.02 off the hit cooldown.
  void Check() {
    w.InFixedStep([&] { w.probe().ObstacleCheck(); });
  }
  float Char1Z() { return gm->Char1M->Position().z; }
  // A box on the obstacle layer just ahead of character 1.
  Object* Ahead(const std::string& name, float dz = 0.5f, int layer = RunnerWorld::kObstacleLayer) {
    const Vec3 c = gm->Char1M->Position();
    // The box is 0.5 deep and its centre lies 0.25 past dz, so dz is the gap from the character's
    // position to the near face.
    return w.Box(name, {c.x, c.y, c.z + dz + 0.25f}, {1, 1, 0.5f}, layer);
  }
};

}  // namespace

// Each case closes one gate before the rays. The cooldown still drops by 0.02, from 0.5 to 0.48 or
// from -1 to -1.02, with no stop at zero.
TEST_F(ChecksTest, HeldChecksOnlyLowerTheCooldown) {
  struct Case { const char* what; int introAnim; bool noHit; float cooldown; } cases[] = {
      {"intro not far enough", 8, false, 0},
      {"payout made", 10, true, 0},
      {"cooling down", 10, false, 0.5f},
      {"cooldown below 0 keeps falling", 8, false, -1},
  };
  for (auto& c : cases) {
    gm->IntroAnim = c.introAnim;
    gm->noHit_Force = c.noHit;
    gm->hitCooldown = c.cooldown;
    gm->noGroundCount = 0;
    Check();  // no road here: an armed ground check would count a miss
    EXPECT_FLOAT_EQ(gm->hitCooldown, c.cooldown - 0.02f) << c.what;
    EXPECT_EQ(gm->noGroundCount, 0) << c.what;
  }
}

// There is no road, so each step counts one miss. Twelve are tolerated and the thirteenth ends the
// run.
TEST_F(ChecksTest, ThirteenGroundMissesInARowFailTheRunAsAFall) {
  for (int i = 1; i <= 12; ++i) {
    Check();
    ASSERT_EQ(gm->noGroundCount, i);
    ASSERT_EQ(gm->GameOver, 0) << i;
  }
  Check();
  EXPECT_EQ(gm->GameOver, 2);
  EXPECT_EQ(gm->noGroundCount, 13);
  EXPECT_EQ(gm->rayHit.Name(), "") << "a fall reports no hit name";
  // A fall leaves the visible mesh on, whereas breaking on an obstacle hides it.
  EXPECT_TRUE(gm->char1Body->Child(0)->ActiveSelf());
}

// Starts one miss short of failing, to show that a single hit wipes the whole count and does not
// just lower it by one.
TEST_F(ChecksTest, AGroundHitClearsTheMissCount) {
  gm->noGroundCount = 12;
  w.Road(0, 100);
  Check();
  EXPECT_EQ(gm->noGroundCount, 0);
}

// Without a road a check that runs leaves the count at 1 and a skipped one leaves it at 0. The
// distances in the names count from 20, the value given to SkipIntro: 35 - 20 = 15 is skipped,
// 35.1 - 20 = 15.1 is not.
TEST_F(ChecksTest, GroundCheckIsSkippedInTheAirNearTheFinishAndOnTheFinalJump) {
  struct Case { const char* what; int jump; bool lastJump; float finDist; bool wantCounted; } cases[] = {
      {"on the ground", 0, false, 1000, true},
      {"take-off", 1, false, 1000, false},
      {"in the air", 2, false, 1000, false},
      {"landed", 3, false, 1000, false},
      {"squash", 4, false, 1000, true},
      {"15 before the finish", 0, false, 35, false},
      {"just over 15 before", 0, false, 35.1f, true},
      {"final jump", 0, true, 1000, false},
  };
  for (auto& c : cases) {
    gm->Jump = c.jump;
    gm->LastJump = c.lastJump;
    gm->finDist = c.finDist;
    gm->noGroundCount = 0;
    // Cleared along with the count so that no case inherits a held check from the one before.
    gm->noHit_Force = false;
    Check();
    EXPECT_EQ(gm->noGroundCount, c.wantCounted ? 1 : 0) << c.what;
  }
}

TEST_F(ChecksTest, ObstacleAheadBreaksThePairAndFailsTheRun) {
  w.Road(0, 100);
  gm->lastSafePos = {0, 0.25f, 18};
  gm->MoveSpeed = 0.3f;
  Ahead("obstacle_saw");
  // Taken before the hit, for comparison afterwards.
  const int trailQueue = gm->Char1Mat->renderQueue;
  LogCapture log;
  Check();
  EXPECT_EQ(gm->GameOver, 2);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "obstHit: obstacle_saw -fDist "));
  EXPECT_EQ(gm->rayHit.Name(), "obstacle_saw") << "kept for the failure report";
  // The safe position moves back from 18 to 18 - 12 = 6.
  EXPECT_FLOAT_EQ(gm->lastSafePos.z, 6) << "12 behind";
  EXPECT_FLOAT_EQ(gm->hitCooldown, 1.5f);
  EXPECT_FALSE(gm->CanControl);
  auto* rb = gm->jumpBody->GetComponent<Rigidbody>();
  ASSERT_NE(rb, nullptr);
  // The body must stop being kinematic, or the force below would not move it.
  EXPECT_FALSE(rb->isKinematic);
  // The push grows with the running speed: 0.3 * 1000 = 300.
  EXPECT_FLOAT_EQ(rb->pendingForce.z, 300);
  EXPECT_EQ(gm->Char1Mat->renderQueue, trailQueue) << "render queues change only on a fall";
  for (const Ref<Object>& body : {gm->char1Body, gm->char2Body}) {
    EXPECT_FALSE(body->Child(0)->ActiveSelf()) << "visible mesh hidden";
    Object* broken = body->FindChild("broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->ActiveSelf());
    const Vec3 mesh = body->Child(0)->Position();
    // The broken set sits at half the height of the mesh it replaces, so a mesh at 0.5 gives
    // pieces at 0.25.
    EXPECT_NEAR(broken->Position().y, mesh.y * 0.5f, 1e-4f);
    for (const auto& piece : broken->Children()) {
      auto* prb = piece->GetComponent<Rigidbody>();
      // Children without a rigidbody take no force and are passed over.
      if (!prb) continue;
      EXPECT_GT(prb->pendingForce.z, 0) << "thrown forward, away from the centre 50 behind";
    }
  }
}

// Destruction waits for the end of the frame, so two sets exist for a moment. Renaming the old one
// keeps a search for "broken" from finding the set that is about to go.
TEST_F(ChecksTest, ASecondBreakLeavesOneSetOfPiecesPerBody) {
  w.probe().HitFail(false);
  w.probe().HitFail(false);
  EXPECT_NE(gm->char1Body->FindChild("broken1"), nullptr) << "the old set, renamed, goes at the end of the frame";
  w.Frame();
  int sets = 0;
  // Matches on the start of the name, so a leftover "broken1" would be counted as well.
  for (const auto& c : gm->char1Body->Children()) sets += c->Name().rfind("broken", 0) == 0;
  EXPECT_EQ(sets, 1);
}

TEST_F(ChecksTest, BrokenPiecesTakeTheBodyMaterialsOnlyWhenBothSetsExist) {
  gm->Assign_brokenMats();  // nothing broken yet: nothing happens
  w.probe().HitFail(false);
  gm->Assign_brokenMats();
  for (auto [body, mat] : {std::pair{gm->char1Body, gm->Char1bMat}, std::pair{gm->char2Body, gm->Char2bMat}})
    for (const auto& piece : body->FindChild("broken")->Children())
      if (auto* r = piece->GetComponent<MeshRenderer>()) {
        EXPECT_EQ(r->SharedMaterial(), mat);
      }
  // Also callable by name, as the scene does.
  EXPECT_TRUE(gm->CallMethod("Assign_brokenMats"));
}

// Both kinds of failure set GameOver to 2, so the count tells them apart. With no road a ground
// check would have raised it from 12 to 13.
TEST_F(ChecksTest, ObstacleHitSkipsTheGroundCheckOfItsStep) {
  Ahead("obstacle");
  gm->noGroundCount = 12;
  Check();
  EXPECT_EQ(gm->GameOver, 2);
  EXPECT_EQ(gm->noGroundCount, 12);
}

TEST_F(ChecksTest, ForwardRayOnlySeesTheObstacleLayersAndRetriesWithoutTheOffset) {
  w.Road(0, 100);
  Ahead("obstacle_wall", 0.5f, 0);
  Check();
  EXPECT_EQ(gm->GameOver, 0) << "not on ObstLayers";
  Ahead("obstacle_post");
  // The box is 1 wide, so a ray moved 5 sideways misses it and only the retry from the unshifted
  // position can hit.
  gm->Obst_Offset = {5, 0, 0};  // the first ray passes beside it
  Check();
  EXPECT_EQ(gm->GameOver, 2);
}

TEST_F(ChecksTest, ForwardRayReachesFurtherOnTheFinalJump) {
  w.Road(0, 100);
  // In the air the ground check is off, which leaves the forward ray as the only thing tested. The
  // box starts 2.2 ahead, beyond the normal reach.
  gm->Jump = 2;
  Ahead("obstacle", 2.2f);
  Check();
  EXPECT_EQ(gm->GameOver, 0);
  gm->LastJump = true;
  Check();
  EXPECT_EQ(gm->GameOver, 2);
}

// The payout is the current slice count times the number in the target's name, 7 * 5 = 35; the
// total of 10 plays no part. Animators in the same row at the target's z play the state "x5".
TEST_F(ChecksTest, RewardTargetAheadPaysAndPlaysItsRow) {
  w.Road(0, 100);
  Object* row = CreateObject("row", w.Course());
  Object* target = Ahead("reward_5");
  target->SetParent(row);
  // Read after the change of parent, so the siblings are placed against the target's final
  // position.
  const float z = target->Position().z;
  auto sibling = [&](const char* name, float dz, bool withAnimator) {
    Object* o = CreateObject(name, row);
    o->SetPosition({3, 0, z + dz});
    if (withAnimator) {
      auto* a = o->AddComponent<Animator>();
      a->controller = "animators/rn_reward.json";
      // Starts switched off, so an enabled animator later shows that the payout reached it.
      a->SetEnabled(false);
    }
    return o;
  };
  Object* same = sibling("same_z", 0, true);
  // One unit further along the course, this one belongs to another target and must stay off.
  Object* other = sibling("other_z", 1, true);
  sibling("no_animator", 0, false);
  auto* targetAnim = target->AddComponent<Animator>();
  targetAnim->controller = "animators/rn_reward.json";
  GameManager::Sliced_Total = 10;
  GameManager::Sliced_Current = 7;
  const int coins = gm->CoinsTotal;
  gm->noGroundCount = 5;
  Check();
  EXPECT_EQ(gm->CoinsTotal, coins + 35);
  EXPECT_EQ(GameManager::Reward_Multiplier, "5");
  EXPECT_TRUE(same->GetComponent<Animator>()->Enabled());
  EXPECT_EQ(same->GetComponent<Animator>()->CurrentState(), "x5");
  EXPECT_EQ(target->GetComponent<Animator>()->CurrentState(), "x5");
  EXPECT_FALSE(other->GetComponent<Animator>()->Enabled());
  // The road below would have cleared the count to 0, so a 5 shows that the ground check did not
  // run.
  EXPECT_EQ(gm->noGroundCount, 5) << "a payout ends the call";
  EXPECT_EQ(gm->Moving, -2);
}

// The reward mark wins over the obstacle mark. Everything after "reward_" becomes the multiplier
// text, including the part that is not a number.
TEST_F(ChecksTest, ANameWithBothMarksCountsAsARewardTarget) {
  Ahead("reward_2_obstacle");
  Check();
  EXPECT_NE(gm->GameOver, 2);
  EXPECT_EQ(GameManager::Reward_Multiplier, "2_obstacle");
  EXPECT_TRUE(gm->noHit_Force);
}

// The near face is 1.6 - 0.1 = 1.5 ahead, within a ray of 2 but far beyond the shortened forward
// ray. Only the landed state, 3, lets the longer ray run.
TEST_F(ChecksTest, FinalTargetRayLooksTwoAheadOnceTheFinalJumpHasLanded) {
  w.Road(0, 100);
  gm->LastJump = true;
  gm->Obst_RayLenght = 0.1f;  // only the final target ray can reach the target
  gm->LastJump_RayL = 0;
  const Vec3 c = gm->Char1M->Position();
  w.Box("reward_3", {c.x, c.y, c.z + 1.6f}, {1, 1, 0.2f}, RunnerWorld::kObstacleLayer);
  struct Case { int jump; bool wantPaid; } cases[] = {{2, false}, {1, false}, {3, true}};
  for (auto& k : cases) {
    gm->Jump = k.jump;
    gm->noHit_Force = false;
    // Set back each time, so that -2 can only come from this case's own payout.
    gm->Moving = 2;
    LogCapture log;
    Check();
    EXPECT_EQ(gm->Moving == -2, k.wantPaid) << k.jump;
    EXPECT_EQ(log.Contains(LogLevel::Info, "EndHit"), k.wantPaid) << k.jump;
  }
}

namespace {

// Finds splashes by their clone name among the course root's direct children. The tests rely on
// the order of that list: the splash under character 1 comes first.
struct SplashTest : ChecksTest {
  std::vector<Object*> Splashes() {
    std::vector<Object*> out;
    for (const auto& c : gm->BG_Parent->Children())
      if (c->Name() == "rn_splash(Clone)") out.push_back(c.get());
    return out;
  }
};

}  // namespace

TEST_F(SplashTest, OneSplashUnderEachCharacterFromOneRayUnderCharacterOne) {
  w.Road(0, 100);
  LogCapture log;
  w.probe().GroundSplashes(5);
  auto s = Splashes();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "GroundSplashChk: road"));
  const Ref<Object> chars[] = {gm->Char1M, gm->Char2M};
  for (int i = 0; i < 2; ++i) {
    const Vec3 p = s[static_cast<size_t>(i)]->Position();
    const Vec3 c = chars[i]->Position();
    EXPECT_NEAR(p.x, c.x, 1e-4f);
    // Both splashes share this height, because the one ray under character 1 sets it for the two
    // of them.
    EXPECT_NEAR(p.y, 0.1f, 1e-4f);
    EXPECT_NEAR(p.z, c.z + 0.15f, 1e-4f);
    const Vec3 scale = s[static_cast<size_t>(i)]->LocalScale();
    // The size is drawn at random between 2.1 and 2.65 and used for both x and y, so the splash
    // keeps its proportions.
    EXPECT_EQ(scale.x, scale.y);
    EXPECT_GE(scale.x, 2.1f);
    EXPECT_LE(scale.x, 2.65f);
    EXPECT_EQ(scale.z, 1) << "whatever the template's own scale";
    // A quarter turn about x lays the splash flat on the road.
    EXPECT_NEAR(ToEuler(s[static_cast<size_t>(i)]->LocalRotation()).x, 90, 1e-2f);
    Object* mesh = s[static_cast<size_t>(i)]->Child(0)->Child(0);
    EXPECT_TRUE(mesh->ActiveSelf());
    // GetMaterial gives the renderer a material of its own, so raising the queue here does not
    // reach the template.
    EXPECT_EQ(mesh->GetComponent<MeshRenderer>()->GetMaterial()->renderQueue, 3002);
    EXPECT_EQ(gm->pSplashLand->Child(0)->Child(0)->GetComponent<MeshRenderer>()->SharedMaterial()->renderQueue, 2000)
        << "the template's shared material is left alone";
  }
}

// A final landing lifts the splashes from 0.1 to 0.27.
TEST_F(SplashTest, FinalLandingSplashesSitHigher) {
  w.Road(0, 100);
  gm->LastJump = true;
  w.probe().GroundSplashes(0.5f);
  for (Object* s : Splashes()) EXPECT_NEAR(s->Position().y, 0.27f, 1e-4f);
}

TEST_F(SplashTest, TrampolinesAndEmptyGroundGetNone) {
  w.probe().GroundSplashes(5);
  EXPECT_TRUE(Splashes().empty()) << "nothing below";
  Object* named = w.Road(0, 100, "Trampoline_3");
  w.probe().GroundSplashes(5);
  EXPECT_TRUE(Splashes().empty());
  // The first road has to be gone before the next one is laid in the same place, or the ray could
  // still hit it; the frame carries out the destruction.
  Destroy(named);
  w.Frame();
  // Here the word is in the parent's name and in capitals, so the test covers both the look up the
  // hierarchy and the disregard of case.
  Object* holder = CreateObject("my_TRAMPOLINE_row", w.Course());
  w.Road(0, 100, "pad")->SetParent(holder);
  w.probe().GroundSplashes(5);
  EXPECT_TRUE(Splashes().empty());
}

TEST_F(SplashTest, FadingSplashesGoAfterTheirDelayAndStayingOnesStay) {
  w.Road(0, 100);
  w.probe().GroundSplashes(0.5f);
  w.probe().GroundSplashes(0);
  ASSERT_EQ(Splashes().size(), 4u);
  // These references turn empty once their object is destroyed, which is what the last checks
  // read; plain pointers would dangle.
  std::vector<Ref<Object>> fading, staying;
  for (Object* s : Splashes()) {
    Object* mesh = s->Child(0)->Child(0);
    (mesh->GetComponent<FadeObj>() ? fading : staying).emplace_back(mesh);
  }
  ASSERT_EQ(fading.size(), 2u);
  ASSERT_EQ(staying.size(), 2u) << "GroundSplashes(0) adds no fade";
  EXPECT_FLOAT_EQ(fading[0]->GetComponent<FadeObj>()->FadeTime, 0.5f);
  // 0.5 s of waiting, then 1.25 s of fading; the mesh's holder goes with it.
  w.Frames(14);
  EXPECT_EQ(fading[0]->GetComponent<MeshRenderer>()->GetMaterial()->MainColor().a, 1) << "still waiting";
  // At 30 frames a second 33 frames are 1.1 s, so 0.6 s of the 1.25 s fade has passed and alpha is
  // near 0.52.
  w.Frames(19);
  ASSERT_TRUE(fading[0]);
  const float a = fading[0]->GetComponent<MeshRenderer>()->GetMaterial()->MainColor().a;
  EXPECT_GT(a, 0.2f);
  EXPECT_LT(a, 0.8f) << "half way through the fade";
  // Now 58 frames, about 1.93 s, which is past the 0.5 + 1.25 = 1.75 s that a fading splash lasts.
  w.Frames(25);
  for (const Ref<Object>& m : fading) EXPECT_FALSE(m) << "faded and destroyed";
  for (const Ref<Object>& m : staying) EXPECT_TRUE(m);
}
