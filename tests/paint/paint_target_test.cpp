// PaintTarget without a GPU (no render device in the runtime): validity, set-up, the splat queue
// and its batches, the texture turns, painting by point, ray, line and cursor, picking's guards
// and clearing. What the GPU draws is checked in paint_render_test.cpp.
#include <gtest/gtest.h>

#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/random/random.h"
#include "paint/PaintTarget.h"

using namespace engine;

namespace {

// A new Material per call, so two targets never start out sharing one. The shader name is what
// validity looks at: the default passes, while "Standard" makes an otherwise equal target invalid.
MaterialRef PaintMaterial(const std::string& shader = "Paint/Splat") {
  auto m = std::make_shared<Material>();
  m->name = "paint test";
  m->shader = shader;
  m->SetColor("_SplatColor1", {1, 0, 0, 1});
  m->SetColor("_SplatColor2", {0, 1, 0, 1});
  return m;
}

// Nothing moves between calls to Frame(), so each test decides when Start has run and when a batch
// is drawn. Painting calls only queue splats; a Frame or a direct RenderSplats draws them.
class PaintTargetTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLogEcho(false); }

  // A unit cube with a "Paint/" material, a mesh collider and a paint target.
  PaintTarget* Target(const std::string& name, Vec3 pos = {0, 0, 0}, bool meshCollider = true) {
    Object* o = CreateObject(name);
    o->SetPosition(pos);
    o->AddComponent<MeshRenderer>()->SetSharedMaterial(PaintMaterial());
    if (meshCollider)
      o->AddComponent<MeshCollider>();
    else
      o->AddComponent<BoxCollider>();
    // The target is handed back before its Start has run. A test can still set fields such as
    // SetupOnStart or the texture sizes, and must run a Frame before it relies on validTarget or
    // hasMeshCollider.
    return o->AddComponent<PaintTarget>();
  }
  void Frame() { rt_.Frame(1.0f / 30); }
  static BrushRef NewBrush(TextureRef atlas = nullptr) {
    auto b = std::make_shared<Brush>();
    b->splatTexture = std::move(atlas);
    return b;
  }

  // gtest builds one fixture per test, so each test gets its own runtime, alive from before SetUp
  // until after the test body.
  Runtime rt_;
};

// One bad slot is enough to make the whole target invalid, wherever it stands in the list. A
// renderer with no slots is valid because no slot fails the check; having no renderer at all is a
// separate, invalid case.
TEST_F(PaintTargetTest, ValidityNeedsARendererWhoseEverySlotIsAPaintShader) {
  struct Case {
    const char* what;
    bool renderer;
    std::vector<std::string> shaders;  // "" = an empty slot
    bool valid;
  } cases[] = {
      {"no renderer", false, {}, false},
      {"no slots", true, {}, true},
      {"one Paint/ slot", true, {"Paint/Splat"}, true},
      {"two Paint/ slots", true, {"Paint/Splat", "Paint/Other"}, true},
      {"a Standard slot after a Paint/ one", true, {"Paint/Splat", "Standard"}, false},
      {"an empty slot", true, {"Paint/Splat", ""}, false},
      {"the prefix is case-sensitive", true, {"paint/Splat"}, false},
  };
  for (const Case& c : cases) {
    Object* o = CreateObject(c.what);
    if (c.renderer) {
      std::vector<MaterialRef> mats;
      // An empty name becomes a null material, so the slot exists but holds nothing. That differs
      // from the "no slots" case, where the list itself has no entries.
      for (const std::string& s : c.shaders) mats.push_back(s.empty() ? nullptr : PaintMaterial(s));
      o->AddComponent<MeshRenderer>()->SetSharedMaterials(mats);
    }
    auto* t = o->AddComponent<PaintTarget>();
    Frame();  // Start
    EXPECT_EQ(t->validTarget, c.valid) << c.what;
    EXPECT_FALSE(t->hasMeshCollider) << c.what;
    EXPECT_FALSE(t->setupComplete) << c.what << ": set-up waits for the first batch";
  }
  // The objects in the table have no collider, so they only show hasMeshCollider staying false.
  // This one covers the true case.
  EXPECT_TRUE(Target("with mesh collider") != nullptr);
  Frame();
  EXPECT_TRUE(CurrentScene().Find("with mesh collider")->GetComponent<PaintTarget>()->hasMeshCollider);
}

