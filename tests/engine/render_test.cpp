// Render tests: a fixture scene built in code, drawn by the GL device on SDL's offscreen driver
// (Mesa's software GL under ctest), and checked by what the picture must show, not byte for byte.
// They skip (GTEST_SKIP) only when no GL context can be made at all, and say why.
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>

#include "engine/app/runtime.h"
#include "engine/app/window.h"
#include "engine/log/log.h"
#include "engine/render/device.h"
#include "engine/render/render_system.h"
#include "engine/render/text.h"
#include "engine/ui/ui.h"
#include "support/gl_context.h"

using namespace engine;

namespace {

// The size asked for. The tests measure with w_ and h_, which come from the picture actually read
// back.
constexpr int kW = 160, kH = 240;

struct Rgb {
  int r, g, b;
};

// Queue 2000 is the opaque default; blended materials pass 3000 so that they draw after what lies
// behind them. The returned reference can be kept and changed between frames.
MaterialRef Mat(const std::string& shader, Color c, int queue = 2000) {
  auto m = std::make_shared<Material>();
  m->name = shader + " test";
  m->shader = shader;
  m->renderQueue = queue;
  m->SetColor("_Color", c);
  return m;
}

// Gives each test a window, a runtime with a GL render system, and a main camera at z = -10
// looking toward +z. Tests build objects, call Draw, and then inspect the pixels through At, Share
// and ScreenBox, which all rely on the last Draw.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogEcho(false);
    auto gl = testsupport::OpenGl(kW, kH);
    // Skipping in SetUp returns at once and the test body does not run. TearDown still does, and
    // resetting the empty pointers there is harmless.
    if (!gl.device) GTEST_SKIP() << gl.error;
    window_ = std::move(gl.window);
    rt_ = std::make_unique<Runtime>();
    render_ = static_cast<RenderSystem*>(rt_->AddSystem(std::make_unique<RenderSystem>(std::move(gl.device))));
    int w = 0, h = 0;
    window_->DrawableSize(w, h);
    // Set from the window's drawable size in pixels, which need not equal the window size that was
    // asked for.
    render_->SetDrawableSize(w, h);
    camObj_ = CreateObject("Main Camera");
    camObj_->SetTag("MainCamera");
    camObj_->SetPosition({0, 0, -10});
    cam_ = camObj_->AddComponent<Camera>();
    cam_->background = {0.1f, 0.2f, 0.8f, 1};
    cam_->fieldOfView = 60;
  }
  void TearDown() override {
    // The runtime goes first because it owns the render system and its GL device, and the device
    // needs the window's context to release its objects. The members are declared in the order
    // that gives the same result by default.
    rt_.reset();
    window_.reset();
  }

  // Draws one frame and reads it back (row 0 at the top).
  void Draw() {
    rt_->Frame(1.0f / 30);
    // A failed ASSERT here leaves Draw but not the calling test, which then goes on with the old
    // pixels.
    ASSERT_TRUE(render_->Device().ReadPixels(px_, w_, h_));
  }
  // Pixels are four bytes each, row by row. There is no bounds check: x and y must lie inside the
  // picture, and Draw must have run before. Alpha is dropped.
  Rgb At(int x, int y) const {  // y from the top
    const uint8_t* p = px_.data() + (static_cast<size_t>(y) * w_ + x) * 4;
    return {p[0], p[1], p[2]};
  }
  // Compares per channel; the default tolerance of 3 steps out of 255 absorbs rounding in the
  // shader and framebuffer.
  static bool Near(Rgb a, Rgb b, int tol = 3) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
  }
  // Pixel rectangle (top-down rows) that a world-space box covers, from the camera's own mapping.
  void ScreenBox(Vec3 lo, Vec3 hi, int& x0, int& y0, int& x1, int& y1) const {
    Vec2 mn(1e9f), mx(-1e9f);
    for (int i = 0; i < 8; ++i) {
      // The bits of i choose the corner: i = 5 (binary 101) takes hi.x, lo.y and hi.z. All eight
      // corners are needed because perspective can make any of them the outermost.
      Vec3 c((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
      Vec3 v = cam_->WorldToViewportPoint(c);
      mn = glm::min(mn, Vec2(v));
      mx = glm::max(mx, Vec2(v));
    }
    x0 = static_cast<int>(mn.x * w_);
    x1 = static_cast<int>(mx.x * w_);
    // Viewport y grows upward while rows count downward, so the largest y gives the top row y0 and
    // the smallest gives y1.
    y0 = static_cast<int>((1 - mx.y) * h_);
    y1 = static_cast<int>((1 - mn.y) * h_);
  }
  // Share of pixels in a rectangle that satisfy pred.
  template <class F>
  double Share(int x0, int y0, int x1, int y1, F pred) const {
    int hit = 0, all = 0;
    // Clipping to the picture lets callers pass rectangles that reach past its edges without
    // reading outside px_.
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) {
        ++all;
        hit += pred(At(x, y)) ? 1 : 0;
      }
    // An empty rectangle gives 0.0 instead of dividing by zero. A test that expects 0 therefore
    // needs to know that its rectangle holds pixels.
    return all ? static_cast<double>(hit) / all : 0.0;
  }
  // Places a renderer with one material slot; a null material is allowed and leaves that slot
  // empty. The default cube has side 1, so scale is also its size in world units.
  Object* Box(const std::string& name, Vec3 pos, Vec3 scale, MaterialRef m, const std::string& mesh = "cube") {
    Object* o = CreateObject(name);
    o->SetPosition(pos);
    o->SetLocalScale(scale);
    auto* r = o->AddComponent<MeshRenderer>();
    r->mesh = mesh;
    r->SetSharedMaterial(std::move(m));
    return o;
  }

  std::unique_ptr<Window> window_;
  std::unique_ptr<Runtime> rt_;
  RenderSystem* render_ = nullptr;
  Object* camObj_ = nullptr;
  Camera* cam_ = nullptr;
  std::vector<uint8_t> px_;
  int w_ = 0, h_ = 0;
  // The camera background in bytes: 0.1, 0.2 and 0.8 times 255 are 25.5, 51 and 204. Change this
  // together with the colour in SetUp.
  const Rgb bg_{26, 51, 204};
};

