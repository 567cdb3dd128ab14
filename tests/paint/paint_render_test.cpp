// PaintTarget on the GL device (Mesa's software GL through SDL's offscreen driver under ctest):
// the world-data bake against the meshes' own vertices, splats drawn into the paint textures,
// picking through the read-back, clearing, a re-bake after a move, and a screenshot of painted
// objects. They skip only when no GL context can be made at all, and say why.
//
// TWINRUN_PAINT_SCREENSHOT=FILE makes the screenshot test also save its picture there
// (scripts/screenshots.sh writes docs/screenshots/paint.png so).
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/app/runtime.h"
#include "engine/app/window.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/render/device.h"
#include "engine/render/render_system.h"
#include "paint/PaintTarget.h"
#include "support/gl_context.h"

using namespace engine;

namespace {

// The material's two splat colours, which picks of channels 0 and 1 must return exactly. In each,
// red and blue differ by 0.85, about 217 of 255, so shaded paint still stands clear of the
// screenshot test's margin of 60.
const Color kRed{0.95f, 0.25f, 0.1f, 1}, kBlue{0.1f, 0.45f, 0.95f, 1};

// Gives each test its own window, GL device and Runtime. The Runtime owns the RenderSystem, which
// owns the device; render_ is only a borrowed pointer and must not be used once rt_ is reset.
class PaintRenderTest : public ::testing::Test {
 protected:
  static constexpr int kW = 480, kH = 360;
  void SetUp() override {
    SetLogEcho(false);
    auto gl = testsupport::OpenGl(kW, kH);
    // The skip returns from SetUp with window_ and rt_ still null; TearDown may run all the same,
    // since resetting a null pointer does nothing.
    if (!gl.device) GTEST_SKIP() << gl.error;
    window_ = std::move(gl.window);
    rt_ = std::make_unique<Runtime>();
    render_ = static_cast<RenderSystem*>(rt_->AddSystem(std::make_unique<RenderSystem>(std::move(gl.device))));
    // The size is asked of the window rather than taken from kW and kH, because a drawable can
    // have more pixels than the window has units.
    int w = 0, h = 0;
    window_->DrawableSize(w, h);
    render_->SetDrawableSize(w, h);
  }
  void TearDown() override {
    // The Runtime goes first: its RenderSystem holds the GL device, which was opened together with
    // this window and has to be released while the window still exists.
    rt_.reset();
    window_.reset();
  }
  void Frame() { rt_->Frame(1.0f / 30); }

  static MaterialRef PaintMaterial() {
    auto m = std::make_shared<Material>();
    m->name = "paint";
    m->shader = "Paint/Splat";
    m->SetColor("_Color", {0.85f, 0.85f, 0.82f, 1});
    m->SetColor("_SplatColor1", kRed);
    m->SetColor("_SplatColor2", kBlue);
    return m;
  }
  // Renderer and collider get the same mesh name, so the surface a ray hits is the surface whose
  // layout is painted. Each call makes a new material, so targets in one scene do not share one.
  PaintTarget* Target(const std::string& mesh, Vec3 pos, Quat rot = Quat(1, 0, 0, 0), float scale = 1) {
    Object* o = CreateObject(mesh);
    o->SetPosition(pos);
    o->SetRotation(rot);
    o->SetLocalScale(Vec3(scale));
    auto* r = o->AddComponent<MeshRenderer>();
    r->mesh = mesh;
    r->SetSharedMaterial(PaintMaterial());
    o->AddComponent<MeshCollider>()->mesh = mesh;
    return o->AddComponent<PaintTarget>();
  }
  // The texels of a render texture; floats exactly for float targets.
  static std::vector<Vec4> Texels(const TextureRef& t) {
    std::vector<Vec4> out;
    // ReadPixelsFloat reads from whichever target is active, so the texture is bound for the read
    // and unbound afterwards. Texel (x, y) ends up at y * width + x, the indexing the bake tests
    // rely on.
    SetActiveRenderTarget(t);
    ReadPixelsFloat(out, 0, 0, t->width, t->height);
    SetActiveRenderTarget(nullptr);
    return out;
  }
  // Without a texture and with the default grid of one cell, the brush stamps a plain square.
  // Channel 4 has an empty mask, so such a brush erases.
  static BrushRef NewBrush(int channel, float scale) {
    auto b = std::make_shared<Brush>();
    b->splatChannel = channel;
    b->splatScale = scale;
    return b;
  }