// Set-up asks for a renderer, not for a valid target: the "Standard" object fails validity and
// still gets its textures and materials, while the bare object gets none.
TEST_F(PaintTargetTest, SetupOnStartSetsUpInvalidTargetsTooButNotOnesWithoutRenderer) {
  Object* standard = CreateObject("standard");
  standard->AddComponent<MeshRenderer>()->SetSharedMaterial(PaintMaterial("Standard"));
  auto* a = standard->AddComponent<PaintTarget>();
  a->SetupOnStart = true;
  auto* b = CreateObject("bare")->AddComponent<PaintTarget>();
  b->SetupOnStart = true;
  Frame();
  EXPECT_FALSE(a->validTarget);
  EXPECT_TRUE(a->setupComplete);
  EXPECT_TRUE(a->worldPosTex && a->paintBlitMaterial);
  EXPECT_FALSE(b->setupComplete);
  EXPECT_FALSE(b->splatTex);
}

TEST_F(PaintTargetTest, SetupMakesTexturesMaterialsAndOneSharedHiddenPaintCamera) {
  PaintTarget* a = Target("a");
  PaintTarget* b = Target("b", {3, 0, 0});
  // Taken before set-up, so that the end of the test can show the renderer now uses a different
  // material and this one received no textures.
  MaterialRef shared = a->GetObject()->GetComponent<MeshRenderer>()->SharedMaterial();
  a->SetupOnStart = b->SetupOnStart = true;
  // The two sizes differ on purpose: 1024 belongs to the paint textures and 256 to the baked ones,
  // so mixing them up fails the table below.
  a->paintTextureSize = PaintTextureSize::Texture1024x1024;
  a->renderTextureSize = PaintTextureSize::Texture256x256;
  Frame();
  ASSERT_TRUE(a->setupComplete && b->setupComplete);
  int cameras = 0;
  for (auto& root : CurrentScene().Roots())
    if (root->Name() == "PaintCamera") ++cameras;
  EXPECT_EQ(cameras, 1) << "the second target finds the first one's camera by name";
  ASSERT_TRUE(a->paintCamera);
  EXPECT_EQ(a->paintCamera.Get(), b->paintCamera.Get());
  Camera* cam = a->paintCamera.Get();
  Object* co = cam->GetObject();
  EXPECT_TRUE(co->Hidden());
  EXPECT_EQ(co->Position(), Vec3(0));
  EXPECT_EQ(co->LocalScale(), Vec3(1));
  EXPECT_FALSE(cam->Enabled());
  EXPECT_TRUE(cam->orthographic);
  EXPECT_EQ(cam->orthographicSize, 1);
  EXPECT_EQ(cam->nearClip, 0);
  EXPECT_EQ(cam->farClip, 1);
  // An empty mask selects no layer, so this camera draws no scene objects of its own accord.
  EXPECT_EQ(cam->cullingMask.bits, 0u);
  EXPECT_EQ(cam->background, Color(0, 0, 0, 0));
  EXPECT_TRUE(cam->commandLists.empty()) << "the bake detaches its command list";

  // The paint pair follows paintTextureSize and the four baked textures follow renderTextureSize.
  // World positions need a float format: RGBA8 holds 0 to 1 per channel, and this cube already has
  // corners at -0.5.
  struct Tex {
    TextureRef t;
    int side;
    Texture::Format format;
  } texes[] = {{a->splatTex, 1024, Texture::Format::RGBA8},         {a->splatTexAlt, 1024, Texture::Format::RGBA8},
               {a->worldPosTex, 256, Texture::Format::RGBAFloat},   {a->worldPosTexTemp, 256, Texture::Format::RGBAFloat},
               {a->worldTangentTex, 256, Texture::Format::RGBA8},   {a->worldBinormalTex, 256, Texture::Format::RGBA8}};
  for (const Tex& x : texes) {
    ASSERT_TRUE(IsRenderTexture(x.t));
    EXPECT_EQ(x.t->width, x.side);
    EXPECT_EQ(x.t->height, x.side);
    EXPECT_EQ(x.t->format, x.format);
  }
  EXPECT_EQ(a->paintBlitMaterial->shader, "Hidden/PaintBlit");
  EXPECT_EQ(a->worldPosMaterial->shader, "Hidden/PaintPos");
  EXPECT_EQ(a->worldTangentMaterial->shader, "Hidden/PaintTangent");
  EXPECT_EQ(a->worldBinormalMaterial->shader, "Hidden/PaintBinormal");
  EXPECT_NE(a->paintBlitMaterial, b->paintBlitMaterial) << "each target has its own materials";
  // The object's own material copy carries the textures; the shared material is untouched.
  auto* r = a->GetObject()->GetComponent<MeshRenderer>();
  MaterialRef own = r->GetMaterial();
  EXPECT_EQ(own->GetTexture("_SplatTex"), a->splatTex);
  EXPECT_EQ(own->GetTexture("_WorldPosTex"), a->worldPosTex);
  EXPECT_EQ(own->GetTexture("_WorldTangentTex"), a->worldTangentTex);
  EXPECT_EQ(own->GetTexture("_WorldBinormalTex"), a->worldBinormalTex);
  // The same property name carries different sizes: the object's material gets the paint texture's
  // 1024, the blit material below gets the baked textures' 256.
  EXPECT_EQ(own->GetVector("_SplatTexSize"), Vec4(1024, 1024, 0, 0));
  EXPECT_EQ(a->paintBlitMaterial->GetVector("_SplatTexSize"), Vec4(256, 256, 0, 0));
  EXPECT_NE(shared, own);
  EXPECT_EQ(shared->GetTexture("_SplatTex"), nullptr);
  EXPECT_FALSE(a->GetObject()->HasChanged()) << "the bake clears the moved flag";
}

