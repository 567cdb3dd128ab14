// Segments, road pieces, joints, trampolines, coins over trampolines and the finish.
#include "course/AnimPlay_AutoDelay.h"
#include "course/Spring_Jump.h"
#include "engine/ui/ui.h"
#include "run/course_fixture.h"

using namespace engine;

namespace {
using CourseBuilder = CourseTest;

// Each head is built with one item behind it, so a head that selects no piece must also be seen to
// drop its item. A bare 1 is skipped, while 1g and rg1 both lay piece 1 with its road child
// inactive.
TEST_F(CourseBuilder, HeadsSelectTheirPieceOrNothing) {
  // Trampoline names are matched after the c is taken out of the head: t2-1c finds t2-1, but t2c
  // becomes t2 and finds nothing, although a template called t2c is in the list. rt2 is found at
  // index 2 and, because it holds an r, lays entry 2 of the road list, "1,1.5", instead of the
  // trampoline template.
  gm->pTrampolines = {Piece("t2-1", 1), Piece("t2c", 1), Piece("rt2", 1)};
  struct Case {
    const char* head;
    const char* piece;  // template placed, or null when the segment is skipped
    bool roadShown;
  } cases[] = {
      {"r1", "1", true},          {"rg1", "1", false},         {"1g", "1", false},
      {"1", nullptr, true},       {"b1", "b1", true},           {"rb1", "b1", true},
      {"r3,0.5", "3,0.5", true},  {"r2-3,1.5", "2-3,1.5", true}, {"t2-1", "t2-1", true},
      {"t2-1c", "t2-1", true},    {"t2c", nullptr, true},       {"rt2", "1,1.5", true},
      {"Reward_AirTargets", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    Build(std::string(c.head) + ";q_block");
    std::vector<Object*> placed = Placed();
    if (!c.piece) {
      // A skipped segment places neither a piece nor its items.
      EXPECT_TRUE(placed.empty());
      EXPECT_TRUE(gm->roadPanels.empty());
      continue;
    }
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0]->Name(), std::string(c.piece) + "(Clone)");
    EXPECT_EQ(placed[0]->Child(0)->ActiveSelf(), c.roadShown);
    EXPECT_EQ(placed[1]->Name(), "q_block(Clone)");
    // The counter is negative here and goes up by one per road piece: -2 after one piece, -1 after
    // two. The item does not move it.
    EXPECT_EQ(gm->panelsSpawned, -2);
  }
}

TEST_F(CourseBuilder, TrampolineHeadsLogTheirIndex) {
  // The null first entry must be passed over by the name search, and it keeps its index, so t2-1
  // is reported as 1. A head without a match is reported as -1 and lays nothing.
  gm->pTrampolines = {nullptr, Piece("t2-1", 1)};
  Build("t2-1c/t9");
  EXPECT_TRUE(log.Contains(LogLevel::Info, "t2-1c -trmp- 1"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "t9 -trmp- -1"));
  EXPECT_EQ(Placed().size(), 1u);
}

TEST_F(CourseBuilder, PiecesLieEndToEndFromPanelOffset) {
  // A z scale of 1 makes a piece 10 long, so this one is 20 long. The first piece runs from -10 to
  // 0 and the second from 0 to 20, which is the value PanelEnd gives.
  gm->pBG_Pannels[14] = Piece("2,1.5", 2);
  Build("r1/r2,1.5");
  ASSERT_EQ(gm->roadPanels.size(), 2u);
  EXPECT_FLOAT_EQ(gm->roadPanels[0]->Position().z, -10);
  EXPECT_FLOAT_EQ(gm->roadPanels[1]->Position().z, 0);
  EXPECT_FLOAT_EQ(gm->PanelEnd(), 20);
  EXPECT_EQ(gm->panelsSpawned, -1);
  EXPECT_EQ(log.Texts(LogLevel::Info)[0], "spRoad: -10 - 1");
  EXPECT_TRUE(log.Contains(LogLevel::Info, "spRoad: 0 - 2,1.5"));
  // Without a finish the course ends at the start of its last piece.
  EXPECT_FLOAT_EQ(gm->finDist, 0);
  // -1 is the value for a course without a finish.
  EXPECT_FLOAT_EQ(gm->finRoadDist, -1);
}

