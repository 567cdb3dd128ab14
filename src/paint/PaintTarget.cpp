// [SECTION] Settings and frame  [SECTION] Set-up and bake  [SECTION] Splat batches
// [SECTION] Painting  [SECTION] Picking  [SECTION] Clearing
#include "paint/PaintTarget.h"

#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/random/random.h"
#include "engine/scene/fields.h"

#include <string>

using namespace engine;

Ref<Object> PaintTarget::splatObject;

namespace {
// A side that is not one of the enumeration's values (bad scene content) falls back to 256.
int Side(PaintTextureSize s) {
  // The loop tries 64, 128, 256 and so on up to 4096. A stored 512 is returned as it is; 300
  // matches nothing and becomes 256 with a warning.
  int v = static_cast<int>(s);
  for (int ok = 64; ok <= 4096; ok *= 2)
    if (v == ok) return v;
  LogWarning("PaintTarget: texture size " + std::to_string(v) + " is not a power of two from 64 to 4096; using 256");
  return 256;
}

// The object's own copies of its materials (made on the first write, as the renderer makes them).
const std::vector<MaterialRef>& OwnMaterials(Renderer& r) { return r.GetMaterials(); }

// The answer of a colour pick that finds no paint, no target or no camera.
constexpr Color kOpaqueBlack{0, 0, 0, 1};

// On false the ray keeps its default values, so callers must test the result before casting it.
bool MainCameraRay(PaintRayDesc& ray) {
  Camera* cam = Camera::Main();
  if (!cam) {
    LogInfo("Warning: No Main Camera tagged");
    return false;
  }
  cam->ScreenPointToRay(MousePosition(), ray.origin, ray.direction);
  return true;
}
}  // namespace

// ---- [SECTION] Settings and frame -------------------------------------------------------------
void PaintTarget::Fields(FieldVisitor& v) {
  // The enumerations pass through the visitor as plain ints and are cast back afterwards, so a
  // visitor that writes them takes effect. The values are not checked here; Side does that when
  // textures are made or sized.
  int paintSize = static_cast<int>(paintTextureSize), renderSize = static_cast<int>(renderTextureSize);
  int debug = static_cast<int>(debugTexture);
  v.Field("paintTextureSize", paintSize);
  v.Field("renderTextureSize", renderSize);
  v.Field("SetupOnStart", SetupOnStart);
  v.Field("PaintAllSplats", PaintAllSplats);
  v.Field("debugTexture", debug);
  paintTextureSize = static_cast<PaintTextureSize>(paintSize);
  renderTextureSize = static_cast<PaintTextureSize>(renderSize);
  debugTexture = static_cast<PaintDebugTexture>(debug);
}

void PaintTarget::Start() {
  CheckValidTarget();
  if (SetupOnStart) SetupPaint();
}

void PaintTarget::Update() {
  if (PaintAllSplats) {
    // A batch that cannot draw (an invalid target, a renderer gone) takes nothing off the queue;
    // the loop must still end.
    while (validTarget && !splatQueue.empty()) {
      // 25 splats of one atlas go in batches of 10, 10 and 5 within this frame. Without
      // PaintAllSplats the same queue takes three frames.
      size_t before = splatQueue.size();
      RenderSplats();
      if (splatQueue.size() >= before) break;
    }
  } else {
    RenderSplats();
  }
}

// ---- [SECTION] Set-up and bake ----------------------------------------------------------------
void PaintTarget::CheckValidTarget() {
  // The order of the tests matters to later code: paintRenderer is filled even for an object that
  // fails, but hasMeshCollider is looked up only once every material has passed. One empty slot or
  // one foreign shader is enough to leave validTarget false.
  paintRenderer = GetObject()->GetComponent<Renderer>();
  if (!paintRenderer) return;
  for (const MaterialRef& m : paintRenderer->SharedMaterials())
    if (!m || !m->shader.starts_with("Paint/")) return;
  validTarget = true;
  hasMeshCollider = GetObject()->GetComponent<MeshCollider>() != nullptr;
}

void PaintTarget::SetupPaint() {
  if (!paintRenderer) return;  // nothing to bake from, also with SetupOnStart
  // The bake comes last because it renders through the camera, with the private materials, into
  // the textures. setupComplete is set after it, since RenderSplats and ClearPaint take the flag
  // as proof that the textures and materials exist.
  CreatePaintCamera();
  CreateMaterials();
  CreateTextures();
  BakeWorldTextures();
  setupComplete = true;
}

