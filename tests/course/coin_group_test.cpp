// AnimPlay_AutoDelay on a live runner world: coin groups built in code next to a configured
// GameManager whose own steps are switched off, so only the groups act.
#include "course/AnimPlay_AutoDelay.h"
#include "runner/runner_world.h"

#include "engine/anim/anim.h"
#include "engine/random/random.h"
#include "engine/ui/ui.h"

#include <set>

using namespace engine;

namespace {

// Places groups of coins at chosen distances from character 1 and the player pivot, steps the
// world frame by frame, and checks which coins left each list, what CoinsTotal reads and which
// praise texts reached the canvas. Character 1 decides what is picked up, while the pivot decides
// whether an emptied group is near enough to praise. The GameManager is disabled, yet the groups
// still read their settings from it and add to its total. Character 1 starts 10 behind the pivot,
// out of reach until a test moves it.
struct CoinGroupTest : ::testing::Test {
  RunnerWorld w;
  GameManager* gm = nullptr;
  Ref<Object> praiseTemplate;

  void SetUp() override {
    gm = &w.Load();
    w.SkipIntro(10);
    gm->SetEnabled(false);
    gm->CoinsTotal = 0;
    // Cool_Pref is what a group copies for each praise. Praises() finds the copies by this exact
    // name plus "(Clone)", so a rename must be made in both places.
    Object* p = CreateObject("praise_src");
    p->AddComponent<RectTransform>();
    p->AddComponent<Text>();
    praiseTemplate = p;
    gm->Cool_Pref = p;
    CharAt({0, 0, -10});
  }
  Vec3 Pivot() const { return gm->PlayerPivot->Position(); }
  void CharAt(Vec3 offset) { gm->Char1M->SetPosition(Pivot() + offset); }

