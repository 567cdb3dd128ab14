// [SECTION] Helpers  [SECTION] Gathering  [SECTION] Camera passes  [SECTION] Dynamic geometry
// [SECTION] UI  [SECTION] Frame
#include "engine/render/scene_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <typeinfo>

#include "engine/render/render.h"
#include "engine/render/text.h"
#include "engine/time/time.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_input.h"

namespace engine {

// ---- [SECTION] Helpers -----------------------------------------------------------------------
namespace {

constexpr float kPi = 3.14159265358979323846f;

// Decided by the queue alone; an alpha below one does not change where a mesh is sorted.
bool Transparent(const Material& m) { return m.renderQueue >= kTransparentQueue; }

DrawState StateFor(const Material& m) {
  DrawState s;
  // The count check keeps a material without a _Color entry from being treated as fading, whatever
  // GetColor gives for a missing name.
  bool fading = m.GetColor("_Color").a < 0.999f && m.colors.count("_Color");
  if (Transparent(m) || fading) {
    s.blend = m.floats.count("_Additive") && m.GetFloat("_Additive") > 0.5f ? BlendMode::Additive : BlendMode::Alpha;
    // Blended surfaces leave depth untouched unless the material asks for it, so that what lies
    // behind them and is drawn later is not rejected.
    s.depthWrite = m.floats.count("_ZWrite") && m.GetFloat("_ZWrite") > 0.5f;
  }
  if (m.floats.count("_Cull") && m.GetFloat("_Cull") == 0) s.cullBack = false;
  if (m.floats.count("_ZTest") && m.GetFloat("_ZTest") == 0) s.depthTest = false;
  return s;
}

DrawState DynamicState(const Material& m) {
  DrawState s = StateFor(m);
  // Ribbons and quads built on the fly can be seen from either side, for example a trail that
  // turns back on itself, so culling is off whatever _Cull says.
  s.cullBack = false;
  if (m.renderQueue >= kTransparentQueue || s.blend != BlendMode::Opaque) {
    if (s.blend == BlendMode::Opaque) s.blend = BlendMode::Alpha;
    // Overrides _ZWrite: overlapping quads in one draw would otherwise cut holes in each other.
    s.depthWrite = false;
  }
  return s;
}

MaterialRef MakeBuiltin(const char* name, const char* shader, int queue) {
  auto m = std::make_shared<Material>();
  m->name = name;
  m->shader = shader;
  m->renderQueue = queue;
  return m;
}

Mat4 LocalMatrix(const Object* o) {
  // Scale applies first, then rotation, then translation; another order would skew or displace
  // children.
  Mat4 m = glm::translate(Mat4(1.0f), o->LocalPosition()) * glm::mat4_cast(o->LocalRotation());
  return glm::scale(m, o->LocalScale());
}

// Frustum planes (a, b, c, d with inside >= 0) of a view-projection matrix (GL clip space).
struct Frustum {
  Vec4 planes[6];
  explicit Frustum(const Mat4& vp) {
    // glm stores columns, so after the transpose t[i] is row i of the matrix. The clip test x >=
    // -w then becomes (row 3 + row 0) dot point >= 0, and the other five planes follow the same
    // pattern.
    Mat4 t = glm::transpose(vp);
    planes[0] = t[3] + t[0];
    planes[1] = t[3] - t[0];
    planes[2] = t[3] + t[1];
    planes[3] = t[3] - t[1];
    planes[4] = t[3] + t[2];
    planes[5] = t[3] - t[2];
    // With unit normals the plane value is a distance in world units, which Touches needs to
    // compare it with a radius.
    for (auto& p : planes) p /= glm::length(Vec3(p));
  }
  // Rejects a sphere once it lies wholly outside one plane. The test is conservative: a sphere
  // near a frustum corner can pass without being visible, which costs a draw but loses nothing.
  bool Touches(Vec3 c, float r) const {
    for (const auto& p : planes)
      if (glm::dot(Vec3(p), c) + p.w < -r) return false;
    return true;
  }
};

}  // namespace

// ---- [SECTION] Gathering ---------------------------------------------------------------------
// In place and stable (equal depths keep their order): the lists are short, and a stable
// sort's buffer would be an allocation per frame.
template <class T>
void StableSortByDepth(std::vector<T*>& list) {
  // Insertion sort: an entry moves left while its depth is strictly smaller than its neighbour's,
  // so depths 2, 0, 1 become 0, 2, 1 and then 0, 1, 2.
  for (size_t i = 1; i < list.size(); ++i)
    for (size_t j = i; j > 0 && list[j]->depth < list[j - 1]->depth; --j) std::swap(list[j], list[j - 1]);
}

struct SceneRenderer::Impl {
  struct MeshItem {  // one renderer's world pose, shared by its submeshes
    MeshRenderer* renderer;
    const Mesh* mesh;
    MeshRef ref;
    Mat4 world;
    Vec3 centre;
    float radius;
    int layer;
  };
  struct Item {
    int queue = 2000;
    bool transparent = false;
    const Material* material = nullptr;
    const Mesh* mesh = nullptr;  // null: dynamic geometry
    int submesh = 0;
    // Distance along the camera's forward axis, not the straight-line distance to it.
    float depth = 0;
    int source = 0;  // MeshItem index, or index into `dyn` for dynamic ones
    DrawState state;
  };
  struct DynRange {
    std::vector<DynamicVertex> verts;
    TextureRef mainTexture;                  // 3-D texts: the UI atlas, whatever their material
  };
  struct Pass {
    PassDesc desc;
    bool ui = false;
    std::vector<CommandListRef> lists;  // the camera's, run after its draws
    std::vector<MeshDraw> meshDraws;    // in order, interleaved with dynamic ones by `order`
    std::vector<DynamicDraw> dynDraws;
    std::vector<std::pair<bool, int>> order;  // (dynamic?, index)
  };

