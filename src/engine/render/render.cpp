/*
 * Implements the data side of drawing: material properties, texture pixels and files, recorded
 * draw commands, and the components that hold trails, cameras and particles. Material setters and
 * Texture::Resize() raise a version counter, which marks the content as changed. Renderers begin
 * with shared materials and swap in their own copies on the first call to GetMaterials(). Trails
 * and particle systems advance once per frame from the engine's callbacks, dropping what has
 * expired before adding anything new. LoadTexture() uses the current runtime's assets when there
 * is a runtime and decodes the file itself otherwise.
 */
#include "engine/render/render.h"

#include "engine/app/runtime.h"
#include "engine/assets/assets.h"
#include "engine/physics/physics.h"
#include "engine/render/render_system.h"
#include "engine/log/log.h"
#include "engine/time/time.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace engine {
namespace {
// Elements to reserve for an estimated count: none for a bad estimate, at most 4096.
size_t ListRoom(float estimate) {
  // The tests come before the cast because converting NaN or a large negative float to size_t is
  // undefined. The cap limits the reservation, not the list, which can still grow beyond it.
  return std::isfinite(estimate) && estimate > 0 ? static_cast<size_t>(std::min(estimate, 4096.0f)) : 0;
}
}  // namespace

Color Material::GetColor(std::string_view prop) const {
  // The maps compare with std::less<>, so a string_view is looked up without building a string;
  // the setters need a std::string because operator[] may have to store the key.
  auto it = colors.find(prop);
  return it == colors.end() ? Color{} : it->second;
}
void Material::SetColor(std::string_view prop, const Color& c) {
  colors[std::string(prop)] = c;
  // Raised even if the value is the same as before. Code that writes to the public maps directly
  // leaves version as it was.
  ++version;
}
bool Material::HasProperty(std::string_view prop) const {
  // A texture slot counts even while its texture is null, for example after SetTextureOffset()
  // alone.
  return colors.count(prop) || floats.count(prop) || vectors.count(prop) || textures.count(prop) ||
         matrices.count(prop) || vectorArrays.count(prop) || matrixArrays.count(prop);
}
void Material::SetMatrix(std::string_view prop, const Mat4& m) {
  matrices[std::string(prop)] = m;
  ++version;
}
void Material::SetVectorArray(std::string_view prop, std::vector<Vec4> v) {
  vectorArrays[std::string(prop)] = std::move(v);
  ++version;
}
void Material::SetMatrixArray(std::string_view prop, std::vector<Mat4> m) {
  matrixArrays[std::string(prop)] = std::move(m);
  ++version;
}
float Material::GetFloat(std::string_view prop) const {
  auto it = floats.find(prop);
  return it == floats.end() ? 0.0f : it->second;
}
void Material::SetFloat(std::string_view prop, float v) {
  floats[std::string(prop)] = v;
  ++version;
}
Vec4 Material::GetVector(std::string_view prop) const {
  auto it = vectors.find(prop);
  return it == vectors.end() ? Vec4(0) : it->second;
}
void Material::SetVector(std::string_view prop, Vec4 v) {
  vectors[std::string(prop)] = v;
  ++version;
}
TextureRef Material::GetTexture(std::string_view prop) const {
  auto it = textures.find(prop);
  // Null can mean either that there is no slot or that the slot has no texture.
  return it == textures.end() ? nullptr : it->second.texture;
}
void Material::SetTexture(std::string_view prop, TextureRef t) {
  // Creates the slot if needed and replaces just the texture, so an offset and scale set earlier
  // survive.
  textures[std::string(prop)].texture = std::move(t);
  ++version;
}
Vec2 Material::GetTextureOffset(std::string_view prop) const {
  auto it = textures.find(prop);
  return it == textures.end() ? Vec2(0) : it->second.offset;
}
void Material::SetTextureOffset(std::string_view prop, Vec2 offset) {
  textures[std::string(prop)].offset = offset;
  ++version;
}

