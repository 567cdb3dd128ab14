// Render logic without GL: draw order and batching (through a recording device), meshes, the
// canvas mapping, text layout and button clicks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/render/device.h"
#include "engine/render/mesh.h"
#include "engine/render/render_system.h"
#include "engine/render/text.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_input.h"

using namespace engine;

namespace {

// One entry per Draw that reaches the device. The instances field holds instanceCount for a mesh
// draw but vertexCount for a dynamic one, so read it together with the dynamic flag.
struct Recorded {
  std::string material;
  int instances;
  bool dynamic;
};

// Stands in for a GL device and notes the order in which draws arrive. The log vector belongs to
// the caller and is held by raw pointer, so it must exist before the first frame begins.
class RecordingDevice final : public RenderDevice {
 public:
  std::vector<Recorded>* log;
  explicit RecordingDevice(std::vector<Recorded>* l) : log(l) {}
  const char* Name() const override { return "recording"; }
  void BeginFrame(int, int) override {
    // Clearing here means the log describes just the latest frame, so a test can render repeatedly
    // without adding up old entries.
    stats_ = {};
    log->clear();
  }
  void SetInstances(const std::vector<Mat4>&) override {}
  void SetDynamicVertices(const std::vector<DynamicVertex>&) override {}
  void BeginPass(const PassDesc&) override { ++stats_.passes; }
  void Draw(const MeshDraw& d) override {
    ++stats_.drawCalls;
    log->push_back({d.material->name, d.instanceCount, false});
  }
  void Draw(const DynamicDraw& d) override {
    ++stats_.drawCalls;
    log->push_back({d.material->name, d.vertexCount, true});
  }
  void EndFrame() override {}
  bool ReadPixels(std::vector<uint8_t>&, int&, int&) override { return false; }
};

// The name doubles as the key the tests look for, because RecordingDevice logs material->name.
// Each call makes a new Material, so draws that are meant to batch must share one returned
// reference instead of calling this twice.
MaterialRef Mat(const std::string& name, int queue) {
  auto m = std::make_shared<Material>();
  m->name = name;
  m->shader = "Unlit";
  m->renderQueue = queue;
  return m;
}

class DrawOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogEcho(false);
    // The runtime takes ownership of the system, and render_ is a plain pointer to it that is
    // valid as long as rt_ lives. The cast holds because AddSystem hands back the system just
    // passed in.
    render_ = static_cast<RenderSystem*>(
        rt_.AddSystem(std::make_unique<RenderSystem>(std::make_unique<RecordingDevice>(&log_))));
    Object* cam = CreateObject("cam");
    cam->SetTag("MainCamera");
    // The camera stands at z = -10 and looks toward +z, so an object's distance is its z plus 10:
    // z = 1 is near and z = 8 is far.
    cam->SetPosition({0, 0, -10});
    cam->AddComponent<Camera>();
  }
  Object* Put(const std::string& name, float z, MaterialRef m) {
    Object* o = CreateObject(name);
    o->SetPosition({0, 0, z});
    o->AddComponent<MeshRenderer>()->SetSharedMaterial(std::move(m));
    return o;
  }
  // Renders a frame itself and returns one name per draw call, not per object: instances merged
  // into one draw show up as a single name.
  std::vector<std::string> Names() {
    render_->RenderNow();
    std::vector<std::string> n;
    for (auto& r : log_) n.push_back(r.material);
    return n;
  }
  Runtime rt_;
  std::vector<Recorded> log_;
  RenderSystem* render_ = nullptr;
};

TEST_F(DrawOrder, QueueFirstThenOpaqueFrontToBackAndTransparentBackToFront) {
  Put("opaqueFar", 8, Mat("opaqueFar", 2000));
  Put("opaqueNear", 1, Mat("opaqueNear", 2000));
  Put("early", 9, Mat("early", 1999));
  Put("glassNear", 2, Mat("glassNear", 3000));
  Put("glassFar", 7, Mat("glassFar", 3000));
  Put("splash", 0, Mat("splash", 3002));
  Put("background", 20, Mat("background", 0));
  // Creation order differs from this list, so insertion order cannot pass for sorting. Queue 0
  // comes first although it is farthest, then 1999; within 2000 the distances run 11, 18, within
  // 3000 they run 17, 12, and 3002 closes.
  std::vector<std::string> want{"background", "early", "opaqueNear", "opaqueFar", "glassFar", "glassNear", "splash"};
  EXPECT_EQ(Names(), want);
}