  std::vector<MeshItem> meshItems;
  std::vector<TrailRenderer*> trails;
  std::vector<ParticleSystem*> particles;
  std::vector<TextMesh*> texts;
  std::vector<Camera*> cameras;
  std::vector<Canvas*> canvases;
  std::vector<Item> items;
  std::vector<DynRange> dyn;
  // Instances and vertices are shared by the passes of a frame and uploaded once in Submit. Draws
  // refer to them by offset, so they may be cleared only before the first pass is built.
  std::vector<Mat4> instances;
  std::vector<DynamicVertex> vertices;
  // Lists rebuilt every frame keep their entries and room: a frame drawn again allocates
  // nothing once they have grown (passCount and dynCount entries are in use).
  std::vector<Pass> passes;
  size_t passCount = 0;
  // Restarts for each camera, because the pieces are copied into `vertices` before the next camera
  // is built.
  size_t dynCount = 0;
  // A half-open range [begin, end) of sorted items that become one draw; depth is that of the
  // range's first item.
  struct Batch {
    size_t begin, end;
    float depth;
  };
  std::vector<Batch> batches;
  std::vector<TrailRenderer::Point> trailPoints;
  std::vector<DynamicVertex> trailStrip;
  // Consecutive quads with the same texture, kept in paint order; uiRunCount says how many entries
  // are in use.
  std::vector<std::pair<const Texture*, std::vector<DynamicVertex>>> uiRuns;  // of one canvas
  size_t uiRunCount = 0;
  std::vector<float> fillAngles;
  std::vector<TextQuad> quads;
  Pass& NewPass();
  DynRange& NewDyn();
  // Laid-out texts, by the component that shows them: laid out again only when the text or
  // its settings change; entries of texts not drawn in a frame are dropped after it.
  struct Layout {
    Ref<Component> owner;
    std::string text;
    TextLayoutDesc desc;
    std::vector<TextQuad> quads;
    Vec2 size{0, 0};
    uint64_t frame = 0;
  };
  // Keyed by address, which a new component can reuse after an old one is destroyed; the owner
  // reference in the entry tells the two apart.
  std::unordered_map<const Component*, Layout> layouts;
  uint64_t layoutFrame = 0;
  const Layout& LayoutOf(const Component* owner, const std::string& text, const TextLayoutDesc& d);
  void DropUnusedLayouts();
  MaterialRef trailMat = MakeBuiltin("Default-Trail", "Trail", 3000);
  MaterialRef particleMat = MakeBuiltin("Default-Particle", "Particle", 3000);
  MaterialRef textMat = MakeBuiltin("Default-Text", "Text", 3000);
  MaterialRef uiMat = MakeBuiltin("Default-UI", "UI", 3000);
  // BuildUiPass finds a run's material here by raw texture pointer, so a texture must go through
  // UiMaterialFor before its quads are put in a run.
  std::unordered_map<const Texture*, std::pair<std::weak_ptr<Texture>, MaterialRef>> uiTextureMats;
  int uiQuads = 0;
  const Button* pressedButton = nullptr;  // held down this frame (UiInputSystem)