TEST_F(RenderTest, BackgroundTakesTheCameraColour) {
  Draw();
  for (auto [x, y] : {std::pair{0, 0}, {w_ - 1, 0}, {0, h_ - 1}, {w_ - 1, h_ - 1}, {w_ / 2, h_ / 2}})
    EXPECT_TRUE(Near(At(x, y), bg_)) << x << "," << y;
  // The camera is read anew each frame, so the next Draw must show the change; 0.5 x 255 = 127.5
  // rounds to 128.
  cam_->background = {1, 0.5f, 0, 1};
  Draw();
  EXPECT_TRUE(Near(At(w_ / 2, h_ / 2), {255, 128, 0}));
}

TEST_F(RenderTest, ObjectOfKnownColourCoversItsScreenArea) {
  Box("red", {0, 0, 0}, {2, 2, 2}, Mat("Unlit", {1, 0, 0, 1}));
  Draw();
  int x0, y0, x1, y1;
  // Both corners carry z = -1, which flattens the box to its near face. That face is the largest
  // on screen and hides the rest of the cube.
  ScreenBox({-1, -1, -1}, {1, 1, -1}, x0, y0, x1, y1);  // the face toward the camera
  // Makes sure the rectangle is large enough to stay non-empty after the two-pixel inset below.
  ASSERT_GT(x1 - x0, 10);
  auto red = [](Rgb p) { return p.r > 250 && p.g < 5 && p.b < 5; };
  // The inset leaves out edge pixels, where truncating to whole pixels may be off by one.
  EXPECT_GT(Share(x0 + 2, y0 + 2, x1 - 2, y1 - 2, red), 0.99);
  // Outside the box (with a margin) it is background.
  EXPECT_EQ(Share(0, 0, w_, y0 - 3, red), 0.0);
  EXPECT_EQ(Share(0, y1 + 3, w_, h_, red), 0.0);
  EXPECT_TRUE(Near(At(x0 - 4, (y0 + y1) / 2), bg_));
  EXPECT_TRUE(Near(At(x1 + 4, (y0 + y1) / 2), bg_));
}

TEST_F(RenderTest, ScreenRaysAndViewportPointsAgreeWithThePicture) {
  // A small box off centre; the ray through the pixel where it shows passes through it, and its
  // viewport point is where its pixels are.
  Vec3 pos{2, 3, 4};
  Box("target", pos, {0.5f, 0.5f, 0.5f}, Mat("Unlit", {1, 1, 0, 1}));
  Draw();
  Vec3 v = cam_->WorldToViewportPoint(pos);
  int px = static_cast<int>(v.x * w_), py = static_cast<int>((1 - v.y) * h_);
  ASSERT_TRUE(Near(At(px, py), {255, 255, 0})) << px << "," << py;
  Vec3 origin, dir;
  // The ray takes screen coordinates with y counted from the bottom and aims at the pixel's
  // centre. For row py = 0 that gives h_ - 0.5, the middle of the top row.
  cam_->ScreenPointToRay(Vec2(px + 0.5f, h_ - py - 0.5f), origin, dir);
  // Projects the box centre onto the ray to find the ray's nearest point; this needs dir to have
  // unit length. The limit of 0.15 is below the box's half size of 0.25, so a passing ray does go
  // through it.
  Vec3 closest = origin + dir * glm::dot(pos - origin, dir);
  EXPECT_LT(glm::length(closest - pos), 0.15f);
}