// The hidden road child of rg1 still gives its piece a length of 10, so the next piece starts at
// 0. That one has no child at all, and its own z scale of 3 makes it 30 long, which puts the last
// piece at 30.
TEST_F(CourseBuilder, JointKeepsItsLengthAndAPieceWithoutRoadChildUsesItsOwnScale) {
  Object* bare = Detached("1-2");
  bare->SetLocalScale({1, 1, 3});
  gm->pBG_Pannels[3] = bare;
  Build("rg1/r1-2/r1");
  ASSERT_EQ(gm->roadPanels.size(), 3u);
  EXPECT_FALSE(gm->roadPanels[0]->Child(0)->ActiveSelf());
  EXPECT_FLOAT_EQ(gm->roadPanels[1]->Position().z, 0);
  EXPECT_FLOAT_EQ(gm->roadPanels[2]->Position().z, 30);
}

// An empty course still counts as one panel, because splitting an empty text leaves one empty
// segment. In the second course the first segment has an item but no head, so the item is dropped
// with it and just the road piece of the next segment stands.
TEST_F(CourseBuilder, EmptyHeadsAndEmptyCoursesPlaceNothing) {
  Build("");
  EXPECT_EQ(gm->PanelCount, 1);
  EXPECT_TRUE(Placed().empty());
  Build(";q_block/r1");
  ASSERT_EQ(Placed().size(), 1u);
  EXPECT_EQ(Placed()[0]->Name(), "1(Clone)");
}

// The road piece runs from -10 to 0, so the finish stands at z 0, raised by 0.05. Its first child
// carries the spring that the builder sets up for the last jump.
TEST_F(CourseBuilder, FinishStandsAtTheRoadEndWithItsSpring) {
  Build("r1/f");
  ASSERT_EQ(Placed().size(), 2u);
  Object* finish = Placed()[1];
  EXPECT_EQ(finish->Name(), "fx_finish(Clone)");
  EXPECT_FLOAT_EQ(finish->Position().y, 0.05f);
  EXPECT_FLOAT_EQ(finish->Position().z, 0);
  EXPECT_FLOAT_EQ(gm->finDist, 0);
  EXPECT_FLOAT_EQ(gm->finRoadDist, 0);
  EXPECT_EQ(gm->panelsSpawned, -2);  // the finish is no road piece
  auto* spring = finish->Child(0)->GetComponent<Spring_Jump>();
  ASSERT_NE(spring, nullptr);
  EXPECT_FLOAT_EQ(spring->InfusedJumpSpeed, 0.5f);
  EXPECT_FLOAT_EQ(spring->InfusedJumpPower, gm->FinisUp * gm->MoveSpeed);
  EXPECT_TRUE(spring->LastJump);
  // An empty row: the finish is the last entry and its last child ends the course.
  EXPECT_EQ(gm->roadPanels.back().Get(), finish);
  EXPECT_FLOAT_EQ(gm->finDist_End, 30);
  const std::vector<std::string> want{"spRoad: -10 - 1", "fin F", "fin 2: 0 | f", "fin 1: f", "fin 3: f", "fin 4: f"};
  std::vector<std::string> got = log.Texts(LogLevel::Info);
  // Later log entries are not of interest, so the list is cut to the length of the expected one.
  // The min keeps a shorter log short instead of padding it with empty strings, and the comparison
  // then fails on the size.
  got.resize(std::min(got.size(), want.size()));
  EXPECT_EQ(got, want);
}

TEST_F(CourseBuilder, FinishAloneStartsAtPanelOffset) {
  Build("f");
  ASSERT_EQ(Placed().size(), 1u);
  EXPECT_FLOAT_EQ(Placed()[0]->Position().z, -10);
  EXPECT_FLOAT_EQ(gm->finDist, -10);
  EXPECT_FLOAT_EQ(gm->finRoadDist, -10);
  // With a reward row behind it the finish's z stays: a negative z is a placed finish too.
  Build("f;5,1");
  EXPECT_FLOAT_EQ(gm->finDist, -10);
  EXPECT_FLOAT_EQ(gm->finRoadDist, -10);
}