void PaintTarget::CreatePaintCamera() {
  // Looked up by name, so the first target to be set up makes the camera and later ones in the
  // scene share it.
  if (Object* found = CurrentScene().Find("PaintCamera")) {
    paintCamera = found->GetComponent<Camera>();
    return;
  }
  Object* o = CreateObject("PaintCamera");
  o->SetHidden(true);
  Camera* cam = o->AddComponent<Camera>();
  cam->background = {0, 0, 0, 0};
  cam->clearColor = true;
  cam->orthographic = true;
  cam->orthographicSize = 1;
  cam->nearClip = 0;
  cam->farClip = 1;
  // An empty mask keeps every scene object out of the picture, so a manual render draws only the
  // attached command list.
  cam->cullingMask = LayerMask{0};
  cam->SetEnabled(false);  // renders only by hand
  paintCamera = cam;
}

void PaintTarget::CreateMaterials() {
  auto make = [](const char* shader) {
    auto m = std::make_shared<Material>();
    m->name = shader;
    m->shader = shader;
    return m;
  };
  paintBlitMaterial = make("Hidden/PaintBlit");
  worldPosMaterial = make("Hidden/PaintPos");
  worldTangentMaterial = make("Hidden/PaintTangent");
  worldBinormalMaterial = make("Hidden/PaintBinormal");
}

void PaintTarget::CreateTextures() {
  int paint = Side(paintTextureSize), world = Side(renderTextureSize);
  // Two paint textures are needed because a batch reads the old paint while it writes the new, and
  // a texture cannot be sampled while it is the render target.
  splatTex = CreateRenderTexture(paint, paint, Texture::Format::RGBA8);
  splatTexAlt = CreateRenderTexture(paint, paint, Texture::Format::RGBA8);
  worldPosTex = CreateRenderTexture(world, world, Texture::Format::RGBAFloat);
  worldPosTexTemp = CreateRenderTexture(world, world, Texture::Format::RGBAFloat);
  worldTangentTex = CreateRenderTexture(world, world, Texture::Format::RGBA8);
  worldBinormalTex = CreateRenderTexture(world, world, Texture::Format::RGBA8);
  if (!paintRenderer) return;
  // Writing to the shared materials instead would show this object's paint on every other object
  // that uses them.
  for (const MaterialRef& m : OwnMaterials(*paintRenderer)) {
    if (!m) continue;
    m->SetTexture("_SplatTex", splatTex);
    m->SetTexture("_WorldPosTex", worldPosTex);
    m->SetTexture("_WorldTangentTex", worldTangentTex);
    m->SetTexture("_WorldBinormalTex", worldBinormalTex);
    m->SetVector("_SplatTexSize", Vec4(static_cast<float>(paint), static_cast<float>(paint), 0, 0));
  }
}

void PaintTarget::RenderThroughPaintCamera(const CommandListRef& list) {
  Camera* cam = paintCamera.Get();
  if (!cam) {
    list->Execute();  // the shared camera was destroyed with its scene: run the list directly
    return;
  }
  cam->AddCommandList(list);
  cam->Render();
  // The camera is shared, so a list left attached would run again at the next target's render.
  cam->RemoveAllCommandLists();
}