TEST_F(PaintTargetTest, DebugTextureShowsTheNamedTextureOnTheFirstMaterial) {
  // The wanted texture is a pointer to member because the textures do not exist until set-up; it
  // is applied to the target after the frame. A null pointer means _MainTex must stay unset.
  struct Case {
    PaintDebugTexture debug;
    TextureRef PaintTarget::*want;
  } cases[] = {{PaintDebugTexture::splatTex, &PaintTarget::splatTex},
               {PaintDebugTexture::worldPosTex, &PaintTarget::worldPosTex},
               {PaintDebugTexture::worldTangentTex, &PaintTarget::worldTangentTex},
               {PaintDebugTexture::worldBinormalTex, &PaintTarget::worldBinormalTex},
               {PaintDebugTexture::none, nullptr}};
  for (const Case& c : cases) {
    PaintTarget* t = Target("debug");
    t->SetupOnStart = true;
    t->debugTexture = c.debug;
    Frame();
    TextureRef shown = t->GetObject()->GetComponent<MeshRenderer>()->GetMaterial()->GetTexture("_MainTex");
    if (c.want)
      EXPECT_EQ(shown, t->*c.want) << static_cast<int>(c.debug);
    else
      EXPECT_EQ(shown, nullptr);
    Destroy(t->GetObject());
    Frame();
  }
}

// ---- Queue and batches ------------------------------------------------------------------------
TEST_F(PaintTargetTest, BatchesTakeAtMostTenSplatsPerFrameOrAllWithPaintAllSplats) {
  // With 25 queued, single batches leave 25 - 10 = 15, then 5, then 0. With PaintAllSplats the
  // same three batches all run inside the first frame.
  for (bool all : {false, true}) {
    PaintTarget* t = Target(all ? "all" : "one batch");
    t->PaintAllSplats = all;
    // Start has to come first, because it decides validity and an invalid target queues nothing.
    Frame();
    BrushRef brush = NewBrush();
    for (int i = 0; i < 25; ++i) PaintTarget::PaintObject(t, {0, 0, -0.5f}, {0, 0, -1}, brush);
    ASSERT_EQ(t->splatQueue.size(), 25u);
    std::vector<size_t> left;
    for (int f = 0; f < 3; ++f) {
      Frame();
      left.push_back(t->splatQueue.size());
    }
    if (all)
      EXPECT_EQ(left, (std::vector<size_t>{0, 0, 0}));
    else
      EXPECT_EQ(left, (std::vector<size_t>{15, 5, 0})) << "10, 10 and 5 on three frames";
    // _TotalSplats is the size of the last batch, not a running sum. It is 5 in both modes, and in
    // the "all" mode it also shows that the two later frames, with an empty queue, left the value
    // alone.
    EXPECT_EQ(t->paintBlitMaterial->GetFloat("_TotalSplats"), 5.0f);
    Destroy(t->GetObject());
    Frame();
  }
}

