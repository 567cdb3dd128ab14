// engine/render: materials, textures, renderers, cameras (data the render devices draw).
#pragma once

#include "engine/math/math.h"
#include "engine/render/mesh.h"
#include "engine/scene/scene.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// ---- Textures --------------------------------------------------------------------------------
struct Texture {
  std::string name;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;       // width * height * 4 bytes, row 0 at the bottom
  uint64_t version = 1;            // bumped on every change, so devices re-upload
  bool mipmaps = true;             // trilinear filtering when minified
  bool clamp = false;              // clamp to edge instead of repeating
  // Render textures (CreateRenderTexture) live on the device; rgba stays empty for them.
  enum class Format { RGBA8, RGBAFloat } format = Format::RGBA8;
  bool renderTarget = false;

  void Apply() { ++version; }                      // after changing rgba: upload again
  Color GetPixel(int x, int y) const;              // x, y clamped to the edge; black when empty
  void SetPixel(int x, int y, const Color& c);     // ignored outside the texture
  void Resize(int w, int h);                       // transparent black
};
using TextureRef = std::shared_ptr<Texture>;
// A PNG file (relative paths from the asset root); cached by path. Logs once and returns null
// when it cannot be read.
TextureRef LoadTexture(std::string_view path);
// Writes RGBA pixels (row 0 at the top) as a PNG file; false when it cannot be written.
bool WritePng(const std::string& file, const std::vector<uint8_t>& rgba, int width, int height);

struct TextureSlot {
  TextureRef texture;              // null: none
  Vec2 offset{0, 0};
  Vec2 scale{1, 1};
};

// ---- Render textures, blits, command lists, read-back (engine/render/render_system.cpp) -------
// They act on the current runtime's render device at once (the GL device draws; the null device
// of headless runs does nothing, so render textures then read as transparent black).
// A render texture: linear (no sRGB), no depth buffer, created on the device at once and cleared
// to transparent black; RGBA8 filters bilinearly, RGBAFloat (32-bit float) by nearest texel;
// both clamp to the edge.
TextureRef CreateRenderTexture(int width, int height, Texture::Format format = Texture::Format::RGBA8);
bool IsRenderTexture(const TextureRef& t);       // false for null
struct Material;
class Renderer;
// Draws one full-target pass of material (u_Pass = pass) with source bound as its "_MainTex"
// (source may be null); destination null means the screen.
void Blit(const TextureRef& source, const TextureRef& destination, const std::shared_ptr<Material>& material,
          int pass = 0);

class CommandList {
 public:
  void SetRenderTarget(TextureRef target);                          // null: the screen
  void ClearRenderTarget(bool depth, bool color, const Color& c);   // the current target
  // Submesh `submesh` of r's mesh at r's pose, drawn with material (u_Pass = pass).
  void DrawRenderer(Renderer* r, std::shared_ptr<Material> material, int submesh = 0, int pass = 0);
  void Blit(TextureRef source, TextureRef destination, std::shared_ptr<Material> material, int pass = 0);
  void Clear() { commands_.clear(); }                               // drops every command
  size_t Size() const { return commands_.size(); }
  void Execute() const;                                             // now, on the current device

  struct Command {
    enum class Kind { Target, Clear, Draw, Blit };
    Kind kind = Kind::Target;
    TextureRef target, source;
    bool depth = false, color = false;
    Color clearColor{0, 0, 0, 0};
    Ref<Component> renderer;
    std::shared_ptr<Material> material;
    int submesh = 0, pass = 0;
  };
  const std::vector<Command>& Commands() const { return commands_; }

 private:
  std::vector<Command> commands_;
};
using CommandListRef = std::shared_ptr<CommandList>;

// The target ReadPixels copies from (null: the screen); set it to a render texture to read it back.
void SetActiveRenderTarget(TextureRef t);
TextureRef ActiveRenderTarget();
// Copies the rectangle (x, y, width, height) of the active target into `into` at (0, 0), growing
// it if needed (RGBA8; float targets are clamped to 0..1). Call into.Apply() to upload it.
void ReadPixels(Texture& into, int x, int y, int width, int height);
// The same rectangle as floats, row 0 at the bottom, unclamped (a float target's exact values);
// transparent black where nothing can be read.
void ReadPixelsFloat(std::vector<Vec4>& into, int x, int y, int width, int height);