  std::unique_ptr<Window> window_;
  std::unique_ptr<Runtime> rt_;
  RenderSystem* render_ = nullptr;
};

// Every texel whose centre lies well inside a triangle of the second UV layout holds the world
// position, tangent and binormal of that point of the mesh, through the object's transform.
TEST_F(PaintRenderTest, BakeWritesWorldDataInTheSecondUvLayout) {
  struct Case {
    const char* mesh;
    Vec3 pos;
    Quat rot;
    float scale;
  } cases[] = {
      {"cube", {1, 2, 3}, glm::angleAxis(glm::radians(35.0f), glm::normalize(Vec3(1, 1, 0))), 1.5f},
      {"sphere", {-2, 0.5f, 1}, glm::angleAxis(glm::radians(-60.0f), Vec3(0, 1, 0)), 2.0f},
      {"cylinder", {0, -1, 4}, glm::angleAxis(glm::radians(20.0f), Vec3(1, 0, 0)), 0.75f},
      {"wedge", {3, 0, 0}, Quat(1, 0, 0, 0), 1.0f},
  };
  for (const Case& c : cases) {
    PaintTarget* t = Target(c.mesh, c.pos, c.rot, c.scale);
    // Has the first Frame create and bake the textures although nothing is painted.
    t->SetupOnStart = true;
    Frame();
    ASSERT_TRUE(t->setupComplete) << c.mesh;
    std::vector<Vec4> pos = Texels(t->worldPosTex), tan = Texels(t->worldTangentTex), bin = Texels(t->worldBinormalTex);
    const Mesh& m = *t->GetObject()->GetComponent<MeshRenderer>()->ResolvedMesh();
    Mat4 model = t->GetObject()->LocalToWorld();
    // The scales in the cases are uniform, so this matrix turns normals correctly once they are
    // normalised; a non-uniform scale would need the inverse transpose for them.
    glm::mat3 basis(model);
    int side = t->worldPosTex->width, checked = 0;
    float worstPos = 0, worstTan = 0, worstBin = 0;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
      uint32_t a = m.indices[i], b = m.indices[i + 1], d = m.indices[i + 2];
      Vec2 ua = m.uv1[a], ub = m.uv1[b], ud = m.uv1[d];
      Vec2 centroid = (ua + ub + ud) / 3.0f;
      // The centroid only chooses a texel. The expected values are worked out at that texel's
      // centre, where the rasteriser samples, because the two points can lie up to half a texel
      // apart on each axis.
      int x = static_cast<int>(centroid.x * side), y = static_cast<int>(centroid.y * side);
      Vec2 centre((x + 0.5f) / side, (y + 0.5f) / side);
      // Barycentric weights of the texel centre in the triangle's layout.
      Vec2 e0 = ub - ua, e1 = ud - ua, e2 = centre - ua;
      float den = e0.x * e1.y - e1.x * e0.y;
      // den is twice the triangle's signed area in the layout. Its sign cancels in the weights, so
      // either winding works, but a triangle with no area would divide by zero.
      if (std::abs(den) < 1e-12f) continue;
      // With e0 = (1, 0), e1 = (0, 1) and e2 = (0.25, 0.5), den is 1 and the weights are wb =
      // 0.25, wd = 0.5 and wa = 0.25.
      float wb = (e2.x * e1.y - e1.x * e2.y) / den, wd = (e0.x * e2.y - e2.x * e0.y) / den, wa = 1 - wb - wd;
      // Far enough from the edges (2 texels) that no neighbouring triangle or filter decides it.
      float margin = 2.0f / side;
      // The cross product is the area spanned by the edge and the point, so dividing by the edge's
      // length leaves the height above it: p = (0, 0), q = (2, 0), r = (1, 3) gives 6 / 2 = 3.
      auto distToEdge = [](Vec2 p, Vec2 q, Vec2 r) {
        Vec2 e = q - p;
        return std::abs(e.x * (r.y - p.y) - e.y * (r.x - p.x)) / glm::length(e);
      };
      // The distances carry no sign, so a centre outside the triangle could pass them; the weights
      // rule that out. Small triangles may have no texel that qualifies and are left unchecked.
      if (wa < 0 || wb < 0 || wd < 0 || distToEdge(ua, ub, centre) < margin || distToEdge(ub, ud, centre) < margin ||
          distToEdge(ud, ua, centre) < margin)
        continue;
      size_t texel = static_cast<size_t>(y) * side + x;
      Vec3 local = m.positions[a] * wa + m.positions[b] * wb + m.positions[d] * wd;
      Vec3 want = Vec3(model * Vec4(local, 1));
      ASSERT_EQ(pos[texel].w, 1.0f) << c.mesh << ": covered texel";
      worstPos = std::max(worstPos, glm::distance(Vec3(pos[texel]), want));
      Vec3 tw = glm::normalize(basis * Vec3(m.tangents[a] * wa + m.tangents[b] * wb + m.tangents[d] * wd));
      Vec3 nw = glm::normalize(basis * (m.normals[a] * wa + m.normals[b] * wb + m.normals[d] * wd));
      // The tangent's w holds the handedness, which flips the binormal on mirrored charts. Only
      // corner a is read, so the three corners of a triangle must agree on its sign.
      Vec3 bw = glm::normalize(glm::cross(nw, tw) * (m.tangents[a].w < 0 ? -1.0f : 1.0f));
      // Directions are stored as 0 to 1 and unpacked to -1 to 1 here: a stored 0.5 is 0, a stored
      // 0 is -1.
      worstTan = std::max(worstTan, glm::distance(Vec3(tan[texel]) * 2.0f - 1.0f, tw));
      worstBin = std::max(worstBin, glm::distance(Vec3(bin[texel]) * 2.0f - 1.0f, bw));
      ++checked;
    }
    // Without a minimum, a mesh whose triangles were all passed over would leave the worst errors
    // at 0 and pass.
    EXPECT_GE(checked, 4) << c.mesh;
    EXPECT_LT(worstPos, 1e-3f) << c.mesh << ": world position";
    EXPECT_LT(worstTan, 0.03f) << c.mesh << ": tangent";
    EXPECT_LT(worstBin, 0.03f) << c.mesh << ": binormal";
    // Texels far from every chart stay empty; the filter fills only a rim around each chart.
    int covered = 0;
    for (const Vec4& p : pos) covered += p.w > 0.5f ? 1 : 0;
    EXPECT_GT(covered, side * side / 10) << c.mesh;
    EXPECT_LT(covered, side * side) << c.mesh;
    Destroy(t->GetObject());
    Frame();
  }
}

