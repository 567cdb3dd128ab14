// The paint demo's controller without a window: a scripted input (the same lines --input reads)
// drives its keys, its panel (the GUI system runs without drawing) and its painting on a wall
// target in front of the camera; its fly camera is checked with held keys and buttons.
#include <gtest/gtest.h>

#include "engine/app/runtime.h"
#include "engine/gui/gui_system.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/random/random.h"
#include "paint/PaintExample.h"
#include "paint/PaintTarget.h"

using namespace engine;

namespace {

constexpr float kH = 960;  // screen height; the panel's points below are GUI pixels (y down)

// Where ImGui's default style puts the panel's widgets (centres, GUI pixels).
struct Point {
  float x, y;
};
constexpr Point kShowGui{17, 17}, kChannel0{50, 48}, kChannel1{130, 48}, kErase{195, 48}, kRandom{25, 71},
    kSingleClick{98, 71}, kClearOnClick{213, 71}, kIndexBrush{342, 71}, kSizeLeft{96, 94}, kSizeRight{252, 94},
    kClearAll{50, 117}, kOpenSpace{300, 600};

class PaintExampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogEcho(false);
    RandomSeed(3);
    Camera::screenSize = {540, kH};
    Camera::aspect = 540 / kH;
    rt_.AddSystem(std::make_unique<GuiSystem>(GuiSystemDesc{.draw = false}));
    // A wide wall 10 units in front of the camera: every cursor ray meets it.
    Object* wall = CreateObject("Wall");
    wall->SetPosition({0, 0, 10});
    wall->SetLocalScale({60, 60, 1});
    auto m = std::make_shared<Material>();
    m->shader = "Paint/Splat";
    wall->AddComponent<MeshRenderer>()->SetSharedMaterial(m);
    wall->AddComponent<MeshCollider>();
    wall_ = wall->AddComponent<PaintTarget>();
    Object* cam = CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>();
    demo_ = cam->AddComponent<PaintExample>();
    Run("");  // start-up
    wall_->SetEnabled(false);  // its queue keeps every splat for the checks
  }
  void TearDown() override { SetLogEcho(true); }

  // Runs a script to its last frame (plus one), as the app feeds it: a frame's lines before it.
  void Run(const std::string& script, uint64_t extraFrames = 1) {
    std::string err;
    auto s = InputScript::Parse(script, err);
    ASSERT_TRUE(s) << err;
    uint64_t last = s->events.empty() ? 0 : s->events.back().frame;
    for (uint64_t f = 0; f <= last + extraFrames; ++f) {
      rt_.input.BeginFrame();
      s->Apply(f, rt_.input);
      rt_.Frame(1.0f / 30);
    }
  }
  // A click on a panel point: move there, press, release.
  static std::string Click(Point p) {
    return "0 move " + std::to_string(p.x) + " " + std::to_string(kH - p.y) + "\n1 down\n2 up\n";
  }
  size_t Splats() const { return wall_->splatQueue.size(); }

  Runtime rt_;
  PaintTarget* wall_ = nullptr;
  PaintExample* demo_ = nullptr;
};

TEST_F(PaintExampleTest, StartUpTakesTheSplatsAtlasAndTheCameraAngles) {
  ASSERT_TRUE(demo_->brush->splatTexture);
  EXPECT_EQ(demo_->brush->splatTexture->width, 256);
  EXPECT_EQ(demo_->brush->splatsX, 4);
  EXPECT_EQ(demo_->brush->splatsY, 4);
  ASSERT_TRUE(demo_->cursorSwatch);
  EXPECT_EQ(demo_->cursorSwatch->width, 1);

  // Tilted up by 10 degrees (read back as 350) and turned by 30: pitch 10, yaw 30.
  Object* o = CreateObject("Up");
  o->SetRotation(Euler(-10, 30, 0));
  auto* up = o->AddComponent<PaintExample>();
  Run("");
  EXPECT_NEAR(up->rotationX, 30, 1e-3f);
  EXPECT_NEAR(up->rotationY, 10, 1e-3f);
}

TEST_F(PaintExampleTest, KeysAndButtonsChangeTheBrushAndTheOptions) {
  // channel -1: drawn at random, 0 or 1.
  struct Step {
    const char* what;
    std::string script;
    int channel;
    bool random, clearOnClick;
  } steps[] = {
      {"key 2", "0 key 2\n", 1, false, false},
      {"key 5 erases", "0 key 5\n", 4, false, false},
      {"key 1", "0 key 1\n", 0, false, false},
      {"Channel 1", Click(kChannel1), 1, false, false},
      {"Channel 0", Click(kChannel0), 0, false, false},
      {"Random on", Click(kRandom), -1, true, false},
      {"key 5 under Random: replaced in the same frame", "0 key 5\n", -1, true, false},
      {"Clear on Click on", Click(kClearOnClick), -1, true, true},
      {"Erase: channel 4, Random and Clear on Click off", Click(kErase), 4, false, false},
      {"Clear on Click on again", Click(kClearOnClick), 4, false, true},
      {"key 2 leaves the options alone", "0 key 2\n", 1, false, true},
  };
  for (const Step& s : steps) {
    Run(s.script);
    if (s.channel >= 0) {
      EXPECT_EQ(demo_->brush->splatChannel, s.channel) << s.what;
    } else {
      EXPECT_TRUE(demo_->brush->splatChannel == 0 || demo_->brush->splatChannel == 1) << s.what;
    }
    EXPECT_EQ(demo_->RandomChannel, s.random) << s.what;
    EXPECT_EQ(demo_->ClearOnClick, s.clearOnClick) << s.what;
  }
}