void PaintTarget::BakeWorldTextures() {
  // Lowers the moved flag, so RenderSplats bakes again only after a later move.
  GetObject()->SetHasChanged(false);
  auto list = std::make_shared<CommandList>();
  Renderer* r = paintRenderer.Get();
  // One draw per material slot covers every part of the mesh. With the renderer gone the count is
  // 0 and the textures are only cleared.
  int slots = r ? static_cast<int>(r->SharedMaterials().size()) : 0;
  const std::pair<TextureRef, MaterialRef> passes[3] = {
      {worldPosTex, worldPosMaterial}, {worldTangentTex, worldTangentMaterial}, {worldBinormalTex, worldBinormalMaterial}};
  for (const auto& [target, material] : passes) {
    list->SetRenderTarget(target);
    list->ClearRenderTarget(true, true, {0, 0, 0, 0});
    for (int i = 0; i < slots; ++i) list->DrawRenderer(r, material, i);
  }
  RenderThroughPaintCamera(list);
  int world = Side(renderTextureSize);
  paintBlitMaterial->SetVector("_SplatTexSize", Vec4(static_cast<float>(world), static_cast<float>(world), 0, 0));
  // The same pass runs twice, out to the temporary texture and back, since it cannot read and
  // write one texture. After the second blit the result is in worldPosTex again, where the
  // materials expect it.
  Blit(worldPosTex, worldPosTexTemp, paintBlitMaterial, 2);
  Blit(worldPosTexTemp, worldPosTex, paintBlitMaterial, 2);
  TextureRef shown;
  switch (debugTexture) {
    case PaintDebugTexture::splatTex: shown = splatTex; break;
    case PaintDebugTexture::worldPosTex: shown = worldPosTex; break;
    case PaintDebugTexture::worldTangentTex: shown = worldTangentTex; break;
    case PaintDebugTexture::worldBinormalTex: shown = worldBinormalTex; break;
    default: return;
  }
  // Done only at a bake, so a changed debugTexture shows after the next one, for example once the
  // object has moved and new paint is drawn.
  if (r && !OwnMaterials(*r).empty() && OwnMaterials(*r)[0]) OwnMaterials(*r)[0]->SetTexture("_MainTex", shown);
}

// ---- [SECTION] Splat batches ------------------------------------------------------------------
void PaintTarget::RenderSplats() {
  if (!validTarget || splatQueue.empty()) return;
  // Marks the CPU copy as out of date, so the next pick reads the texture back again.
  splatTexPickDirty = true;
  if (!setupComplete) SetupPaint();
  if (!setupComplete) return;  // the renderer is gone: nothing to draw on
  // Splats are placed in world space. With positions from before the move they would land where
  // the object used to be.
  if (GetObject()->HasChanged()) BakeWorldTextures();
  // The arrays have the full batch size whatever the number of splats; slots from k on stay zero
  // and _TotalSplats tells the shader how many count.
  std::vector<Mat4> matrices(kMaxSplatsPerBatch, Mat4(0.0f));
  std::vector<Vec4> scaleBias(kMaxSplatsPerBatch, Vec4(0)), masks(kMaxSplatsPerBatch, Vec4(0));
  auto atlasOf = [](const Splat& s) { return s.brush ? s.brush->splatTexture : TextureRef(); };
  // One blit has one source texture, so a batch holds splats of a single atlas, chosen by the
  // oldest splat. A splat without a brush counts as having a null atlas.
  TextureRef atlas = atlasOf(splatQueue.front());
  int k = 0;
  // With the queue A1, B1, A2, where the letter is the atlas, this batch takes A1 and A2, and B1
  // is left for the next. Order is kept within an atlas but not between atlases. p stays put after
  // an erase because the next splat has moved into that place.
  for (size_t p = 0; k < kMaxSplatsPerBatch && p < splatQueue.size();) {
    if (atlasOf(splatQueue[p]) == atlas) {
      matrices[k] = splatQueue[p].splatMatrix;
      scaleBias[k] = splatQueue[p].scaleBias;
      masks[k] = splatQueue[p].channelMask;
      splatQueue.erase(splatQueue.begin() + static_cast<long>(p));
      ++k;
    } else {
      ++p;  // another atlas: it keeps its place for a later batch
    }
  }
  int paint = Side(paintTextureSize);
  // Has to be set for each batch: a bake leaves the world textures' size in this same material.
  paintBlitMaterial->SetVector("_SplatTexSize", Vec4(static_cast<float>(paint), static_cast<float>(paint), 0, 0));
  paintBlitMaterial->SetMatrixArray("_SplatMatrix", std::move(matrices));
  paintBlitMaterial->SetVectorArray("_SplatScaleBias", std::move(scaleBias));
  paintBlitMaterial->SetVectorArray("_SplatChannelMask", std::move(masks));
  paintBlitMaterial->SetInt("_TotalSplats", k);
  paintBlitMaterial->SetTexture("_WorldPosTex", worldPosTex);
  // The stamp pass also reads the surface's facing, to lay each splat flat on it.
  paintBlitMaterial->SetTexture("_WorldTangentTex", worldTangentTex);
  paintBlitMaterial->SetTexture("_WorldBinormalTex", worldBinormalTex);
  // The two textures swap roles. The first batch reads splatTex and writes splatTexAlt, the second
  // does the reverse, and each carries the earlier paint over through _LastSplatTex.
  TextureRef written = blitToSplatTex ? splatTex : splatTexAlt;
  paintBlitMaterial->SetTexture("_LastSplatTex", blitToSplatTex ? splatTexAlt : splatTex);
  Blit(atlas, written, paintBlitMaterial, 0);
  // The object must now show the texture just written; PickTexel also finds the current paint
  // through this slot.
  if (Renderer* r = paintRenderer.Get())
    for (const MaterialRef& m : OwnMaterials(*r))
      if (m) m->SetTexture("_SplatTex", written);
  blitToSplatTex = !blitToSplatTex;
}