TEST_F(RenderTest, StandardShaderIsLitBrightAndKeepsItsHue) {
  auto m = Mat("Standard", {0.2f, 0.8f, 0.3f, 1});
  Box("green", {0, 0, 0}, {2, 2, 2}, m);
  Draw();
  Rgb c = At(w_ / 2, h_ / 2);
  // Lighting decides the exact values, so the test asks for brightness and for green at least
  // twice red and blue, not for one fixed colour.
  EXPECT_GT(c.g, 130);
  EXPECT_GT(c.g, 2 * c.r);
  EXPECT_GT(c.g, 2 * c.b);
  // Emission adds light; height fog below y = 0 tints toward its colour.
  m->SetColor("_EmissionColor", {0.5f, 0, 0, 1});
  Draw();
  EXPECT_GT(At(w_ / 2, h_ / 2).r, c.r + 100);
}

TEST_F(RenderTest, TransparentObjectBlendsOverWhatIsBehind) {
  Box("red", {0, 0, 0}, {2, 2, 2}, Mat("Unlit", {1, 0, 0, 1}));
  // A half-transparent green plate in front, wider than the cube.
  Box("glass", {0, 0, -2}, {4, 1, 0.1f}, Mat("Unlit", {0, 1, 0, 0.5f}, 3000));
  Draw();
  int x0, y0, x1, y1;
  // The plate's near face lies at z = -2 - 0.05, half its thickness in front of its centre.
  ScreenBox({-2, -0.5f, -2.05f}, {2, 0.5f, -2.05f}, x0, y0, x1, y1);
  int cy = (y0 + y1) / 2;
  // Half green over full red: 0.5 x 255 in both channels gives 128, 128, 0. This needs the cube to
  // be drawn first, which the plate's queue of 3000 ensures.
  EXPECT_TRUE(Near(At(w_ / 2, cy), {128, 128, 0}, 4)) << At(w_ / 2, cy).r << " " << At(w_ / 2, cy).g;
  // Over the background, off the cube.
  Rgb side = At(x0 + 2, cy);
  // The same blend over the background (26, 51, 204): red 13, green 25.5 + 127.5 = 153, blue 102.
  EXPECT_TRUE(Near(side, {13, 153, 102}, 4)) << side.r << " " << side.g << " " << side.b;
}

TEST_F(RenderTest, SharedMaterialChangeRecoloursEveryUserButACopyStaysOwn) {
  auto shared = Mat("Unlit", {1, 0, 0, 1});
  Object* a = Box("a", {-2, 0, 0}, {1.5f, 1.5f, 1.5f}, shared);
  Object* b = Box("b", {2, 0, 0}, {1.5f, 1.5f, 1.5f}, shared);
  Draw();
  // With a width of 160 the offset is 35 pixels, so the columns 45 and 115 fall inside the left
  // and right box.
  int ax = w_ / 2 - static_cast<int>(0.22 * w_), bx = w_ / 2 + static_cast<int>(0.22 * w_), y = h_ / 2;
  ASSERT_TRUE(Near(At(ax, y), {255, 0, 0}));
  ASSERT_TRUE(Near(At(bx, y), {255, 0, 0}));
  shared->SetMainColor({0, 1, 0, 1});
  Draw();
  EXPECT_TRUE(Near(At(ax, y), {0, 255, 0}));
  EXPECT_TRUE(Near(At(bx, y), {0, 255, 0}));
  // b's own copy: later changes to the shared material no longer reach it.
  b->GetComponent<MeshRenderer>()->GetMaterial()->SetMainColor({1, 1, 0, 1});
  // GetMaterial above detached b from the shared material, unlike SetSharedMaterial, which keeps
  // the link. White therefore shows on a alone while b stays yellow.
  shared->SetMainColor({1, 1, 1, 1});
  Draw();
  EXPECT_TRUE(Near(At(ax, y), {255, 255, 255}));
  EXPECT_TRUE(Near(At(bx, y), {255, 255, 0}));
  (void)a;
}

TEST_F(RenderTest, NullMaterialSlotSkipsThatSubmesh) {
  Object* o = Box("empty", {0, 0, 0}, {2, 2, 2}, nullptr);
  Draw();
  EXPECT_TRUE(Near(At(w_ / 2, h_ / 2), bg_));
  // Filling the slot later is enough: the renderer was skipped for lack of a material, not
  // removed, and shows up in the next frame.
  o->GetComponent<MeshRenderer>()->SetSharedMaterial(Mat("Unlit", {1, 1, 1, 1}));
  Draw();
  EXPECT_TRUE(Near(At(w_ / 2, h_ / 2), {255, 255, 255}));
}