TEST_F(PaintRenderTest, MovedObjectIsBakedAgainBeforeItsNextBatch) {
  PaintTarget* t = Target("cube", {0, 0, 0});
  t->SetupOnStart = true;
  Frame();
  const Mesh& m = *t->GetObject()->GetComponent<MeshRenderer>()->ResolvedMesh();
  // A texel in the middle of the first triangle's chart.
  Vec2 uv = (m.uv1[m.indices[0]] + m.uv1[m.indices[1]] + m.uv1[m.indices[2]]) / 3.0f;
  size_t side = static_cast<size_t>(t->worldPosTex->width);
  size_t texel = static_cast<size_t>(uv.y * side) * side + static_cast<size_t>(uv.x * side);
  Vec4 before = Texels(t->worldPosTex)[texel];
  // Moving alone must leave the old positions in place: the bake is tied to the next batch of
  // splats, not to the transform.
  t->GetObject()->SetPosition({2, 0, 0});
  Frame();
  EXPECT_EQ(Texels(t->worldPosTex)[texel], before) << "no paint, no bake";
  // The splat serves only to cause a batch; where it lands and how large it is do not matter to
  // the texel compared below.
  PaintTarget::PaintObject(t, {2, 0, 0}, {0, 1, 0}, NewBrush(0, 0.1f));
  Frame();
  Vec4 after = Texels(t->worldPosTex)[texel];
  EXPECT_NEAR(after.x - before.x, 2.0f, 1e-4f);
  EXPECT_NEAR(after.y, before.y, 1e-4f);
}