// ---- [SECTION] Painting -----------------------------------------------------------------------
void PaintTarget::PaintObject(Ref<PaintTarget> target, Vec3 point, Vec3 /*normal*/, const BrushRef& brush,
                              Quat rotation) {
  PaintTarget* t = target.Get();
  if (!t || !t->validTarget || !brush) return;
  // A single hidden object serves all targets and is made again when the reference is empty. It
  // can be reused at once because each splat keeps its own copy of the matrix.
  if (!splatObject) {
    Object* o = CreateObject("splatObject");
    o->SetHidden(true);
    splatObject = o;
  }
  Object* o = splatObject.Get();
  // Random bounds of 0.5 and 1 with splatScale 2 give a size between 1 and 2.
  float s = RandomRange(brush->splatRandomScaleMin, brush->splatRandomScaleMax) * brush->splatScale;
  o->SetPosition(point);
  o->SetRotation(rotation);
  o->SetLocalScale(Vec3(s));
  Splat splat;
  // The inverse transform takes world positions into the splat's own space: at size 2, a surface
  // point 2 units from the centre comes out at distance 1.
  splat.splatMatrix = o->WorldToLocal();
  splat.channelMask = brush->GetChannelMask();
  splat.scaleBias = brush->GetScaleBias();  // after the size: the random cell is drawn second
  // Channel mask and cell are fixed now, but the atlas is read through this pointer when the batch
  // is drawn. Changing the brush's channel leaves queued splats alone; changing its texture does
  // not.
  splat.brush = brush;
  t->PaintSplat(std::move(splat));
}

void PaintTarget::PaintSplat(Splat splat) { splatQueue.push_back(std::move(splat)); }

void PaintTarget::PaintRaycast(const PaintRayDesc& ray, const BrushRef& brush) {
  if (!brush) return;
  RaycastHit hit;
  if (!Raycast(ray.origin, ray.direction, kRayLength, hit)) return;
  Vec3 point = hit.point;
  // Every target within reach gets the same centre point, not its own nearest one, so a splat at
  // the seam of two objects continues from one onto the other. The first hit need not be a target
  // itself.
  for (const RaycastHit& near : SphereCastAll(point, brush->splatScale, ray.direction)) {
    Object* o = near.object.Get();
    if (PaintTarget* t = o ? o->GetComponent<PaintTarget>() : nullptr)
      PaintObject(t, point, near.normal, brush, Quat(1, 0, 0, 0));
  }
}

void PaintTarget::PaintRay(const PaintRayDesc& ray, const BrushRef& brush) { PaintRaycast(ray, brush); }

void PaintTarget::PaintLine(Vec3 start, Vec3 end, const BrushRef& brush) {
  Vec3 d = end - start;
  // Written as a negation so that a NaN length is refused too. From (0,0,0) to (0,0,2) the square
  // is 4 and the direction becomes (0,0,1).
  if (!(glm::dot(d, d) > 0)) return;  // no direction: nothing to cast along
  PaintRaycast({start, glm::normalize(d)}, brush);
}

void PaintTarget::PaintCursor(const BrushRef& brush) {
  PaintRayDesc ray;
  if (MainCameraRay(ray)) PaintRaycast(ray, brush);
}