  void Gather(const Scene& scene);
  void BuildCameraPass(Camera& cam, int width, int height, float time);
  void BuildUiPass(size_t firstCanvas, size_t endCanvas, int width, int height);
  void Trail(TrailRenderer& t, Vec3 camPos, std::vector<DynamicVertex>& out);
  void Particles(ParticleSystem& ps, Vec3 right, Vec3 up, std::vector<DynamicVertex>& out);
  void TextGeometry(TextMesh& t, std::vector<DynamicVertex>& out);
  void UiNode(const Object* o, const Mat4& m, float alpha);  // into uiRuns
  const Material* UiMaterialFor(const TextureRef& t);
};

// Collects what could be drawn, independent of the camera. Render calls it once and its cameras
// share the result; layer and frustum tests come later in BuildCameraPass.
void SceneRenderer::Impl::Gather(const Scene& scene) {
  meshItems.clear();
  trails.clear();
  particles.clear();
  texts.clear();
  cameras.clear();
  canvases.clear();
  // Each kind from its own list, in creation order.
  for (Component* c : scene.ComponentsOfType<MeshRenderer>()) {
    auto* r = static_cast<MeshRenderer*>(c);
    if (!r || !r->IsActiveAndEnabled()) continue;
    const MeshRef& mesh = r->ResolvedMesh();
    if (!mesh || r->SharedMaterials().empty()) continue;
    Object* o = r->GetObject();
    Mat4 w = o->LocalToWorld();
    Vec3 bc = (mesh->boundsMin + mesh->boundsMax) * 0.5f, be = (mesh->boundsMax - mesh->boundsMin) * 0.5f;
    // The bounding radius is the half diagonal times the largest axis scale. A box from -1 to 1
    // scaled by (1, 2, 1) gets about 1.73 * 2 = 3.46, large enough for the stretched axis.
    float s = std::max({glm::length(Vec3(w[0])), glm::length(Vec3(w[1])), glm::length(Vec3(w[2]))});
    meshItems.push_back({r, mesh.get(), mesh, w, Vec3(w * Vec4(bc, 1)), glm::length(be) * s, o->Layer()});
  }
  for (Component* c : scene.ComponentsOfType<TrailRenderer>())
    if (auto* r = static_cast<TrailRenderer*>(c); r && r->IsActiveAndEnabled()) trails.push_back(r);
  for (Component* c : scene.ComponentsOfType<ParticleSystem>())
    if (auto* p = static_cast<ParticleSystem*>(c); p && p->IsActiveAndEnabled() && !p->particles.empty())
      particles.push_back(p);
  for (Component* c : scene.ComponentsOfType<TextMesh>())
    if (auto* x = static_cast<TextMesh*>(c); x && x->IsActiveAndEnabled() && !x->text.empty()) texts.push_back(x);
  for (Component* c : scene.ComponentsOfType<Camera>())
    if (auto* cam = static_cast<Camera*>(c); cam && cam->IsActiveAndEnabled()) cameras.push_back(cam);
  for (Component* c : scene.ComponentsOfType<Canvas>()) {
    auto* cv = static_cast<Canvas*>(c);
    // Only root canvases draw; a canvas nested in another is drawn as part of it.
    if (cv && cv->IsActiveAndEnabled() &&
        !(cv->GetObject()->Parent() && cv->GetObject()->Parent()->GetComponentInParent<Canvas>()))
      canvases.push_back(cv);
  }
  // Lowest depth first, so higher cameras and canvases draw over lower ones. Render's merge of the
  // two lists relies on both being sorted.
  StableSortByDepth(cameras);
  StableSortByDepth(canvases);
}

SceneRenderer::Impl::Pass& SceneRenderer::Impl::NewPass() {
  // Growing the vector can move its elements, so the returned reference holds only until the next
  // NewPass call.
  if (passCount == passes.size()) passes.emplace_back();
  Pass& p = passes[passCount++];
  // A reused entry still holds its last frame's target, camera and draws; the lists are cleared
  // rather than replaced so that they keep their capacity.
  p.desc = PassDesc{};
  p.ui = false;
  p.lists.clear();
  p.meshDraws.clear();
  p.dynDraws.clear();
  p.order.clear();
  return p;
}

SceneRenderer::Impl::DynRange& SceneRenderer::Impl::NewDyn() {
  // As with NewPass, a reference from here ends with the next call; callers fill the piece before
  // asking for another.
  if (dynCount == dyn.size()) dyn.emplace_back();
  DynRange& d = dyn[dynCount++];
  d.verts.clear();
  d.mainTexture = nullptr;
  return d;
}

// ---- [SECTION] Camera passes -----------------------------------------------------------------
void SceneRenderer::Impl::BuildCameraPass(Camera& cam, int width, int height, float time) {
  // Builds one camera's pass in stages: set up the view, collect visible items, sort them, group
  // equal neighbours into batches and append draws to the pass.
  Pass& pass = NewPass();
  Object* co = cam.GetObject();
  Vec3 camPos = co->Position();
  Quat camRot = co->Rotation();
  Vec3 fwd = camRot * Vec3(0, 0, 1), right = camRot * Vec3(1, 0, 0), up = camRot * Vec3(0, 1, 0);
  // The rect holds fractions of the drawable: x 0.5 and width 0.5 at 540 pixels give a viewport
  // from 270, 270 wide. At least one pixel is kept so that the aspect division below cannot divide
  // by zero.
  Viewport vp{static_cast<int>(cam.rect.x * width), static_cast<int>(cam.rect.y * height),
              std::max(1, static_cast<int>(cam.rect.z * width)), std::max(1, static_cast<int>(cam.rect.w * height))};
  if (IsRenderTexture(cam.targetTexture))
    vp = {0, 0, std::max(1, cam.targetTexture->width), std::max(1, cam.targetTexture->height)};
  // A camera that draws into a texture covers the whole texture; its rect is ignored and the
  // aspect comes from the texture's size.
  pass.desc.target = IsRenderTexture(cam.targetTexture) ? cam.targetTexture : nullptr;
  pass.lists = cam.commandLists;
  float aspect = static_cast<float>(vp.width) / static_cast<float>(vp.height);
  pass.desc.viewport = vp;
  pass.desc.clearColor = cam.clearColor;
  pass.desc.clearDepth = true;
  pass.desc.color = cam.background;
  // Built from position and rotation alone, so a scale on the camera object does not stretch the
  // picture.
  pass.desc.view = glm::inverse(glm::translate(Mat4(1.0f), camPos) * glm::mat4_cast(camRot));
  // An orthographic near plane may lie behind the camera, but a perspective one must be positive
  // or the projection breaks down. The far plane is pushed past the near one too: near 0.3 with
  // far 0.1 uses 0.301.
  float nearClip = std::max(cam.nearClip, cam.orthographic ? -1e6f : 1e-3f);
  if (cam.orthographic) {
    // The size is half the visible height: 5 at an aspect of 0.5625 shows 10 units vertically and
    // 5.625 across.
    float h = cam.orthographicSize, w = h * aspect;
    pass.desc.projection = glm::ortho(-w, w, -h, h, nearClip, std::max(cam.farClip, nearClip + 1e-3f));
  } else {
    pass.desc.projection =
        glm::perspective(glm::radians(cam.fieldOfView), aspect, nearClip, std::max(cam.farClip, nearClip + 1e-3f));
  }
  pass.desc.cameraPosition = camPos;
  pass.desc.time = time;
  // Needs the final projection and view, so it comes after both are set.
  Frustum frustum(pass.desc.projection * pass.desc.view);

  // Items and dynamic pieces belong to one camera and start afresh, while `instances` and
  // `vertices` keep growing across passes.
  items.clear();
  dynCount = 0;
  // Meshes: one item per submesh with a material.
  for (int i = 0; i < static_cast<int>(meshItems.size()); ++i) {
    const MeshItem& mi = meshItems[i];
    if (!cam.cullingMask.Contains(mi.layer) || !frustum.Touches(mi.centre, mi.radius)) continue;
    const auto& mats = mi.renderer->SharedMaterials();
    // Surplus entries on either side are ignored: three submeshes with two materials draw
    // submeshes 0 and 1.
    int n = std::min(static_cast<int>(mats.size()), static_cast<int>(mi.mesh->submeshes.size()));
    // Measured once at the centre of the bounds, so a renderer's submeshes share one depth.
    float depth = glm::dot(mi.centre - camPos, fwd);
    for (int s = 0; s < n; ++s) {
      const Material* m = mats[s].get();
      if (!m) continue;  // a null slot: that submesh is not drawn
      items.push_back({m->renderQueue, Transparent(*m), m, mi.mesh, s, depth, i, StateFor(*m)});
    }
  }
  // Dynamic geometry, each piece an item of its material's queue.
  auto addDyn = [&](const Material* m, Vec3 centre) {
    // The item records dynCount as its source before NewDyn raises it, so the order of these two
    // steps matters. It is marked transparent whatever the queue, which sorts dynamic pieces back
    // to front within their queue.
    items.push_back({m->renderQueue, true, m, nullptr, 0, glm::dot(centre - camPos, fwd), static_cast<int>(dynCount),
                     DynamicState(*m)});
    return &NewDyn().verts;
  };
  for (TrailRenderer* t : trails) {
    if (!cam.cullingMask.Contains(t->GetObject()->Layer()) || t->points.empty()) continue;
    const Material* m = t->SharedMaterial() ? t->SharedMaterial().get() : trailMat.get();
    // The last recorded point gives the depth; the empty check above also protects Trail, which
    // reads that point.
    Trail(*t, camPos, *addDyn(m, t->points.back().position));
    // A trail with fewer than two usable points yields nothing. The piece and its item are removed
    // together, since the item's source index must keep matching its piece.
    if (dyn[dynCount - 1].verts.empty()) {
      --dynCount;
      items.pop_back();
    }
  }
  for (ParticleSystem* p : particles) {
    if (!cam.cullingMask.Contains(p->GetObject()->Layer())) continue;
    const Material* m = p->material ? p->material.get() : particleMat.get();
    // No empty check is needed because Gather skipped systems without particles. The whole system
    // sorts by its object's position; particles are not sorted among themselves.
    Particles(*p, right, up, *addDyn(m, p->GetObject()->Position()));
  }
  for (TextMesh* t : texts) {
    if (!cam.cullingMask.Contains(t->GetObject()->Layer())) continue;
    const Material* m = t->material ? t->material.get() : textMat.get();
    TextGeometry(*t, *addDyn(m, t->GetObject()->Position()));
    dyn[dynCount - 1].mainTexture = UiAtlas::Get().AtlasTexture();
    // A text whose layout gives no quads is withdrawn in the same way as an empty trail.
    if (dyn[dynCount - 1].verts.empty()) {
      --dynCount;
      items.pop_back();
    }
  }

  // Sort: queue first. Opaque: group identical draws, then order groups front to back.
  // Transparent: back to front.
  auto key = [](const Item& a, const Item& b) {
    if (a.material != b.material) return a.material < b.material;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    return a.submesh < b.submesh;
  };
  // Equal opaque draws become neighbours here through the key, and depth orders the copies within
  // a group, so a group's first item is its nearest. Transparent items go by depth first and use
  // the key only on a tie, because blending depends on order.
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.queue != b.queue) return a.queue < b.queue;
    if (a.transparent != b.transparent) return !a.transparent;
    if (!a.transparent) {
      if (key(a, b) || key(b, a)) return key(a, b);
      return a.depth < b.depth;
    }
    if (a.depth != b.depth) return a.depth > b.depth;
    return key(a, b);
  });
  batches.clear();
  auto same = [](const Item& a, const Item& b) {
    return a.queue == b.queue && a.material == b.material && a.mesh == b.mesh && a.submesh == b.submesh &&
           a.transparent == b.transparent;
  };
  // Merges neighbours only. Two equal transparent items with a different one between them stay
  // separate draws, which preserves the back-to-front order.
  for (size_t i = 0; i < items.size();) {
    size_t j = i + 1;
    while (j < items.size() && same(items[i], items[j])) ++j;
    batches.push_back({i, j, items[i].depth});
    i = j;
  }
  // Stable by their place (begin): sorted in place, with no buffer as a stable sort takes.
  auto before = [&](const Batch& a, const Batch& b) {
    const Item &x = items[a.begin], &y = items[b.begin];
    if (x.queue != y.queue) return x.queue < y.queue;
    if (x.transparent != y.transparent) return !x.transparent;
    if (!x.transparent) return a.depth < b.depth;
    return false;  // transparent batches keep their back-to-front order
  };
  // Puts opaque groups with the nearest front first, so that hidden pixels can fail the depth test
  // early. If A has depths 5 and 9 and B has 2, B draws first. Comparing begin on a tie makes the
  // order definite.
  std::sort(batches.begin(), batches.end(), [&](const Batch& a, const Batch& b) {
    return before(a, b) || (!before(b, a) && a.begin < b.begin);
  });
  // Emit draws; dynamic neighbours with the same material share one draw.
  for (const Batch& b : batches) {
    const Item& first = items[b.begin];
    if (first.mesh) {
      // The current size of `instances` is the index of this draw's first matrix, so the draw must
      // be filled in before the loop below appends them. Three equal items after ten existing
      // matrices give first 10, count 3.
      MeshDraw d{meshItems[first.source].ref,
                 first.submesh,
                 first.material,
                 first.state,
                 static_cast<int>(instances.size()),
                 static_cast<int>(b.end - b.begin)};
      for (size_t k = b.begin; k < b.end; ++k) instances.push_back(meshItems[items[k].source].world);
      pass.order.emplace_back(false, static_cast<int>(pass.meshDraws.size()));
      pass.meshDraws.push_back(d);
    } else {
      int start = static_cast<int>(vertices.size());
      // Copies the pieces one after another in sorted order, so the batch is one contiguous vertex
      // range.
      for (size_t k = b.begin; k < b.end; ++k) {
        auto& v = dyn[items[k].source].verts;
        vertices.insert(vertices.end(), v.begin(), v.end());
      }
      int count = static_cast<int>(vertices.size()) - start;
      if (!pass.order.empty() && pass.order.back().first) {
        DynamicDraw& last = pass.dynDraws.back();
        if (last.material == first.material && last.mainTexture == dyn[first.source].mainTexture &&
            last.firstVertex + last.vertexCount == start) {
          last.vertexCount += count;
          continue;
        }
      }
      pass.order.emplace_back(true, static_cast<int>(pass.dynDraws.size()));
      pass.dynDraws.push_back({first.material, first.state, start, count, dyn[first.source].mainTexture});
    }
  }
}

