// PaintTarget: makes a mesh object paintable on the GPU.
//
// Lifecycle: Start checks once whether the object can take paint (a renderer whose every material
// slot uses a "Paint/" shader) and, with SetupOnStart, prepares everything at once; otherwise the
// first splat batch does. Set-up makes (or finds) the shared hidden camera "PaintCamera", four
// private materials of the hidden paint shaders, two paint textures that take turns and three
// world-data textures (position, tangent, binormal per texel of the second UV set), and bakes the
// world data. Each frame, Update draws one batch of at most 10 queued splats (all of them with
// PaintAllSplats); a batch first bakes again if the object has moved since the last bake.
//
// Painting only queues splats: PaintObject on one target, PaintRay / PaintLine / PaintCursor along
// a ray, spreading to every target within the brush's splatScale of the hit. Picking
// (RayChannel, RayColor, CursorChannel, CursorColor) reads the paint texture back to the CPU, only
// when the paint changed since the last read-back of that target. Main thread only.
#pragma once

#include "engine/math/math.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "paint/Brush.h"

#include <vector>

// Side of a square paint or world-data texture, in texels.
enum class PaintTextureSize : int {
  Texture64x64 = 64,
  Texture128x128 = 128,
  Texture256x256 = 256,
  Texture512x512 = 512,
  Texture1024x1024 = 1024,
  Texture2048x2048 = 2048,
  Texture4096x4096 = 4096,
};

// The internal texture shown as the object's "_MainTex" after every bake.
enum class PaintDebugTexture : int { none = 0, splatTex = 1, worldPosTex = 2, worldTangentTex = 3, worldBinormalTex = 4 };

// A ray for the painting and picking operations: direction need not be normalised.
struct PaintRayDesc {
  engine::Vec3 origin{0, 0, 0};
  engine::Vec3 direction{0, 0, 1};
};

class PaintTarget final : public engine::ComponentOf<PaintTarget> {
 public:
  static constexpr const char* kTypeName = "PaintTarget";
  static constexpr int kMaxSplatsPerBatch = 10;   // the blit shader's array size
  static constexpr float kRayLength = 10000;      // every paint and pick ray
  static constexpr float kPickThreshold = 0.5f;   // a channel strictly above counts as painted
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;                          // CheckValidTarget, then SetupPaint if SetupOnStart
  void Update() override;                         // one batch, or the whole queue with PaintAllSplats

  // ---- Settings ----
  PaintTextureSize paintTextureSize = PaintTextureSize::Texture256x256;   // paint textures and the pick copy
  PaintTextureSize renderTextureSize = PaintTextureSize::Texture256x256;  // world-data textures
  bool SetupOnStart = false;
  bool PaintAllSplats = false;
  PaintDebugTexture debugTexture = PaintDebugTexture::none;

  // ---- State ----
  engine::TextureRef splatTexPick;                // CPU copy of the current paint, made on the first pick
  bool splatTexPickDirty = true;                  // the paint changed since splatTexPick was read back
  bool validTarget = false;
  bool hasMeshCollider = false;
  bool setupComplete = false;
  engine::Ref<engine::Renderer> paintRenderer;
  engine::Ref<engine::Camera> paintCamera;
  engine::MaterialRef paintBlitMaterial, worldPosMaterial, worldTangentMaterial, worldBinormalMaterial;
  engine::TextureRef splatTex, splatTexAlt;       // RGBA8, paintTextureSize
  engine::TextureRef worldPosTex, worldPosTexTemp;  // 32-bit float, renderTextureSize
  engine::TextureRef worldTangentTex, worldBinormalTex;  // RGBA8, renderTextureSize
  std::vector<Splat> splatQueue;                  // oldest first
  bool blitToSplatTex = false;                    // the next batch writes splatTex (true) or splatTexAlt
  static engine::Ref<engine::Object> splatObject; // hidden "splatObject", places every splat

  // ---- Set-up and bake ----
  void CheckValidTarget();                        // fills paintRenderer, validTarget, hasMeshCollider
  void SetupPaint();                              // camera, materials, textures, bake; then setupComplete
  void CreatePaintCamera();
  void CreateMaterials();
  void CreateTextures();
  void BakeWorldTextures();                       // world position, tangent, binormal; clears the moved flag

  // ---- Splat batches ----
  void RenderSplats();                            // up to 10 queued splats of one atlas, into the other paint texture

  // ---- Painting, picking, clearing ----
  static void PaintObject(engine::Ref<PaintTarget> target, engine::Vec3 point, engine::Vec3 normal,
                          const BrushRef& brush, engine::Quat rotation = engine::Quat(1, 0, 0, 0));
  void PaintSplat(Splat splat);                   // appends without any check
  static void PaintRay(const PaintRayDesc& ray, const BrushRef& brush);
  static void PaintLine(engine::Vec3 start, engine::Vec3 end, const BrushRef& brush);  // not cut at end
  static void PaintCursor(const BrushRef& brush); // the main camera's ray through the mouse
  static int RayChannel(const PaintRayDesc& ray); // -1 (no paint) or 0..3
  static engine::Color RayColor(const PaintRayDesc& ray);  // _SplatColor1 / _SplatColor2 or opaque black
  static int CursorChannel();
  static engine::Color CursorColor();
  void ClearPaint();                              // both paint textures to transparent black; queue kept
  static void ClearAllPaint();                    // every active valid target

  // Internal steps, public for tests and the benchmark.
  static void PaintRaycast(const PaintRayDesc& ray, const BrushRef& brush);
  static void ReadSplatTexPick(PaintTarget* target, const engine::TextureRef& texture);
  int readBacks = 0;                              // GPU read-backs done by picks (tests, benchmark)

 private:
  // Runs one command list through the paint camera, rendered once by hand.
  void RenderThroughPaintCamera(const engine::CommandListRef& list);
  // Steps 1 to 6 of a pick: the target under the ray and the paint texel there.
  static bool PickTexel(const PaintRayDesc& ray, PaintTarget*& target, engine::Color& texel);
};
