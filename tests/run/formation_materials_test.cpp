// The material pass over a formation: rhythm, row pairs, name marks, wrapping and bad entries.
#include "course/Vars.h"
#include "engine/slicing/slicing.h"
#include "run/course_fixture.h"

using namespace engine;

namespace {
// Builds small formations, runs FormationMaterials over them and reads back, child by child, which
// interior material the sliceable got and which exterior material the renderer got. The third
// argument picks the interior set and the fourth the exterior set, with -1 leaving that side
// alone. A set is a comma-separated list of material indices that the pass steps through as it
// visits the children. The pass marks each child it colours in its name, and a child already
// marked for a side is skipped on that side, so tests with several cases build a new formation for
// each.
void ExpectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

class FormationMaterials : public CourseTest {
 protected:
  // A formation whose children stand at the given (x, z); each holds a sliceable with Vars.
  Object* Formation(const std::vector<Vec2>& xz, bool withContent = true) {
    Object* f = CreateObject("form");
    for (size_t i = 0; i < xz.size(); ++i) {
      std::string name = "c";
      name += std::to_string(i);
      Object* c = CreateObject(name, f);
      // The pair's second number is the z position; the height stays 0.
      c->SetLocalPosition({xz[i].x, 0, xz[i].y});
      if (!withContent) continue;
      Object* piece = CreateObject("piece", c);
      piece->AddComponent<Sliceable>();
      piece->AddComponent<Vars>();
      piece->AddComponent<MeshRenderer>();
    }
    return f;
  }
  static std::vector<Vec2> Column(int n) {
    std::vector<Vec2> out;
    // Children stand 2 apart in z, so no two share a row and each takes a step of its own.
    for (int i = 0; i < n; ++i) out.push_back({0, static_cast<float>(2 * i)});
    return out;
  }
  static std::string InName(Object* c) {
    auto* s = c->GetComponentInChildren<Sliceable>();
    // "-" stands for no sliceable as well as for a sliceable without a material.
    return s && s->SliceMaterial() ? s->SliceMaterial()->name : "-";
  }
  static std::string ExName(Object* c) {
    auto* r = c->GetComponentInChildren<MeshRenderer>();
    return r && r->SharedMaterial() ? r->SharedMaterial()->name : "-";
  }
  std::vector<std::string> Interior(Object* f) {
    std::vector<std::string> out;
    for (int i = 0; i < f->ChildCount(); ++i) out.push_back(InName(f->Child(i)));
    return out;
  }
  std::vector<std::string> Exterior(Object* f) {
    std::vector<std::string> out;
    for (int i = 0; i < f->ChildCount(); ++i) out.push_back(ExName(f->Child(i)));
    return out;
  }
  using Names = std::vector<std::string>;
};

TEST_F(FormationMaterials, DefaultSetsAlternateOnBothSides) {
  Object* f = Formation(Column(5));
  gm->FormationMaterials(f, f, 0, 0);
  EXPECT_EQ(Interior(f), (Names{"in1", "in2", "in1", "in2", "in1"}));
  EXPECT_EQ(Exterior(f), (Names{"ex1", "ex2", "ex1", "ex2", "ex1"}));
  // The interior mark replaces the old name c0, and the exterior mark is then added behind it.
  EXPECT_EQ(f->Child(0)->Name(), "-pGenIn-in1-pGenEx-ex1");
  EXPECT_TRUE(f->Child(0)->GetComponentInChildren<Vars>()->Different_Color);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "inMat str: 0"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "matIntParse: [1, 2] |g2 child: 0"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "inMat set MAT 0 - 1 : 1 | in1"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "exMat set MAT 1 - 2 : 2 | ex2"));
}

TEST_F(FormationMaterials, InteriorSwingsAndExteriorCycles) {
  struct Case {
    const char* set;
    Names interior, exterior;
  } cases[] = {
      {"0,1,2", {"in0", "in1", "in2", "in1", "in0", "in1", "in2"}, {"ex0", "ex1", "ex2", "ex0", "ex1", "ex2", "ex0"}},
      {"2,0", {"in2", "in0", "in2", "in0", "in2", "in0", "in2"}, {"ex2", "ex0", "ex2", "ex0", "ex2", "ex0", "ex2"}},
      {"1", {"in1", "in1", "in1", "in1", "in1", "in1", "in1"}, {"ex1", "ex1", "ex1", "ex1", "ex1", "ex1", "ex1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    gm->Interior_Str = {c.set};
    gm->Exterior_Str = {c.set};
    Object* f = Formation(Column(7));
    gm->FormationMaterials(f, f, 0, 0);
    // With three entries the interior turns round at the ends (0, 1, 2, 1, 0) while the exterior
    // starts over (0, 1, 2, 0). Seven children are enough to see both ends. With one or two
    // entries the two rhythms look the same.
    EXPECT_EQ(Interior(f), c.interior);
    EXPECT_EQ(Exterior(f), c.exterior);
  }
}

TEST_F(FormationMaterials, RowPairsShareOneMaterialAndOneStep) {
  Object* f = Formation({{-1, 0}, {1, 0}, {-1, 3}, {1, 3}, {-1, 6}, {1, 6}});
  gm->FormationMaterials(f, f, 0, 0);
  // Children at the same z with x of -1 and 1 form a pair. Six children therefore take three steps
  // through the set "1,2": in1, in2, in1.
  EXPECT_EQ(Interior(f), (Names{"in1", "in1", "in2", "in2", "in1", "in1"}));
  EXPECT_EQ(Exterior(f), (Names{"ex1", "ex1", "ex2", "ex2", "ex1", "ex1"}));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "inMat set: form - form - 0 : -pGenIn-in1 c1 --zPos (-1.0, 0.0, 0.0) -xPos (1.0, 0.0, 0.0)"));
  // The partner already has its interior mark but no exterior one yet, which shows that the
  // interior pass has dealt with the pair before the exterior pass reaches it.
  EXPECT_TRUE(log.Contains(LogLevel::Info, "exMat set: form - form - 1 : -pGenIn-in1-pGenEx-ex1 -pGenIn-in1 --zPos"));
}

