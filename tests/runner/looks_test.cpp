// Colour cycling and camera turns.
#include "runner_world.h"

#include "engine/render/render.h"

using namespace engine;

namespace {

// The manager is disabled, yet colour blends and camera turns still advance with Frames. The tests
// count those frames, plus the first step that is made inside the call that starts a change.
struct LooksTest : ::testing::Test {
  RunnerWorld w;
  GameManager* gm = nullptr;
  void SetUp() override {
    gm = &w.Load();
    gm->SetEnabled(false);
  }
  // Runs the running blend to its end.
  void FinishBlend() { w.Frames(20); }
  // Alpha is not compared, and the tolerance takes up rounding in the blends.
  bool Same(const Color& a, const Color& b) {
    return std::abs(a.r - b.r) < 1e-4f && std::abs(a.g - b.g) < 1e-4f && std::abs(a.b - b.b) < 1e-4f;
  }
};

}  // namespace

TEST_F(LooksTest, CycleStepsThroughAllButTheLastEntryOfCm1) {
  ASSERT_EQ(gm->cm_1.size(), 5u);
  ASSERT_EQ(gm->cId, 0);
  std::vector<int> ids;
  for (int i = 0; i < 6; ++i) {
    gm->ColorsNext();
    FinishBlend();
    ids.push_back(gm->cId);
    EXPECT_TRUE(Same(gm->Char1bMat->MainColor(), gm->cm_1[static_cast<size_t>(gm->cId)]->MainColor())) << i;
    EXPECT_TRUE(Same(gm->Char2bMat->MainColor(), gm->cm_2[static_cast<size_t>(gm->cId)]->MainColor())) << i;
  }
  // With 5 entries the index wraps after 3, so entry 4 is never chosen.
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 0, 1, 2}));
}

TEST_F(LooksTest, RainbowPairsAreConsecutiveEntries) {
  gm->ColorType = 1;
  // Each pair is the new index and the one after it, and both wrap at 4: index 3 is paired with 0.
  const std::pair<int, int> want[] = {{1, 2}, {2, 3}, {3, 0}, {0, 1}};
  for (auto [a, b] : want) {
    gm->ColorsNext();
    FinishBlend();
    EXPECT_TRUE(Same(gm->Char1bMat->MainColor(), gm->cm_Rainbow[static_cast<size_t>(a)]->MainColor())) << a;
    EXPECT_TRUE(Same(gm->Char2bMat->MainColor(), gm->cm_Rainbow[static_cast<size_t>(b)]->MainColor())) << b;
  }
}

TEST_F(LooksTest, ShortListsSkipTheChangeAndNoListStopsNothing) {
  const Color before = gm->Char2bMat->MainColor();
  // Index 1 is now past the end of cm_2. The index still moves on to 1, but the colours stay as
  // they were.
  gm->cm_2.resize(1);  // no second colour for pair 1
  gm->ColorsNext();
  FinishBlend();
  EXPECT_EQ(gm->cId, 1);
  EXPECT_TRUE(Same(gm->Char2bMat->MainColor(), before));
  // With cm_1 empty there is no index to move to, so cId keeps its 1.
  gm->cm_1.clear();
  gm->OndulateStep = 1;
  gm->loopsFinished = 0;
  gm->ColorsNext();
  EXPECT_EQ(gm->loopsFinished, 1) << "a swing crossing still counts";
  EXPECT_EQ(gm->cId, 1);
}

// t grows by 2/30 per step, the first one inside the call. After 6 steps t is 0.4 and the second
// phase is (0.4 - 0.35) * 2 = 0.1 of the way from the mix to the new colour. That phase is
// complete at 0.85, which step 14 passes with 0.93.
TEST_F(LooksTest, BlendHeadsForTheMixThenTheNewPairAndTakesHalfASecond) {
  const Color mix = Lerp(gm->cm_1[1]->MainColor(), gm->cm_2[1]->MainColor(), 0.5f);
  const Color from1 = gm->Char1bMat->MainColor();
  gm->ColorsNext();  // first step inside a frame step: t = 1/30 * 2
  float t = 2.0f / 30;
  EXPECT_TRUE(Same(gm->Char1bMat->MainColor(), Lerp(from1, mix, 2 * t)));
  EXPECT_NEAR(gm->Char1bMat->GetFloat("_Glossiness"), 0.88f * 2 * t, 1e-4f);
  w.Frames(5);  // t = 0.4: phase 2, from the mix itself
  t = 12.0f / 30;
  EXPECT_TRUE(Same(gm->Char1bMat->MainColor(), Lerp(mix, gm->cm_1[1]->MainColor(), (t - 0.35f) * 2)));
  w.Frames(8);  // t = 0.93 > 0.85: arrived
  EXPECT_TRUE(Same(gm->Char1bMat->MainColor(), gm->cm_1[1]->MainColor()));
}