TEST_F(RenderTest, RenderQueueOrdersDrawsWithoutDepthTest) {
  // Two overlapping quads that ignore depth: the higher queue draws last, whatever the distance.
  auto nearMat = Mat("Unlit", {1, 0, 0, 1}, 2001);
  auto farMat = Mat("Unlit", {0, 0, 1, 1}, 2002);
  // Value 0 turns the depth test off. With it on, the nearer red quad would hide the blue one in
  // either draw order, and the queue would not show.
  nearMat->SetFloat("_ZTest", 0);
  farMat->SetFloat("_ZTest", 0);
  Box("near", {0, 0, -1}, {2, 2, 2}, nearMat, "quad");
  Box("far", {0, 0, 2}, {2, 2, 2}, farMat, "quad");
  Draw();
  EXPECT_TRUE(Near(At(w_ / 2, h_ / 2), {0, 0, 255}));
  // Queue 2000 is now below the red quad's 2001, so blue draws first and red covers it. The queue
  // is read per frame, so changing it on a live material takes effect at once.
  farMat->renderQueue = 2000;
  Draw();
  EXPECT_TRUE(Near(At(w_ / 2, h_ / 2), {255, 0, 0}));
}

TEST_F(RenderTest, UiTextShowsPixelsWhereItStandsAndNowhereElse) {
  Object* canvas = CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  Object* label = CreateObject("label", canvas);
  label->SetLocalPosition({0, 500, 0});
  label->AddComponent<RectTransform>()->size = {900, 300};
  auto* t = label->AddComponent<Text>();
  t->text = "HELLO 12<sprite name=coin>";
  t->fontSize = 120;
  t->color = {1, 1, 1, 1};
  Draw();
  CanvasScreenMapping map = MapCanvas({1080, 1920}, Vec2(w_, h_));
  // These are the label's edges in canvas units: centre (0, 500) with half sizes 450 and 150.
  Vec2 lo = map.ToScreen({-450, 350}), hi = map.ToScreen({450, 650});
  // ToScreen counts y from the bottom, so it is turned over here. At 160 x 240 the scale is 0.125
  // and the upper edge 650 maps to 201.25, which gives row 240 - 201 = 39.
  int x0 = static_cast<int>(lo.x), x1 = static_cast<int>(hi.x), y0 = h_ - static_cast<int>(hi.y),
      y1 = h_ - static_cast<int>(lo.y);
  auto changed = [&](Rgb p) { return !Near(p, bg_, 6); };
  double inside = Share(x0, y0, x1, y1, changed);
  // The lower bound shows that glyphs were drawn at all; the upper one rules out a solid filled
  // rectangle, as would appear without the glyph shapes.
  EXPECT_GT(inside, 0.04) << "the text left too few pixels in its rectangle";
  EXPECT_LT(inside, 0.8);
  auto white = [](Rgb p) { return p.r > 240 && p.g > 240 && p.b > 240; };
  EXPECT_GT(Share(x0, y0, x1, y1, white), 0.01);
  // The coin sprite is drawn inline: some yellow pixels.
  auto yellow = [](Rgb p) { return p.r > 200 && p.g > 150 && p.b < 100; };
  EXPECT_GT(Share(x0, y0, x1, y1, yellow), 0.002);
  EXPECT_EQ(Share(0, y1 + 2, w_, h_, changed), 0.0) << "pixels changed below the text's rectangle";
  // Group alpha 0 hides it.
  label->AddComponent<CanvasGroup>()->alpha = 0;
  Draw();
  EXPECT_EQ(Share(x0, y0, x1, y1, changed), 0.0);
}

TEST_F(RenderTest, ImageFillsHorizontallyAndRadially) {
  Object* canvas = CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  Object* bar = CreateObject("bar", canvas);
  bar->AddComponent<RectTransform>()->size = {800, 800};
  auto* img = bar->AddComponent<Image>();
  img->color = {1, 0, 0, 1};
  img->filled = true;
  img->fillMethod = Image::Horizontal;
  img->SetFillAmount(0.5f);
  Draw();
  CanvasScreenMapping map = MapCanvas({1080, 1920}, Vec2(w_, h_));
  // Takes a point in canvas units and returns the pixel there. The extra -1 turns a height counted
  // from the bottom into a valid row index.
  auto px = [&](Vec2 c) {
    Vec2 s = map.ToScreen(c);
    return At(static_cast<int>(s.x), h_ - 1 - static_cast<int>(s.y));
  };
  // The image spans -400 to 400, and a horizontal half fill starts at the left, so x = -200 is
  // covered and x = 200 shows the background.
  EXPECT_TRUE(Near(px({-200, 0}), {255, 0, 0}));
  EXPECT_TRUE(Near(px({200, 0}), bg_));
  img->fillMethod = Image::Radial;  // clockwise from 12 o'clock: a half covers the right side
  Draw();
  EXPECT_TRUE(Near(px({200, 0}), {255, 0, 0}));
  EXPECT_TRUE(Near(px({-200, 0}), bg_));
  // A quarter turn from the top covers only the upper right, so the point at (200, 200) is filled
  // and (200, -200) is empty again.
  img->SetFillAmount(0.25f);
  Draw();
  EXPECT_TRUE(Near(px({200, 200}), {255, 0, 0}));
  EXPECT_TRUE(Near(px({200, -200}), bg_));
}