TEST_F(FormationMaterials, PartnerWithoutChildrenTakesItsOwnTurn) {
  Object* f = Formation({{-1, 0}, {1, 0}});
  // c1 becomes an empty marker; it is coloured on its own turn, by name only.
  Destroy(f->Child(1)->Child(0));
  // Destroy takes effect at the flush; before it, c1 would still count as having a child and be
  // coloured as c0's partner.
  rt.scene.FlushDestroys();
  gm->FormationMaterials(f, f, 0, -1);
  EXPECT_EQ(f->Child(0)->Name(), "-pGenIn-in1");
  EXPECT_EQ(f->Child(1)->Name(), "-pGenIn-in2");
}

TEST_F(FormationMaterials, MarkedChildrenKeepTheirSideAndDoNotAdvance) {
  Object* f = Formation(Column(3));
  f->Child(0)->SetName("-pGenIn-mine");
  gm->FormationMaterials(f, f, 0, 0);
  // c0 is passed over without using up an entry, so c1 gets in1, the first of the set. The mark
  // covers the interior alone, so the exterior still starts at c0.
  EXPECT_EQ(Interior(f), (Names{"-", "in1", "in2"}));
  EXPECT_EQ(Exterior(f), (Names{"ex1", "ex2", "ex1"}));
  EXPECT_EQ(f->Child(0)->Name(), "-pGenIn-mine-pGenEx-ex1");
}

TEST_F(FormationMaterials, SingleObjectIsWrappedAndColoured) {
  Object* root = CreateObject("root");
  root->SetPosition({0, 0, 100});
  Object* single = CreateObject("single", root);
  single->SetLocalPosition({3, 1, 2});
  single->SetLocalScale({2, 2, 2});
  single->AddComponent<Sliceable>();
  // An object without children of its own is treated as a formation of one: the pass puts a new
  // parent between it and root, and colours it as that parent's child.
  gm->FormationMaterials(single, single, 0, -1);
  Object* wrapper = single->Parent();
  ASSERT_NE(wrapper, root);
  EXPECT_EQ(wrapper->Parent(), root);
  EXPECT_EQ(wrapper->ChildCount(), 1);
  ExpectNear(wrapper->Position(), {3, 1, 102});
  ExpectNear(wrapper->LocalScale(), {2, 2, 2});
  ExpectNear(single->Position(), {3, 1, 102});
  // The wrapper takes over the scale of 2, so the object's own must drop to 1; keeping both would
  // make it 4 in the world.
  ExpectNear(single->LossyScale(), {2, 2, 2});
  EXPECT_EQ(single->Name(), "-pGenIn-in1");
  EXPECT_EQ(single->GetComponent<Sliceable>()->SliceMaterial()->name, "in1");
}

TEST_F(FormationMaterials, BadEntriesAndSetsColourNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> sets;
    int si;
    Names interior;
  } cases[] = {
      {"set out of range", {"1,2"}, 1, {"-", "-", "-"}},
      {"negative set", {"1,2"}, -1, {"-", "-", "-"}},
      {"entry not a number: the position never advances", {"a,1"}, 0, {"-", "-", "-"}},
      {"entry beyond the materials", {"9"}, 0, {"-", "-", "-"}},
      {"bad entry later in the list", {"0,b,1"}, 0, {"in0", "-", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm->Interior_Str = c.sets;
    Object* f = Formation(Column(3));
    gm->FormationMaterials(f, f, c.si, -1);
    // A bad entry colours nothing and does not move the position on. With "0,b,1" the first child
    // gets in0, the second stops at b, and the third meets b again instead of reaching 1.
    EXPECT_EQ(Interior(f), c.interior);
    EXPECT_EQ(Exterior(f), (Names{"-", "-", "-"}));
  }
}

TEST_F(FormationMaterials, SplashColourFollowsTheSetting) {
  gm->Interiormaterial_SplashColor = false;
  Object* f = Formation(Column(2));
  gm->FormationMaterials(f, f, 0, -1);
  EXPECT_EQ(InName(f->Child(0)), "in1");
  // The sliceable still gets its material; with the setting off, the splash keeps its own colour
  // because Different_Color is not raised.
  EXPECT_FALSE(f->Child(0)->GetComponentInChildren<Vars>()->Different_Color);
}

}  // namespace