TEST_F(LooksTest, ANewChangeStartsFromTheColoursOfThatMoment) {
  gm->ColorsNext();
  w.Frames(2);
  const Color midway = gm->Char1bMat->MainColor();
  // The earlier blend must stop here, or two of them would write the same material. The new one
  // starts at t = 2/30, so it is 4/30 of the way from the midway colour to its mix.
  gm->ColorsNext();  // pair 2, from midway
  const Color mix2 = Lerp(gm->cm_1[2]->MainColor(), gm->cm_2[2]->MainColor(), 0.5f);
  EXPECT_TRUE(Same(gm->Char1bMat->MainColor(), Lerp(midway, mix2, 4.0f / 30)));
  FinishBlend();
  EXPECT_TRUE(Same(gm->Char1bMat->MainColor(), gm->cm_1[2]->MainColor()));
}

namespace {

struct CameraTurnTest : LooksTest {
  Quat Preset(int i) {
    Vec3 e = gm->camRotations[static_cast<size_t>(i)];
    return Euler(e.x, e.y, 0);
  }
  // Returns the size of the dot product and not an angle: 1 means the same rotation and smaller
  // means further apart. The absolute value is needed because q and -q are the same rotation. A
  // result above 0.99999 means within about half a degree.
  float Angle(Quat a, Quat b) { return std::abs(glm::dot(a, b)); }
};

}  // namespace

TEST_F(CameraTurnTest, FirstTouchTurnsFromPresetZeroToOneInAThirdOfASecondDuringTheIntro) {
  ASSERT_EQ(gm->camRotations.size(), 4u);
  EXPECT_GT(Angle(gm->mCam->Rotation(), Preset(0)), 0.99999f) << "the reset put it on preset 0";
  // With Moving at 1 a turn advances by 3 per second, or 0.1 per step. The call makes the first
  // step, so 8 frames reach 0.9 and the ninth completes it.
  gm->Moving = 1;
  gm->camRotationId = 0;
  gm->CamNextRotation();
  EXPECT_EQ(gm->camRotationId, 1);
  w.Frames(8);  // t = 9 / 30 * 3 = 0.9
  EXPECT_LT(Angle(gm->mCam->Rotation(), Preset(1)), 0.99999f);
  w.Frames(1);  // t = 1
  EXPECT_GT(Angle(gm->mCam->Rotation(), Preset(1)), 0.99999f);
}

// With Moving at 2 the turn advances by 1/30 per step. The view angle is done at step 15, t = 0.5,
// while the rotation needs all 30.
TEST_F(CameraTurnTest, TurnTakesOneSecondWhileRunningAndTheFieldOfViewArrivesAtHalf) {
  gm->Moving = 2;
  gm->camFov = 80;
  gm->camRotationId = 0;
  gm->CamNextRotation();
  Camera* cam = Camera::Main();
  w.Frames(13);  // t = 14 / 30
  EXPECT_LT(cam->fieldOfView, 80);
  w.Frames(1);  // t = 0.5
  EXPECT_NEAR(cam->fieldOfView, 80, 1e-3f);
  EXPECT_LT(Angle(gm->mCam->Rotation(), Preset(1)), 0.99999f);
  w.Frames(15);
  EXPECT_GT(Angle(gm->mCam->Rotation(), Preset(1)), 0.99999f);
}

TEST_F(CameraTurnTest, NextPresetWrapsAndANewTurnStartsFromTheCurrentRotation) {
  gm->Moving = 2;
  gm->camRotationId = 3;
  gm->CamNextRotation();
  EXPECT_EQ(gm->camRotationId, 0);
  w.Frames(30);
  gm->CamNextRotation();  // to preset 1
  w.Frames(10);
  const Quat midway = gm->mCam->Rotation();
  gm->CamNextRotation();  // to preset 2, from midway: the first step moves only a little
  // The limit is looser than elsewhere, about 5 degrees, as the first step already turns a little.
  // A turn that restarted from a preset would jump further.
  EXPECT_GT(Angle(gm->mCam->Rotation(), midway), 0.999f);
  w.Frames(30);
  EXPECT_GT(Angle(gm->mCam->Rotation(), Preset(2)), 0.99999f);
  gm->camRotations.clear();
  gm->CamNextRotation();
  EXPECT_EQ(gm->camRotationId, 2) << "an empty list does nothing";
}
