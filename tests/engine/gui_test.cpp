// The immediate-mode GUI: passes per frame, clicks from the runtime's input (as scripts feed it),
// the no-op form without a GUI system, and a drawn panel on the GL device.
#include "engine/gui/gui.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/app/runtime.h"
#include "engine/app/window.h"
#include "engine/gui/gui_system.h"
#include "engine/log/log.h"
#include "engine/render/device.h"
#include "engine/render/render_system.h"
#include "support/gl_context.h"

using namespace engine;

namespace {

// A button "Press" at the top left, then a toggle under it, then a slider.
class Panel final : public ComponentOf<Panel> {
 public:
  static constexpr const char* kTypeName = "Panel";
  void OnGUI() override {
    passes.push_back(gui::Pass());
    gui::BeginVertical("box");
    if (gui::Button("Press")) ++clicks;
    on = gui::Toggle(on, "On");
    value = gui::HorizontalSlider(value, 0.1f, 5);
    gui::BeginHorizontal();
    gui::Label("left");
    gui::Box("right");
    gui::EndHorizontal();
    gui::EndVertical();
  }
  std::vector<int> passes;
  int clicks = 0;
  bool on = false;
  float value = 1;
};

// Leaves its layout open.
struct Open final : ComponentOf<Open> {
  static constexpr const char* kTypeName = "Open";
  void OnGUI() override {
    gui::BeginVertical("box");
    gui::BeginHorizontal();
    gui::Label("left open");
  }
};

// A boxed text at the top left and a texture in the bottom-left 32 x 32 pixels.
struct Swatch final : ComponentOf<Swatch> {
  static constexpr const char* kTypeName = "Swatch";
  void OnGUI() override {
    gui::BeginVertical("box");
    gui::Box("CURSOR CHANNEL:-1");
    gui::EndVertical();
    gui::DrawTexture({0, gui::ScreenHeight() - 32, 32, 32}, tex);
  }
  TextureRef tex = std::make_shared<Texture>();
};

// Pointer at a GUI point (y downward) of a screen of the default size.
void PointAt(InputState& in, float x, float y) { in.mouse = Vec2(x, Camera::screenSize.y - y); }

// With ImGui's default style the box's padding (8) and the panel's (8) put the button at 16..,
// its row 19 pixels high; the toggle's row starts 4 pixels under it.
constexpr float kButtonX = 22, kButtonY = 22, kToggleX = 24, kToggleY = 45;

TEST(Gui, WithoutAGuiSystemEveryCallIsANoOp) {
  Runtime rt;
  EXPECT_FALSE(gui::Available());
  EXPECT_EQ(gui::Pass(), -1);
  auto* p = CreateObject("P")->AddComponent<Panel>();
  p->on = true;
  p->value = 7;  // outside the slider's range: a no-op leaves it alone
  rt.Frame(1.0f / 30);
  EXPECT_EQ(p->passes, (std::vector<int>{-1, -1}));  // OnGUI still runs in each pass
  EXPECT_TRUE(p->on);
  EXPECT_FLOAT_EQ(p->value, 7);
  EXPECT_EQ(p->clicks, 0);
}

TEST(Gui, EveryFrameRunsTheConfiguredPassesInOrder) {
  Runtime rt;
  rt.AddSystem(std::make_unique<GuiSystem>(GuiSystemDesc{.draw = false}));
  auto* p = CreateObject("P")->AddComponent<Panel>();
  rt.Frame(1.0f / 30);
  rt.guiPasses = 3;
  rt.Frame(1.0f / 30);
  EXPECT_EQ(p->passes, (std::vector<int>{0, 1, 0, 1, 2}));
  EXPECT_EQ(gui::Pass(), -1);  // outside the passes
  EXPECT_FLOAT_EQ(p->value, 1);
}

TEST(Gui, AClickCountsOnceAFrameWhetherItSpansFramesOrOne) {
  Runtime rt;
  rt.AddSystem(std::make_unique<GuiSystem>(GuiSystemDesc{.draw = false}));
  auto* p = CreateObject("P")->AddComponent<Panel>();
  auto frame = [&] {
    rt.Frame(1.0f / 30);
    rt.input.BeginFrame();
  };
  PointAt(rt.input, kButtonX, kButtonY);
  frame();
  frame();  // auto-sized panels lay out on their first frame
  rt.input.PressPointer();
  frame();
  EXPECT_EQ(p->clicks, 0) << "a button fires on release";
  rt.input.ReleasePointer();
  frame();
  EXPECT_EQ(p->clicks, 1);
  frame();
  EXPECT_EQ(p->clicks, 1);

  // Down and up within one frame (a scripted tap): the two passes see the press, then the release.
  rt.input.PressPointer();
  rt.input.ReleasePointer();
  frame();
  EXPECT_EQ(p->clicks, 2);

  // Pressed on the button, released elsewhere: no click.
  rt.input.PressPointer();
  frame();
  PointAt(rt.input, 300, 600);
  rt.input.ReleasePointer();
  frame();
  EXPECT_EQ(p->clicks, 2);

  // A toggle flips on a click and back on the next.
  PointAt(rt.input, kToggleX, kToggleY);
  for (bool want : {true, false}) {
    rt.input.PressPointer();
    frame();
    rt.input.ReleasePointer();
    frame();
    EXPECT_EQ(p->on, want);
  }
  EXPECT_EQ(p->clicks, 2);
}

TEST(Gui, UnbalancedLayoutIsClosedAndReported) {
  Runtime rt;
  rt.AddSystem(std::make_unique<GuiSystem>(GuiSystemDesc{.draw = false}));
  CreateObject("O")->AddComponent<Open>();
  SetLogEcho(false);
  LogCapture capture;
  rt.Frame(1.0f / 30);
  rt.Frame(1.0f / 30);
  int errors = 0;
  for (auto& line : capture.Lines())
    if (line.level == LogLevel::Error && line.text.find("no matching End") != std::string::npos) ++errors;
  EXPECT_EQ(errors, 1) << "reported once, not every pass";
}

// Drawn by the GL device: the panel's box at the top left and a texture at the bottom left.
TEST(Gui, DrawsOverTheSceneOnTheGlDevice) {
  SetLogEcho(false);
  auto gl = testsupport::OpenGl(240, 320);
  if (!gl.device) GTEST_SKIP() << gl.error;
  {
    Runtime rt;
    auto* render = static_cast<RenderSystem*>(rt.AddSystem(std::make_unique<RenderSystem>(std::move(gl.device))));
    render->SetDrawableSize(240, 320);
    auto* gs = static_cast<GuiSystem*>(rt.AddSystem(std::make_unique<GuiSystem>()));
    ASSERT_TRUE(gs->Drawing());
    Object* cam = CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>()->background = {0, 0, 1, 1};
    auto* sw = CreateObject("S")->AddComponent<Swatch>();
    sw->tex->Resize(1, 1);
    sw->tex->SetPixel(0, 0, {1, 0, 0, 1});
    sw->tex->Apply();
    rt.Frame(1.0f / 30);
    rt.Frame(1.0f / 30);
    EXPECT_GT(gs->LastVertexCount(), 0);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(render->Device().ReadPixels(px, w, h));
    auto at = [&](int x, int y) {  // y from the top
      const uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
      return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(16, h - 16), (std::array<int, 3>{255, 0, 0})) << "the swatch at the bottom left";
    EXPECT_EQ(at(120, 200), (std::array<int, 3>{0, 0, 255})) << "the scene elsewhere";
    auto box = at(10, 10);
    EXPECT_NE(box, (std::array<int, 3>{0, 0, 255})) << "the panel's box at the top left";
  }
}

}  // namespace