// ---- [SECTION] Dynamic geometry --------------------------------------------------------------
void SceneRenderer::Impl::Trail(TrailRenderer& t, Vec3 camPos, std::vector<DynamicVertex>& out) {
  float now = GameTime();
  std::vector<TrailRenderer::Point>& pts = trailPoints;
  // A working copy, because the live head position added below must not enter the component's own
  // history.
  pts.assign(t.points.begin(), t.points.end());
  Vec3 head = t.GetObject()->Position();
  // Recorded points can lag behind the object; the extra point joins the ribbon to where it is
  // now. The distance check avoids a segment of zero length.
  if (t.emitting && glm::length(head - pts.back().position) > 1e-4f) pts.push_back({head, now});
  if (pts.size() < 2) return;
  const Color base{1, 1, 1, 1};  // the material's _Color tints it in the shader
  Vec3 up = t.GetObject()->Up();
  // A negative end width means the ribbon keeps its starting width.
  float endW = t.endWidth < 0 ? t.width : t.endWidth;
  std::vector<DynamicVertex>& strip = trailStrip;
  strip.clear();
  for (size_t i = 0; i < pts.size(); ++i) {
    Vec3 p = pts[i].position;
    // Direction from the previous point to the next one, which smooths the bends; the first and
    // last points use themselves in place of the missing neighbour.
    Vec3 tangent = pts[std::min(i + 1, pts.size() - 1)].position - pts[i > 0 ? i - 1 : 0].position;
    // Coinciding neighbours have no direction, and normalizing a zero vector would put NaN into
    // the vertices.
    if (glm::dot(tangent, tangent) < 1e-10f) tangent = Vec3(0, 0, 1);
    // Alignment 1 lays the ribbon flat against the object's up axis; other values turn it towards
    // the camera. The cross product vanishes when both vectors are parallel, hence the fallback on
    // the next line.
    Vec3 side = glm::cross(glm::normalize(tangent), t.alignment == 1 ? up : camPos - p);
    if (glm::dot(side, side) < 1e-10f) side = Vec3(1, 0, 0);
    // Runs from 0 at a new point to 1 at an expired one. A time of zero or less counts as expired,
    // which makes the ribbon fully transparent.
    float life = t.time > 0 ? Clamp01((now - pts[i].time) / t.time) : 1.0f;
    // With width 1, end width 0.2 and life 0.25 this gives 0.2 + 0.8 * 0.75 = 0.8, and the alpha
    // below is 0.75.
    float w = endW + (t.width - endW) * (1 - life);
    side = glm::normalize(side) * (w * 0.5f);
    Color c = base;
    c.a *= 1 - life;
    strip.push_back({p - side, {life, 0}, c});
    strip.push_back({p + side, {life, 1}, c});
  }
  // Each point gave two vertices, so a step of two moves along one segment and emits two
  // triangles. Four points make eight strip vertices, three segments and 18 output vertices.
  for (size_t i = 0; i + 3 < strip.size(); i += 2) {
    out.insert(out.end(), {strip[i], strip[i + 1], strip[i + 3], strip[i], strip[i + 3], strip[i + 2]});
  }
}