// The spring sits on the finish's first child and the end of the course is read from its last
// child. A finish without children must therefore give neither, and without logging an error.
TEST_F(CourseBuilder, FinishWithoutFirstChildSkipsTheSpring) {
  gm->pFinish = {T("fx_finish_bare")};
  Build("r1/f");
  ASSERT_EQ(Placed().size(), 2u);
  EXPECT_EQ(Placed()[1]->Name(), "fx_finish_bare(Clone)");
  EXPECT_FLOAT_EQ(gm->finDist_End, -1);  // no child to end the row
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Each case breaks one template list and checks both the message and how many objects still stand
// under the root. A missing template costs its own piece and the build carries on: in r3/r1 the r1
// is still laid. Without a finish template the reward row behind it is not laid either.
TEST_F(CourseBuilder, ConfigurationErrorsSkipThePieceAndSayWhy) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::string course;
    const char* error;
    size_t placed;
  } cases[] = {
      {"empty pFinish", [&] { gm->pFinish.clear(); }, "r1/f;5,1", "pFinish has no element 0", 1},
      {"missing road template", [&] { gm->pBG_Pannels[21] = nullptr; }, "r3/r1", "pBG_Pannels has no template 21", 1},
      {"road list too short", [&] { gm->pBG_Pannels.resize(10); }, "r1/r3", "pBG_Pannels has no template 21", 1},
      {"trampoline fallback beyond the road list",
       [&] {
         // The trampoline name is found at index 55, but the r in the head sends the lookup to the
         // road list, which is too short to have that index.
         gm->pTrampolines.assign(60, nullptr);
         gm->pTrampolines[55] = Piece("rtamp", 1);
       },
       "rtamp/r1", "pBG_Pannels has no template 55", 1},
      {"reward target beyond pAirTargets", [&] { gm->pAirTargets.resize(2); }, "r1/f;1,1;5,2", "pAirTargets has no template 2", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The setups change the controller's lists, so every case starts again from the full set of
    // templates.
    Configure();
    c.setup();
    Build(c.course);
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.error)) << (log.Texts(LogLevel::Error).empty() ? "" : log.Texts(LogLevel::Error)[0]);
    EXPECT_EQ(Placed().size(), c.placed);
  }
}

class TrampolineCoins : public CourseTest {
 protected:
  void SetUp() override {
    // Every "tramp…" head holds an r, so it lays pBG_Pannels at its trampoline index.
    Object* piece = Detached("tramp_oin_spawn");
    // The marks come first and the road child second. The builder adds its coin holder behind
    // both, which is why the tests look for the holder at the piece's last child.
    Object* marks = AttachDetachedChild(piece, MakeDetachedObject("marks"));
    for (float x : {-7.0f, 0.0f, 7.0f}) AttachDetachedChild(marks, MakeDetachedObject("m"))->SetLocalPosition({x, 2, 4});
    AttachDetachedChild(piece, MakeDetachedObject("tramp_oin_spawn"))->SetLocalScale({1, 1, 2});
    // The piece has to stand at index 51 in both lists: the trampoline list gives the index and
    // the road list gives the template. The push_back reaches 51 only while the road table has 51
    // entries, and a later call of Configure would remove the piece again.
    gm->pTrampolines.assign(52, nullptr);
    gm->pTrampolines[51] = piece;
    gm->pBG_Pannels.push_back(piece);
  }
};

// The first road piece ends at 0, so the trampoline starts there and the coins' world positions
// equal the marks' local ones. The c is gone from the piece's name, as the lookup drops it from
// the head.
TEST_F(TrampolineCoins, CoinsSitOnTheMarksAndListTheirRowLater) {
  Build("r1/tramp_coin_spawn");
  ASSERT_EQ(gm->roadPanels.size(), 2u);
  Object* piece = gm->roadPanels[1].Get();
  EXPECT_EQ(piece->Name(), "tramp_oin_spawn(Clone)");
  Object* holder = piece->Child(piece->ChildCount() - 1);
  ASSERT_EQ(holder->ChildCount(), 3);
  const float xs[] = {-7, 0, 7};
  for (int i = 0; i < 3; ++i) {
    Object* coin = holder->Child(i);
    EXPECT_EQ(coin->Name(), "fx_coin(Clone)");
    EXPECT_FLOAT_EQ(coin->Position().x, xs[i]);
    EXPECT_FLOAT_EQ(coin->Position().y, 2);
    EXPECT_FLOAT_EQ(coin->Position().z, 4);
    auto* group = coin->GetComponent<AnimPlay_AutoDelay>();
    EXPECT_FLOAT_EQ(group->LocalRangeAdd, 1);
    EXPECT_TRUE(group->Coins().empty());
  }
  // Twenty frames of 1/30 s, about 0.67 s, give the coins time to collect their row. Each then
  // lists all three coins, itself included.
  for (int f = 0; f < 20; ++f) rt.Frame(1.0f / 30);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(holder->Child(i)->GetComponent<AnimPlay_AutoDelay>()->Coins().size(), 3u);
}