// The first splat in the queue sets the atlas of the batch. The batch then gathers later splats
// with that atlas, skipping over others, which stay queued: A1 B1 A2 B2 A3 draws the three A's and
// leaves B1 B2 for the next batch.
TEST_F(PaintTargetTest, SplatsOfAnotherAtlasKeepTheirPlace) {
  PaintTarget* t = Target("t");
  Frame();
  TextureRef a = std::make_shared<Texture>(), b = std::make_shared<Texture>();
  BrushRef ba = NewBrush(a), bb = NewBrush(b);
  // A1 B1 A2 B2 A3, each at its own x so the batch's matrices tell them apart.
  const BrushRef order[] = {ba, bb, ba, bb, ba};
  for (int i = 0; i < 5; ++i) PaintTarget::PaintObject(t, {static_cast<float>(i), 0, 0}, {0, 1, 0}, order[i]);
  // Called directly instead of through a frame, so the queue and the material can be looked at
  // between two batches.
  t->RenderSplats();
  ASSERT_EQ(t->splatQueue.size(), 2u);
  EXPECT_EQ(t->splatQueue[0].brush, bb);
  EXPECT_EQ(t->splatQueue[1].brush, bb);
  EXPECT_EQ(t->paintBlitMaterial->GetFloat("_TotalSplats"), 3.0f);
  // The arrays have ten entries, the batch limit, even when fewer splats are drawn. Entries past
  // _TotalSplats are expected to be zero.
  const std::vector<Mat4>& mats = t->paintBlitMaterial->matrixArrays.at("_SplatMatrix");
  ASSERT_EQ(mats.size(), 10u);
  for (int k = 0; k < 3; ++k)  // A1, A2, A3 sit at x = 0, 2, 4
    EXPECT_NEAR(glm::inverse(mats[k])[3].x, 2.0f * k, 1e-5f) << "entry " << k;
  for (int k = 3; k < 10; ++k) {
    EXPECT_EQ(mats[k], Mat4(0.0f)) << "entry " << k;
    EXPECT_EQ(t->paintBlitMaterial->vectorArrays.at("_SplatScaleBias")[k], Vec4(0));
    EXPECT_EQ(t->paintBlitMaterial->vectorArrays.at("_SplatChannelMask")[k], Vec4(0));
  }
  t->RenderSplats();
  EXPECT_TRUE(t->splatQueue.empty());
  EXPECT_EQ(t->paintBlitMaterial->GetFloat("_TotalSplats"), 2.0f);
}

// The batch limit and the atlas rule together: ten of the first atlas, then its last two alone,
// because the thirteenth splat has another atlas, then that one. By count alone, 13 splats would
// fit into two batches.
TEST_F(PaintTargetTest, TwelveOfOneAtlasThenOneOfAnotherTakeThreeFrames) {
  PaintTarget* t = Target("t");
  Frame();
  BrushRef ba = NewBrush(std::make_shared<Texture>()), bb = NewBrush(std::make_shared<Texture>());
  for (int i = 0; i < 12; ++i) PaintTarget::PaintObject(t, {0, 0, 0}, {0, 1, 0}, ba);
  PaintTarget::PaintObject(t, {0, 0, 0}, {0, 1, 0}, bb);
  std::vector<float> drawn;
  for (int f = 0; f < 3; ++f) {
    Frame();
    drawn.push_back(t->paintBlitMaterial->GetFloat("_TotalSplats"));
  }
  EXPECT_EQ(drawn, (std::vector<float>{10, 2, 1}));
  EXPECT_TRUE(t->splatQueue.empty());
}

// A splat refers to its brush and the atlas is read from there when the batch is built, not when
// the splat is queued. Had the atlas been copied at queueing, one splat would be left over here.
TEST_F(PaintTargetTest, ChangingTheBrushAtlasAfterQueueingChangesWhatTheSplatsUse) {
  PaintTarget* t = Target("t");
  Frame();
  TextureRef a = std::make_shared<Texture>(), b = std::make_shared<Texture>();
  BrushRef moving = NewBrush(a), fixed = NewBrush(b);
  PaintTarget::PaintObject(t, {0, 0, 0}, {0, 1, 0}, fixed);
  PaintTarget::PaintObject(t, {0, 0, 0}, {0, 1, 0}, moving);
  moving->splatTexture = b;  // both now share atlas b: one batch takes both
  t->RenderSplats();
  EXPECT_TRUE(t->splatQueue.empty());
}