void SceneRenderer::Impl::Particles(ParticleSystem& ps, Vec3 right, Vec3 up, std::vector<DynamicVertex>& out) {
  out.reserve(out.size() + ps.particles.size() * 6);
  for (const auto& p : ps.particles) {
    // A lifetime of zero or less counts as finished, which also avoids the division; with fadeOut
    // such a particle is invisible.
    float life = p.lifetime > 0 ? Clamp01(p.age / p.lifetime) : 1.0f;
    // A negative end size keeps the particle's own size. Otherwise size 1 and end size 3 give 2 at
    // half life.
    float size = ps.endSize < 0 ? p.size : p.size + (ps.endSize - p.size) * life;
    Color c = p.color;
    if (ps.fadeOut) c.a *= 1 - life;
    // The camera's own axes span the quad, so it lies parallel to the image plane whatever the
    // object's rotation.
    Vec3 r = right * (size * 0.5f), u = up * (size * 0.5f);
    DynamicVertex a{p.position - r - u, {0, 0}, c}, b{p.position + r - u, {1, 0}, c};
    DynamicVertex d{p.position + r + u, {1, 1}, c}, e{p.position - r + u, {0, 1}, c};
    out.insert(out.end(), {a, b, d, a, d, e});
  }
}

const SceneRenderer::Impl::Layout& SceneRenderer::Impl::LayoutOf(const Component* owner, const std::string& text,
                                                                 const TextLayoutDesc& d) {
  // A first use creates an entry with no owner, which fails the comparison below and is laid out.
  // References into the map survive later insertions, so callers may keep the result until
  // DropUnusedLayouts.
  Layout& e = layouts[owner];
  // The owner check rejects an entry left by a destroyed component at the same address. Colour is
  // compared too because it is baked into the quads, so a text that is fading is laid out again as
  // its alpha changes.
  bool same = e.owner.Get() == owner && e.text == text && e.desc.fontSize == d.fontSize &&
              e.desc.alignment == d.alignment && e.desc.box == d.box && e.desc.color == d.color;
  if (!same) {
    e.owner = const_cast<Component*>(owner);
    e.text = text;
    e.desc = d;
    e.quads.clear();
    e.quads.reserve(std::max<size_t>(32, text.size()));  // a counter gaining digits stays in place
    e.size = LayoutText(text, d, e.quads);
  }
  // Marks the entry as used, also when nothing was laid out again; DropUnusedLayouts removes
  // entries without the current number.
  e.frame = layoutFrame;
  return e;
}

void SceneRenderer::Impl::DropUnusedLayouts() {
  // Must run after the frame's last pass is built and before the counter moves on. With the
  // counter at 7, entries stamped 7 stay and older ones go; layouts made by RenderCamera carry the
  // current number and last through the next Render.
  std::erase_if(layouts, [&](const auto& kv) { return kv.second.frame != layoutFrame; });
  ++layoutFrame;
}

void SceneRenderer::Impl::TextGeometry(TextMesh& t, std::vector<DynamicVertex>& out) {
  TextLayoutDesc d;
  d.fontSize = t.characterSize;  // one line is about one em
  d.alignment = t.alignment;
  d.color = t.color;
  const Layout& laid = LayoutOf(&t, t.text, d);
  const std::vector<TextQuad>& quads = laid.quads;
  Vec2 size = laid.size;
  // Alignment 0 moves the text right by half its width and 2 moves it left by as much: a width of
  // 4 shifts by +2 or -2. Other values stay in place.
  float shift = t.alignment == 0 ? size.x / 2 : t.alignment == 2 ? -size.x / 2 : 0;
  Mat4 w = t.GetObject()->LocalToWorld();
  for (const TextQuad& q : quads) {
    // Text reads along +x with +y up, seen from -z (facing a camera that looks along +z).
    auto v = [&](float x, float y, float u, float vv) {
      return DynamicVertex{Vec3(w * Vec4(x + shift, y, 0, 1)), {u, vv}, q.color};
    };
    DynamicVertex a = v(q.min.x, q.min.y, q.uvMin.x, q.uvMin.y), b = v(q.max.x, q.min.y, q.uvMax.x, q.uvMin.y);
    DynamicVertex c = v(q.max.x, q.max.y, q.uvMax.x, q.uvMax.y), e = v(q.min.x, q.max.y, q.uvMin.x, q.uvMax.y);
    out.insert(out.end(), {a, b, c, a, c, e});
  }
}

