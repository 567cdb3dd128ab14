// Items on a segment's piece: slopes, arches, placement along the piece, combos and cut items.
#include "course/Spring_Jump.h"
#include "course/Vars.h"
#include "engine/physics/physics.h"
#include "run/course_fixture.h"

using namespace engine;

namespace {
using CourseItems = CourseTest;

// A ramp's spring sits on its first child. A null ramp or one without children gives null, so the
// result of PlacedNamed can be passed straight in.
Spring_Jump* SpringOf(Object* ramp) { return ramp && ramp->Child(0) ? ramp->Child(0)->GetComponent<Spring_Jump>() : nullptr; }

// The slope is written in the second segment but its ramp stands on the third piece, 1.8 after
// that piece's start at 10. Jump_Pos holds the piece's start and, as a rule, its end plus 1: 20 +
// 1 = 21. A trap item on the piece brings the second value down to 13.5.
TEST_F(CourseItems, SlopeActsOnTheNextPiece) {
  struct Case {
    const char* next;  // text of the segment the slope acts on (its piece runs from 10 to 20)
    Vec2 jumpPos;
  } cases[] = {{"r1", {10, 21}}, {"r1;q_block", {10, 21}}, {"r1;coin", {10, 21}}, {"r1;trap", {10, 13.5f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    Build(std::string("r1/r1;slope1/") + c.next);
    Object* ramp = PlacedNamed("fx_ramp(Clone)");
    ASSERT_NE(ramp, nullptr);
    EXPECT_FLOAT_EQ(ramp->Position().z, 11.8f);
    Spring_Jump* spring = SpringOf(ramp);
    ASSERT_NE(spring, nullptr);
    EXPECT_FLOAT_EQ(spring->Jump_Pos.x, c.jumpPos.x);
    EXPECT_FLOAT_EQ(spring->Jump_Pos.y, c.jumpPos.y);
    EXPECT_FLOAT_EQ(spring->InfusedJumpSpeed, 20);  // slp_JumpCoef × the piece's end z
    EXPECT_TRUE(spring->Enabled());
    EXPECT_TRUE(log.Contains(LogLevel::Info, std::string("TrampoS1: ") + c.next));
    // The extra message belongs to the shortened jump alone, so it must be absent in the cases
    // that keep 21.
    EXPECT_EQ(log.Contains(LogLevel::Info, "TrampoSpawn"), c.jumpPos.y != 21);
  }
}

// The number before the comma picks the forward ramp and the one after it the reversed ramp, both
// counted from 1. Either may be left out, and a second number without a template, like the 9,
// gives no reversed ramp.
TEST_F(CourseItems, ReversedRampStandsAtThePieceEndTurnedAndSwitchedOff) {
  struct Case {
    const char* slope;
    const char* forward;   // template of the ramp 1.8 after the piece's start, or null
    const char* reversed;  // template of the ramp at the piece's end, or null
  } cases[] = {{"slope,2", nullptr, "fx_ramp2(Clone)"},
               {"slope1,2", "fx_ramp(Clone)", "fx_ramp2(Clone)"},
               {"slope1", "fx_ramp(Clone)", nullptr},
               {"slope2,9", "fx_ramp2(Clone)", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slope);
    // The slope acts on the second piece, which runs from 0 to 10. That piece also uses the slope
    // up, so nothing is left over for the next case's build.
    Build(std::string("r1;") + c.slope + "/r1");
    Object* fwd = nullptr;
    Object* rev = nullptr;
    for (Object* o : Placed()) {
      // The prefix matches both ramp templates. The position then tells them apart: a ramp at z
      // 10, the piece's end, is the reversed one.
      if (o->Name().rfind("fx_ramp", 0) != 0) continue;
      (o->Position().z == 10 ? rev : fwd) = o;
    }
    // An empty string stands for no ramp, so a missing ramp and an unexpected one both fail the
    // comparison.
    EXPECT_EQ(fwd ? fwd->Name() : "", c.forward ? c.forward : "");
    EXPECT_EQ(rev ? rev->Name() : "", c.reversed ? c.reversed : "");
    if (fwd) {
      EXPECT_FLOAT_EQ(fwd->Position().z, 1.8f);
      EXPECT_TRUE(SpringOf(fwd)->Enabled());
    }
    if (rev) {
      EXPECT_NEAR(rev->Forward().z, -1, 1e-5);  // turned back
      EXPECT_FALSE(SpringOf(rev)->Enabled());
    }
  }
}

// The template index is the slope's number less one, and two ramps are configured. slope3 gives
// index 2 and warns, while slope0 gives -1 and is dropped quietly, as is text that is no number.
// The two extreme int values check that the subtraction and the range test cope with the ends of
// the range.
TEST_F(CourseItems, SlopeNumbersOutOfRangeWarnOnlyFromTwoOn) {
  struct Case {
    const char* slope;
    bool warns;
  } cases[] = {{"slope9", true},  {"slope3", true},           {"slope0", false},
               {"slope-4", false}, {"slopeA", false},          {"slope2147483647", true},
               {"slope-2147483648", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slope);
    Build(std::string("r1;") + c.slope + "/r1");
    EXPECT_EQ(PlacedNamed("fx_ramp(Clone)"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning), c.warns ? 1 : 0);
  }
  Build("r1;slope9/r1");
  // The message carries the index, 9 - 1 = 8, and the text of the segment the slope would have
  // acted on.
  EXPECT_EQ(log.Texts(LogLevel::Warning)[0], "JumpSlope out of array lenght: pid 8 | r1");
  // With an empty ramp list index 0 has no template either, yet no warning is expected for it.
  gm->pSlopeJump.clear();
  Build("r1;slope1/r1");
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

// One slope is held at a time, so the second replaces the first before the next piece is laid.
TEST_F(CourseItems, OnlyTheLastSlopeBeforeAPieceCounts) {
  Build("r1;slope1;slope2/r1");
  EXPECT_EQ(PlacedNamed("fx_ramp(Clone)"), nullptr);
  EXPECT_NE(PlacedNamed("fx_ramp2(Clone)"), nullptr);
}

// The pending slope is kept in the controller, not in the build, so it survives into the next one
// and acts on its first piece, at -10. Laying that ramp uses it up, and the third build has none.
// A test that ends a course with a slope therefore affects its own later builds.
TEST_F(CourseItems, SlopeInTheLastSegmentWaitsForTheNextBuild) {
  Build("r1/r1;slope1");
  EXPECT_EQ(PlacedNamed("fx_ramp(Clone)"), nullptr);
  Build("r1/r1");
  Object* ramp = PlacedNamed("fx_ramp(Clone)");
  ASSERT_NE(ramp, nullptr);
  EXPECT_FLOAT_EQ(ramp->Position().z, -10 + 1.8f);
  Build("r1/r1");
  EXPECT_EQ(PlacedNamed("fx_ramp(Clone)"), nullptr);
}

// The bare piece starts at 0 and its own z scale of 2 makes it 20 long, so the ramp on it still
// gets a jump end of 20 + 1 = 21. The comparison with a one-element list also proves that nothing
// else was logged as an error.
TEST_F(CourseItems, PieceWithoutRoadChildIsReportedAndTheBuildGoesOn) {
  Object* bare = Detached("1-2");
  bare->SetLocalScale({1, 1, 2});
  gm->pBG_Pannels[3] = bare;
  Build("r1;slope1/r1-2/r1");
  EXPECT_EQ(log.Texts(LogLevel::Error), std::vector<std::string>{"No Under road mesh: id1 -- 1-2(Clone)"});
  EXPECT_FLOAT_EQ(SpringOf(PlacedNamed("fx_ramp(Clone)"))->Jump_Pos.y, 21);
  EXPECT_EQ(gm->roadPanels.size(), 3u);
}

// The first r1 puts the second piece at 0 to 10, so z is the percentage divided by 10. Values
// above 100 are held at 100. A negative, unreadable or absent number means 50, while an explicit 0
// is kept and stands at the piece's start.
TEST_F(CourseItems, ItemsStandAtTheirPercentageOfThePiece) {
  struct Case {
    const char* item;
    float z;
  } cases[] = {{"q_block,25", 2.5f}, {"q_block", 5},     {"q_block,150", 10}, {"q_block,-5", 5},
               {"q_block,abc", 5},   {"q_block,0", 0},   {"q_block,12.5", 1.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Build(std::string("r1/r1;") + c.item);
    Object* o = PlacedNamed("q_block(Clone)");
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->Position().z, c.z);
    EXPECT_FLOAT_EQ(o->Position().x, 0);
    // The template's own rotation (a quarter turn) is kept.
    EXPECT_NEAR(o->EulerAngles().y, 90, 1e-3);
  }
}

TEST_F(CourseItems, UnknownNamesPlaceAnEmptyStandIn) {
  Build("r1;nothing,40");
  // Named neutrally: an item's own name could pass the name tests of the run.
  EXPECT_EQ(PlacedNamed("nothing"), nullptr);
  Object* o = PlacedNamed("GameObject");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->ChildCount(), 0);
  EXPECT_TRUE(o->Components().empty());
  // The piece starts at -10 and is 10 long: -10 + 0.4 × 10 = -6.
  EXPECT_FLOAT_EQ(o->Position().z, -6);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "oCount: 1 / 2 -- nothing,40"));
  // An unknown item whose name holds "reward" must not pass for the start of the reward row.
  Build("r1;my_reward,50/r1/f;5,1");
  Object* rowStart = nullptr;
  // Children are searched in placement order and the first hit wins. The unknown item is placed
  // before the row, so it would be found first if it kept its own name.
  for (const auto& c : gm->BG_Parent->Children())
    if (c->Name().find("reward") != std::string::npos) {
      rowStart = c.get();
      break;
    }
  ASSERT_NE(rowStart, nullptr);
  EXPECT_EQ(rowStart->Name(), "reward_5");
}

TEST_F(CourseItems, ArchesStandInTheMiddleOfTheirPiece) {
  // Configure gives every road piece a length of 10. This shorter one, 5 long, shows that the arch
  // follows the real length: it runs from 0 to 5 and the arch stands at 2.5.
  gm->pBG_Pannels[1] = Piece("1,0.5", 0.5f);
  struct Case {
    const char* course;
    const char* arch;  // template placed, or null
    float z;
  } cases[] = {{"r1;arch", "fx_arch(Clone)", -5},
               {"r1;arch;a2", "fx_arch2(Clone)", -5},
               {"r1/ra2;arch", nullptr, 0},  // "ra2" names no piece: the segment is skipped
               {"r1/r1,0.5;arch", "fx_arch(Clone)", 2.5f},
               {"r1/f;arch", nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.course);
    Build(c.course);
    Object* arch = c.arch ? PlacedNamed(c.arch) : nullptr;
    // Looking for both templates catches an arch of the wrong kind, and any arch at all in the
    // cases that expect none.
    EXPECT_EQ(PlacedNamed("fx_arch(Clone)") || PlacedNamed("fx_arch2(Clone)"), c.arch != nullptr);
    if (c.arch) {
      ASSERT_NE(arch, nullptr);
      EXPECT_FLOAT_EQ(arch->Position().z, c.z);
    }
  }
  // The arch item is also an ordinary item: without a template named "arch", an empty one.
  Build("r1;arch");
  EXPECT_EQ(CountNamed("GameObject"), 1);
}

TEST_F(CourseItems, MissingArchTemplateIsReported) {
  // One template is left, at index 0, while a2 asks for the second, index 1.
  gm->pArch.resize(1);
  Build("r1;arch;a2");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "pArch has no template 1"));
}