TEST_F(RenderTest, SecondCameraDrawsOverTheFirstWithItsDepthOnlyClear) {
  Box("red", {0, 0, 0}, {2, 2, 2}, Mat("Unlit", {1, 0, 0, 1}));
  Object* o = CreateObject("confetti cam");
  o->SetPosition({0, 0, -10});
  auto* c2 = o->AddComponent<Camera>();
  // The higher depth draws later, onto the main camera's picture; with clearColor off that picture
  // stays where this camera draws nothing.
  c2->depth = 1;
  c2->clearColor = false;
  c2->cullingMask = LayerMask{1u << 5};
  Object* piece = Box("piece", {0, 3, 0}, {1, 1, 1}, Mat("Unlit", {1, 1, 0, 1}));
  piece->SetLayer(5);
  // The two masks complement each other: layer 5 goes to the second camera alone and everything
  // else to the first. A yellow piece on screen must therefore come from the second camera.
  cam_->cullingMask = LayerMask{~(1u << 5)};
  Draw();
  EXPECT_TRUE(Near(At(w_ / 2, h_ / 2), {255, 0, 0}));  // the first camera's picture is kept
  // The piece is a unit cube at z = 0, so z = -0.5 is the middle of its near face.
  Vec3 v = c2->WorldToViewportPoint({0, 3, -0.5f});
  EXPECT_TRUE(Near(At(static_cast<int>(v.x * w_), static_cast<int>((1 - v.y) * h_)), {255, 255, 0}));
}

TEST_F(RenderTest, TrailsAndParticlesDrawBlendedGeometry) {
  Object* t = CreateObject("trail");
  auto* tr = t->AddComponent<TrailRenderer>();
  tr->SetSharedMaterial(Mat("Trail", {1, 1, 1, 1}, 3000));
  // Longer than the whole test, so no point expires before the picture is taken.
  tr->time = 10;
  tr->width = 1;
  // Moves from x = -3 to 3 in steps of 0.6 with a frame after each step, because the trail picks
  // up its points as frames pass. A single jump would leave no path of steps behind it.
  for (int i = 0; i <= 10; ++i) {
    t->SetPosition({-3 + 0.6f * i, -2, 0});
    rt_->Frame(1.0f / 30);
  }
  Draw();
  Vec3 v = cam_->WorldToViewportPoint({0, -2, 0});
  Rgb c = At(static_cast<int>(v.x * w_), static_cast<int>((1 - v.y) * h_));
  EXPECT_GT(c.r, 150) << "the trail is not drawn where it runs";
  tr->Clear();
  // Without this the next frame would start a new trail at the object's position after Clear.
  tr->emitting = false;
  Draw();
  EXPECT_TRUE(Near(At(static_cast<int>(v.x * w_), static_cast<int>((1 - v.y) * h_)), bg_));

  Object* p = CreateObject("sparks");
  p->SetPosition({0, 2, 0});
  auto* ps = p->AddComponent<ParticleSystem>();
  // Zero speed and gravity keep the particles at the object's position, zero rate leaves the burst
  // as their sole source, and the long lifetime keeps them alive for the frame.
  ps->speed = 0;
  ps->gravity = 0;
  ps->size = 1.5f;
  ps->rate = 0;
  ps->burst = 5;
  ps->lifetime = 100;
  ps->startColor = {1, 1, 0, 1};
  // Called by hand after the settings are in place, so that the burst of 5 starts with these
  // values.
  ps->OnEnable();
  Draw();
  Vec3 pv = cam_->WorldToViewportPoint({0, 2, 0});
  Rgb pc = At(static_cast<int>(pv.x * w_), static_cast<int>((1 - pv.y) * h_));
  // The bounds are loose because particles are blended with the blue background; yellow needs high
  // red and green with blue held down.
  EXPECT_GT(pc.r, 150);
  EXPECT_GT(pc.g, 150);
  EXPECT_LT(pc.b, 120);
}

TEST_F(RenderTest, InstancingKeepsDrawCallsLowForRepeatedObjects) {
  auto m = Mat("Standard", {1, 1, 1, 1});
  // Fills a grid of 20 columns and 15 rows, x from -10 to 9 and y from -7 to 7, far enough away
  // that all of it is in view. One shared material and one mesh make the boxes eligible for a
  // single draw.
  for (int i = 0; i < 300; ++i)
    Box(std::string("b").append(std::to_string(i)),
        {static_cast<float>(i % 20) - 10, static_cast<float>(i / 20) - 7, 20}, {0.4f, 0.4f, 0.4f}, m);
  Draw();
  EXPECT_LE(render_->LastFrame().drawCalls, 2);
  // Guards the draw count above: few draws mean little if boxes were culled, so all 300 must
  // arrive as instances.
  EXPECT_EQ(render_->Device().Stats().instances, 300);
}

