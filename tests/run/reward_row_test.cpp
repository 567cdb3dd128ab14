// The reward row behind the finish: written rows, random rows, names, labels and materials.
#include "run/CourseText.h"
#include "run/course_fixture.h"

#include <algorithm>
#include <map>

using namespace engine;

namespace {
class RewardRow : public CourseTest {
 protected:
  // The row's targets, in course order.
  std::vector<Object*> Targets() const {
    std::vector<Object*> out;
    for (Object* o : Placed())
      if (o->Name().rfind("reward_", 0) == 0) out.push_back(o);
    return out;
  }
  static std::string Label(Object* target) {
    auto texts = target->GetComponentsInChildren<TextMesh>();
    return texts.empty() ? "" : texts[0]->text;
  }
  static MaterialRef PlateMaterial(Object* target) { return target->Child(0)->GetComponent<MeshRenderer>()->SharedMaterial(); }
};

TEST_F(RewardRow, WrittenRowPlacesNamesAndColoursItsTargets) {
  Build("r1/f;1,2;5,1;10,2");
  std::vector<Object*> t = Targets();
  ASSERT_EQ(t.size(), 3u);
  struct Want {
    float z, scaleX;
    const char* name;
    const char* label;
  } want[] = {{16, 1.5f, "reward_1", "x1"}, {29, 1, "reward_5", "x5"}, {42, 2, "reward_10", "x10"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_FLOAT_EQ(t[i]->Position().y, gm->LastJumpHeight + 2);
    EXPECT_FLOAT_EQ(t[i]->Position().z, want[i].z);
    EXPECT_FLOAT_EQ(t[i]->LocalScale().x, want[i].scaleX);  // templates 1, 0 and 2
    EXPECT_EQ(t[i]->Name(), want[i].name);
    for (int c = 0; c < t[i]->ChildCount(); ++c) EXPECT_EQ(t[i]->Child(c)->Name(), want[i].name);
    ASSERT_NE(PlateMaterial(t[i]), nullptr);
    EXPECT_EQ(PlateMaterial(t[i])->name, std::string(want[i].label));
  }
  EXPECT_EQ(Label(t[0]), "x1");
  EXPECT_EQ(Label(t[1]), "x5");
  // The label's own mesh keeps its material.
  EXPECT_EQ(t[1]->Child(1)->FindChild("text")->GetComponent<MeshRenderer>()->SharedMaterial()->name, "fx_plain");
  // The last target ends the course.
  EXPECT_EQ(gm->roadPanels.back().Get(), t[2]);
  EXPECT_FLOAT_EQ(gm->finDist_End, 50);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "fin 4: f;1,2;5,1;10,2"));
}

TEST_F(RewardRow, SlotsFollowTheItemListAndOnlyTheLastSlotTakesTheEndTemplate) {
  // Slot 1 holds no target; the trailing ";" leaves the last slot empty.
  Build("r1/f;coin;5,1;3,2;");
  std::vector<Object*> t = Targets();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_FLOAT_EQ(t[0]->Position().z, 3 + 13 * 2);
  EXPECT_FLOAT_EQ(t[0]->LocalScale().x, 1);
  EXPECT_FLOAT_EQ(t[1]->LocalScale().x, 1.5f);
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(RewardRow, RowItemsAlsoPassAsPlainItemsAlongTheLastTarget) {
  Build("r1/f;5,50");
  // The item "5" names no template: an empty object halfway along the target (its first child
  // carries the target's name and so its length factor of 1).
  Object* stand = PlacedNamed("GameObject");
  ASSERT_NE(stand, nullptr);
  EXPECT_FLOAT_EQ(stand->Position().z, 16 + 10 * 0.5f);
}

TEST_F(RewardRow, FindRewardMatTakesEitherWrittenForm) {
  ASSERT_NE(gm->FindRewardMat("5"), nullptr);
  EXPECT_EQ(gm->FindRewardMat("5")->name, "x5");
  EXPECT_EQ(gm->FindRewardMat("x5"), gm->FindRewardMat("5"));
  EXPECT_EQ(gm->FindRewardMat("7"), nullptr);
  EXPECT_EQ(gm->FindRewardMat(""), nullptr);
}

TEST_F(RewardRow, UnknownMultiplierStillNamesAndLabelsButClearsTheMaterial) {
  Build("r1/f;7,1");
  std::vector<Object*> t = Targets();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->Name(), "reward_7");
  EXPECT_EQ(Label(t[0]), "x7");
  EXPECT_EQ(PlateMaterial(t[0]), nullptr);
}

TEST_F(RewardRow, RandomRowStartsAtEndRandLevel) {
  Build("r1/f;1,1", 19);
  EXPECT_EQ(Targets().size(), 1u);
  Build("r1/f;1,1", 20);
  EXPECT_EQ(Targets().size(), 9u);
  EXPECT_EQ(gm->strPub3_Level[1].rfind("f ;", 0), 0u);
  // The random row keeps its "x": labels read "x5", never "xx5".
  for (Object* t : Targets()) {
    std::string want = "x";
    want += t->Name().substr(7);
    EXPECT_EQ(Label(t), want);
  }
}

TEST_F(RewardRow, RandomRowsKeepTheirShapeOverManySeeds) {
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    RandomSeed(seed);
    Build("r1/f", 25);
    std::vector<Object*> t = Targets();
    ASSERT_EQ(t.size(), 9u);
    std::map<std::string, int> counts;
    for (Object* o : t) counts[o->Name()]++;
    EXPECT_EQ(counts["reward_10"], 1);  // always drawn, forced at the end when missed
    EXPECT_LE(counts["reward_1"], 3);
    EXPECT_LE(counts["reward_2"], 2);
    EXPECT_LE(counts["reward_3"], 2);
    EXPECT_LE(counts["reward_5"], 2);
    // Types: at most five of each, so at least four of each over nine draws.
    const std::vector<std::string> items = course::Split(gm->strPub3_Level[1], ";");
    int ones = 0, twos = 0;
    for (size_t i = 1; i < items.size(); ++i) (items[i].back() == '1' ? ones : twos)++;
    EXPECT_LE(ones, 5);
    EXPECT_LE(twos, 5);
  }
}

TEST_F(RewardRow, SameSeedSameRow) {
  auto row = [&] {
    RandomSeed(7);
    Build("r1/f", 30);
    return gm->strPub3_Level[1];
  };
  const std::string first = row();
  EXPECT_EQ(row(), first);
}

TEST_F(RewardRow, ShortRandomRowsForceTheBagsLastElement) {
  gm->EndRand_Lenght = 3;
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    RandomSeed(seed);
    Build("r1/f", 20);
    std::vector<Object*> t = Targets();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1]->Name(), "reward_5");  // x10 joins the bag only after the fifth draw
  }
}

TEST_F(RewardRow, NoDrawsLeaveTheFinishAsTheEnd) {
  gm->EndRand_Lenght = 0;
  Build("r1/f;5,1", 20);
  EXPECT_TRUE(Targets().empty());
  Object* finish = PlacedNamed("fx_finish(Clone)");
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(gm->roadPanels.back().Get(), finish);
  EXPECT_FLOAT_EQ(gm->finDist_End, 30);
}

}  // namespace