// ---- [SECTION] UI ----------------------------------------------------------------------------
const Material* SceneRenderer::Impl::UiMaterialFor(const TextureRef& t) {
  auto& e = uiTextureMats[t.get()];
  // An address can be reused by another texture, so the weak reference must still lead to this
  // very texture or the material is rebuilt.
  if (!e.second || e.first.lock() != t) {
    e.first = t;
    e.second = MakeBuiltin("UI-Texture", "UI", 3000);
    e.second->SetTexture("_MainTex", t);
  }
  return e.second.get();
}

namespace {
// Appends a quad (two triangles) of canvas-space corners through m.
void UiQuad(std::vector<DynamicVertex>& out, const Mat4& m, Vec2 mn, Vec2 mx, Vec2 uvMin, Vec2 uvMax, Color c) {
  auto v = [&](float x, float y, float u, float w) { return DynamicVertex{Vec3(m * Vec4(x, y, 0, 1)), {u, w}, c}; };
  DynamicVertex a = v(mn.x, mn.y, uvMin.x, uvMin.y), b = v(mx.x, mn.y, uvMax.x, uvMin.y);
  DynamicVertex d = v(mx.x, mx.y, uvMax.x, uvMax.y), e = v(mn.x, mx.y, uvMin.x, uvMax.y);
  out.insert(out.end(), {a, b, d, a, d, e});
}

// Point on the rectangle's edge in the direction of angle a (radians, clockwise from +y).
Vec2 EdgePoint(Vec2 h, float a) {
  // Follows the unit direction until it meets the nearer pair of sides. For half size (50, 50) and
  // a quarter turn the direction is (1, 0), tx is 50 and the point is (50, 0); 1e30 stands in
  // where a division by nearly zero would occur.
  Vec2 d(std::sin(a), std::cos(a));
  float tx = std::abs(d.x) > 1e-6f ? h.x / std::abs(d.x) : 1e30f,
        ty = std::abs(d.y) > 1e-6f ? h.y / std::abs(d.y) : 1e30f;
  return d * std::min(tx, ty);
}
}  // namespace