// ---- Materials -------------------------------------------------------------------------------
// Named properties a shader reads. Materials set in scene files are shared assets, changed in
// place for the whole process; a renderer's own copy is made on its first per-renderer access.
struct Material {
  std::string name;
  std::string shader = "Standard";
  int renderQueue = 2000;          // draw order, ascending; from 2500 on drawn as transparent (kTransparentQueue)
  std::map<std::string, Color, std::less<>> colors;
  std::map<std::string, float, std::less<>> floats;
  std::map<std::string, Vec4, std::less<>> vectors;
  std::map<std::string, TextureSlot, std::less<>> textures;
  std::map<std::string, Mat4, std::less<>> matrices;
  std::map<std::string, std::vector<Vec4>, std::less<>> vectorArrays;   // shader arrays "vec4 NAME[n]"
  std::map<std::string, std::vector<Mat4>, std::less<>> matrixArrays;   // shader arrays "mat4 NAME[n]"
  uint64_t version = 1;

  Color GetColor(std::string_view prop = "_Color") const;   // white when unset
  void SetColor(std::string_view prop, const Color& c);
  Color MainColor() const { return GetColor("_Color"); }
  void SetMainColor(const Color& c) { SetColor("_Color", c); }
  bool HasProperty(std::string_view prop) const;
  float GetFloat(std::string_view prop) const;              // 0 when unset
  void SetFloat(std::string_view prop, float v);
  Vec4 GetVector(std::string_view prop) const;
  void SetVector(std::string_view prop, Vec4 v);
  TextureRef GetTexture(std::string_view prop) const;
  void SetTexture(std::string_view prop, TextureRef t);
  Vec2 GetTextureOffset(std::string_view prop) const;
  void SetTextureOffset(std::string_view prop, Vec2 offset);
  void SetInt(std::string_view prop, int v) { SetFloat(prop, static_cast<float>(v)); }  // read by "int" uniforms
  void SetMatrix(std::string_view prop, const Mat4& m);
  void SetVectorArray(std::string_view prop, std::vector<Vec4> v);     // extra entries beyond the shader's size are ignored
  void SetMatrixArray(std::string_view prop, std::vector<Mat4> m);
};
MaterialRef CopyMaterial(const MaterialRef& m);              // a new material with m's values
constexpr int kTransparentQueue = 2500;                      // queues from here on blend, back to front

// ---- Renderers -------------------------------------------------------------------------------
// Base of everything that draws: enabled flag and material slots (one per submesh).
class Renderer : public Component {
 public:
  void Fields(FieldVisitor& v) override;
  const std::vector<MaterialRef>& SharedMaterials() const { return materials_; }  // as assigned
  MaterialRef SharedMaterial() const { return materials_.empty() ? nullptr : materials_[0]; }
  void SetSharedMaterial(MaterialRef m);                     // slot 0 (null allowed)
  void SetSharedMaterials(std::vector<MaterialRef> m) { materials_ = std::move(m); ownCopies_ = false; }
  MaterialRef GetMaterial();                                 // own copy of slot 0
  const std::vector<MaterialRef>& GetMaterials();            // own copies of every slot

 protected:
  std::vector<MaterialRef> materials_;
  bool ownCopies_ = false;
};

class MeshRenderer final : public ComponentOf<MeshRenderer, Renderer> {
 public:
  static constexpr const char* kTypeName = "MeshRenderer";
  void Fields(FieldVisitor& v) override;
  std::string mesh = "cube";       // a primitive (see MakePrimitive in mesh.h) or an OBJ path
  const MeshRef& ResolvedMesh();   // the mesh named by `mesh` (cached; null for a bad name)
  void SetMesh(MeshRef m);         // a mesh made in code (slicing, tests); `mesh` is then ignored

 private:
  MeshRef resolved_;
  std::string resolvedName_;
  bool custom_ = false;
};

// A world-space ribbon left behind as the object moves.
class TrailRenderer final : public ComponentOf<TrailRenderer, Renderer> {
 public:
  static constexpr const char* kTypeName = "TrailRenderer";
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;        // room for the points of `time` seconds, reserved once
  void LateUpdate() override;      // records a point when the object moved
  void Clear() { points.clear(); }
  struct Point { Vec3 position; float time; };
  float time = 1;                  // seconds a point lives
  float width = 1;                 // world units at the newest point
  float endWidth = -1;             // at the oldest point; negative: same as width
  int alignment = 0;               // 0: faces the camera; 1: lies flat across the object's up (paint on the road)
  float minVertexDistance = 0.1f;
  bool emitting = true;
  std::vector<Point> points;       // oldest first
};

