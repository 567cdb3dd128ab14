// Coins, the slice counter, cut-piece physics and the reward payout.
#include "runner_world.h"

#include "course/Vars.h"
#include "engine/anim/anim.h"
#include "engine/slicing/slicing.h"
#include "engine/ui/ui.h"

#include <climits>

using namespace engine;

namespace {

// Scores are changed by calling the controller's methods directly. The controller is disabled with
// its pivot at z 40, so the pair doesn't move while frames run for the delayed work.
struct ScoringTest : ::testing::Test {
  RunnerWorld w;
  GameManager* gm = nullptr;
  void SetUp() override {
    gm = &w.Load();
    w.SkipIntro(40);
    gm->finDist = 1000;
    gm->SetEnabled(false);  // routines and delayed calls still run with the frames
  }
  // The default of -999 tells a missing key from a stored 0.
  int Stored(const std::string& suffix) { return w.rt().prefs.GetInt("TwinRun" + suffix, -999); }
  bool HasStored(const std::string& suffix) { return w.rt().prefs.HasKey("TwinRun" + suffix); }
  Object* Text(const char* name) { return w.rt().scene.FindByPath(std::string("/Canvas/") + name); }
  std::string TextOf(const char* name) { return Text(name)->GetComponent<engine::Text>()->text; }
};

}  // namespace

TEST_F(ScoringTest, SliceCountStaysWithinZeroAndTheTotal) {
  GameManager::Sliced_Total = 8;
  // 7 + 5 stops at the total of 8 and 3 - 5 stops at 0. The INT_MAX case requires the sum to be
  // limited without overflowing int.
  struct Case { int start, add, want; } cases[] = {{0, 1, 1}, {7, 5, 8}, {3, -5, 0}, {8, 0, 8}, {2, INT_MAX, 8}};
  for (auto& c : cases) {
    GameManager::Sliced_Current = c.start;
    gm->SliceAdd(c.add);
    EXPECT_EQ(GameManager::Sliced_Current, c.want) << c.start << " + " << c.add;
    EXPECT_EQ(TextOf("SlicedC"), std::to_string(c.want));
    EXPECT_EQ(TextOf("SlicedT"), "8");
  }
}

TEST_F(ScoringTest, KnifeMarkerAndBarFollowTheSliceRatio) {
  struct Case { int current, total; float wantY, wantFill; } cases[] = {
      {0, 4, -465, 0}, {4, 4, -75, 1}, {1, 4, -465 + 390 * 0.25f, 0.25f}};
  for (auto& c : cases) {
    // The marker runs from -465 at no slices to -75 at all of them, a span of 390. One slice of
    // four gives -465 + 97.5 = -367.5.
    GameManager::Sliced_Current = c.current;
    GameManager::Sliced_Total = c.total;
    gm->SliceCounterUpdate();
    EXPECT_NEAR(gm->progressK_knive->LocalPosition().y, c.wantY, 1e-3f);
    EXPECT_FLOAT_EQ(gm->progressK_knive->LocalPosition().x, 3) << "x kept";
    EXPECT_FLOAT_EQ(gm->progressK_bar->FillAmount(), c.wantFill);
  }
  // No sliceables: 0/0 leaves the marker where it is and empties the bar.
  GameManager::Sliced_Current = 0;
  // Follows the 1 of 4 case on purpose: the marker must still be at that case's height, which a
  // plain reset to the bottom would not give.
  GameManager::Sliced_Total = 0;
  gm->SliceCounterUpdate();
  EXPECT_NEAR(gm->progressK_knive->LocalPosition().y, -465 + 390 * 0.25f, 1e-3f);
  EXPECT_EQ(gm->progressK_bar->FillAmount(), 0);
}