// Walks the tree depth first, painting a node's image, then its text, then its children, so later
// quads cover earlier ones.
void SceneRenderer::Impl::UiNode(const Object* o, const Mat4& parent, float alpha) {
  // Skips the whole subtree, since children are reached only through their parent.
  if (!o->ActiveSelf()) return;
  Mat4 m = parent * LocalMatrix(o);
  // Group alpha multiplies down the tree: 0.5 inside 0.5 leaves 0.25 for the nodes below.
  if (auto* g = o->GetComponent<CanvasGroup>(); g && g->Enabled()) alpha *= Clamp01(g->alpha);
  auto* rt = o->GetComponent<RectTransform>();
  // A node without a RectTransform is treated as 100 x 100 units.
  Vec2 h = rt ? rt->size * 0.5f : Vec2(50, 50);
  auto run = [&](const Texture* t) -> std::vector<DynamicVertex>& {
    // Only the latest run is extended, because joining an earlier one would change the paint
    // order: atlas, picture, atlas makes three runs. The returned reference can be invalidated by
    // the next call, as the vector may grow.
    if (uiRunCount == 0 || uiRuns[uiRunCount - 1].first != t) {
      if (uiRunCount == uiRuns.size()) uiRuns.emplace_back();
      auto& r = uiRuns[uiRunCount++];
      r.first = t;
      r.second.clear();
    }
    return uiRuns[uiRunCount - 1].second;
  };
  UiAtlas& atlas = UiAtlas::Get();
  if (auto* img = o->GetComponent<Image>(); img && img->Enabled() && alpha > 0) {
    Color c = img->color;
    c.a *= alpha;
    // A button's own image: darker while held down, faded when it takes no clicks.
    if (auto* b = o->GetComponent<Button>(); b && b->Enabled()) {
      if (!b->interactable)
        c.a *= 0.5f;
      else if (pressedButton == b)
        c = {c.r * 0.8f, c.g * 0.8f, c.b * 0.8f, c.a};
    }
    // A plain image samples the atlas's white point, so it takes on its colour alone and can share
    // a run with text.
    Vec2 uvMin = atlas.WhiteUv(), uvMax = atlas.WhiteUv();
    const Texture* tex = atlas.AtlasTexture().get();
    if (!img->sprite.empty()) {
      // The atlas is tried first, then a texture of its own. If neither has the sprite, the white
      // point stays and the image is a plain rectangle.
      if (const AtlasRegion* r = atlas.Sprite(img->sprite)) {
        uvMin = r->uvMin;
        uvMax = r->uvMax;
      } else if (TextureRef t = LoadTexture(img->sprite)) {
        // The result is unused here; the call registers the material that BuildUiPass looks up,
        // and without it the run would be dropped.
        UiMaterialFor(t);
        tex = t.get();
        uvMin = {0, 0};
        uvMax = {1, 1};
      }
    }
    auto& out = run(tex);
    size_t before = out.size();
    float fill = img->filled ? img->FillAmount() : 1.0f;
    if (fill >= 1.0f) {
      UiQuad(out, m, -h, h, uvMin, uvMax, c);
    } else if (fill > 0 && img->fillMethod == Image::Horizontal) {
      // Cuts rather than squashes: the texture coordinates shrink by the same fraction as the
      // quad. With a half width of 50 and fill 0.25 the right edge is at -50 + 25 = -25.
      Vec2 mx(-h.x + 2 * h.x * fill, h.y);
      UiQuad(out, m, -h, mx, uvMin, {uvMin.x + (uvMax.x - uvMin.x) * fill, uvMax.y}, c);
    } else if (fill > 0 && img->fillMethod == Image::Vertical) {
      // Same cut along y, growing from the bottom edge upwards.
      Vec2 mx(h.x, -h.y + 2 * h.y * fill);
      UiQuad(out, m, -h, mx, uvMin, {uvMax.x, uvMin.y + (uvMax.y - uvMin.y) * fill}, c);
    } else if (fill > 0) {
      // Radial: a fan from the centre, clockwise from 12 o'clock, through the rectangle's edge.
      auto uvAt = [&](Vec2 p) { return uvMin + (uvMax - uvMin) * ((p + h) / (2.0f * h)); };
      // Texture coordinates come from the position within the rectangle, so the part of the sprite
      // that shows does not move as the fill changes.
      auto vert = [&](Vec2 p) { return DynamicVertex{Vec3(m * Vec4(p, 0, 1)), uvAt(p), c}; };
      float end = 2 * kPi * fill;
      std::vector<float>& angles = fillAngles;
      angles.assign(1, 0.0f);
      // The angles of the four corners, 45, 135, 225 and 315 degrees for a square. Those inside
      // the sweep must be fan points, or a triangle would cut straight across the corner.
      for (float corner : {std::atan2(h.x, h.y), kPi - std::atan2(h.x, h.y), kPi + std::atan2(h.x, h.y),
                           2 * kPi - std::atan2(h.x, h.y)})
        if (corner < end) angles.push_back(corner);
      // Adds a point each 7.5 degrees inside the sweep; the end angle is then added and the list
      // sorted, so that neighbours form the fan's triangles.
      for (int k = 1; k < 48; ++k)
        if (2 * kPi * k / 48 < end) angles.push_back(2 * kPi * k / 48);
      angles.push_back(end);
      std::sort(angles.begin(), angles.end());
      for (size_t k = 0; k + 1 < angles.size(); ++k)
        out.insert(out.end(), {vert({0, 0}), vert(EdgePoint(h, angles[k])), vert(EdgePoint(h, angles[k + 1]))});
    }
    // Counts six vertices as one quad, rounding down: a radial fan of five triangles has 15
    // vertices and counts as 2.
    uiQuads += static_cast<int>((out.size() - before) / 6);
  }
  if (auto* text = o->GetComponent<Text>(); text && text->Enabled() && alpha > 0 && !text->text.empty()) {
    TextLayoutDesc d;
    d.fontSize = text->fontSize;
    d.alignment = text->alignment;
    d.box = rt ? rt->size : Vec2(0);
    d.color = text->color;
    // The group alpha goes into the layout's colour, since the glyph quads below are drawn with
    // the colours stored in them.
    d.color.a *= alpha;
    const std::vector<TextQuad>& quads = LayoutOf(text, text->text, d).quads;
    auto& out = run(atlas.AtlasTexture().get());
    // A soft drop shadow under the glyphs keeps light text readable over a light course.
    if (text->shadowColor.a > 0) {
      Color sc = text->shadowColor;
      // Scaled by the text's own alpha as well, so the shadow fades out together with the glyphs.
      sc.a *= alpha * text->color.a;
      for (const TextQuad& q : quads)
        if (!q.sprite) UiQuad(out, m, q.min + text->shadowOffset, q.max + text->shadowOffset, q.uvMin, q.uvMax, sc);
    }
    for (const TextQuad& q : quads) UiQuad(out, m, q.min, q.max, q.uvMin, q.uvMax, q.color);
    uiQuads += static_cast<int>(quads.size());
  }
  // Children inherit the combined matrix and alpha. Nested canvases pass through here as ordinary
  // nodes, which is why Gather leaves them out.
  for (const auto& child : o->Children()) UiNode(child.get(), m, alpha);
}

void SceneRenderer::Impl::BuildUiPass(size_t firstCanvas, size_t endCanvas, int width, int height) {
  auto* clicks = HasRuntime() ? CurrentRuntime().GetSystem<UiInputSystem>() : nullptr;
  // Read anew before the canvases are walked, because UiNode compares buttons with this pointer.
  pressedButton = clicks ? clicks->Pressed() : nullptr;
  for (size_t ci = firstCanvas; ci < endCanvas; ++ci) {
    Canvas* cv = canvases[ci];
    Pass& pass = NewPass();
    pass.ui = true;
    pass.desc.viewport = {0, 0, width, height};
    // Neither colour nor depth is cleared, so the canvas lies over what earlier passes drew.
    pass.desc.clearColor = false;
    pass.desc.clearDepth = false;
    CanvasScreenMapping map = MapCanvas(cv->size, Vec2(width, height));
    // Canvas units -> pixels -> clip space.
    pass.desc.projection = glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
    Mat4 toScreen = glm::scale(glm::translate(Mat4(1.0f), Vec3(map.centre, 0)), Vec3(map.scale, map.scale, 1));
    // Runs are collected per canvas and copied into `vertices` below before the next canvas reuses
    // them.
    uiRunCount = 0;
    Object* root = cv->GetObject();
    float alpha = 1;
    // UiNode is not called for the root itself, so its group alpha has to be applied here.
    if (auto* g = root->GetComponent<CanvasGroup>(); g && g->Enabled()) alpha = Clamp01(g->alpha);
    // The canvas object's own pose is the canvas frame: only its children are placed in it.
    for (const auto& child : root->Children()) UiNode(child.get(), toScreen, alpha);
    DrawState s;
    s.blend = BlendMode::Alpha;
    // Paint order alone decides what is on top; the depth left by a camera pass must not hide the
    // UI.
    s.depthTest = false;
    s.depthWrite = false;
    s.cullBack = false;
    for (size_t ri = 0; ri < uiRunCount; ++ri) {
      const Texture* tex = uiRuns[ri].first;
      const std::vector<DynamicVertex>& verts = uiRuns[ri].second;
      if (verts.empty()) continue;
      const Material* mat = tex == UiAtlas::Get().AtlasTexture().get() ? uiMat.get() : nullptr;
      // Other textures are found by the pointer UiMaterialFor stored; a run with no matching
      // material is skipped.
      if (!mat)
        for (auto& [k, e] : uiTextureMats)
          if (k == tex) mat = e.second.get();
      if (!mat) continue;
      int start = static_cast<int>(vertices.size());
      vertices.insert(vertices.end(), verts.begin(), verts.end());
      pass.order.emplace_back(true, static_cast<int>(pass.dynDraws.size()));
      // No separate main texture is passed, as the material already holds it in _MainTex.
      pass.dynDraws.push_back({mat, s, start, static_cast<int>(verts.size()), nullptr});
    }
  }
}