// ---- Cameras ---------------------------------------------------------------------------------
class Camera final : public ComponentOf<Camera> {
 public:
  static constexpr const char* kTypeName = "Camera";
  void Fields(FieldVisitor& v) override;
  float fieldOfView = 60;          // vertical, degrees
  float nearClip = 0.3f, farClip = 1000;
  Color background{0.2f, 0.3f, 0.5f, 1};
  bool clearColor = true;          // false: clear depth only (cameras drawn over another)
  bool orthographic = false;
  float orthographicSize = 5;
  float depth = 0;                 // lower draws first; the UI canvas draws between (Canvas::depth)
  LayerMask cullingMask{0xffffffffu};
  Vec4 rect{0, 0, 1, 1};           // viewport: x, y, width, height as shares of the screen
  TextureRef targetTexture;        // null: the screen; a render texture: drawn into it (its size)
  // Command lists run after the camera's own drawing ("its last rendering event"), every time it
  // renders; a disabled camera renders only by hand.
  void AddCommandList(CommandListRef list) { commandLists.push_back(std::move(list)); }
  void RemoveAllCommandLists() { commandLists.clear(); }
  void Render();                   // draws this camera now, enabled or not (then its command lists)
  std::vector<CommandListRef> commandLists;
  Vec3 WorldToViewportPoint(Vec3 world) const;              // x, y in 0..1 from bottom left; z distance
  void ScreenPointToRay(Vec2 pixel, Vec3& origin, Vec3& direction) const;
  static Camera* Main();           // enabled camera on an object tagged "MainCamera"
  static float aspect;             // width / height of the screen, set by the app
  static Vec2 screenSize;          // pixels
};

// ---- 3-D texts -------------------------------------------------------------------------------
class TextMesh final : public ComponentOf<TextMesh> {
 public:
  static constexpr const char* kTypeName = "TextMesh";
  void Fields(FieldVisitor& v) override;
  std::string text;
  Color color{1, 1, 1, 1};
  float characterSize = 1;         // world height of one line
  int alignment = 1;               // 0 left, 1 centre, 2 right of the object's position
  MaterialRef material;            // null: the built-in "Text" material; either way the glyph atlas is its _MainTex
};

// ---- Particles -------------------------------------------------------------------------------
// A start colour: a colour, two colours, a gradient or two gradients.
struct ParticleColor {
  enum class Mode { Color, TwoColors, Gradient, TwoGradients } mode = Mode::Color;
  Color colorMin{1, 1, 1, 1}, colorMax{1, 1, 1, 1};
  Gradient gradientMin, gradientMax;
};

class ParticleSystem final : public ComponentOf<ParticleSystem> {
 public:
  static constexpr const char* kTypeName = "ParticleSystem";
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;        // plays on activation
  void Update() override;
  struct Particle { Vec3 position, velocity; Color color; float age, lifetime, size; };
  bool emissionEnabled = true;     // off: nothing is emitted, bursts included (a pending burst waits)
  float rate = 10;                 // particles per second while emitting
  int burst = 0;                   // particles emitted at once when it starts playing
  float lifetime = 1;
  float speed = 5;
  float size = 0.3f;
  float gravity = 1;               // multiplier of world gravity
  float spread = 30;               // cone half-angle, degrees
  Color startColor{1, 1, 1, 1};
  ParticleColor startColorMode;    // when its mode is not plain Color, it wins over startColor
  // Collision with world colliders: a particle whose step crosses a collider on `collidesWith`
  // (as a ray from its old to its new position meets it) dies there; after the step every enabled
  // component on this object gets OnParticleCollision(O) once for each object O hit, in the order
  // first hit, and reads that step's events with O through GetCollisionEvents.
  bool collision = false;
  LayerMask collidesWith{~(1u << 2)};  // the default query layers (all but "Ignore Raycast")
  struct CollisionEvent {
    Vec3 intersection{0, 0, 0};    // world point where the particle met the collider
    Vec3 normal{0, 0, 0};          // the collider's surface normal there
    Vec3 velocity{0, 0, 0};        // the particle's velocity when it hit
    Ref<Object> object;            // the collider's object
  };
  // Fills out with the last step's events with `other`, oldest first; returns their number.
  int GetCollisionEvents(const Object* other, std::vector<CollisionEvent>& out) const;
  const std::vector<CollisionEvent>& CollisionEvents() const { return collisionEvents_; }  // all of the last step
  MaterialRef material;            // drawn with it (shader "Particle"); null: a built-in soft dot
  float endSize = -1;              // size at the end of a particle's life; negative: same as size
  bool fadeOut = true;             // alpha falls to 0 over the lifetime
  std::vector<Particle> particles;

 private:
  void Collide(const std::vector<Vec3>& from);  // `from`: each particle's position before the step
  float emitDebt_ = 0;
  std::vector<CollisionEvent> collisionEvents_;
  // Scratch of a step, kept so that a step allocates nothing once warm.
  std::vector<Vec3> from_;
  std::vector<Ref<Object>> hitObjects_;
  std::vector<Ref<Component>> receivers_;
};

}  // namespace engine
