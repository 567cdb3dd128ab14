// ObstacleAnim on a live runner world whose GameManager steps are switched off: the pivot is
// placed by hand and the run's forward speed set, so only the obstacles act.
#include "course/ObstacleAnim.h"
#include "runner/runner_world.h"

using namespace engine;

namespace {

struct ObstacleAnimTest : ::testing::Test {
  RunnerWorld w;
  GameManager* gm = nullptr;

  void SetUp() override {
    gm = &w.Load();
    w.SkipIntro(0);
    gm->SetEnabled(false);
    gm->MoveSpeed = 0.1f;
    gm->PlayerPivot->SetPosition({0, 0, 0});
  }
  static Curve Linear() { return Curve({{0, 0, 1, 1}, {1, 1, 1, 1}}); }
  // An obstacle at world p: body (first child, scale 2 x 3 x 4), optionally a mark "Pos" at
  // local pos.
  ObstacleAnim* Obstacle(Vec3 p, std::optional<Vec3> pos = Vec3(-6, 0, 0), bool body = true) {
    Object* o = CreateObject("obstacle_piece");
    o->SetPosition(p);
    if (body) CreateObject("body", o)->SetLocalScale({2, 3, 4});
    if (pos) CreateObject("Pos", o)->SetLocalPosition(*pos);
    auto* a = o->AddComponent<ObstacleAnim>();
    a->aMoveIntro = Linear();
    a->aScaleIntro = Linear();
    a->EndScale = {2, 3, 4};
    return a;
  }
  static Vec3 BodyScale(ObstacleAnim* a) { return a->GetObject()->Child(0)->LocalScale(); }
};

TEST_F(ObstacleAnimTest, StaysFlatUntilInRangeByDistanceOrByForwardGap) {
  struct Case { Vec3 at; bool forward; bool moves; const char* what; };
  const Case cases[] = {
      {{20, 0, 23}, false, false, "3-D distance 30.5"},
      {{18, 0, 23}, false, true, "3-D distance 29.2"},
      {{40, 0, 29}, true, true, "forward gap 29, far to the side"},
      {{0, 0, 31}, true, false, "forward gap 31"},
      {{0, 0, -50}, true, true, "behind the pivot: a negative gap is in range"},
      {{0, 0, -50}, false, false, "behind the pivot by distance 50"},
  };
  std::vector<ObstacleAnim*> obstacles;
  for (const Case& c : cases) {
    obstacles.push_back(Obstacle(c.at));
    obstacles.back()->ForwardDistanceCheck = c.forward;
  }
  w.Frame();
  for (size_t i = 0; i < obstacles.size(); ++i) {
    EXPECT_EQ(obstacles[i]->MoveProgress() > 0, cases[i].moves) << cases[i].what;
    if (!cases[i].moves) {
      EXPECT_EQ(BodyScale(obstacles[i]), Vec3(0, 3, 0)) << "flat, keeping its height: " << cases[i].what;
      EXPECT_EQ(obstacles[i]->GetObject()->Position(), cases[i].at) << cases[i].what;
    }
  }
  // The run's add-on widens every obstacle's reach.
  gm->obst_ActivationObstaclesAdd = 1;
  w.Frame();
  EXPECT_GT(obstacles[0]->MoveProgress(), 0) << "30.5 < 31";
  EXPECT_EQ(obstacles[3]->MoveProgress(), 0) << "a forward gap of 31 is not below 31";
}

TEST_F(ObstacleAnimTest, RatesFollowTheForwardSpeedAndTheRunsFactors) {
  struct Case { float speed, moveAdd, scaleAdd, movePerSecond, scalePerSecond; };
  // At the defaults 40 x MoveSpeed and 80 x MoveSpeed per second.
  for (const Case c : {Case{0.1f, 1, 1, 4, 8}, Case{0.2f, 1, 1, 8, 16}, Case{0.2f, 0.5f, 1.5f, 4, 24}}) {
    gm->MoveSpeed = c.speed;
    gm->obst_MoveSpeedAdd = c.moveAdd;
    gm->obst_ScaleSpeedAdd = c.scaleAdd;
    ObstacleAnim* a = Obstacle({0, 0, 10});
    a->EndScale = {200, 3, 400};  // a long scale-in, so the rate can be read
    w.Frame();
    EXPECT_NEAR(a->MoveProgress(), c.movePerSecond / 30, 1e-4f) << c.speed;
    ASSERT_TRUE(a->Scaling()) << "the first step passes 0.1: " << a->MoveProgress();
    EXPECT_NEAR(a->ScaleProgress(), c.scalePerSecond / 30, 1e-4f) << c.speed;
    Destroy(a->GetObject());
  }
}

TEST_F(ObstacleAnimTest, SlidesAlongItsCurveToTheMarkAndGrowsWithoutSnapping) {
  gm->MoveSpeed = 0.05f;  // slide 2 per second, scale 4 per second
  ObstacleAnim* a = Obstacle({6, 0, 10});
  // Ease in: t = u^2 at u = 0.5 is 0.25.
  a->aMoveIntro = Curve({{0, 0, 0, 0}, {1, 1, 2, 2}});
  const Vec3 start = a->GetObject()->Position();
  for (int i = 0; i < 7; ++i) w.Frame();
  const float u = a->MoveProgress();
  ASSERT_GT(u, 0.4f);
  ASSERT_LT(u, 0.6f);
  const float t = a->aMoveIntro.Evaluate(u);
  EXPECT_NEAR(a->GetObject()->Position().x, start.x - 6 * t, 1e-4f);
  EXPECT_LT(t, u) << "eased, not linear";
  w.Frames(20);
  EXPECT_GE(a->MoveProgress(), 1);
  EXPECT_FALSE(a->Scaling());
  // The last pose is the eased value of the last step below 1, not the exact end.
  // Steps of 1/15: the last below 1 is at most 14/15, eased to 0.87 of the way.
  EXPECT_GT(a->GetObject()->Position().x, 0);
  EXPECT_LT(a->GetObject()->Position().x, 1);
  const Vec3 s = BodyScale(a);
  EXPECT_GT(s.x, 1.5f);
  EXPECT_LE(s.x, 2);
  EXPECT_EQ(s.y, 3);
}

TEST_F(ObstacleAnimTest, ASlideUnderWayFinishesWhenTheRunnersFallBack) {
  gm->MoveSpeed = 0.05f;
  ObstacleAnim* a = Obstacle({0, 0, 20});
  w.Frame();
  ASSERT_GT(a->MoveProgress(), 0);
  gm->PlayerPivot->SetPosition({0, 0, -100});
  w.Frames(30);
  EXPECT_GE(a->MoveProgress(), 1);
  const float done = a->MoveProgress();
  w.Frame();
  EXPECT_EQ(a->MoveProgress(), done) << "out of range once finished: no more steps";
}

TEST_F(ObstacleAnimTest, WithoutMarkItGrowsInPlaceAndWithoutChildrenNothingHappens) {
  ObstacleAnim* noMark = Obstacle({3, 0, 10}, std::nullopt);
  ObstacleAnim* bare = Obstacle({-3, 0, 10}, std::nullopt, false);
  w.Frames(10);
  EXPECT_EQ(noMark->GetObject()->Position(), Vec3(3, 0, 10));
  EXPECT_GT(BodyScale(noMark).x, 0) << "the scale-in still runs";
  EXPECT_EQ(bare->GetObject()->Position(), Vec3(-3, 0, 10));
  EXPECT_GT(bare->MoveProgress(), 0);
}

}  // namespace