TEST_F(DrawOrder, Queue2500IsTheFirstTransparentOne) {
  Put("a2499Near", 1, Mat("a2499Near", 2499));
  Put("a2499Far", 5, Mat("a2499Far", 2499));
  Put("b2500Near", 1, Mat("b2500Near", 2500));
  Put("b2500Far", 5, Mat("b2500Far", 2500));
  // Both pairs stand at z = 1 and z = 5, so the queue alone decides the direction: 2499 still
  // sorts near to far, 2500 already far to near.
  std::vector<std::string> want{"a2499Near", "a2499Far", "b2500Far", "b2500Near"};
  EXPECT_EQ(Names(), want);
}

TEST_F(DrawOrder, IdenticalOpaqueDrawsAreOneInstancedDraw) {
  auto shared = Mat("shared", 2000);
  // Depths cycle through 0 to 4 while "other" stands at 3. A strict front-to-back order would
  // split the shared cubes around it into several draws, so the expected two draws show that
  // batching goes before exact depth order for opaque items.
  for (int i = 0; i < 50; ++i) Put(std::string("c").append(std::to_string(i)), static_cast<float>(i % 5), shared);
  Put("other", 3, Mat("other", 2000));
  render_->RenderNow();
  ASSERT_EQ(log_.size(), 2u);
  int total = 0;
  for (auto& r : log_) total += r.instances;
  EXPECT_EQ(total, 51);
  // The items count is taken per object before merging: 51 items end up as two draws of 50 and 1
  // instances.
  EXPECT_EQ(render_->LastFrame().items, 51);
}

// Each object is left out for a different reason: a has no material in its slot, b is inactive,
// and c is active but its renderer is disabled.
TEST_F(DrawOrder, NullSlotsInactiveObjectsAndDisabledRenderersAreSkipped) {
  Object* a = Put("a", 1, nullptr);
  Object* b = Put("b", 1, Mat("b", 2000));
  Object* c = Put("c", 1, Mat("c", 2000));
  b->SetActive(false);
  c->GetComponent<MeshRenderer>()->SetEnabled(false);
  EXPECT_TRUE(Names().empty());
  (void)a;
}

TEST_F(DrawOrder, CullingMaskAndFrustumLeaveObjectsOut) {
  Object* hidden = Put("layer7", 1, Mat("layer7", 2000));
  hidden->SetLayer(7);
  Put("behind", -20, Mat("behind", 2000));
  Put("seen", 1, Mat("seen", 2000));
  // Layer n is bit n of the mask, so this clears layer 7 and keeps all others. "layer7" stands in
  // full view and is dropped by the mask alone; "behind" passes the mask but lies behind the
  // camera, at z = -20 against -10.
  CurrentScene().Find("cam")->GetComponent<Camera>()->cullingMask = LayerMask{~(1u << 7)};
  EXPECT_EQ(Names(), std::vector<std::string>{"seen"});
}

TEST_F(DrawOrder, HeadlessNullDeviceSkipsTheSceneWalk) {
  Runtime rt;
  // With default settings a RenderSystem over the null device collects nothing, hence zero items
  // as well as zero draws. Tests that need the frame report without GL must set
  // walkWithNullDevice, as the text layout cache test does.
  auto* rs = static_cast<RenderSystem*>(rt.AddSystem(std::make_unique<RenderSystem>(MakeNullDevice())));
  CreateObject("x")->AddComponent<MeshRenderer>()->SetSharedMaterial(Mat("m", 2000));
  rt.Frame(1.0f / 30);
  EXPECT_EQ(rs->Device().Stats().drawCalls, 0);
  EXPECT_EQ(rs->LastFrame().items, 0);
}