TEST_F(PaintTargetTest, PaintTexturesTakeTurnsAndTheMaterialsShowTheOneJustWritten) {
  PaintTarget* t = Target("t");
  Frame();
  BrushRef brush = NewBrush();
  MaterialRef own;
  // A batch reads the paint so far from one texture and writes into the other, since sampling a
  // texture while rendering into it is undefined in OpenGL. With blitToSplatTex false the batch
  // reads splatTex and writes splatTexAlt; the flag then flips.
  struct Turn {
    TextureRef PaintTarget::*written, PaintTarget::*read;
  } turns[] = {{&PaintTarget::splatTexAlt, &PaintTarget::splatTex},
               {&PaintTarget::splatTex, &PaintTarget::splatTexAlt},
               {&PaintTarget::splatTexAlt, &PaintTarget::splatTex}};
  bool next = false;
  for (const Turn& turn : turns) {
    EXPECT_EQ(t->blitToSplatTex, next);
    // One splat per frame makes one batch per turn. More than one batch in a frame would flip the
    // flag more than once and break the table's order.
    PaintTarget::PaintObject(t, {0, 0, 0}, {0, 1, 0}, brush);
    Frame();
    own = t->GetObject()->GetComponent<MeshRenderer>()->GetMaterial();
    EXPECT_EQ(own->GetTexture("_SplatTex"), t->*turn.written);
    EXPECT_EQ(t->paintBlitMaterial->GetTexture("_LastSplatTex"), t->*turn.read);
    next = !next;
    EXPECT_EQ(t->blitToSplatTex, next) << "names the other texture, which the next batch writes";
  }
}

TEST_F(PaintTargetTest, BatchSetsUpOnFirstNeedAndBakesAgainOnlyAfterAMove) {
  PaintTarget* t = Target("t");
  Frame();
  EXPECT_FALSE(t->setupComplete);
  BrushRef brush = NewBrush();
  PaintTarget::PaintObject(t, {0, 0, 0}, {0, 1, 0}, brush);
  // Cleared by hand, so that finding it true after the frame can only come from that frame.
  t->splatTexPickDirty = false;
  Frame();
  EXPECT_TRUE(t->setupComplete);
  EXPECT_TRUE(t->splatTexPickDirty) << "a batch marks the pick copy stale";
  EXPECT_FALSE(t->GetObject()->HasChanged());
  // Moving the object raises HasChanged, and a bake is what lowers it. The flag therefore tells
  // whether a bake ran: still up after a frame with an empty queue, down after the next batch.
  t->GetObject()->SetPosition({1, 0, 0});
  Frame();  // nothing queued: no batch, no bake
  EXPECT_TRUE(t->GetObject()->HasChanged());
  PaintTarget::PaintObject(t, {1, 0, 0}, {0, 1, 0}, brush);
  t->RenderSplats();
  EXPECT_FALSE(t->GetObject()->HasChanged()) << "baked again before the batch";
}

TEST_F(PaintTargetTest, InvalidTargetQueuesNothingDrawsNoRandomNumbersAndItsUpdateEnds) {
  Object* o = CreateObject("standard");
  o->AddComponent<MeshRenderer>()->SetSharedMaterial(PaintMaterial("Standard"));
  auto* t = o->AddComponent<PaintTarget>();
  // Drawing until the queue is empty would never end if a batch could take nothing, so this mode
  // is the one that shows the update stops on a target that cannot be drawn.
  t->PaintAllSplats = true;
  Frame();
  auto brush = NewBrush();
  // A real range for the size, so that building a splat would draw from the generator. After
  // reseeding, the first number matches only if neither PaintObject call drew one.
  brush->splatRandomScaleMin = 0.5f;
  brush->splatRandomScaleMax = 2;
  RandomSeed(11);
  PaintTarget::PaintObject(t, {0, 0, 0}, {0, 1, 0}, brush);
  PaintTarget::PaintObject(nullptr, {0, 0, 0}, {0, 1, 0}, brush);
  float next = RandomRange(0.0f, 1.0f);
  RandomSeed(11);
  EXPECT_EQ(next, RandomRange(0.0f, 1.0f)) << "no random number was drawn";
  EXPECT_TRUE(t->splatQueue.empty());
  // PaintSplat skips the validity check that PaintObject makes, so this is how an invalid target
  // can come to hold a splat.
  t->PaintSplat(Splat{});  // appended directly: never drawn, and the frame still ends
  Frame();
  EXPECT_EQ(t->splatQueue.size(), 1u);
  EXPECT_FALSE(t->setupComplete);
  // A destroyed target is absent too.
  PaintTarget* d = Target("gone");
  Frame();
  // The Ref is taken while the target lives and notices its destruction; the raw pointer d dangles
  // after the next frame and must not be used again.
  Ref<PaintTarget> ref = d;
  Destroy(d->GetObject());
  Frame();
  PaintTarget::PaintObject(ref, {0, 0, 0}, {0, 1, 0}, brush);  // must not touch freed memory
}