TEST_F(PaintRenderTest, PaintedTexelUnderARayPicksItsChannelAndColour) {
  PaintTarget* t = Target("cube", {0, 0, 0}, Quat(1, 0, 0, 0), 2);
  Frame();
  // The second ray runs 1.1 to the left of the first and 1 below it, well outside a splat of scale
  // 0.5.
  PaintRayDesc at{{0.3f, 0.2f, -5}, {0, 0, 1}}, away{{-0.8f, -0.8f, -5}, {0, 0, 1}};
  PaintTarget::PaintRay(at, NewBrush(1, 0.5f));
  EXPECT_EQ(PaintTarget::RayChannel(at), -1) << "a queued splat is not seen before its batch";
  Frame();
  EXPECT_EQ(PaintTarget::RayChannel(at), 1);
  EXPECT_EQ(PaintTarget::RayColor(at), kBlue);
  EXPECT_EQ(PaintTarget::RayChannel(away), -1) << "the splat covers only its own square";
  EXPECT_EQ(PaintTarget::RayColor(away), Color(0, 0, 0, 1));
  // Five picks have been made by now. The one before the batch cost no read-back, and the four
  // after it share a single one.
  EXPECT_EQ(t->readBacks, 1) << "picks between changes read the CPU copy";
  // Another channel over it replaces it; the erasing mask empties it.
  PaintTarget::PaintRay(at, NewBrush(0, 0.5f));
  Frame();
  EXPECT_EQ(PaintTarget::RayChannel(at), 0);
  EXPECT_EQ(PaintTarget::RayColor(at), kRed);
  EXPECT_EQ(t->readBacks, 2);
  PaintTarget::PaintRay(at, NewBrush(4, 0.5f));
  Frame();
  EXPECT_EQ(PaintTarget::RayChannel(at), -1);
}

TEST_F(PaintRenderTest, OneBatchDrawsAllTenOfItsSplats) {
  PaintTarget* t = Target("cube", {0, 0, 0}, Quat(1, 0, 0, 0), 4);
  Frame();
  // One ray more than a batch holds. x runs from -1.5 to 1.5 in steps of 0.3 while y alternates
  // between -1 and 1, so rays in the same row are 0.6 apart and a splat of scale 0.2 cannot cover
  // for a missing neighbour.
  std::vector<PaintRayDesc> rays;
  for (int i = 0; i < 11; ++i) rays.push_back({{-1.5f + 0.3f * (i % 11), (i % 2) ? 1.0f : -1.0f, -5}, {0, 0, 1}});
  auto brush = NewBrush(0, 0.2f);
  for (const PaintRayDesc& r : rays) PaintTarget::PaintRay(r, brush);
  ASSERT_EQ(t->splatQueue.size(), 11u);
  Frame();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(PaintTarget::RayChannel(rays[i]), 0) << "splat " << i;
  EXPECT_EQ(PaintTarget::RayChannel(rays[10]), -1) << "the eleventh waits for the next frame";
  Frame();
  EXPECT_EQ(PaintTarget::RayChannel(rays[10]), 0);
}

TEST_F(PaintRenderTest, BrushCellSelectsThePartOfTheAtlasStamped) {
  Target("cube", {0, 0, 0}, Quat(1, 0, 0, 0), 2);
  Frame();
  // Left half transparent, right half white: cell 0 stamps nothing, cell 1 a full square.
  auto atlas = std::make_shared<Texture>();
  // With splatsX at 2 and splatsY left at 1, each cell is 8 by 4 texels.
  atlas->Resize(16, 4);
  // Smaller mip levels would blend the white cell into the empty one, and wrapping would do the
  // same at the outer edges.
  atlas->mipmaps = false;
  atlas->clamp = true;
  for (int y = 0; y < 4; ++y)
    for (int x = 8; x < 16; ++x) atlas->SetPixel(x, y, {1, 1, 1, 1});
  atlas->Apply();
  auto brush = NewBrush(1, 0.6f);
  brush->splatTexture = atlas;
  brush->splatsX = 2;
  PaintRayDesc at{{0, 0, -5}, {0, 0, 1}};
  // The empty cell has to come first: paint stays on the target between rounds, so after cell 1
  // the pick would find channel 1 whatever cell 0 stamped.
  for (int cell : {0, 1}) {
    brush->splatIndex = cell;
    PaintTarget::PaintRay(at, brush);
    Frame();
    EXPECT_EQ(PaintTarget::RayChannel(at), cell == 0 ? -1 : 1) << "cell " << cell;
  }
}