// ---- Meshes ------------------------------------------------------------------------------------
TEST(Meshes, PrimitivesAreClosedAndFaceOutward) {
  for (const char* name : {"cube", "sphere", "cylinder", "capsule", "cone", "torus", "wedge"}) {
    MeshRef m = MakePrimitive(name);
    // An ASSERT, since the lines below dereference the mesh; a null one would crash the run
    // instead of failing the test.
    ASSERT_TRUE(m) << name;
    EXPECT_EQ(m->indices.size() % 3, 0u);
    // Vertex attributes are parallel arrays indexed together with positions, so each needs exactly
    // one entry per vertex.
    EXPECT_EQ(m->uv0.size(), m->positions.size());
    EXPECT_EQ(m->uv1.size(), m->positions.size());
    EXPECT_EQ(m->tangents.size(), m->positions.size());
    ASSERT_EQ(m->submeshes.size(), 1u) << name;
    EXPECT_EQ(m->submeshes[0].indexCount, m->indices.size()) << name << ": every triangle is in the submesh";
    // The middle of the bounds serves as a point inside the shape, from which "outward" can be
    // judged.
    Vec3 centre = (m->boundsMin + m->boundsMax) * 0.5f;
    if (std::string(name) == "torus") continue;  // its centre is not inside it
    // Front faces wind so that cross(b - a, c - a) points away from the centre.
    for (size_t i = 0; i < m->indices.size(); i += 3) {
      Vec3 a = m->positions[m->indices[i]], b = m->positions[m->indices[i + 1]], c = m->positions[m->indices[i + 2]];
      Vec3 f = glm::cross(b - a, c - a);
      // The cross product's length is twice the triangle's area. A collapsed triangle has no
      // usable direction, so it is passed over.
      if (glm::length(f) < 1e-7f) continue;
      // Compares the face normal with the direction from the centre to the triangle's centroid. On
      // the cube's x = 0.5 face both point along +x and the product is positive; reversed winding
      // would make it negative. The small negative bound allows for rounding.
      ASSERT_GT(glm::dot(f, (a + b + c) / 3.0f - centre), -1e-5f) << name << " triangle " << i / 3;
    }
  }
  EXPECT_FALSE(MakePrimitive("teapot"));
  MeshRef cube = MakePrimitive("cube");
  // The cube has side 1 around the origin, so a scale of 2 spans -1 to 1 on each axis.
  EXPECT_EQ(cube->boundsMin, Vec3(-0.5f));
  EXPECT_EQ(cube->boundsMax, Vec3(0.5f));
}

TEST(Meshes, ObjLoadsSubmeshesMirroredAndReportsBadLines) {
  auto dir = std::filesystem::temp_directory_path();
  auto file = dir / "twinrun_test.obj";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // LoadObj opens the file.
  std::ofstream(file) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
                         "usemtl a\nf 1/1 2/2 3/3\nusemtl b\nf 2/2 4/4 3/3\n";
  std::string error;
  MeshRef m = LoadObj(file, error);
  ASSERT_TRUE(m) << error;
  ASSERT_EQ(m->submeshes.size(), 2u);
  // Each usemtl starts a submesh, and the first one holds a single triangle, so the second begins
  // at index 3.
  EXPECT_EQ(m->submeshes[1].indexStart, 3u);
  EXPECT_EQ(m->boundsMin.x, -1);  // x mirrored into the left-handed frame
  std::ofstream(file) << "v 0 0 0\nf 1 2 7\n";
  EXPECT_FALSE(LoadObj(file, error));
  EXPECT_NE(error.find(":2:"), std::string::npos) << error;
  std::filesystem::remove(file);
}

// ---- Canvas and text ----------------------------------------------------------------------------
TEST(Canvas, ScalesToFitKeepingItsAspect) {
  struct Case {
    Vec2 screen;
    float scale;
  } cases[] = {{{540, 960}, 0.5f}, {{1080, 1920}, 1}, {{1920, 1080}, 0.5625f}, {{540, 1200}, 0.5f}};
  for (auto& c : cases) {
    CanvasScreenMapping m = MapCanvas({1080, 1920}, c.screen);
    EXPECT_FLOAT_EQ(m.scale, c.scale);
    // Canvas coordinates start at the middle, so the origin lands on the screen's centre at any
    // scale.
    EXPECT_EQ(m.ToScreen({0, 0}), c.screen * 0.5f);
    Vec2 p = m.ToCanvas(m.ToScreen({-140, 300}));
    EXPECT_NEAR(p.x, -140, 1e-3);
    EXPECT_NEAR(p.y, 300, 1e-3);
  }
}