// The parts are the filler, an empty material tag and the formation. The formation is placed like
// an ordinary item, at -5 in the middle of its piece, and each of its slots gets its own melon.
TEST_F(CourseItems, ComboFillsEverySlotAndHidesTheMarkers) {
  Build("r1;q_melon--q_rows");
  Object* form = PlacedNamed("q_rows(Clone)");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->LocalScale(), Vec3(1, 1, 1));
  ASSERT_EQ(form->ChildCount(), 4);
  const float xs[] = {-2, 2, -2, 2}, zs[] = {-5, -5, -1, -1};
  for (int i = 0; i < 4; ++i) {
    Object* slot = form->Child(i);
    SCOPED_TRACE(slot->Name());
    // The formation's scale of 2 is baked into the slots, which keep their place.
    EXPECT_FLOAT_EQ(slot->Position().x, xs[i]);
    EXPECT_FLOAT_EQ(slot->Position().z, zs[i]);
    EXPECT_EQ(slot->LocalScale(), Vec3(1, 1, 1));
    ASSERT_EQ(slot->ChildCount(), 1);
    Object* fruit = slot->Child(0);
    EXPECT_EQ(fruit->Name(), "q_melon(Clone)");
    EXPECT_EQ(fruit->Position(), slot->Position());
    EXPECT_TRUE(fruit->GetComponent<MeshRenderer>()->Enabled());
    EXPECT_TRUE(fruit->GetComponent<Collider>()->Enabled());
    // Slots may come without a renderer or a collider, so each is checked only where it exists.
    // The markers must be off while the melon standing in the slot stays visible and solid.
    if (auto* r = slot->GetComponent<MeshRenderer>()) {
      EXPECT_FALSE(r->Enabled());
    }
    if (auto* c = slot->GetComponent<Collider>()) {
      EXPECT_FALSE(c->Enabled());
    }
  }
  // One melon per slot is counted; the slots add nothing to the total.
  EXPECT_EQ(GameManager::Sliced_Total, 4);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Combo: q_rows | q_melon | True | True"));
}