TEST_F(TrampolineCoins, ShortCoinListKeepsThePieceAndSaysSo) {
  // 52 elements end at index 51, one short of the coin template. The piece and its holder are
  // still made, but the holder stays empty.
  gm->pCoins.resize(52);
  Build("r1/tramp_coin_spawn");
  ASSERT_EQ(gm->roadPanels.size(), 2u);
  Object* holder = gm->roadPanels[1]->Child(gm->roadPanels[1]->ChildCount() - 1);
  EXPECT_EQ(holder->ChildCount(), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "pCoins has no element 52"));
}

// The template put in place of the coin has no group component, and the error comes once for each
// of the three marks.
TEST_F(TrampolineCoins, CoinWithoutGroupComponentIsReported) {
  gm->pCoins[52] = T("q_block");
  Build("tramp_coin_spawn");
  EXPECT_EQ(log.Count(LogLevel::Error), 3);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "has no AnimPlay_AutoDelay"));
}

// The melons are spread over two segments, so the total of 3 has to be summed over the whole
// course. At 0 of 3 the marker goes to y -465 and keeps its own x and z.
TEST_F(CourseBuilder, SlicedTotalCountsActiveVarsAndTheCounterShowsIt) {
  gm->k_Counter_Text_c = CreateObject("c")->AddComponent<Text>();
  gm->k_Counter_Text_t = CreateObject("t")->AddComponent<Text>();
  Object* knife = CreateObject("knife");
  knife->SetLocalPosition({3, 0, 7});
  gm->progressK_knive = knife;
  gm->progressK_bar = CreateObject("bar")->AddComponent<Image>();
  Build("r1;q_melon;q_melon/r1;q_melon");
  EXPECT_EQ(GameManager::Sliced_Total, 3);
  EXPECT_EQ(GameManager::Sliced_Current, 0);
  EXPECT_EQ(gm->k_Counter_Text_c->text, "0");
  EXPECT_EQ(gm->k_Counter_Text_t->text, "3");
  EXPECT_EQ(knife->LocalPosition(), Vec3(3, -465, 7));
  EXPECT_FLOAT_EQ(gm->progressK_bar->FillAmount(), 0);
  // Nothing to slice: the ratio is 0 / 0, the marker stays and the bar is empty.
  knife->SetLocalPosition({3, 1, 7});
  Build("r1");
  EXPECT_EQ(gm->k_Counter_Text_t->text, "0");
  EXPECT_EQ(knife->LocalPosition(), Vec3(3, 1, 7));
  EXPECT_FLOAT_EQ(gm->progressK_bar->FillAmount(), 0);
}

// Level n's course is entry 2n - 1 of the text split at the # signs: 1 for level 1, 3 for level 2.
// For 2147483647 that gives 4294967293, more than a 32-bit int holds, so the index has to be
// computed in a wider type before it is clamped to the last entry.
TEST_F(CourseBuilder, HugeNumbersInTheAfterSequenceSelectNothing) {
  // The texts are set by hand and LvlReset is called directly, because Build would write its own
  // SpawnTxt. Level 1 has one piece and level 2 has two, so the count shows which was built.
  gm->SpawnTxt = std::make_shared<TextAsset>(TextAsset{"t", "#r1#-#r1/r1"});
  gm->AfterSequenceTxt = std::make_shared<TextAsset>(TextAsset{"a", "2147483647"});
  gm->Level = 2;
  log.Clear();
  gm->LvlReset();
  EXPECT_EQ(gm->roadPanels.size(), 2u);  // the clamped entry, level 2's own
  EXPECT_TRUE(log.Contains(LogLevel::Info, ",varInt: 4294967293 ,"));
}

}  // namespace