TEST_F(ScoringTest, CutPiecesBecomeHeavyBodiesAndOnlyTheFirstIsPushed) {
  Object* a = CreateObject("piece_a");
  a->SetPosition({2, 1, 3});
  Object* b = CreateObject("piece_b");
  // Piece b already has a body, and a kinematic one, so the test covers reusing a body and
  // releasing it as well as adding one to piece a.
  b->AddComponent<Rigidbody>()->isKinematic = true;
  // The flag says whether a piece has been pushed already: false pushes this one, true leaves the
  // next without a force.
  GameManager::AfterSlice_Do(a, false);
  GameManager::AfterSlice_Do(b, true);
  for (Object* o : {a, b}) {
    auto* rb = o->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->mass, 100);
    EXPECT_FALSE(rb->isKinematic);
  }
  EXPECT_GT(a->GetComponent<Rigidbody>()->pendingForce.x, 0) << "pushed right, from a centre on its left";
  EXPECT_EQ(b->GetComponent<Rigidbody>()->pendingForce, Vec3(0));
}

TEST_F(ScoringTest, CoinIsCountedOnlyWithAnAnimatorWithinThreeFirstChildren) {
  // Builds a chain of single children with the animator at the bottom, and returns both the root
  // to collect and the object that holds the animator. Depth 3 is the last that still counts.
  auto coin = [&](int depth) {
    Object* root = CreateObject("coin");
    Object* o = root;
    for (int i = 0; i < depth; ++i) o = CreateObject("c" + std::to_string(i), o);
    // Placed on the deepest object, because the canvas marker is put where the animator is seen,
    // not where the root is.
    o->SetPosition({-7, 0.5f, 45});
    auto* a = o->AddComponent<Animator>();
    a->controller = "animators/rn_coin.json";
    return std::pair{root, o};
  };
  const int before = gm->CoinsTotal;
  auto [deep, deepAnim] = coin(4);
  gm->CoinCollect(deep);
  EXPECT_EQ(gm->CoinsTotal, before) << "four levels down is too deep";
  EXPECT_EQ(gm->Canvas->ChildCount(), Text("Coins")->Parent()->ChildCount());
  auto [near, nearAnim] = coin(3);
  const int canvasChildren = gm->Canvas->ChildCount();
  gm->CoinCollect(near);
  EXPECT_EQ(gm->CoinsTotal, before + 1);
  EXPECT_EQ(TextOf("Coins"), std::to_string(before + 1));
  EXPECT_EQ(nearAnim->GetComponent<Animator>()->CurrentState(), "Coin_collect");
  ASSERT_EQ(gm->Canvas->ChildCount(), canvasChildren + 1);
  // The marker is appended, so the old child count is its index.
  Object* marker = gm->Canvas->Child(canvasChildren);
  const Vec3 vp = Camera::Main()->WorldToViewportPoint(nearAnim->Position());
  // The canvas's rectangle on this screen, which may be wider than its reference size.
  const Vec2 rect = gm->Canvas->GetComponent<engine::Canvas>()->RectSize();
  // Viewport coordinates run from 0 to 1 from a corner, while canvas positions are measured from
  // the centre. On a canvas 1000 wide, 0.75 becomes 750 - 500 = 250.
  EXPECT_NEAR(marker->LocalPosition().x, vp.x * rect.x - rect.x / 2, 1e-2f);
  EXPECT_NEAR(marker->LocalPosition().y, vp.y * rect.y - rect.y / 2, 1e-2f);
  EXPECT_FALSE(HasStored("_Coins")) << "a pickup is not stored";
  // A null object is ignored and leaves the total alone.
  gm->CoinCollect(nullptr);
  EXPECT_EQ(gm->CoinsTotal, before + 1);
}