TEST(Canvas, RectSizeCoversTheScreenAndMapsViewportPoints) {
  Runtime rt;
  Canvas* c = CreateObject("Canvas")->AddComponent<Canvas>();
  for (Vec2 screen : {Vec2(540, 960), Vec2(1280, 720), Vec2(400, 960)}) {
    Camera::screenSize = screen;
    // RectSize is the whole screen expressed in canvas units, so it grows past the canvas size
    // along the axis with spare room. A 1080 x 1920 canvas on 1280 x 720 has scale 0.375 and a
    // rect of about 3413 x 1920.
    Vec2 r = c->RectSize();
    CanvasScreenMapping m = MapCanvas(c->size, screen);
    EXPECT_GE(r.x, c->size.x - 1e-3f);
    EXPECT_GE(r.y, c->size.y - 1e-3f);
    // Viewport (0.25, 0.75) -> canvas point -> screen pixel (0.25 w, 0.75 h).
    Vec2 p(0.25f * r.x - r.x / 2, 0.75f * r.y - r.y / 2);
    Vec2 s = m.ToScreen(p);
    EXPECT_NEAR(s.x, 0.25f * screen.x, 1e-2);
    EXPECT_NEAR(s.y, 0.75f * screen.y, 1e-2);
  }
  // screenSize is static and outlives this test, so it is put back for whatever runs next in the
  // process.
  Camera::screenSize = {540, 960};
}

TEST(TextLayout, SpritesTagsAlignmentAndWrapping) {
  UiAtlas& atlas = UiAtlas::Get();
  if (!atlas.HasFont()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
  std::vector<TextQuad> q;
  TextLayoutDesc d{.fontSize = 64};
  LayoutText("12<sprite name=x3>", d, q);
  ASSERT_EQ(q.size(), 3u);  // two digits and the sprite
  EXPECT_EQ(q[2].color.r, 1);
  EXPECT_GT(q[2].max.x - q[2].min.x, 40);
  q.clear();
  LayoutText("<b>A</b>", d, q);
  EXPECT_EQ(q.size(), 1u) << "other tags are dropped";
  q.clear();
  d.alignment = 0;
  // The box is centred on the origin, so a width of 400 runs from -200 to 200. Alignment 0 puts
  // the glyph at the left edge and 2 at the right; the tolerance of 20 leaves room for the glyph's
  // side bearing.
  d.box = {400, 200};
  LayoutText("I", d, q);
  EXPECT_NEAR(q[0].min.x, -200, 20);
  q.clear();
  d.alignment = 2;
  LayoutText("I", d, q);
  EXPECT_NEAR(q[0].max.x, 200, 20);
  q.clear();
  d.box = {150, 0};
  Vec2 size = LayoutText("one two three", d, q);
  EXPECT_GT(size.y, 2.5f * atlas.LineHeight() * 0.9f) << "wraps into three lines";
  EXPECT_TRUE(atlas.Sprite("x1") && atlas.Sprite("x2") && atlas.Sprite("x5") && atlas.Sprite("x10") &&
              atlas.Sprite("coin"));
  // The capture has to exist before the lookup, because the warning is logged during the Sprite
  // call.
  LogCapture cap;
  EXPECT_FALSE(atlas.Sprite("nope"));
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "nope"));
}

// ---- Buttons ------------------------------------------------------------------------------------
class Counter final : public ComponentOf<Counter> {
 public:
  // Buttons find this component by the string, so it must match the name MakeButton writes into
  // b->component.
  static constexpr const char* kTypeName = "Counter";
  // Publishes the two counters under the names that buttons carry in b->method; a click on a "Hit"
  // button runs the first lambda.
  void Methods(MethodTable& t) override {
    t.Add("Hit", [this] { ++hits; });
    t.Add("Other", [this] { ++others; });
  }
  int hits = 0, others = 0;
};