TextureRef LoadTexture(std::string_view path) {
  static std::mutex mutex;
  static std::unordered_map<std::string, TextureRef> cache;
  // Held for the whole load, so two threads asking for the same path cannot both decode it.
  std::lock_guard lock(mutex);
  std::string key(path);
  // The key is the path as written, so two spellings of one file get separate entries. A cached
  // null is returned too: a failed path is not tried again.
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (HasRuntime()) {
    // Through the runtime's asset store, so materials and images share one copy.
    TextureRef t;
    try {
      t = CurrentRuntime().assets.Texture(key);
    } catch (const AssetError& e) {
      LogError(std::string("TEXTURE: ") + e.what());
    }
    cache.emplace(key, t);
    return t;
  }
  std::filesystem::path file(key);
  if (file.is_relative()) file = DefaultAssetRoot() / file;
  // n receives the channel count of the file, but the last argument of stbi_load asks for 4, so
  // the buffer is RGBA whatever n says.
  int w = 0, h = 0, n = 0;
  stbi_set_flip_vertically_on_load_thread(1);  // row 0 at the bottom, as Texture keeps it
  stbi_uc* data = stbi_load(file.string().c_str(), &w, &h, &n, 4);
  TextureRef t;
  if (!data) {
    LogError("TEXTURE: [" + key + "] cannot be read (" + std::string(stbi_failure_reason() ? stbi_failure_reason() : "?") + ")");
  } else {
    t = std::make_shared<Texture>();
    t->name = key;
    t->width = w;
    t->height = h;
    // The cast makes the product a size_t; a 30000 x 30000 image needs 3.6 billion bytes, more
    // than an int holds.
    t->rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
  }
  cache.emplace(key, t);
  return t;
}