TEST_F(ScoringTest, PayoutAddsMultiplierTimesSlicesStoresAndCompletesLater) {
  GameManager::Sliced_Total = 9;
  GameManager::Sliced_Current = 7;
  gm->CoinsTotal = 5;
  gm->Level = 4;
  // Counted so that a second save during the payout would be noticed.
  const int commits = w.rt().prefs.Commits();
  w.probe().RewardLand("10");
  EXPECT_EQ(w.rt().prefs.Commits(), commits + 1);  // coins and level in one save
  // 10 * 7 slices = 70, on top of the 5 coins already held.
  EXPECT_EQ(gm->CoinsTotal, 75);
  EXPECT_EQ(gm->CoinsCurrent, 10);
  EXPECT_EQ(TextOf("Coins"), "75");
  EXPECT_EQ(Stored("_Coins"), 75);
  EXPECT_EQ(Stored("_Level"), 5);
  EXPECT_EQ(gm->Moving, -2);
  EXPECT_FALSE(gm->CanControl);
  EXPECT_TRUE(gm->noHit_Force);
  Object* party = gm->BG_Parent->FindChild("rn_celebration(Clone)");
  ASSERT_NE(party, nullptr);
  // The celebration is placed at the pivot, which SkipIntro put at z 40, and slightly above the
  // road.
  EXPECT_NEAR(party->Position().y, 0.6f, 1e-5f);
  EXPECT_NEAR(party->Position().z, 40, 1e-4f);
  const Vec3 e = ToEuler(gm->char1Anim->GetObject()->LocalRotation());
  EXPECT_NEAR(e.x, 270, 0.01f);
  EXPECT_NEAR(e.y, 270, 0.01f);
  // Completed HappyEnd_Delay (2 s) later.
  w.Frames(59);
  EXPECT_EQ(gm->GameOver, 0);
  w.Frames(2);
  EXPECT_EQ(gm->GameOver, 1);
}

TEST_F(ScoringTest, PayoutEdgeCases) {
  // Each row pays startCoins + number * slices: 10 + 3 * 4 = 22. In the fourth row 2000000000 +
  // 9000000000 exceeds int, so the total stops at INT_MAX.
  struct Case { const char* text; bool saveLoad; int startCoins, slices; int wantCoins; bool wantStored; int level = 4, wantLevel = 5; } cases[] = {
      {"3", false, 10, 4, 22, false},         // SaveLoad off: the total changes, nothing is stored
      {"fin_end", true, 10, 4, 10, true},     // no number: nothing paid, the rest runs
      {" 2 ", true, 0, 5, 10, true},          // blanks around the number parse
      {"1000000000", true, 2000000000, 9, INT_MAX, true},  // stops at the int range
      {"1", true, 0, 1, 1, true, INT_MAX, INT_MAX},        // the next level stops at the int range too
  };
  for (auto& c : cases) {
    // The keys of the previous case would otherwise remain, and HasStored could not tell whether
    // this payout saved anything.
    w.rt().prefs.DeleteKey("TwinRun_Coins");
    w.rt().prefs.DeleteKey("TwinRun_Level");
    gm->SaveLoad = c.saveLoad;
    gm->CoinsTotal = c.startCoins;
    gm->Level = c.level;
    GameManager::Sliced_Total = c.slices;
    GameManager::Sliced_Current = c.slices;
    w.probe().RewardLand(c.text);
    EXPECT_EQ(gm->CoinsTotal, c.wantCoins) << c.text;
    // The text is kept exactly as given, blanks included, even where it holds no number.
    EXPECT_EQ(GameManager::Reward_Multiplier, c.text);
    EXPECT_EQ(HasStored("_Coins"), c.wantStored) << c.text;
    if (c.wantStored) {
      EXPECT_EQ(Stored("_Coins"), c.wantCoins) << c.text;
      EXPECT_EQ(Stored("_Level"), c.wantLevel) << c.text;
    }
    EXPECT_EQ(gm->Moving, -2) << c.text;
  }
}

namespace {

// The final jump starts the landing watch; the controller is disabled, so the pair stays put.
struct LandingWatchTest : ScoringTest {
  // Puts the finish at 30, behind the pivot at 40, and marks the jump as final before launching
  // it; JumpStart then starts the watch.
  void StartFinalJump() {
    gm->LastJump = true;
    gm->finDist = 30;
    gm->finDist_End = 200;
    w.InFixedStep([&] { gm->JumpStart(); });
  }
  // A surface on the obstacle layers below the point the watch casts from.
  Object* Below(const std::string& name) {
    const Vec3 p = gm->PlayerPivot->Position();
    // Covers z from the pivot to 4 beyond it, with its top at y = 0, so the point cast from lies
    // over the middle.
    return w.Box(name, {p.x, -0.5f, p.z + 2}, {4, 1, 4}, RunnerWorld::kObstacleLayer);
  }
};

}  // namespace