// Validity was settled in Start and is not withdrawn when the renderer goes, so the splat is still
// accepted. The batch then cannot set up, and the draw-all loop has to give up with the splat
// still queued.
TEST_F(PaintTargetTest, ValidTargetWhoseRendererWentAwayKeepsItsQueueAndItsFrameEnds) {
  PaintTarget* t = Target("t");
  t->PaintAllSplats = true;
  Frame();
  Destroy(t->GetObject()->GetComponent<MeshRenderer>());
  Frame();
  PaintTarget::PaintObject(t, {0, 0, 0}, {0, 1, 0}, NewBrush());
  Frame();
  EXPECT_FALSE(t->setupComplete);
  EXPECT_EQ(t->splatQueue.size(), 1u);
}

// ---- Painting ---------------------------------------------------------------------------------
TEST_F(PaintTargetTest, SplatMatrixIsTheInverseOfItsPlacementAndTheNormalHasNoEffect) {
  PaintTarget* t = Target("t");
  Frame();
  auto brush = NewBrush();
  // A 4 x 4 atlas gives 16 cells, so the cell choice draws a random number as well as the size.
  brush->splatsX = brush->splatsY = 4;
  brush->splatScale = 1.5f;
  brush->splatRandomScaleMin = 0.5f;
  brush->splatRandomScaleMax = 2;
  brush->splatChannel = 1;
  Quat rot = glm::angleAxis(glm::radians(30.0f), glm::normalize(Vec3(1, 2, 0)));
  Vec3 point{0.2f, 0.5f, -0.1f};
  // Each PaintObject call draws twice, so the generator is seeded alike before the expected values
  // and before each call. The order of the two draws matters: swapped, the same seed would give
  // another size and another cell.
  RandomSeed(21);
  float wantScale = RandomRange(0.5f, 2.0f) * 1.5f;  // the size is drawn first, then the cell
  int wantCell = RandomRange(0, 16);
  RandomSeed(21);
  PaintTarget::PaintObject(t, point, {0, 1, 0}, brush, rot);
  RandomSeed(21);
  PaintTarget::PaintObject(t, point, {1, 0, 0}, brush, rot);
  ASSERT_EQ(t->splatQueue.size(), 2u);
  const Splat& s = t->splatQueue[0];
  // Points in the splat's own space are placed in the world by scale, rotation and position; the
  // matrix must bring them back. The two points off the origin would expose a wrong scale or
  // rotation, which the origin alone would not.
  for (Vec3 v : {Vec3(0), Vec3(0.5f, 0, 0), Vec3(0, -0.5f, 0.25f)}) {
    Vec3 world = point + rot * (wantScale * v);
    Vec3 back = Vec3(s.splatMatrix * Vec4(world, 1));
    EXPECT_NEAR(glm::distance(back, v), 0, 1e-4f);
  }
  EXPECT_EQ(s.channelMask, Vec4(0, 1, 0, 0));
  // The scale is one cell's share of the atlas and the bias is its corner: cell 6 is column 6 % 4
  // = 2 and row 6 / 4 = 1, giving a bias of (0.5, 0.25).
  EXPECT_EQ(s.scaleBias, Vec4(0.25f, 0.25f, (wantCell % 4) * 0.25f, (wantCell / 4) * 0.25f));
  EXPECT_EQ(s.brush, brush);
  const Splat& s2 = t->splatQueue[1];
  EXPECT_EQ(s.splatMatrix, s2.splatMatrix) << "only the normal differed";
  EXPECT_EQ(s.scaleBias, s2.scaleBias);
  Object* placer = PaintTarget::splatObject.Get();
  ASSERT_NE(placer, nullptr);
  EXPECT_EQ(placer->Name(), "splatObject");
  EXPECT_TRUE(placer->Hidden());
}