  static Object* Coin(Object* group, const std::string& name, Vec3 local, bool animator = true) {
    Object* c = CreateObject(name, group);
    c->SetLocalPosition(local);
    if (animator) c->AddComponent<Animator>()->controller = "animators/rn_coin.json";
    return c;
  }
  // A group at world z (x 0), its coins at these local positions.
  AnimPlay_AutoDelay* Group(float z, const std::vector<Vec3>& coins, const std::string& name = "coins") {
    Object* g = CreateObject(name);
    g->SetPosition({0, 0, z});
    for (size_t i = 0; i < coins.size(); ++i) Coin(g, "coin" + std::to_string(i), coins[i]);
    return g->AddComponent<AnimPlay_AutoDelay>();
  }
  static std::vector<std::string> Names(const AnimPlay_AutoDelay* g) {
    std::vector<std::string> out;
    for (const auto& c : g->Coins()) out.push_back(c ? c->Name() : "(gone)");
    return out;
  }
  // Praise texts on the canvas: copies of the praise template.
  std::vector<std::string> Praises() const {
    std::vector<std::string> out;
    for (const auto& c : gm->Canvas->Children())
      if (c->Name() == "praise_src(Clone)") out.push_back(c->GetComponent<Text>()->text);
    return out;
  }
  // Call this just for coins that have an Animator, since the state is read through it.
  static bool Taken(Object* coin) { return coin->GetComponent<Animator>()->CurrentState() == "Coin_collect"; }
};

TEST_F(CoinGroupTest, StartSortsTheCoinsByZKeepingChildOrderForEqualZ) {
  AnimPlay_AutoDelay* g = Group(200, {{0, 0, 5}, {-7, 0, 2}, {7, 0, 2}, {0, 0, 8}, {0, 0, 1}});
  w.Frame();
  // Local z is 5, 2, 2, 8, 1 for coin0 to coin4. coin1 and coin2 tie at 2, and an unstable sort
  // could swap them.
  EXPECT_EQ(Names(g), (std::vector<std::string>{"coin4", "coin1", "coin2", "coin0", "coin3"}));
  AnimPlay_AutoDelay* empty = Group(300, {});
  w.Frame();
  EXPECT_TRUE(empty->Coins().empty());
}

TEST_F(CoinGroupTest, TakesACoinAheadOfCharacterOneAndItsWholeRow) {
  // The pickup point is 0.5 ahead of character 1; the range is 1.
  const float z = Pivot().z + 5;
  AnimPlay_AutoDelay* g = Group(z, {{0, 0, 0}, {-7, 0, 0}, {7, 0, 0}, {0, 0, 3}});
  w.Frame();
  ASSERT_EQ(g->Coins().size(), 4u);
  struct Case { float charZ; size_t left; int total; const char* what; };
  const Case cases[] = {
      {z - 1.6f, 4, 0, "1.1 short of the pickup point"},
      {z - 1.4f, 1, 3, "0.9 short: the coin and both others of its row"},
      {z + 1.0f, 1, 3, "between the rows"},
      {z + 2.6f, 0, 4, "the last row"},
  };
  // The cases share one group, so their order matters: a taken coin stays gone. At z + 1.0 the
  // pickup point is z + 1.5, still 1.5 short of the last row; at z + 2.6 it is 0.1 past it.
  for (const Case& c : cases) {
    gm->Char1M->SetPosition({0, 0, c.charZ});
    w.Frame();
    EXPECT_EQ(g->Coins().size(), c.left) << c.what;
    EXPECT_EQ(gm->CoinsTotal, c.total) << c.what;
  }
  // Taken coins leave the list but remain children of the group.
  for (const auto& child : g->GetObject()->Children()) EXPECT_TRUE(Taken(child.get())) << child->Name();
  EXPECT_EQ(gm->coins_Text->text, "4");
}

TEST_F(CoinGroupTest, RangeIsTheRunsPlusTheGroupsOwn) {
  const float z = Pivot().z + 5;
  AnimPlay_AutoDelay* g = Group(z, {{0, 0, 0}});
  gm->coin_PickUp_Range = 1.5f;
  w.Frame();
  // The 0.5 cancels the pickup point's lead, which leaves 1.9 to the coin: outside 1.5, inside 1.5
  // + 0.5.
  gm->Char1M->SetPosition({0, 0, z - 0.5f - 1.9f});
  w.Frame();
  EXPECT_EQ(g->Coins().size(), 1u) << "1.9 away, range 1.5";
  g->LocalRangeAdd = 0.5f;
  w.Frame();
  EXPECT_TRUE(g->Coins().empty()) << "range 2";
}

TEST_F(CoinGroupTest, CoinWithoutAnimatorLeavesTheListUncounted) {
  AnimPlay_AutoDelay* g = Group(Pivot().z + 0.5f, {});
  Coin(g->GetObject(), "plain", {0, 0, 0}, false);
  g->No_AllCollectText = true;
  CharAt({0, 0, 0});
  w.Frame();
  EXPECT_TRUE(g->Coins().empty());
  EXPECT_EQ(gm->CoinsTotal, 0);
}

TEST_F(CoinGroupTest, PraisesOnceWhenEmptiedAndNotBeyondTwentyOrWhenSwitchedOff) {
  gm->coolT_AllCoins = "Cool";
  // The limit of 20 is measured from the pivot. Character 1 later stands 18 from this group and it
  // still stays silent; moving the pivot by 1 leaves 19.5 and it praises.
  AnimPlay_AutoDelay* far = Group(Pivot().z + 20.5f, {});
  AnimPlay_AutoDelay* quiet = Group(Pivot().z + 3, {{0, 0, 0}}, "quiet");
  quiet->No_AllCollectText = true;
  AnimPlay_AutoDelay* g = Group(Pivot().z + 3, {{0, 0, 0}, {0, 0, 0.5f}});
  w.Frame();
  EXPECT_TRUE(far->Coins().empty());
  EXPECT_FALSE(far->PraiseShown()) << "an empty group 20.5 away stays silent";
  EXPECT_TRUE(Praises().empty()) << "nothing emptied yet";
  // The pickup point is now on the first coin and 0.5 short of the second, so one frame empties
  // the list.
  gm->Char1M->SetPosition({0, 0, Pivot().z + 2.5f});
  w.Frame();
  EXPECT_TRUE(g->Coins().empty());
  EXPECT_TRUE(quiet->Coins().empty());
  EXPECT_EQ(Praises(), (std::vector<std::string>{"Cool"}));
  w.Frames(3);
  EXPECT_EQ(Praises().size(), 1u) << "once per fill";
  // Coming within 20 an empty group praises at once.
  gm->PlayerPivot->SetPosition(Pivot() + Vec3(0, 0, 1));
  w.Frame();
  EXPECT_TRUE(far->PraiseShown());
  EXPECT_EQ(Praises().size(), 2u);
}

TEST_F(CoinGroupTest, PraisePiecesAreSplitAtEveryCommaAndChosenEvenly) {
  gm->coolT_AllCoins = "Great,Wow";
  std::map<std::string, int> seen;
  // An empty group at the pivot praises in its first frame. The texts outlive their destroyed
  // groups, so Praises() can tally the picks of all the seeds after the loop.
  for (int seed = 0; seed < 40; ++seed) {
    RandomSeed(static_cast<uint64_t>(seed));
    AnimPlay_AutoDelay* g = Group(Pivot().z, {});
    w.Frame();
    ASSERT_TRUE(g->PraiseShown());
    Destroy(g->GetObject());
  }
  for (const std::string& p : Praises()) ++seen[p];
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_GT(seen["Great"], 5);
  EXPECT_GT(seen["Wow"], 5);
  // Empty pieces are kept: "," gives two empty texts.
  gm->coolT_AllCoins = ",";
  Group(Pivot().z, {});
  w.Frame();
  EXPECT_EQ(Praises().back(), "");
}

TEST_F(CoinGroupTest, ParentToCoinsListRefillsFromTheParentAndPraisesAgain) {
  Object* holder = CreateObject("holder");
  holder->SetPosition({0, 0, Pivot().z + 8});
  // The group component sits on coin a itself, so its own children are a's, while a refill takes
  // the holder's children, a included.
  Object* first = Coin(holder, "a", {0, 0, 0});
  CreateObject("Visual", first);
  Coin(holder, "b", {0, 0, -3});
  auto* g = first->AddComponent<AnimPlay_AutoDelay>();
  g->No_AllCollectText = true;
  w.Frame();
  g->TrampCoins();
  EXPECT_FALSE(g->No_AllCollectText);
  EXPECT_FLOAT_EQ(g->LocalRangeAdd, 1);
  // The checks at 14 and 16 frames lie on either side of the 0.5 s delay, with a frame of slack
  // between them.
  w.Frames(14);
  EXPECT_EQ(Names(g), (std::vector<std::string>{"Visual"})) << "its own children until 0.5 s have passed";
  w.Frames(2);
  EXPECT_EQ(Names(g), (std::vector<std::string>{"a", "b"})) << "child order, not sorted";
  // The pickup point is 1.8 short of b and 4.8 short of a, so just b is within 1 + 1.
  gm->Char1M->SetPosition({0, 0, Pivot().z + 8 - 3 - 1.8f - 0.5f});
  w.Frame();
  EXPECT_EQ(Names(g), (std::vector<std::string>{"a"})) << "b 1.8 away: in the widened range of 2";
  gm->Char1M->SetPosition({0, 0, Pivot().z + 8 - 0.5f});
  w.Frame();
  EXPECT_EQ(Praises().size(), 1u);
  EXPECT_EQ(gm->CoinsTotal, 2);
  // a and b are still children of the holder, so the direct refill lists them again beside c. b
  // then leaves although it is 3 behind the pickup point, more than the range.
  Coin(holder, "c", {0, 0, 4});
  g->ParentToCoinsList();
  EXPECT_EQ(g->Coins().size(), 3u);
  EXPECT_FALSE(g->PraiseShown());
  w.Frame();
  EXPECT_EQ(Names(g), (std::vector<std::string>{"c"})) << "taken coins leave without a second count";
  EXPECT_EQ(gm->CoinsTotal, 2);
  gm->Char1M->SetPosition({0, 0, Pivot().z + 12 - 0.5f});
  w.Frame();
  EXPECT_EQ(gm->CoinsTotal, 3);
  EXPECT_EQ(Praises().size(), 2u) << "the new list praises again";
}

TEST_F(CoinGroupTest, CoinsSharedByTrampolineGroupsAreCountedOnceAndPraisedOnce) {
  Object* holder = CreateObject("coins");
  holder->SetPosition({0, 0, Pivot().z + 6});
  std::vector<AnimPlay_AutoDelay*> groups;
  for (float x : {-7.0f, 0.0f, 7.0f}) {
    Object* c = Coin(holder, "coin_tramp", {x, 0, 0});
    CreateObject("Visual", c);  // as the template: its own child keeps the list non-empty at first
    groups.push_back(c->AddComponent<AnimPlay_AutoDelay>());
  }
  w.Frame();
  // Each group refills from the same holder, so all three lists end up with the same three coins.
  // Counting per list would give 9.
  for (auto* g : groups) g->TrampCoins();
  w.Frames(16);
  for (auto* g : groups) ASSERT_EQ(g->Coins().size(), 3u);
  gm->Char1M->SetPosition({7, 0, Pivot().z + 6 - 0.5f});
  w.Frame();
  for (auto* g : groups) EXPECT_TRUE(g->Coins().empty());
  EXPECT_EQ(gm->CoinsTotal, 3) << "each coin once, the row together";
  EXPECT_EQ(Praises().size(), 1u);
}

}  // namespace