TEST_F(RenderTest, ScreenshotWritesThePng) {
  Box("red", {0, 0, 0}, {2, 2, 2}, Mat("Unlit", {1, 0, 0, 1}));
  Draw();
  auto file = std::filesystem::temp_directory_path() / "twinrun_render_test.png";
  ASSERT_TRUE(render_->Screenshot(file.string()));
  int w = 0, h = 0, n = 0;
  // The flip flag is global in stb_image, so it is set explicitly; row 0 must be the top row, as
  // it is in px_.
  stbi_set_flip_vertically_on_load(0);
  // Asks for four channels whatever the file holds, so the offsets below can count four bytes per
  // pixel. The buffer comes from stb_image and has to go back through stbi_image_free.
  unsigned char* data = stbi_load(file.c_str(), &w, &h, &n, 4);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(w, w_);
  EXPECT_EQ(h, h_);
  const unsigned char* centre = data + (static_cast<size_t>(h / 2) * w + w / 2) * 4;
  EXPECT_GT(centre[0], 250);
  EXPECT_LT(centre[2], 5);
  const unsigned char* corner = data;
  EXPECT_NEAR(corner[2], 204, 3);
  stbi_image_free(data);
  std::filesystem::remove(file);
}

// Every shader in assets/shaders compiles as GLSL ES 3.00 too (on an ES 3.0 context).
TEST(Shaders, CompileAsGlslEs300) {
  SetLogEcho(false);
  // The last argument 0 keeps a driver already chosen in the environment. It must be set before
  // Window::Open starts the video system.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  testsupport::KeepGlLibrariesLoaded();
  std::string error;
  // The window is held until the end of the test because the shader compiler needs its ES context
  // to be current.
  auto win = Window::Open({.width = 16, .height = 16, .offscreen = true, .resizable = false, .gles = true}, error);
  if (!win) GTEST_SKIP() << "no OpenGL ES 3.0 context can be created here: " << error;
  int checked = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(DefaultAssetRoot() / "shaders")) {
    if (e.path().extension() != ".glsl") continue;
    // Both stages live in one file, and ShaderStageSource extracts the one asked for.
    for (bool vertex : {true, false}) {
      std::string src = ShaderStageSource(e.path(), vertex, true, error);
      ASSERT_FALSE(src.empty()) << error;
      EXPECT_TRUE(CompileShaderSource(src, vertex, error))
          << e.path() << (vertex ? " vertex: " : " fragment: ") << error;
      ++checked;
    }
  }
  // Keeps the test from passing on an empty directory. Two stages per file make 14 the count for
  // seven shader files.
  EXPECT_GE(checked, 14);
}

}  // namespace

namespace {

// ---- Render textures, blits, command lists, read-back -----------------------------------------
Color ReadCentre(const TextureRef& rt, Texture& cpu) {
  // Reads the whole texture, not just its centre, so callers can check other texels in cpu
  // afterwards. The target is released at the end so that later work does not go on using it. The
  // texture must not be null.
  SetActiveRenderTarget(rt);
  ReadPixels(cpu, 0, 0, rt->width, rt->height);
  SetActiveRenderTarget(nullptr);
  return cpu.GetPixel(rt->width / 2, rt->height / 2);
}
// Alpha counts too, unlike in Near. The tolerance of 0.02 is about five steps of an 8-bit channel.
bool Same(Color a, Color b, float tol = 0.02f) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
         std::abs(a.a - b.a) <= tol;
}

TEST_F(RenderTest, RenderTexturesStartBlackAndTakeClearsBlitsAndDraws) {
  TextureRef a = CreateRenderTexture(64, 64), b = CreateRenderTexture(64, 64);
  ASSERT_TRUE(IsRenderTexture(a));
  Texture cpu;
  EXPECT_TRUE(Same(ReadCentre(a, cpu), {0, 0, 0, 0})) << "a new render texture is transparent black";
  // Commands are only recorded here; the texture stays untouched until Execute runs them in order.
  CommandList list;
  list.SetRenderTarget(a);
  list.ClearRenderTarget(true, true, {1, 0, 0, 1});
  list.Execute();
  EXPECT_TRUE(Same(ReadCentre(a, cpu), {1, 0, 0, 1}));
  // A blit draws the material with the source as _MainTex: white x red = red; a tint halves it.
  auto m = Mat("Unlit", {1, 1, 1, 1});
  Blit(a, b, m);
  EXPECT_TRUE(Same(ReadCentre(b, cpu), {1, 0, 0, 1}));
  m->SetMainColor({0.5f, 1, 1, 1});
  Blit(a, b, m);
  EXPECT_TRUE(Same(ReadCentre(b, cpu), {0.5f, 0, 0, 1}));
  // DrawRenderer: a unit cube seen through identity matrices covers the middle of the target.
  Object* o = Box("painted", {0, 0, 0}, {1, 1, 1}, nullptr);
  CommandList draw;
  draw.SetRenderTarget(b);
  draw.ClearRenderTarget(false, true, {0, 0, 0, 0});
  // The renderer's own slot is empty, so the green can come only from the material passed in. The
  // cube spans -0.5 to 0.5 in clip space, which is texels 16 to 48 of 64: the centre is painted
  // and (2, 2) keeps the clear colour.
  draw.DrawRenderer(o->GetComponent<MeshRenderer>(), Mat("Unlit", {0, 1, 0, 1}));
  draw.Execute();
  EXPECT_TRUE(Same(ReadCentre(b, cpu), {0, 1, 0, 1}));
  EXPECT_TRUE(Same(cpu.GetPixel(2, 2), {0, 0, 0, 0}));
  // A negative x becomes 0 and y = 1000 becomes 63, the last row.
  EXPECT_TRUE(Same(cpu.GetPixel(-5, 1000), cpu.GetPixel(0, 63))) << "texel addressing clamps at the edge";
}