// The placing object is shared through a static reference and lives in the scene like any other
// object, so it can be destroyed between two paint calls. The next call has to make a new one.
TEST_F(PaintTargetTest, SplatObjectIsMadeAgainAfterItWasDestroyed) {
  PaintTarget* t = Target("t");
  Frame();
  auto brush = NewBrush();
  PaintTarget::PaintObject(t, {0, 0, 0}, {0, 1, 0}, brush);
  Destroy(PaintTarget::splatObject.Get());
  Frame();
  EXPECT_FALSE(PaintTarget::splatObject);
  PaintTarget::PaintObject(t, {1, 0, 0}, {0, 1, 0}, brush);
  EXPECT_TRUE(PaintTarget::splatObject);
  EXPECT_EQ(t->splatQueue.size(), 1u);  // the first one was drawn by the frame
}

// A splat stores the world-to-splat matrix, so the point it was painted at is the translation,
// column 3, of the inverse. This needs an invertible matrix, hence a splat size other than zero.
Vec3 SplatPoint(const Splat& s) { return Vec3(glm::inverse(s.splatMatrix)[3]); }

TEST_F(PaintTargetTest, RayPaintsEveryTargetWithinTheBrushSizeOfTheHit) {
  // The ray at x = 0.5 runs along the very edge of this cube, which counts as a hit. The hit is
  // 0.5 from "side" and 5 from the face of "far", so a size of 0.2 reaches the first cube alone
  // and 1.0 adds "side".
  PaintTarget* near = Target("near", {0, 0, 0});
  PaintTarget* side = Target("side", {1.5f, 0, 0});   // its face at x = 1, 0.5 from the hit
  PaintTarget* far = Target("far", {6, 0, 0});
  Frame();
  auto brush = NewBrush();
  struct Case {
    float scale;
    size_t nearCount, sideCount;
  } cases[] = {{0.2f, 1, 0}, {1.0f, 1, 1}};
  for (const Case& c : cases) {
    brush->splatScale = c.scale;
    PaintTarget::PaintRay({{0.5f, 0, -5}, {0, 0, 1}}, brush);  // hits "near" at (0.5, 0, -0.5)
    EXPECT_EQ(near->splatQueue.size(), c.nearCount) << "scale " << c.scale;
    EXPECT_EQ(side->splatQueue.size(), c.sideCount) << "scale " << c.scale;
    EXPECT_TRUE(far->splatQueue.empty());
    // A neighbour gets the hit point itself, not the nearest point on its own surface, so the
    // splat lines up across both objects.
    for (PaintTarget* t : {near, side})
      for (const Splat& s : t->splatQueue) EXPECT_NEAR(glm::distance(SplatPoint(s), Vec3(0.5f, 0, -0.5f)), 0, 1e-4f);
    // No frame runs inside this loop, so nothing draws the splats; the queues are emptied by hand
    // to keep the next case's counts separate.
    near->splatQueue.clear();
    side->splatQueue.clear();
  }
  PaintTarget::PaintRay({{0.5f, 20, -5}, {0, 0, 1}}, brush);  // a miss paints nothing
  EXPECT_TRUE(near->splatQueue.empty());
}

// The second point gives only a direction: the line stops at z = -4, yet the paint lands on the
// face at z = -0.5. Equal points give no direction and must queue nothing.
TEST_F(PaintTargetTest, LineIsARayFromItsStartThatIsNotCutAtItsEnd) {
  PaintTarget* t = Target("t");
  Frame();
  auto brush = NewBrush();
  brush->splatScale = 0.1f;
  PaintTarget::PaintLine({0, 0, -5}, {0, 0, -4}, brush);  // ends 3.5 short of the surface
  ASSERT_EQ(t->splatQueue.size(), 1u);
  EXPECT_NEAR(glm::distance(SplatPoint(t->splatQueue[0]), Vec3(0, 0, -0.5f)), 0, 1e-4f);
  PaintTarget::PaintLine({0, 0, -5}, {0, 0, -5}, brush);  // no direction
  EXPECT_EQ(t->splatQueue.size(), 1u);
}