TEST_F(PaintExampleTest, TogglesAndTheSizeSliderAreBoundBothWays) {
  Run(Click(kSingleClick));
  EXPECT_TRUE(demo_->SingleShotClick);
  Run(Click(kIndexBrush));
  EXPECT_TRUE(demo_->IndexBrush);
  Run(Click(kSingleClick));
  EXPECT_FALSE(demo_->SingleShotClick);
  demo_->IndexBrush = false;  // set from outside: the panel shows it and a click sets it again
  Run(Click(kIndexBrush));
  EXPECT_TRUE(demo_->IndexBrush);

  Run(Click(kSizeRight));
  EXPECT_NEAR(demo_->brush->splatScale, 5, 0.1f);
  Run(Click(kSizeLeft));
  EXPECT_NEAR(demo_->brush->splatScale, 0.1f, 0.1f);
  EXPECT_GE(demo_->brush->splatScale, 0.1f);

  // The toggle without a label hides the panel: its buttons no longer act.
  Run(Click(kShowGui));
  EXPECT_FALSE(demo_->showGui);
  Run(Click(kChannel1));
  EXPECT_EQ(demo_->brush->splatChannel, 0);
  Run(Click(kShowGui));
  EXPECT_TRUE(demo_->showGui);
}

TEST_F(PaintExampleTest, HoldingPaintsEveryFrameAndSingleClickOncePerPress) {
  const std::string hold = "0 move 300 500\n1 down\n6 up\n8 down\n10 up\n";  // five frames, then two
  Run(hold);
  EXPECT_EQ(Splats(), 7u);
  for (const Splat& s : wall_->splatQueue) EXPECT_EQ(s.brush, demo_->brush);

  wall_->splatQueue.clear();
  demo_->SingleShotClick = true;
  Run(hold);
  EXPECT_EQ(Splats(), 2u) << "once per press";

  // A click on a panel button paints at the cursor too.
  wall_->splatQueue.clear();
  demo_->SingleShotClick = false;
  Run(Click(kChannel1));
  EXPECT_EQ(demo_->brush->splatChannel, 1);
  EXPECT_EQ(Splats(), 1u);
  Run(Click(kOpenSpace));
  EXPECT_EQ(Splats(), 2u);
}

TEST_F(PaintExampleTest, IndexBrushStepsThroughTheCellsAndWraps) {
  demo_->IndexBrush = true;
  ASSERT_EQ(demo_->brush->splatIndex, -1);
  Run("0 move 300 500\n1 down\n20 up\n");  // 19 paints
  ASSERT_EQ(Splats(), 19u);
  // The first cell is random; then 0, 1, ..., 15, then 16 wraps to 0, then 1.
  const int want[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1};
  for (size_t i = 1; i < 19; ++i) {
    const Vec4 sb = wall_->splatQueue[i].scaleBias;
    int cell = static_cast<int>(std::lround(sb.w * 4)) * 4 + static_cast<int>(std::lround(sb.z * 4));
    EXPECT_EQ(cell, want[i - 1]) << "paint " << i;
  }
  EXPECT_EQ(demo_->brush->splatIndex, 2);
}

// A clear marks the paint as changed, so the panel's next pick reads the paint back again.
TEST_F(PaintExampleTest, ClearAllAndClearOnClickClearEveryTarget) {
  wall_->SetupPaint();
  Run("0 move 300 500\n");
  const int idle = wall_->readBacks;
  ASSERT_GT(idle, 0) << "the panel picks under the cursor";
  Run("0 move 300 500\n");
  EXPECT_EQ(wall_->readBacks, idle) << "nothing changed: no read-back";

  Run(Click(kClearAll));
  EXPECT_EQ(wall_->readBacks, idle + 1);
  EXPECT_EQ(Splats(), 1u) << "the click painted too; a clear leaves the queue";

  Run("0 move 300 500\n1 down\n3 up\n");
  EXPECT_EQ(wall_->readBacks, idle + 1) << "painting alone only queues";
  demo_->ClearOnClick = true;
  Run("0 move 300 500\n1 down\n3 up\n");
  EXPECT_EQ(wall_->readBacks, idle + 3) << "a clear before each of the two paints";
  EXPECT_EQ(Splats(), 5u);
}