TEST_F(RenderTest, FloatRenderTexturesReadBackClamped) {
  TextureRef f = CreateRenderTexture(16, 16, Texture::Format::RGBAFloat);
  CommandList list;
  list.SetRenderTarget(f);
  // Blue is set above 1 on purpose: a float target can hold 2.0, but reading it back has to give
  // 1.0.
  list.ClearRenderTarget(false, true, {0.25f, 0.5f, 2.0f, 1});
  list.Execute();
  Texture cpu;
  Color c = ReadCentre(f, cpu);
  EXPECT_NEAR(c.r, 0.25f, 0.01f);
  EXPECT_NEAR(c.g, 0.5f, 0.01f);
  EXPECT_NEAR(c.b, 1.0f, 0.01f);
}

TEST_F(RenderTest, CameraRenderedByHandIntoATextureRunsItsCommandLists) {
  Object* o = CreateObject("paint camera");
  o->SetPosition({0, 0, -10});
  auto* cam = o->AddComponent<Camera>();
  // Disabled, the camera is left out of the frames the runtime draws; calling Render by hand still
  // works.
  cam->SetEnabled(false);
  cam->background = {0, 0, 1, 1};
  TextureRef rt = CreateRenderTexture(32, 32), extra = CreateRenderTexture(8, 8);
  cam->targetTexture = rt;
  Box("red", {0, 0, 0}, {2, 2, 2}, Mat("Unlit", {1, 0, 0, 1}));
  auto list = std::make_shared<CommandList>();
  list->SetRenderTarget(extra);
  list->ClearRenderTarget(false, true, {1, 1, 0, 1});
  cam->AddCommandList(list);
  cam->Render();
  Texture cpu;
  // The command list switches to another target, yet the camera's picture still ends up in rt: red
  // cube in the middle and its own blue in the corner. The list's clear shows only in extra.
  EXPECT_TRUE(Same(ReadCentre(rt, cpu), {1, 0, 0, 1}));
  EXPECT_TRUE(Same(cpu.GetPixel(0, 0), {0, 0, 1, 1}));
  EXPECT_TRUE(Same(ReadCentre(extra, cpu), {1, 1, 0, 1}));
  // A disabled camera takes no part in frames; the main camera still draws the screen.
  Draw();
  EXPECT_TRUE(Near(At(0, 0), bg_));
  cam->RemoveAllCommandLists();
  EXPECT_TRUE(cam->commandLists.empty());
}

TEST_F(RenderTest, AFrameRunsTheCommandListsOfItsCameras) {
  // This is the fixture's camera, found through its MainCamera tag. Here the list must run as part
  // of an ordinary frame, with no call to Render.
  Camera* cam = Camera::Main();
  ASSERT_NE(cam, nullptr);
  TextureRef extra = CreateRenderTexture(8, 8);
  auto list = std::make_shared<CommandList>();
  list->SetRenderTarget(extra);
  list->ClearRenderTarget(false, true, {1, 1, 0, 1});
  cam->AddCommandList(list);
  Draw();
  Texture cpu;
  EXPECT_TRUE(Same(ReadCentre(extra, cpu), {1, 1, 0, 1}));
  EXPECT_TRUE(Near(At(0, 0), bg_)) << "the screen is still the camera's own";
  cam->RemoveAllCommandLists();
}

TEST_F(RenderTest, ARenderTextureInAMaterialSlotIsSampled) {
  TextureRef rt = CreateRenderTexture(8, 8);
  CommandList list;
  list.SetRenderTarget(rt);
  list.ClearRenderTarget(false, true, {0, 1, 0, 1});
  list.Execute();
  // White multiplied by the sampled texture leaves the texture's colour, so green on screen can
  // only come from the render texture.
  auto m = Mat("Unlit", {1, 1, 1, 1});
  m->SetTexture("_MainTex", rt);
  Box("screen", {0, 0, 0}, {2, 2, 2}, m);
  Draw();
  EXPECT_TRUE(Near(At(w_ / 2, h_ / 2), {0, 255, 0}));
}

}  // namespace