TEST_F(LandingWatchTest, AFinSurfaceIsSeenOnlyAfterTheWaitThenPaysOnceWithConfetti) {
  Below("fin_platform");
  LogCapture log;
  StartFinalJump();
  // 58 frames are 1.93 s, still inside the wait; the three frames that follow take it past 2 s.
  w.Frames(58);
  EXPECT_FALSE(log.Contains(LogLevel::Info, "rewardCol: "));
  EXPECT_NE(gm->Moving, -2);
  w.Frames(3);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "rewardCol: fin_platform"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "EndHit2"));
  EXPECT_EQ(gm->Moving, -2);
  // A name without the "reward_" prefix is taken whole, whereas "reward_fin_3" in the next test
  // gives "fin_3".
  EXPECT_EQ(GameManager::Reward_Multiplier, "fin_platform");
  EXPECT_EQ(gm->UI_Cam->ChildCount(), 0) << "confetti a second later";
  // 31 frames are just over the second by which the confetti follows the payout.
  w.Frames(31);
  ASSERT_EQ(gm->UI_Cam->ChildCount(), 1);
  EXPECT_EQ(gm->UI_Cam->Child(0)->LocalPosition(), Vec3(0));
  // The platform is still there for two more seconds, so a watch that kept running would log and
  // pay again.
  w.Frames(60);
  const auto lines = log.Texts(LogLevel::Info);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "EndHit2"), 1) << "the watch ends with its payout";
}

TEST_F(LandingWatchTest, ABallIsReportedAndTheWatchGoesOn) {
  Object* ball = Below("ball");
  LogCapture log;
  StartFinalJump();
  w.Frames(62);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "rewardCol: BUG ball"));
  EXPECT_NE(gm->Moving, -2);
  // The ball must be gone before the new surface is added at the same place, or the cast could
  // still meet it.
  Destroy(ball);
  w.Frame();
  Below("reward_fin_3");
  w.Frames(2);
  EXPECT_EQ(gm->Moving, -2);
  EXPECT_EQ(GameManager::Reward_Multiplier, "fin_3");
}

TEST_F(LandingWatchTest, APayoutByTheTargetCheckEndsTheWatch) {
  Below("fin_platform");
  StartFinalJump();
  GameManager::Sliced_Total = GameManager::Sliced_Current = 4;
  // Pays while the watch is still waiting, as a hit on a target during the flight would.
  w.probe().RewardLand("5");
  LogCapture log;
  // 4 s cover both the watch's wait of 2 s and the second until confetti, so a late payout would
  // show.
  w.Frames(120);
  EXPECT_FALSE(log.Contains(LogLevel::Info, "EndHit2"));
  EXPECT_EQ(GameManager::Reward_Multiplier, "5") << "not overwritten by a second payout";
  EXPECT_EQ(gm->UI_Cam->ChildCount(), 0);
}

namespace {

// A sliceable object under a record-carrying parent, its colliders on three child objects.
struct SliceHookTest : ScoringTest {
  Object* holder = nullptr;
  Object* target = nullptr;
  Vars* vars = nullptr;
  void SetUp() override {
    // The base must run first: it loads the scene in which these objects are created and disables
    // the controller.
    ScoringTest::SetUp();
    holder = CreateObject("melon_holder");
    // The record sits on the parent, not on the object that is cut, so counting depends on the
    // hook looking above the target.
    vars = holder->AddComponent<Vars>();
    target = CreateObject("melon", holder);
    target->SetPosition({1, 1, 50});
    for (const char* part : {"part_a", "part_b", "part_c"}) {
      Object* o = CreateObject(part, target);
      o->AddComponent<BoxCollider>();
    }
    target->AddComponent<Sliceable>();
    GameManager::Sliced_Total = 5;
    GameManager::Sliced_Current = 0;
  }
  // Calls the hook directly, with a plane through the target's position facing +x, so counting and
  // physics are tested without a blade.
  CutAttempt Cut() { return Sliceable::GetCutHook()(*target->GetComponent<Sliceable>(), {{1, 1, 50}, {1, 0, 0}}); }
  int SplashesUnder(const char* name) {
    int n = 0;
    // Instances of a prefab carry "(Clone)" after its name; each match adds 1.
    for (const auto& c : target->Children()) n += c->Name() == std::string(name) + "(Clone)";
    return n;
  }
};

}  // namespace