TEST_F(PaintRenderTest, PickThresholdsOnTheEightBitCopy) {
  PaintTarget* t = Target("cube", {0, 0, 0});
  t->SetupOnStart = true;
  Frame();
  // The highest channel above one half wins the channel pick, even against a stronger lower one:
  // 0.6 in channel 0 and 0.51 in channel 3 give 3. The colour pick knows only channels 0 and 1, so
  // that same texel is red and one with channel 2 alone is black. The limit falls between 127 /
  // 255 = 0.498 and 128 / 255 = 0.502.
  struct Case {
    Color texel;
    int channel;
    Color colour;
  } cases[] = {
      {{0.6f, 0.7f, 0, 0}, 1, kBlue},
      {{0.6f, 0.2f, 0, 0}, 0, kRed},
      {{0.2f, 0.2f, 0.9f, 0}, 2, {0, 0, 0, 1}},
      {{0.6f, 0, 0, 0.51f}, 3, kRed},
      {{127 / 255.0f, 127 / 255.0f, 127 / 255.0f, 127 / 255.0f}, -1, {0, 0, 0, 1}},
      {{128 / 255.0f, 0, 0, 0}, 0, kRed},
  };
  PaintRayDesc ray{{0, 0, -5}, {0, 0, 1}};
  for (const Case& c : cases) {
    CommandList fill;  // the materials show splatTex until the first batch
    fill.SetRenderTarget(t->splatTex);
    fill.ClearRenderTarget(false, true, c.texel);
    fill.Execute();
    // The fill bypasses PaintTarget, which therefore does not know that the texture changed;
    // without the flag the pick would answer from the previous case's CPU copy.
    t->splatTexPickDirty = true;
    EXPECT_EQ(PaintTarget::RayChannel(ray), c.channel) << c.texel.r << " " << c.texel.g << " " << c.texel.b;
    // Raised again so that the colour pick does its own read-back instead of using the copy the
    // channel pick has just made.
    t->splatTexPickDirty = true;
    EXPECT_EQ(PaintTarget::RayColor(ray), c.colour) << c.texel.r << " " << c.texel.g << " " << c.texel.b;
  }
}

TEST_F(PaintRenderTest, ClearEmptiesBothPaintTexturesAndTheNextPickSeesIt) {
  PaintTarget* t = Target("cube", {0, 0, 0}, Quat(1, 0, 0, 0), 2);
  Frame();
  PaintRayDesc at{{0, 0, -5}, {0, 0, 1}};
  auto brush = NewBrush(0, 0.5f);
  for (int i = 0; i < 2; ++i) {  // one batch into each texture
    PaintTarget::PaintRay(at, brush);
    Frame();
  }
  // Looks at x alone, which is channel 0, the channel this test's brush paints.
  auto painted = [](const TextureRef& tex) {
    int n = 0;
    for (const Vec4& v : Texels(tex)) n += v.x > 0.5f ? 1 : 0;
    return n;
  };
  ASSERT_GT(painted(t->splatTex), 0);
  ASSERT_GT(painted(t->splatTexAlt), 0);
  // This pick also leaves a painted CPU copy behind, so the picks after the clear can come back
  // empty only if clearing marks that copy as stale.
  EXPECT_EQ(PaintTarget::RayChannel(at), 0);
  PaintTarget::ClearAllPaint();
  EXPECT_EQ(painted(t->splatTex), 0);
  EXPECT_EQ(painted(t->splatTexAlt), 0);
  EXPECT_EQ(PaintTarget::RayChannel(at), -1);
  EXPECT_EQ(PaintTarget::RayColor(at), Color(0, 0, 0, 1));
}

// A soft round splat, so the picture shows paint drops rather than squares.
TextureRef RoundSplat() {
  auto t = std::make_shared<Texture>();
  t->name = "round splat";
  t->Resize(64, 64);
  t->mipmaps = false;
  t->clamp = true;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Maps texel centres to -1 to 1, so columns 0 and 63 land at -0.984 and 0.984, evenly about
      // the middle.
      float dx = (x + 0.5f) / 32 - 1, dy = (y + 0.5f) / 32 - 1;
      float angle = std::atan2(dy, dx);
      // The two waves move the rim between 0.67 and 0.97 of the half width, which gives an uneven
      // drop that is never cut off by the texture's border.
      float edge = 0.82f + 0.1f * std::sin(3 * angle) + 0.05f * std::sin(7 * angle + 1);
      // The factor 8 fades alpha from 1 to 0 over the last 0.125 of the radius, which is 4 texels.
      float a = Clamp01((edge - std::sqrt(dx * dx + dy * dy)) * 8);
      t->SetPixel(x, y, {1, 1, 1, a});
    }
  t->Apply();
  return t;
}