// ---- [SECTION] Frame -------------------------------------------------------------------------
SceneRenderer::SceneRenderer(RenderDevice& device) : device_(device), impl_(std::make_unique<Impl>()) {
  // The built-in UI and text materials are shared by their draws, so the atlas is bound once here.
  impl_->uiMat->SetTexture("_MainTex", UiAtlas::Get().AtlasTexture());
  impl_->textMat->SetTexture("_MainTex", UiAtlas::Get().AtlasTexture());
}

SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::Submit() {
  Impl& im = *impl_;
  // Both buffers go to the device before the first draw, because draws carry only offsets and
  // counts into them.
  device_.SetInstances(im.instances);
  device_.SetDynamicVertices(im.vertices);
  // Counts up to passCount, not the vector's size: entries beyond it are leftovers from a longer
  // frame.
  for (size_t i = 0; i < im.passCount; ++i) {
    const Impl::Pass& p = im.passes[i];
    device_.BeginPass(p.desc);
    // Follows `order` so that mesh and dynamic draws interleave as sorted; drawing one list after
    // the other would break blending.
    for (auto [isDyn, index] : p.order) {
      if (isDyn)
        device_.Draw(p.dynDraws[index]);
      else
        device_.Draw(p.meshDraws[index]);
    }
    // Runs after the pass's own draws, with the same view and projection, so recorded draws line
    // up with the scene.
    for (const CommandListRef& list : p.lists)
      if (list) ExecuteCommandList(device_, *list, p.desc.view, p.desc.projection);
  }
}

void SceneRenderer::RenderCamera(const Scene& scene, Camera& camera, int width, int height, float time) {
  Impl& im = *impl_;
  // Uses the same working lists as Render, so it must not be called while Render is building its
  // passes. It draws no canvases and leaves the last frame's report unchanged.
  im.instances.clear();
  im.vertices.clear();
  im.passCount = 0;
  im.Gather(scene);
  im.BuildCameraPass(camera, width, height, time);
  device_.BeginFrame(width, height);
  Submit();
  device_.EndFrame();
}

void ExecuteCommandList(RenderDevice& device, const CommandList& list, const Mat4& view, const Mat4& proj) {
  // Commands run in recorded order, which matters because a Target command changes the device
  // state that later ones meet. CommandList::Execute passes identity matrices, while Submit passes
  // the camera's.
  for (const CommandList::Command& c : list.Commands()) {
    switch (c.kind) {
      case CommandList::Command::Kind::Target:
        device.SetTarget(c.target);
        break;
      case CommandList::Command::Kind::Clear:
        device.ClearTarget(c.color, c.depth, c.clearColor);
        break;
      case CommandList::Command::Kind::Draw: {
        auto* r = dynamic_cast<MeshRenderer*>(c.renderer.Get());
        if (!r || !c.material) break;  // the renderer is gone, or no material: nothing to draw
        const MeshRef& mesh = r->ResolvedMesh();
        // The world matrix is read when the command runs, so a recorded draw follows the object's
        // current pose.
        if (mesh) device.DrawNow(mesh, c.submesh, *c.material, r->GetObject()->LocalToWorld(), view, proj, c.pass);
        break;
      }
      case CommandList::Command::Kind::Blit:
        if (c.material) device.BlitNow(c.source, c.target, *c.material, c.pass);
        break;
    }
  }
}

// Gathers once, builds camera and canvas passes interleaved by depth, then submits them together
// and fills the report.
void SceneRenderer::Render(const Scene& scene, int width, int height, float time) {
  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  Impl& im = *impl_;
  im.instances.clear();
  im.vertices.clear();
  im.passCount = 0;
  im.uiQuads = 0;
  im.Gather(scene);
  report_ = {};
  size_t canvasIndex = 0;
  int itemCount = 0;
  auto uiUpTo = [&](float depth) {
    // Draws canvases strictly below the given depth; one at the camera's own depth comes after it,
    // on top. Cameras 0 and 1 with canvases 0 and 1 give camera 0, canvas 0, camera 1, canvas 1.
    // The index only moves forward, which is enough because both lists are sorted.
    size_t start = canvasIndex;
    while (canvasIndex < im.canvases.size() && im.canvases[canvasIndex]->depth < depth) ++canvasIndex;
    if (canvasIndex > start) im.BuildUiPass(start, canvasIndex, width, height);
  };
  if (im.cameras.empty()) {
    // Nothing looks at the scene: clear to black so the UI still has a background.
    im.NewPass().desc.viewport = {0, 0, width, height};
  }
  for (Camera* cam : im.cameras) {
    uiUpTo(cam->depth);
    im.BuildCameraPass(*cam, width, height, time);
    // Read straight after the build, since the next camera clears the items.
    itemCount += static_cast<int>(im.items.size());
  }
  // A depth beyond ordinary values flushes the canvases that are left, which lie at or above the
  // last camera.
  uiUpTo(1e30f);
  im.DropUnusedLayouts();
  // Splits the timing: work before this point is reported as buildMs, the device calls after it as
  // submitMs.
  auto t1 = Clock::now();

  device_.BeginFrame(width, height);
  Submit();  // cameras' command lists run after their draws here too
  device_.EndFrame();
  auto t2 = Clock::now();
  report_.cameras = static_cast<int>(im.cameras.size());
  report_.items = itemCount;
  report_.drawCalls = device_.Stats().drawCalls;
  report_.uiQuads = im.uiQuads;
  report_.buildMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  report_.submitMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
}

}  // namespace engine