bool WritePng(const std::string& file, const std::vector<uint8_t>& rgba, int width, int height) {
  // A larger buffer is accepted, and its extra bytes at the end are ignored.
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return false;
  // This stb setting is global, so it is set before each write. Rows go out in the order given, so
  // pixels stored bottom row first come out upside down.
  stbi_flip_vertically_on_write(0);
  return stbi_write_png(file.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

Color Texture::GetPixel(int x, int y) const {
  // Also covers render textures, whose rgba is empty, and keeps the clamps below from getting an
  // upper bound of -1.
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return {0, 0, 0, 0};
  x = Clamp(x, 0, width - 1);
  y = Clamp(y, 0, height - 1);
  // Rows are packed without padding: in a texture 4 wide, pixel (1, 2) starts at byte (2 * 4 + 1)
  // * 4 = 36.
  const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// Leaves version alone, so that many pixels can be set before one Apply().
void Texture::SetPixel(int x, int y, const Color& c) {
  if (x < 0 || y < 0 || x >= width || y >= height || rgba.size() < static_cast<size_t>(width) * height * 4) return;
  uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
  // Adding 0.5 rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128, while 1 gives 255.5 and
  // is cut to 255.
  auto b = [](float v) { return static_cast<uint8_t>(Clamp01(v) * 255.0f + 0.5f); };
  p[0] = b(c.r);
  p[1] = b(c.g);
  p[2] = b(c.b);
  p[3] = b(c.a);
}

void Texture::Resize(int w, int h) {
  width = std::max(0, w);
  height = std::max(0, h);
  // The old pixels are discarded, not scaled or cropped, even when the size stays the same.
  rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  ++version;
}

// Recording does no drawing. The command shares ownership of its texture, which therefore lives at
// least until the list is cleared or destroyed.
void CommandList::SetRenderTarget(TextureRef target) {
  Command c;
  c.kind = Command::Kind::Target;
  c.target = std::move(target);
  commands_.push_back(std::move(c));
}
void CommandList::ClearRenderTarget(bool depth, bool color, const Color& col) {
  Command c;
  c.kind = Command::Kind::Clear;
  c.depth = depth;
  c.color = color;
  c.clearColor = col;
  commands_.push_back(std::move(c));
}
void CommandList::DrawRenderer(Renderer* r, std::shared_ptr<Material> material, int submesh, int pass) {
  Command c;
  c.kind = Command::Kind::Draw;
  c.renderer = r;
  // The material is shared, not copied, so changes made to it after recording show up in the
  // recorded command.
  c.material = std::move(material);
  c.submesh = submesh;
  c.pass = pass;
  commands_.push_back(std::move(c));
}
void CommandList::Blit(TextureRef source, TextureRef destination, std::shared_ptr<Material> material, int pass) {
  Command c;
  c.kind = Command::Kind::Blit;
  c.source = std::move(source);
  // The destination goes into the same field that a Target command uses; kind tells the two apart.
  c.target = std::move(destination);
  c.material = std::move(material);
  c.pass = pass;
  commands_.push_back(std::move(c));
}

MaterialRef CopyMaterial(const MaterialRef& m) {
  if (!m) return nullptr;
  // The property maps are copied, but the texture slots still point to the same Texture objects,
  // so painting on one shows in both materials.
  auto c = std::make_shared<Material>(*m);
  c->name = m->name + " (Instance)";
  c->version = 1;
  return c;
}

void Renderer::Fields(FieldVisitor& v) { v.Field("materials", materials_); }
void Renderer::SetSharedMaterial(MaterialRef m) {
  if (materials_.empty()) materials_.resize(1);
  materials_[0] = std::move(m);
}
MaterialRef Renderer::GetMaterial() {
  // Called for its effect: it puts the renderer's own copies into materials_ before slot 0 is
  // read.
  GetMaterials();
  return materials_.empty() ? nullptr : materials_[0];
}
const std::vector<MaterialRef>& Renderer::GetMaterials() {
  // The first access copies every slot at once, and null slots stay null. The copies replace the
  // originals in materials_, so later calls return the same objects.
  if (!ownCopies_) {
    for (auto& m : materials_) m = CopyMaterial(m);
    ownCopies_ = true;
  }
  return materials_;
}

void MeshRenderer::Fields(FieldVisitor& v) {
  Renderer::Fields(v);
  v.Field("mesh", mesh);
}

const MeshRef& MeshRenderer::ResolvedMesh() {
  // Looks the name up again when it differs from the last one resolved. A bad name is remembered
  // as well, so it costs one lookup rather than one per call. A mesh given to SetMesh() bypasses
  // all this.
  if (!custom_ && (resolvedName_ != mesh || (!resolved_ && resolvedName_.empty()))) {
    resolved_ = mesh.empty() ? nullptr : FindMesh(mesh);
    resolvedName_ = mesh;
  }
  return resolved_;
}

void MeshRenderer::SetMesh(MeshRef m) {
  resolved_ = std::move(m);
  custom_ = resolved_ != nullptr;
  // Recording the current name matters after SetMesh(nullptr): custom_ is false, yet the name
  // counts as resolved, so ResolvedMesh() stays null until mesh is changed.
  resolvedName_ = mesh;
}

void TrailRenderer::Fields(FieldVisitor& v) {
  Renderer::Fields(v);
  v.Field("time", time);
  v.Field("width", width);
  v.Field("minVertexDistance", minVertexDistance);
  v.Field("emitting", emitting);
  v.Field("endWidth", endWidth);
  v.Field("alignment", alignment);
}

void TrailRenderer::OnEnable() {
  // At most one point a frame lives `time` seconds: room for them at up to 60 frames a second.
  points.reserve(ListRoom(time * 60 + 2));
}

void TrailRenderer::LateUpdate() {
  float now = GameTime();
  // Oldest first: the expired points are a prefix, so the walk stops at the first that lives.
  auto live = std::find_if(points.begin(), points.end(), [&](const Point& p) { return !(now - p.time > time); });
  // Done before the emitting test, so an existing trail still runs out after emission stops.
  points.erase(points.begin(), live);
  if (!emitting) return;
  Vec3 pos = GetObject()->Position();
  // The empty test must come first, since back() needs an element. An object that stands still
  // adds no points until its last one expires, and then one new point is recorded.
  if (points.empty() || glm::length(pos - points.back().position) >= minVertexDistance) points.push_back({pos, now});
}

float Camera::aspect = 9.0f / 16.0f;
// Matches the default aspect, 540 / 960 = 9 / 16. Both are shared by every camera and should be
// set together.
Vec2 Camera::screenSize{540, 960};

void Camera::Fields(FieldVisitor& v) {
  v.Field("fieldOfView", fieldOfView);
  v.Field("nearClip", nearClip);
  v.Field("farClip", farClip);
  v.Field("background", background);
  v.Field("clearColor", clearColor);
  v.Field("orthographic", orthographic);
  v.Field("orthographicSize", orthographicSize);
  v.Field("depth", depth);
  v.Field("cullingMask", cullingMask);
  v.Field("rect", rect);
}

void Camera::Render() {
  if (!HasRuntime()) return;
  // Without a RenderSystem in the runtime the call does nothing.
  if (auto* rs = CurrentRuntime().GetSystem<RenderSystem>()) rs->RenderCamera(*this);
}

// Searches the scene on each call and returns the first match in component order.
Camera* Camera::Main() {
  for (Component* c : CurrentScene().ComponentsOfType<Camera>()) {
    auto* cam = static_cast<Camera*>(c);
    if (cam && cam->IsActiveAndEnabled() && cam->GetObject()->Tag() == "MainCamera") return cam;
  }
  return nullptr;
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
  Object* o = GetObject();
  // Undoing the camera's position and rotation gives coordinates with x right, y up and z forward.
  Vec3 local = glm::inverse(o->Rotation()) * (world - o->Position());
  float z = local.z;
  if (orthographic) {
    // These are half extents: size 5 at aspect 9/16 gives w = 2.8125, so a point 2.8125 to the
    // right maps to 0.5 + 2.8125 / 5.625 = 1.
    float h = orthographicSize, w = h * aspect;
    return {0.5f + local.x / (2 * w), 0.5f + local.y / (2 * h), z};
  }
  // Dividing by 360 rather than 180 gives half the field of view in radians. At 60 degrees t is
  // about 0.577, so at z = 10 the top edge lies 5.77 above the axis.
  float t = std::tan(fieldOfView * 3.14159265f / 360.0f);
  // Avoids a division by zero for a point level with the camera. A negative z means behind the
  // camera, where x and y come out mirrored, so callers should check z first.
  if (z == 0) z = 1e-6f;
  return {0.5f + local.x / (z * t * aspect) * 0.5f, 0.5f + local.y / (z * t) * 0.5f, z};
}

void Camera::ScreenPointToRay(Vec2 pixel, Vec3& origin, Vec3& direction) const {
  Object* o = GetObject();
  // Maps pixels to -1..1 from the bottom left: on a 540 wide screen, x = 270 gives 0 and x = 540
  // gives 1.
  float nx = pixel.x / screenSize.x * 2 - 1, ny = pixel.y / screenSize.y * 2 - 1;
  if (orthographic) {
    // Orthographic rays are parallel, so the pixel moves the origin and leaves the direction
    // alone.
    origin = o->Position() + o->Rotation() * Vec3(nx * orthographicSize * aspect, ny * orthographicSize, 0);
    direction = o->Forward();
    return;
  }
  float t = std::tan(fieldOfView * 3.14159265f / 360.0f);
  origin = o->Position();
  // The pixel's point on the plane one unit ahead gives the direction. The ray starts at the
  // camera itself, not at the near plane.
  direction = glm::normalize(o->Rotation() * Vec3(nx * t * aspect, ny * t, 1));
}

void TextMesh::Fields(FieldVisitor& v) {
  v.Field("text", text);
  v.Field("color", color);
  v.Field("characterSize", characterSize);
  v.Field("alignment", alignment);
  v.Field("material", material);
}

void ParticleSystem::Fields(FieldVisitor& v) {
  v.Field("emissionEnabled", emissionEnabled);
  v.Field("rate", rate);
  v.Field("burst", burst);
  v.Field("lifetime", lifetime);
  v.Field("speed", speed);
  v.Field("size", size);
  v.Field("gravity", gravity);
  v.Field("spread", spread);
  v.Field("startColor", startColor);
  v.Field("collision", collision);
  v.Field("collidesWith", collidesWith);
  v.Field("material", material);
  v.Field("endSize", endSize);
  v.Field("fadeOut", fadeOut);
  // The enum passes through the visitor as an int, and clamping it afterwards keeps a value such
  // as 7 from becoming an invalid mode.
  int mode = static_cast<int>(startColorMode.mode);
  v.Field("startColorMode", mode);  // 0 colour, 1 two colours, 2 gradient, 3 two gradients
  startColorMode.mode = static_cast<ParticleColor::Mode>(Clamp(mode, 0, 3));
  v.Field("colorMin", startColorMode.colorMin);
  v.Field("colorMax", startColorMode.colorMax);
  v.Field("gradientMin", startColorMode.gradientMin);
  v.Field("gradientMax", startColorMode.gradientMax);
}

// Expects one entry in from per particle, in the same order, so it must run after the move and
// before dead particles are erased.
void ParticleSystem::Collide(const std::vector<Vec3>& from) {
  // A particle that meets a collider dies there (its age runs out) and leaves one event.
  for (size_t i = 0; i < particles.size(); ++i) {
    Particle& p = particles[i];
    Vec3 step = p.position - from[i];
    float length = glm::length(step);
    // A particle that did not move has no direction to cast along. The negated test also skips a
    // NaN length.
    if (!(length > 0) || !std::isfinite(length)) continue;
    RaycastHit hit;
    if (!Raycast(from[i], step, length, hit, collidesWith)) continue;
    collisionEvents_.push_back({hit.point, hit.normal, p.velocity, hit.object});
    p.position = hit.point;
    // Update() erases particles whose age has reached their lifetime, so this one goes in the same
    // step.
    p.age = p.lifetime;
  }
  if (collisionEvents_.empty()) return;
  // One message per object hit, to every enabled component here, in the order of the first hits.
  std::vector<Ref<Object>>& hitObjects = hitObjects_;
  hitObjects.clear();
  // Hits on A, B, A leave the list A, B.
  for (auto& e : collisionEvents_)
    if (std::none_of(hitObjects.begin(), hitObjects.end(), [&](auto& o) { return o.Get() == e.object.Get(); }))
      hitObjects.push_back(e.object);
  std::vector<Ref<Component>>& receivers = receivers_;
  receivers.clear();
  // Taken as references before any handler runs, so a handler that adds or removes components does
  // not disturb the loop.
  for (auto& c : GetObject()->Components()) receivers.emplace_back(c.get());
  for (auto& o : hitObjects)
    for (auto& r : receivers) {
      Component* c = r.Get();
      // Checked before each call, because an earlier handler may have destroyed the object or
      // switched a component off.
      if (!o.Get() || !c || !c->IsActiveAndEnabled()) continue;
      c->OnParticleCollision(o.Get());
    }
}

int ParticleSystem::GetCollisionEvents(const Object* other, std::vector<CollisionEvent>& out) const {
  out.clear();
  for (auto& e : collisionEvents_)
    if (e.object.Get() == other) out.push_back(e);
  return static_cast<int>(out.size());
}

void ParticleSystem::OnEnable() {
  particles.clear();
  // Assigned, not added, so debt left from an earlier run is dropped. The burst comes out in the
  // next Update() that has emission on.
  emitDebt_ = static_cast<float>(burst);
  // Room for the burst and a lifetime of emission, so playing does not grow the list.
  particles.reserve(ListRoom(static_cast<float>(burst) + rate * lifetime + 2));
}

void ParticleSystem::Update() {
  float dt = DeltaTime();
  std::vector<Vec3>& from = from_;
  from.clear();
  for (auto& p : particles) {
    // Saved before the move, so each entry is the start of that particle's collision ray.
    if (collision) from.push_back(p.position);
    p.age += dt;
    // Velocity changes before position, so this step's move already includes its gravity.
    p.velocity.y -= 9.81f * gravity * dt;
    p.position += p.velocity * dt;
  }
  // Cleared even with collision off, so old events do not outlive the step after them.
  collisionEvents_.clear();
  if (collision) Collide(from);
  std::erase_if(particles, [](const Particle& p) { return p.age >= p.lifetime; });
  // The fraction carries over between frames: a rate of 10 at 0.016 s adds 0.16 a step, so the
  // seventh step reaches 1.12, emits one particle and keeps 0.12.
  if (emissionEnabled) emitDebt_ += rate * dt;
  Object* o = GetObject();
  while (emissionEnabled && emitDebt_ >= 1) {  // a burst waits while emission is off
    emitDebt_ -= 1;
    // Deterministic spiral spread, so headless runs stay reproducible without drawing randoms.
    float k = static_cast<float>(particles.size() + 1);
    // With z = 1, a radius up to tan(spread) keeps directions inside the cone, and the square root
    // spreads them evenly over its disc. For k = 1 and spread 30, r is 0.577 * 0.786 = 0.454,
    // about 24 degrees off the axis.
    float a = k * 2.39996f, r = std::tan(spread * 3.14159265f / 180.0f) * std::sqrt(std::fmod(k * 0.618f, 1.0f));
    Vec3 dir = glm::normalize(o->Rotation() * Vec3(std::cos(a) * r, std::sin(a) * r, 1));
    Color c = startColor;
    // The fractional part picks the mix: k = 1 gives 0.37, k = 3 gives 0.11.
    if (startColorMode.mode == ParticleColor::Mode::TwoColors) c = Lerp(startColorMode.colorMin, startColorMode.colorMax, std::fmod(k * 0.37f, 1.0f));
    if (startColorMode.mode == ParticleColor::Mode::Gradient) c = startColorMode.gradientMin.Evaluate(std::fmod(k * 0.37f, 1.0f));
    if (startColorMode.mode == ParticleColor::Mode::TwoGradients) {
      float t = std::fmod(k * 0.37f, 1.0f);
      // Both gradients are read at the same t; the separate factor 0.71 keeps the blend between
      // them from simply following t.
      c = Lerp(startColorMode.gradientMin.Evaluate(t), startColorMode.gradientMax.Evaluate(t), std::fmod(k * 0.71f, 1.0f));
    }
    // Lifetime, size and colour are copied in, so later changes to the fields affect new
    // particles. The longer list also gives the next particle a different k.
    particles.push_back({o->Position(), dir * speed, c, 0, lifetime, size});
  }
}

}  // namespace engine