// ---- [SECTION] Picking ------------------------------------------------------------------------
bool PaintTarget::PickTexel(const PaintRayDesc& ray, PaintTarget*& target, Color& texel) {
  RaycastHit hit;
  if (!Raycast(ray.origin, ray.direction, kRayLength, hit)) return false;
  Object* o = hit.object.Get();
  target = o ? o->GetComponent<PaintTarget>() : nullptr;
  // The second UV coordinate of the hit is needed below, and only a mesh collider supplies it.
  if (!target || !target->validTarget || !target->hasMeshCollider) return false;
  Renderer* r = target->GetObject()->GetComponent<Renderer>();
  if (!r || OwnMaterials(*r).empty() || !OwnMaterials(*r)[0]) return false;
  TextureRef paint = OwnMaterials(*r)[0]->GetTexture("_SplatTex");
  // Before set-up the slot holds no paint render texture, and the pick ends here.
  if (!IsRenderTexture(paint)) return false;
  ReadSplatTexPick(target, paint);
  const TextureRef& pick = target->splatTexPick;
  if (!pick) return false;
  // Paint lies in the second UV set, so u = 0.5 on a copy 256 texels wide reads column 128.
  int x = static_cast<int>(hit.textureCoord2.x * static_cast<float>(pick->width));
  int y = static_cast<int>(hit.textureCoord2.y * static_cast<float>(pick->height));
  texel = pick->GetPixel(x, y);  // clamps, so u = 1 reads the last column
  return true;
}

// The highest channel above the threshold wins, not the strongest: r = 0.9 with g = 0.6 returns 1.
// Exactly 0.5 does not count as painted.
int PaintTarget::RayChannel(const PaintRayDesc& ray) {
  PaintTarget* t = nullptr;
  Color c;
  if (!PickTexel(ray, t, c)) return -1;
  if (c.a > kPickThreshold) return 3;
  if (c.b > kPickThreshold) return 2;
  if (c.g > kPickThreshold) return 1;
  if (c.r > kPickThreshold) return 0;
  return -1;
}

// Tests green before red, in the same order as RayChannel. Paint in blue or alpha alone gives
// opaque black.
Color PaintTarget::RayColor(const PaintRayDesc& ray) {
  PaintTarget* t = nullptr;
  Color c;
  if (!PickTexel(ray, t, c)) return kOpaqueBlack;
  // PickTexel has returned true, so the renderer and its first material were found a moment ago.
  const MaterialRef& first = OwnMaterials(*t->GetObject()->GetComponent<Renderer>())[0];
  if (c.g > kPickThreshold) return first->GetColor("_SplatColor2");
  if (c.r > kPickThreshold) return first->GetColor("_SplatColor1");
  return kOpaqueBlack;
}

int PaintTarget::CursorChannel() {
  PaintRayDesc ray;
  return MainCameraRay(ray) ? RayChannel(ray) : -1;
}

Color PaintTarget::CursorColor() {
  PaintRayDesc ray;
  return MainCameraRay(ray) ? RayColor(ray) : kOpaqueBlack;
}

void PaintTarget::ReadSplatTexPick(PaintTarget* target, const TextureRef& texture) {
  // An unchanged target returns here and the earlier copy is used again, which spares the slow
  // wait for the GPU.
  if (!target || !target->validTarget || !target->splatTexPickDirty || !target->hasMeshCollider || !texture) return;
  if (!target->splatTexPick) {
    int side = Side(target->paintTextureSize);
    auto pick = std::make_shared<Texture>();
    pick->name = "splatTexPick";
    pick->mipmaps = false;
    pick->clamp = true;
    pick->Resize(side, side);
    target->splatTexPick = pick;
  }
  // ReadPixels copies from the active render target, so the paint texture is bound first and
  // unbound afterwards.
  SetActiveRenderTarget(texture);
  ReadPixels(*target->splatTexPick, 0, 0, texture->width, texture->height);
  target->splatTexPick->Apply();
  SetActiveRenderTarget(nullptr);
  target->splatTexPickDirty = false;
  ++target->readBacks;
}

// ---- [SECTION] Clearing -----------------------------------------------------------------------
void PaintTarget::ClearPaint() {
  if (!setupComplete) return;
  auto list = std::make_shared<CommandList>();
  // Both are cleared because the next batch reads the one not on show as its starting point; old
  // paint left there would come back. Queued splats stay and are drawn onto the empty surface.
  for (const TextureRef& t : {splatTex, splatTexAlt}) {
    list->SetRenderTarget(t);
    list->ClearRenderTarget(true, true, {0, 0, 0, 0});
  }
  RenderThroughPaintCamera(list);
  splatTexPickDirty = true;
}

void PaintTarget::ClearAllPaint() {
  // Valid targets not yet set up are passed over inside ClearPaint, as they have no textures to
  // clear.
  for (PaintTarget* t : CurrentScene().FindComponents<PaintTarget>())
    if (t->validTarget) t->ClearPaint();
}
