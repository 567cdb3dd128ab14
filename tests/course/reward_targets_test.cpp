// Reward_Targets on a bare runtime: the order of values over many seeds, and how a holder's rows
// and side-by-side targets are named, labelled and coloured.
#include "course/Reward_Targets.h"

#include "engine/app/runtime.h"
#include "engine/random/random.h"
#include "run/GameComponents.h"

#include <gtest/gtest.h>

#include <set>

using namespace engine;

namespace {

struct RewardTargetsTest : ::testing::Test {
  Runtime rt{RuntimeDesc{.assetRoot = TWINRUN_FIXTURES, .prefsFile = {}}};
  void SetUp() override { RegisterGameComponents(); }

  static std::vector<MaterialRef> Mats(std::initializer_list<const char*> names) {
    std::vector<MaterialRef> out;
    for (const char* n : names) {
      auto m = std::make_shared<Material>();
      m->name = n;
      out.push_back(m);
    }
    return out;
  }
  // A holder with targets at these (x, z), each with a mesh renderer and a "text" label.
  Reward_Targets* Holder(const std::vector<Vec2>& xz, std::vector<MaterialRef> mats) {
    Object* h = CreateObject("targets");
    for (size_t i = 0; i < xz.size(); ++i) {
      Object* t = CreateObject("target" + std::to_string(i), h);
      t->SetPosition({xz[i].x, 0, xz[i].y});
      t->AddComponent<MeshRenderer>();
      CreateObject("text", t)->AddComponent<TextMesh>()->text = "?";
    }
    auto* r = h->AddComponent<Reward_Targets>();
    r->MatColors = std::move(mats);
    return r;
  }
  static std::string Label(Object* t) { return t->FindChild("text")->GetComponent<TextMesh>()->text; }
  static std::string Mat(Object* t) {
    MaterialRef m = t->GetComponent<MeshRenderer>()->SharedMaterial();
    return m ? m->name : "(none)";
  }
};

TEST_F(RewardTargetsTest, TenIsNeverFirstOrLastAndTheOthersComeInEveryOrder) {
  std::set<std::vector<std::string>> orders;
  std::set<size_t> tenAt;
  for (uint64_t seed = 0; seed < 400; ++seed) {
    RandomSeed(seed);
    Reward_Targets* r = Holder({}, {});
    rt.Frame(1.0f / 30);
    const auto& order = r->Order();
    ASSERT_EQ(order.size(), 5u);
    const size_t ten = static_cast<size_t>(std::find(order.begin(), order.end(), "10") - order.begin());
    tenAt.insert(ten);
    EXPECT_NE(ten, 0u) << seed;
    EXPECT_NE(ten, 4u) << seed;
    std::vector<std::string> rest;
    for (const auto& v : order)
      if (v != "10") rest.push_back(v);
    EXPECT_EQ(std::multiset<std::string>(rest.begin(), rest.end()),
              (std::multiset<std::string>{"1", "2", "3", "5"}));
    orders.insert(rest);
    Destroy(r->GetObject());
  }
  EXPECT_EQ(orders.size(), 24u) << "all orders of 1, 2, 3, 5";
  EXPECT_EQ(tenAt, (std::set<size_t>{1, 2, 3}));
}

TEST_F(RewardTargetsTest, RowsTakeTheOrderAndSideBySideTargetsShareTheirRowsValue) {
  RandomSeed(5);
  // Rows at z 0..4; row 1 has a neighbour, and a seventh target at z 9 comes after the five rows.
  Reward_Targets* r = Holder({{0, 0}, {-4, 1}, {4, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 9}},
                             Mats({"x1", "x2", "x3", "x5", "x10"}));
  Object* h = r->GetObject();
  rt.Frame(1.0f / 30);
  const auto& order = r->Order();
  const std::vector<std::string> expected = {order[0], order[1], order[1], order[2], order[3], order[4], order[4]};
  for (int i = 0; i < h->ChildCount(); ++i) {
    Object* t = h->Child(i);
    const std::string& v = expected[static_cast<size_t>(i)];
    EXPECT_EQ(t->Name(), "reward_" + v) << i;
    EXPECT_EQ(Label(t), "x" + v) << i;
    EXPECT_EQ(Mat(t), "x" + v) << i;
  }
}

TEST_F(RewardTargetsTest, NamedTargetsAreSkippedAndAValueWithoutMaterialLeavesNeighboursToTheNext) {
  RandomSeed(11);
  // No material for any value: the neighbour at equal z is not named with its row.
  Reward_Targets* r = Holder({{0, 0}, {-4, 1}, {4, 1}, {0, 2}}, Mats({}));
  Object* h = r->GetObject();
  h->Child(0)->SetName("reward_7");
  rt.Frame(1.0f / 30);
  const auto& order = r->Order();
  EXPECT_EQ(h->Child(0)->Name(), "reward_7") << "named beforehand: kept, takes no value";
  EXPECT_EQ(Label(h->Child(0)), "?");
  EXPECT_EQ(h->Child(1)->Name(), "reward_" + order[0]);
  EXPECT_EQ(h->Child(2)->Name(), "reward_" + order[1]) << "a target of its own";
  EXPECT_EQ(h->Child(3)->Name(), "reward_" + order[2]);
  EXPECT_EQ(Label(h->Child(3)), "x" + order[2]);
  EXPECT_EQ(Mat(h->Child(3)), "(none)");
}

}  // namespace