class Clicks : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogEcho(false);
    rt_.AddSystem(std::make_unique<UiInputSystem>());
    Camera::screenSize = {540, 960};
    Object* canvas = CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    // Must come before MakeButton, which reads counter_ to set the button's target.
    counter_ = CreateObject("handler")->AddComponent<Counter>();
    panel_ = CreateObject("panel", canvas);
    button_ = MakeButton("next", panel_, {0, -300}, "Hit");
  }
  // The rectangle is centred on pos: at (0, -300) it covers x from -200 to 200 and y from -375 to
  // -225 in canvas units.
  Object* MakeButton(const std::string& name, Object* parent, Vec2 pos, const std::string& method) {
    Object* o = CreateObject(name, parent);
    o->SetLocalPosition({pos, 0});
    o->AddComponent<RectTransform>()->size = {400, 150};
    o->AddComponent<Image>();
    auto* b = o->AddComponent<Button>();
    b->target = counter_->GetObject();
    b->component = "Counter";
    b->method = method;
    return o;
  }
  // Canvas point -> screen pixel (540 x 960 screen, canvas scale 0.5).
  void PressAndRelease(Vec2 canvasDown, Vec2 canvasUp) {
    CanvasScreenMapping m = MapCanvas({1080, 1920}, {540, 960});
    // Each BeginFrame opens a new round of input, then the pointer event is set, then Frame lets
    // the UI see it. Press and release go into separate frames so that both are noticed. Canvas
    // point (0, -300) becomes pixel (270, 330).
    rt_.input.BeginFrame();
    rt_.input.mouse = m.ToScreen(canvasDown);
    rt_.input.PressPointer();
    rt_.Frame(1.0f / 30);
    rt_.input.BeginFrame();
    rt_.input.mouse = m.ToScreen(canvasUp);
    rt_.input.ReleasePointer();
    rt_.Frame(1.0f / 30);
  }
  Runtime rt_;
  Counter* counter_ = nullptr;
  Object* panel_ = nullptr;
  Object* button_ = nullptr;
};

TEST_F(Clicks, DownAndUpOverTheButtonClicksOnce) {
  // The release point differs from the press but is still within the button, so a small drag
  // counts as a click.
  PressAndRelease({0, -300}, {150, -280});
  EXPECT_EQ(counter_->hits, 1);
  PressAndRelease({0, 0}, {0, 0});  // away from it
  EXPECT_EQ(counter_->hits, 1);
  PressAndRelease({0, -300}, {0, 400});  // released elsewhere
  EXPECT_EQ(counter_->hits, 1);
}

TEST_F(Clicks, InactivePanelsAndCoveredButtonsTakeNoClick) {
  panel_->SetActive(false);
  PressAndRelease({0, -300}, {0, -300});
  EXPECT_EQ(counter_->hits, 0);
  panel_->SetActive(true);
  // A later sibling on top of it takes the click.
  MakeButton("cover", panel_, {0, -300}, "Other");
  // Both buttons have the same rectangle and parent. The one on top consumes the click and nothing
  // passes through to the one below.
  PressAndRelease({0, -300}, {0, -300});
  EXPECT_EQ(counter_->hits, 0);
  EXPECT_EQ(counter_->others, 1);
}

TEST_F(Clicks, TheCanvasDrawnLastTakesTheClickAndEqualDepthsGoByOrder) {
  // A second root canvas with a button over the first one's; the first canvas has depth 0.5.
  Object* top = CreateObject("Top");
  auto* cv = top->AddComponent<Canvas>();
  MakeButton("over", top, {0, -300}, "Other");
  // The counters are not reset between cases, so the numbers add up: depth 2 beats 0.5 and gives
  // others 1, depth 0 loses and gives hits 1, and the tie at 0.5 goes to the later canvas, giving
  // others 2.
  struct Case { float depth; int hits, others; } cases[] = {{2, 0, 1}, {0, 1, 1}, {0.5f, 1, 2}};
  for (const Case& c : cases) {
    cv->depth = c.depth;
    PressAndRelease({0, -300}, {0, -300});
    EXPECT_EQ(counter_->hits, c.hits) << "depth " << c.depth;
    EXPECT_EQ(counter_->others, c.others) << "depth " << c.depth;
  }
}

// The label lies in the middle of the button and takes the pointer itself. It has no Button of its
// own, so the click has to travel up to its parent.
TEST_F(Clicks, AChildLabelClicksItsButton) {
  Object* label = CreateObject("label", button_);
  label->AddComponent<RectTransform>()->size = {100, 50};
  auto* t = label->AddComponent<Text>();
  t->text = "Next";
  t->raycastTarget = true;
  PressAndRelease({0, -300}, {0, -300});
  EXPECT_EQ(counter_->hits, 1);
}

}  // namespace