// Without children to fill, the formation itself serves as the slot, and the filler becomes its
// child at the same position.
TEST_F(CourseItems, FormationWithoutSlotsTakesOneFiller) {
  Build("r1;q_block--q_melon");
  Object* fruit = PlacedNamed("q_melon(Clone)");
  ASSERT_NE(fruit, nullptr);
  ASSERT_EQ(fruit->ChildCount(), 1);
  EXPECT_EQ(fruit->Child(0)->Name(), "q_block(Clone)");
  EXPECT_EQ(fruit->Child(0)->Position(), fruit->Position());
}

TEST_F(CourseItems, TwoPartItemPlacesItsFirstPartAndColoursIt) {
  // The tag i1 selects the second entry, "1,2". The block's first child takes the 1 from it and is
  // renamed after the material, which is how the checks recognise a coloured object.
  gm->Interior_Str = {"0", "1,2"};
  Build("r1;q_block-i1");
  Object* block = PlacedNamed("q_block(Clone)");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->Child(0)->Name(), "-pGenIn-in1");
  EXPECT_TRUE(log.Contains(LogLevel::Info, "inMat get: 1"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Combo: q_block | q_block | True | True"));
}

// The i and e tags may come in either order, one in the second part and one in the fourth. A tag
// that names both at once, one whose number finds nothing, and a word that is no tag colour
// nothing, but the formation is still placed.
TEST_F(CourseItems, MaterialTagsComeFromTheSecondAndFourthParts) {
  struct Case {
    const char* item;
    bool interior, exterior;
  } cases[] = {{"q_melon-i0-q_rows", true, false},    {"q_melon-e0-q_rows", false, true},
               {"q_melon-ie0-q_rows", false, false},  {"q_melon-i0-q_rows-e0", true, true},
               {"q_melon-e0-q_rows-i0", true, true},  {"q_melon-i7-q_rows", false, false},
               {"q_melon-row-q_rows", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Build(std::string("r1;") + c.item);
    Object* slot = PlacedNamed("q_rows(Clone)")->Child(0);
    // The names are searched for a part, not compared whole, since a slot with both tags carries
    // both marks.
    EXPECT_EQ(slot->Name().find("-pGenIn-") != std::string::npos, c.interior);
    EXPECT_EQ(slot->Name().find("-pGenEx-") != std::string::npos, c.exterior);
  }
}

// The leading ! makes the item fill the object placed before it instead of standing on the piece.
// Its parts are the filler, the material tag and the name of the slot group, so left is filled and
// coloured and right stays empty.
TEST_F(CourseItems, CutItemFillsASlotGroupOfThePreviousObject) {
  Build("r1;q_groups;!q_melon-e0-left");
  Object* groups = PlacedNamed("q_groups(Clone)");
  ASSERT_NE(groups, nullptr);
  Object* left = groups->Child(0);
  Object* right = groups->FindChild("right");
  ASSERT_NE(right, nullptr);
  for (int i = 0; i < left->ChildCount(); ++i) {
    ASSERT_EQ(left->Child(i)->ChildCount(), 1);
    EXPECT_EQ(left->Child(i)->Child(0)->Name(), "q_melon(Clone)");
    EXPECT_NE(left->Child(i)->Name().find("-pGenEx-ex"), std::string::npos);
  }
  for (int i = 0; i < right->ChildCount(); ++i) EXPECT_EQ(right->Child(i)->ChildCount(), 0);
  // Nothing new stands under the root.
  EXPECT_EQ(Placed().size(), 2u);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Obst Formations: cut Parent: left |pref: q_melon |0: !q_melon |1> e0 |2: left"));
  // This also shows that the left group really has two slots, so the loop over them did not pass
  // for lack of children.
  EXPECT_EQ(GameManager::Sliced_Total, 2);
}

TEST_F(CourseItems, CutItemsThatFindNothingPlaceNothing) {
  struct Case {
    const char* course;
    const char* error;
  } cases[] = {
      {"r1;q_groups;!q_melon-e0-middle", "cut formation not found: middle | under obj: q_groups(Clone)"},
      {"r1;q_groups;!nothing-e0-left", nullptr},
      {"r1;q_groups;!q_melon-e0", nullptr},
      // A material pass renames the groups, so a later cut no longer finds them.
      {"r1;q_melon-e0-q_groups;!q_melon-e0-left", "cut formation not found: left | under obj: q_groups(Clone)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.course);
    Build(c.course);
    // The road piece and the formation are all that stands under the root, whether the cut fails
    // with an error or is dropped quietly.
    EXPECT_EQ(Placed().size(), 2u);
    EXPECT_EQ(log.Count(LogLevel::Error), c.error ? 1 : 0);
    if (c.error) {
      EXPECT_EQ(log.Texts(LogLevel::Error)[0], c.error);
    }
  }
}

TEST_F(CourseItems, FinishSegmentItemsGoAlongTheLastObjectOfTheRow) {
  // With an empty row the finish piece itself is the last object (road child scale 1: 10 long).
  // An item with a position would be a reward target here, so this one has none.
  Build("r1/f;q_block");
  Object* block = PlacedNamed("q_block(Clone)");
  ASSERT_NE(block, nullptr);
  // The finish starts at 0, so the default of 50 percent along its 10 gives 5.
  EXPECT_FLOAT_EQ(block->Position().z, 5);
}

}  // namespace