TEST_F(PaintExampleTest, WithoutAMainCameraEveryCursorOperationSaysSo) {
  CurrentScene().Find("Main Camera")->SetTag("Untagged");
  LogCapture capture;
  Run("0 move 300 500\n1 down\n2 up\n", 0);
  // Frame 1 paints once; each of the three frames' two GUI passes asks for the colour and the channel.
  int warnings = 0;
  for (const std::string& t : capture.Texts(LogLevel::Info)) warnings += t == "Warning: No Main Camera tagged";
  EXPECT_EQ(warnings, 1 + 3 * 2 * 2);
  EXPECT_EQ(Splats(), 0u);
  EXPECT_EQ(demo_->cursorSwatch->GetPixel(0, 0), (Color{0, 0, 0, 1}));
}

// ---- The fly camera ---------------------------------------------------------------------------
struct FlyCase {
  const char* what;
  bool right, middle;
  std::vector<Key> keys;
  float scroll;
  Vec2 mouseDelta;
  Vec3 moved;  // after one frame of 1/30 s from the origin, looking along +z
};

class FlyCameraTest : public ::testing::TestWithParam<FlyCase> {};

TEST_P(FlyCameraTest, MovesAsTheKeysAndButtonsSay) {
  const FlyCase& c = GetParam();
  Runtime rt;
  Object* cam = CreateObject("Cam");
  auto* demo = cam->AddComponent<PaintExample>();
  rt.Frame(1.0f / 30);  // start
  rt.input.BeginFrame();
  rt.input.held[1] = c.right;
  rt.input.held[2] = c.middle;
  for (Key k : c.keys) rt.input.PressKey(k);
  rt.input.scroll = c.scroll;
  rt.input.mouseDelta = c.mouseDelta;
  rt.Frame(1.0f / 30);
  EXPECT_NEAR(glm::distance(cam->Position(), c.moved), 0, 1e-4f) << c.what << ": at " << cam->Position().x << ", "
                                                                  << cam->Position().y << ", " << cam->Position().z;
  (void)demo;
}

const float kStep = 10.0f / 30;  // normalMoveSpeed for one frame
INSTANTIATE_TEST_SUITE_P(
    PaintExample, FlyCameraTest,
    ::testing::Values(
        FlyCase{"W without the right button", false, false, {Key::W}, 0, {0, 0}, {0, 0, 0}},
        FlyCase{"W", true, false, {Key::W}, 0, {0, 0}, {0, 0, kStep}},
        FlyCase{"S and A", true, false, {Key::S, Key::A}, 0, {0, 0}, {-kStep, 0, -kStep}},
        FlyCase{"D with Shift", true, false, {Key::D, Key::LeftShift}, 0, {0, 0}, {3 * kStep, 0, 0}},
        FlyCase{"W with Ctrl", true, false, {Key::W, Key::RightControl}, 0, {0, 0}, {0, 0, kStep / 4}},
        FlyCase{"Shift and Ctrl: Ctrl wins", true, false, {Key::W, Key::LeftShift, Key::LeftControl}, 0, {0, 0},
                {0, 0, 2.5f / 30}},
        FlyCase{"Q climbs without Shift's speed", true, false, {Key::Q, Key::LeftShift}, 0, {0, 0}, {0, 4.0f / 30, 0}},
        FlyCase{"E sinks", true, false, {Key::E}, 0, {0, 0}, {0, -4.0f / 30, 0}},
        FlyCase{"Q without the right button", false, false, {Key::Q}, 0, {0, 0}, {0, 0, 0}},
        FlyCase{"the wheel zooms along forward", false, false, {}, 0.2f, {0, 0}, {0, 0, 1}},
        FlyCase{"the middle button pans against the mouse", false, true, {}, 0, {20, -40},
                {-1 * 50.0f / 30, 2 * 50.0f / 30, 0}}));

TEST(PaintExampleTurn, TheRightButtonTurnsYawThenPitchClampedAtNinety) {
  Runtime rt;
  Object* cam = CreateObject("Cam");
  auto* demo = cam->AddComponent<PaintExample>();
  rt.Frame(1.0f / 30);
  auto turn = [&](Vec2 pixels) {
    rt.input.BeginFrame();
    rt.input.held[1] = true;
    rt.input.mouseDelta = pixels;
    rt.Frame(1.0f / 30);
  };
  turn({150, 0});  // 7.5 axis units x 360 degrees x 1/30 s = 90 degrees to the right
  EXPECT_NEAR(demo->rotationX, 90, 1e-3f);
  EXPECT_NEAR(glm::distance(cam->Forward(), Vec3(1, 0, 0)), 0, 1e-4f);
  turn({0, 50});  // 30 degrees up
  EXPECT_NEAR(demo->rotationY, 30, 1e-3f);
  EXPECT_NEAR(cam->Forward().y, 0.5f, 1e-4f);
  EXPECT_GT(cam->Forward().x, 0.8f) << "pitch acts in the frame already turned";
  turn({0, 1000});
  EXPECT_FLOAT_EQ(demo->rotationY, 90);
  turn({0, -10000});
  EXPECT_FLOAT_EQ(demo->rotationY, -90);
}

}  // namespace