namespace {
TEST_F(RenderTest, MaterialArraysMatricesAndIntsReachTheShaderAndPassesSelect) {
  std::string error;
  auto device = MakeGlDevice(std::filesystem::path(TWINRUN_FIXTURES) / "shaders", error);
  ASSERT_TRUE(device) << error;
  // Declared inside the test, so it is destroyed at its end while the fixture's window and GL
  // context still exist.
  Runtime rt;  // a runtime of its own, whose device finds the fixture shaders
  rt.AddSystem(std::make_unique<RenderSystem>(std::move(device)));
  TextureRef target = CreateRenderTexture(4, 4);
  auto m = std::make_shared<Material>();
  m->shader = "ArrayTest";
  // The first two vectors are zero and only the third carries the wanted colour, so an array that
  // arrives shifted or cut short gives black in pass 0.
  m->SetVectorArray("_Vecs", {Vec4(0), Vec4(0), Vec4(0.2f, 0.4f, 0.6f, 1)});
  Mat4 t1 = glm::translate(Mat4(1.0f), Vec3(0.8f, 0.1f, 0.3f));
  m->SetMatrixArray("_Mats", {Mat4(1.0f), t1});
  m->SetMatrix("_Single", glm::translate(Mat4(1.0f), Vec3(1, 0.5f, 0.25f)));
  m->SetInt("_Count", 2);
  Texture cpu;
  // Pass 0 expects the third vector, pass 1 the translation of the second matrix, and pass 2 half
  // of the translation in _Single: (1, 0.5, 0.25) x 0.5 = (0.5, 0.25, 0.125).
  struct Case { int pass; Color want; } cases[] = {{0, {0.2f, 0.4f, 0.6f, 1}}, {1, {0.8f, 0.1f, 0.3f, 1}}, {2, {0.5f, 0.25f, 0.125f, 1}}};
  for (const Case& c : cases) {
    Blit(nullptr, target, m, c.pass);
    EXPECT_TRUE(Same(ReadCentre(target, cpu), c.want, 0.01f)) << "pass " << c.pass;
  }
}
}  // namespace

namespace {
TEST_F(RenderTest, TextMeshesDrawGlyphsWithTheirOwnMaterialToo) {
  Object* t = CreateObject("label text");
  auto* tm = t->AddComponent<TextMesh>();
  tm->text = "x10";
  tm->characterSize = 3;
  Draw();
  auto white = [](Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; };
  // A window of 80 x 50 pixels around the middle of the picture, where a text at the origin
  // appears.
  int x0 = w_ / 2 - 40, x1 = w_ / 2 + 40, y0 = h_ / 2 - 25, y1 = h_ / 2 + 25;
  double plain = Share(x0, y0, x1, y1, white);
  EXPECT_GT(plain, 0.05);
  EXPECT_LT(plain, 0.7) << "glyphs, not a filled box";
  // A material of the text's own replaces the default look. The share of red is held to the same
  // limits as white was, so the glyph shapes must survive the change.
  tm->material = Mat("Text", {1, 0, 0, 1}, 3000);
  Draw();
  auto red = [](Rgb p) { return p.r > 200 && p.g < 60 && p.b < 60; };
  double own = Share(x0, y0, x1, y1, red);
  EXPECT_GT(own, 0.05);
  EXPECT_LT(own, 0.7) << "the atlas is bound whatever the material";
}
}  // namespace

namespace {
TEST_F(RenderTest, PrimitivesShowTheirFacesTowardTheCamera) {
  // Caps and faces wound the wrong way would be culled: each primitive must cover its centre.
  const char* meshes[] = {"cube", "sphere", "cylinder", "capsule", "cone", "quad", "wedge"};
  Object* o = Box("shape", {0, 0, 0}, {2, 2, 2}, Mat("Unlit", {1, 0, 0, 1}));
  for (const char* mesh : meshes) {
    // One object is reused for all shapes; the mesh is looked up by name again, so the next Draw
    // shows the new one.
    o->GetComponent<MeshRenderer>()->mesh = mesh;
    // Discs and cones face the camera with their caps (their axis along -z).
    bool cap = std::string(mesh) == "cylinder" || std::string(mesh) == "cone";
    // Rotation and scale are set on every turn so that nothing carries over from the shape before.
    // The wedge's own rotation has to come after this line, or it would be overwritten.
    o->SetLocalRotation(cap ? Euler(-90, 0, 0) : Euler(0, 0, 0));
    o->SetLocalScale(cap ? Vec3(2, 0.2f, 2) : Vec3(2, 2, 2));
    if (std::string(mesh) == "wedge") o->SetLocalRotation(Euler(0, 180, 0));  // its back face toward the camera
    Draw();
    EXPECT_TRUE(Near(At(w_ / 2, h_ / 2 + 2), {255, 0, 0})) << mesh;
  }
}
}  // namespace