namespace {
TEST(RenderTextures, WithTheNullDeviceTheyReadAsTransparentBlack) {
  Runtime rt;
  rt.AddSystem(std::make_unique<RenderSystem>(MakeNullDevice()));
  TextureRef t = CreateRenderTexture(4, 4, Texture::Format::RGBAFloat);
  EXPECT_TRUE(IsRenderTexture(t));
  EXPECT_FALSE(IsRenderTexture(nullptr));
  CommandList list;
  list.SetRenderTarget(t);
  list.ClearRenderTarget(true, true, {1, 1, 1, 1});
  list.Execute();
  // Execute does not use up the list: both commands are still there afterwards and could be run
  // again until Clear drops them.
  EXPECT_EQ(list.Size(), 2u);
  list.Clear();
  EXPECT_EQ(list.Size(), 0u);
  Texture cpu;
  // ReadPixels takes its source from the active target, so the target is set first and released
  // afterwards. The pixels stay zero despite the white clear, because the null device draws
  // nothing.
  SetActiveRenderTarget(t);
  ReadPixels(cpu, 0, 0, 4, 4);
  SetActiveRenderTarget(nullptr);
  EXPECT_EQ(cpu.width, 4);
  EXPECT_EQ(cpu.GetPixel(1, 1), (Color{0, 0, 0, 0}));
  cpu.SetPixel(1, 1, {1, 0, 0, 1});
  EXPECT_EQ(cpu.GetPixel(1, 1), (Color{1, 0, 0, 1}));
}
}  // namespace

namespace {
// Texts are laid out once and kept while nothing about them changes; every change shows in the
// next frame (counted as UI glyph quads and 3-D text vertices in the frame report).
TEST(TextLayoutCache, EveryChangeOfTextOrSettingsShowsInTheNextFrame) {
  if (!UiAtlas::Get().HasFont()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
  Runtime rt;
  auto* render = static_cast<RenderSystem*>(
      rt.AddSystem(std::make_unique<RenderSystem>(MakeNullDevice(), RenderSystemDesc{.walkWithNullDevice = true})));
  render->SetDrawableSize(540, 960);
  Object* canvas = CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  Object* label = CreateObject("label", canvas);
  label->AddComponent<RectTransform>()->size = {400, 100};
  auto* text = label->AddComponent<Text>();
  // Each call renders a whole frame and reports one quad per glyph or inline sprite, so "ab" plus
  // a coin gives 3.
  auto quads = [&] {
    render->RenderNow();
    return render->LastFrame().uiQuads;
  };
  text->text = "ab";
  EXPECT_EQ(quads(), 2);
  EXPECT_EQ(quads(), 2);  // unchanged: the kept layout
  text->text = "abcd";
  EXPECT_EQ(quads(), 4);
  text->text = "ab<sprite name=coin>";
  EXPECT_EQ(quads(), 3);
  text->text = "abcd";
  label->SetActive(false);  // not drawn: its layout is dropped
  EXPECT_EQ(quads(), 0);
  label->SetActive(true);
  EXPECT_EQ(quads(), 4);
  // A new component where the old one was: laid out for itself.
  Destroy(text);
  // Destroy is deferred, and the flush removes the old component now. The new one may even land at
  // the same address, so a count of 3 instead of 4 shows that no old layout was reused.
  rt.scene.FlushDestroys();
  auto* other = label->AddComponent<Text>();
  other->text = "xyz";
  EXPECT_EQ(quads(), 3);
}
}  // namespace

TEST(TrailPoints, APointIsAddedPerStepOfMinVertexDistanceAndLivesItsTimeOldestFirst) {
  Runtime rt;
  Object* o = CreateObject("trail");
  auto* trail = o->AddComponent<TrailRenderer>();
  trail->time = 0.11f;              // three frames and a bit at 30 a second
  trail->minVertexDistance = 0.5f;
  const float zs[] = {0, 0.2f, 1, 2, 2, 2, 2, 2, 3};
  std::vector<size_t> counts;
  for (float z : zs) {
    o->SetPosition({0, 0, z});
    rt.Frame(1.0f / 30);
    counts.push_back(trail->points.size());
  }
  // 0.2 is too near 0; 2 stays put while the older points expire one by one, then 3 joins it.
  EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 2, 3, 2, 2, 1, 1, 2}));
  ASSERT_EQ(trail->points.size(), 2u);
  EXPECT_EQ(trail->points[0].position.z, 2);
  EXPECT_EQ(trail->points[1].position.z, 3);
  // With emission off no new points come in, and five frames (0.167 s) outlast the 0.11 s
  // lifetime, so the trail runs empty.
  trail->emitting = false;
  for (int i = 0; i < 5; ++i) rt.Frame(1.0f / 30);
  EXPECT_TRUE(trail->points.empty());
}