TEST_F(PaintTargetTest, CursorOperationsWithoutMainCameraLogOncePerCall) {
  Target("t");
  Frame();
  // Started after the frame, so only messages from the three cursor calls below are counted.
  LogCapture log;
  auto brush = NewBrush();
  PaintTarget::PaintCursor(brush);
  // Without a camera the picks fall back to their "no paint" answers: channel -1 and opaque black.
  EXPECT_EQ(PaintTarget::CursorChannel(), -1);
  EXPECT_EQ(PaintTarget::CursorColor(), Color(0, 0, 0, 1));
  auto lines = log.Texts(LogLevel::Info);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Warning: No Main Camera tagged"), 3);
}

TEST_F(PaintTargetTest, CursorPaintsAlongTheMainCameraRayThroughTheMouse) {
  PaintTarget* t = Target("t");
  Object* camObj = CreateObject("Main Camera");
  // The camera is looked up by this tag, as the warning in the test above says; without it the
  // cursor calls would paint nothing.
  camObj->SetTag("MainCamera");
  camObj->SetPosition({0, 0, -10});
  camObj->AddComponent<Camera>();
  Frame();
  // The middle of the screen gives a ray straight along the camera's forward axis, from z = -10 to
  // the cube's face at z = -0.5.
  rt_.input.mouse = Camera::screenSize * 0.5f;
  auto brush = NewBrush();
  brush->splatScale = 0.1f;
  PaintTarget::PaintCursor(brush);
  ASSERT_EQ(t->splatQueue.size(), 1u);
  EXPECT_NEAR(glm::distance(SplatPoint(t->splatQueue[0]), Vec3(0, 0, -0.5f)), 0, 1e-3f);
}

// ---- Picking guards and clearing --------------------------------------------------------------
TEST_F(PaintTargetTest, PicksFindNoPaintWithoutHitTargetOrMeshCollider) {
  // The false gives it a BoxCollider, so the third ray does hit a valid target and only the
  // missing mesh collider stops the pick.
  PaintTarget* boxed = Target("boxed", {0, 0, 0}, false);
  Object* plain = CreateObject("plain");
  plain->SetPosition({3, 0, 0});
  plain->AddComponent<BoxCollider>();
  Frame();
  PaintRayDesc rays[] = {{{0, 20, -5}, {0, 0, 1}},  // a miss
                         {{3, 0, -5}, {0, 0, 1}},   // no target
                         {{0, 0, -5}, {0, 0, 1}}};  // a target without mesh collider
  for (const PaintRayDesc& r : rays) {
    EXPECT_EQ(PaintTarget::RayChannel(r), -1);
    EXPECT_EQ(PaintTarget::RayColor(r), Color(0, 0, 0, 1));
  }
  EXPECT_FALSE(boxed->splatTexPick) << "no read-back for a target that cannot be picked";
}

TEST_F(PaintTargetTest, ClearWaitsForSetUpKeepsTheQueueAndMarksThePickStale) {
  PaintTarget* t = Target("t");
  Object* other = CreateObject("standard");
  other->AddComponent<MeshRenderer>()->SetSharedMaterial(PaintMaterial("Standard"));
  auto* invalid = other->AddComponent<PaintTarget>();
  // Set up although invalid, so that being invalid is the one thing left to keep ClearAllPaint
  // away from it.
  invalid->SetupOnStart = true;
  Frame();
  // The stale flag is the sign of a clear that can be seen without a GPU. It is lowered before
  // each clearing call, so a raised flag belongs to that call.
  t->splatTexPickDirty = false;
  t->ClearPaint();
  EXPECT_FALSE(t->splatTexPickDirty) << "nothing to clear before set-up";
  t->SetupPaint();
  PaintTarget::PaintObject(t, {0, 0, 0}, {0, 1, 0}, NewBrush());
  t->splatTexPickDirty = invalid->splatTexPickDirty = false;
  PaintTarget::ClearAllPaint();
  EXPECT_TRUE(t->splatTexPickDirty);
  EXPECT_FALSE(invalid->splatTexPickDirty) << "only valid targets are cleared";
  EXPECT_EQ(t->splatQueue.size(), 1u) << "queued splats are still drawn afterwards";
}

}  // namespace