TEST_F(PaintRenderTest, ScreenshotOfAPaintedCubeAndSphereShowsSplatsWhereTheRaysHit) {
  Object* camObj = CreateObject("Main Camera");
  camObj->SetTag("MainCamera");
  camObj->SetPosition({0, 2.2f, -6.5f});
  camObj->LookAt({0, 0, 0});
  auto* cam = camObj->AddComponent<Camera>();
  cam->background = {0.16f, 0.18f, 0.24f, 1};
  cam->fieldOfView = 45;
  PaintTarget* cube = Target("cube", {-1.4f, 0, 0}, glm::angleAxis(glm::radians(30.0f), Vec3(0, 1, 0)), 1.7f);
  PaintTarget* sphere = Target("sphere", {1.4f, 0, 0}, Quat(1, 0, 0, 0), 2.0f);
  // Each object gets 12 of the 24 shots, more than the ten of an ordinary batch, and a single
  // Frame has to draw them all before the picture is read.
  cube->PaintAllSplats = sphere->PaintAllSplats = true;
  cube->paintTextureSize = sphere->paintTextureSize = PaintTextureSize::Texture512x512;
  cube->renderTextureSize = sphere->renderTextureSize = PaintTextureSize::Texture512x512;
  Frame();
  TextureRef atlas = RoundSplat();
  // Rays from the camera to points spread over each object, the channels taking turns.
  struct Shot {
    Vec3 at;
    int channel;
  };
  std::vector<Shot> shots;
  for (int i = 0; i < 24; ++i) {
    // Turning by 2.4 radians, close to the golden angle, while the radius cycles through seven
    // values from 0.15 to 0.75 spreads the points without lining them up.
    float a = 2.4f * i;
    Vec3 c = i % 2 ? Vec3(1.4f, 0, 0) : Vec3(-1.4f, 0, 0);
    float r = 0.15f + 0.1f * (i % 7);
    // Halving i first gives both objects both channels: shots 0 and 1 put channel 0 on the cube
    // and the sphere, shots 2 and 3 channel 1. With i % 2 each object would get just one.
    shots.push_back({c + Vec3(std::cos(a) * r, std::sin(a) * r, 0), (i / 2) % 2});
  }
  Vec3 eye = camObj->Position();
  for (const Shot& s : shots) {
    auto brush = NewBrush(s.channel, 0.35f);
    brush->splatRandomScaleMin = 0.8f;
    brush->splatRandomScaleMax = 1.5f;
    brush->splatTexture = atlas;
    // The end points lie in the plane z = 0 through both objects' centres, so the line from the
    // camera meets the front surface before it gets there.
    PaintTarget::PaintLine(eye, s.at, brush);
  }
  Frame();
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(render_->Device().ReadPixels(px, w, h));
  if (const char* file = std::getenv("TWINRUN_PAINT_SCREENSHOT")) {
    EXPECT_TRUE(render_->Screenshot(file)) << file;
  }
  // Where each ray hit, the picture shows its channel's colour; the channel pick agrees.
  int checkedShots = 0;
  for (const Shot& s : shots) {
    RaycastHit hit;
    ASSERT_TRUE(Raycast(eye, s.at - eye, 100, hit));
    // Later splats may cover this one where they overlap: ask the paint what it holds there.
    int channel = PaintTarget::RayChannel({eye, s.at - eye});
    ASSERT_TRUE(channel == 0 || channel == 1) << "every ray's hit is painted";
    Vec3 v = cam->WorldToViewportPoint(hit.point);
    // Viewport y grows upwards while the picture's rows count from the top, so v.y = 0.75 in a
    // picture 360 high is row 90.
    int x = static_cast<int>(v.x * w), y = static_cast<int>((1 - v.y) * h);
    const uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
    if (channel == 0)
      EXPECT_GT(p[0], p[2] + 60) << "red paint at " << x << "," << y;
    else
      EXPECT_GT(p[2], p[0] + 60) << "blue paint at " << x << "," << y;
    ++checkedShots;
  }
  EXPECT_EQ(checkedShots, 24);
  // Unpainted parts keep the object's own light grey.
  Vec3 top = cam->WorldToViewportPoint(Vec3(1.4f, 0.95f, -0.1f));
  const uint8_t* p = px.data() + (static_cast<size_t>((1 - top.y) * h) * w + static_cast<size_t>(top.x * w)) * 4;
  // The base colour has red 0.85 and blue 0.82, about 8 of 255 apart in full light, so a gap under
  // 25 admits shading but neither paint.
  EXPECT_LT(std::abs(p[0] - p[2]), 25) << "the sphere's top is unpainted";
}

}  // namespace