TEST_F(SliceHookTest, FirstCutCountsSplashesAndGivesEveryPiecePhysics) {
  ASSERT_TRUE(Sliceable::GetCutHook()) << "set by the controller's creation";
  const CutAttempt r = Cut();
  EXPECT_EQ(r.object.Get(), target);
  EXPECT_EQ(r.plane.normal, Vec3(1, 0, 0));
  ASSERT_EQ(r.colliders.size(), 3u);
  // The colliders come in child order, which makes part_a the first piece and so the one that is
  // pushed.
  EXPECT_EQ(r.colliders[0]->GetObject()->Name(), "part_a");
  EXPECT_EQ(GameManager::Sliced_Current, 1);
  // The record remembers that this object has been cut; a further cut finds it marked and adds
  // nothing to the score.
  EXPECT_EQ(vars->SlicedCount, 1);
  EXPECT_EQ(w.rt().scene.FindByPath("/Canvas/SlicedC")->GetComponent<engine::Text>()->text, "1");
  EXPECT_EQ(SplashesUnder("rn_splash_plain"), 1);
  for (const char* part : {"part_a", "part_b", "part_c"}) {
    auto* rb = target->FindChild(part)->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr) << part;
    EXPECT_EQ(rb->mass, 100) << part;
    EXPECT_FALSE(rb->isKinematic) << part;
  }
  EXPECT_NE(target->FindChild("part_a")->GetComponent<Rigidbody>()->pendingForce, Vec3(0)) << "only the first is pushed";
  EXPECT_EQ(target->FindChild("part_b")->GetComponent<Rigidbody>()->pendingForce, Vec3(0));
}

TEST_F(SliceHookTest, ASecondCutCountsNothingAndAFruitGetsTheFruitSplash) {
  target->SetTag("Fruit");
  Cut();
  Cut();
  EXPECT_EQ(GameManager::Sliced_Current, 1);
  // Two cuts but one splash: the splash belongs to the counted cut, and the tag only chooses which
  // one appears.
  EXPECT_EQ(SplashesUnder("rn_splash_fruit"), 1);
  EXPECT_EQ(SplashesUnder("rn_splash_plain"), 0);
}

TEST_F(SliceHookTest, WithoutARecordTheObjectIsCutButNotCounted) {
  // Only the record is removed. The frame after it lets the removal take effect before the cut.
  Destroy(vars);
  w.Frame();
  const CutAttempt r = Cut();
  EXPECT_EQ(r.colliders.size(), 3u);
  EXPECT_EQ(GameManager::Sliced_Current, 0);
  EXPECT_EQ(SplashesUnder("rn_splash_plain"), 0);
  // Physics does not depend on the record, so even the last piece gets its body.
  EXPECT_NE(target->FindChild("part_c")->GetComponent<Rigidbody>(), nullptr);
}

TEST_F(SliceHookTest, NoCollidersMeansNothingToCount) {
  for (const char* part : {"part_a", "part_b", "part_c"}) Destroy(target->FindChild(part));
  w.Frame();
  const CutAttempt r = Cut();
  EXPECT_TRUE(r.colliders.empty());
  EXPECT_EQ(GameManager::Sliced_Current, 0);
  // With no colliders the record stays untouched too, so the object has not used up its one
  // counted cut.
  EXPECT_EQ(vars->SlicedCount, 0);
}
