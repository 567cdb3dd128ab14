// engine/render: the render device (engine-internal; game code never includes this).
//
// The API follows the frame: BeginFrame, then per camera a pass (clear + draws), EndFrame.
// Per frame the renderer hands over all instance matrices and all dynamic vertices at once
// (SetInstances, SetDynamicVertices); draws then refer to ranges of them. Two devices: OpenGL
// 3.3 core (gl_device.cpp; needs a current GL context) and a null device for logic-only runs.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/mesh.h"
#include "engine/render/render.h"

namespace engine {

struct Viewport {
  int x = 0, y = 0, width = 0, height = 0;  // pixels, origin bottom left
};

struct PassDesc {
  Viewport viewport;
  bool clearColor = true;
  bool clearDepth = true;
  Color color{0, 0, 0, 1};
  Mat4 view{1.0f};
  Mat4 projection{1.0f};
  Vec3 cameraPosition{0, 0, 0};
  float time = 0;     // seconds, for animated shaders
  TextureRef target;  // null: the screen; else a render texture (viewport = its size)
};

enum class BlendMode { Opaque, Alpha, Additive };

struct DrawState {
  BlendMode blend = BlendMode::Opaque;
  bool depthTest = true;
  bool depthWrite = true;
  bool cullBack = true;
};

// A submesh drawn once per instance (model matrices [firstInstance, +instanceCount)).
struct MeshDraw {
  MeshRef mesh;  // held, so the device can tell when a mesh is gone
  int submesh = 0;
  const Material* material = nullptr;
  DrawState state;
  int firstInstance = 0;
  int instanceCount = 1;
};

// Vertices built on the CPU each frame (trails, particles, texts, UI): a triangle list.
struct DynamicVertex {
  Vec3 position;
  Vec2 uv;
  Color color;
};

struct DynamicDraw {
  const Material* material = nullptr;
  DrawState state;
  int firstVertex = 0;
  int vertexCount = 0;
  TextureRef mainTexture;  // when set, bound as _MainTex instead of the material's (3-D texts: the atlas)
};

struct DeviceStats {
  int drawCalls = 0;  // draw commands issued this frame
  int instances = 0;  // mesh instances drawn
  int passes = 0;
  int triangles = 0;
};

class RenderDevice {
 public:
  virtual ~RenderDevice() = default;
  virtual const char* Name() const = 0;  // "gl" or "null"
  virtual bool IsNull() const { return false; }
  virtual void BeginFrame(int width, int height) = 0;                        // drawable size, pixels
  virtual void SetInstances(const std::vector<Mat4>& models) = 0;            // this frame's instances
  virtual void SetDynamicVertices(const std::vector<DynamicVertex>& v) = 0;  // this frame's vertices
  virtual void BeginPass(const PassDesc& pass) = 0;                          // viewport, clear, camera
  virtual void Draw(const MeshDraw& d) = 0;
  virtual void Draw(const DynamicDraw& d) = 0;
  virtual void EndFrame() = 0;  // waits for nothing
  // The pixels of the frame drawn last, RGBA, row 0 at the top. False when there are none.
  virtual bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) = 0;
  virtual bool HasShader(const std::string& /*name*/) { return true; }  // loads it if needed
  virtual void Finish() {}                                              // waits until the GPU is done (benchmarks)

  // ---- Immediate work: render textures, blits, command lists, read-back ----------------------
  // Outside BeginFrame..EndFrame, or between passes; the next BeginPass restores its own target.
  virtual void CreateTarget(const TextureRef& /*t*/) {}  // allocates and clears it
  virtual void SetTarget(const TextureRef& /*t*/) {}     // null: the screen
  virtual void ClearTarget(bool /*color*/, bool /*depth*/, const Color& /*c*/) {}
  // One submesh at `model`, seen through view and proj; no depth test, both sides (u_Pass = pass).
  virtual void DrawNow(const MeshRef& /*mesh*/, int /*submesh*/, const Material& /*m*/, const Mat4& /*model*/,
                       const Mat4& /*view*/, const Mat4& /*proj*/, int /*pass*/) {}
  // A full-target triangle (clip-space positions, uv 0..1) with source as the material's _MainTex.
  virtual void BlitNow(const TextureRef& /*source*/, const TextureRef& /*dest*/, const Material& /*m*/, int /*pass*/) {}
  // A rectangle of a target (null: the screen) as RGBA8, row 0 at the bottom. False: nothing read.
  virtual bool ReadTarget(const TextureRef& /*t*/, int /*x*/, int /*y*/, int /*w*/, int /*h*/,
                          std::vector<uint8_t>& /*rgba*/) {
    return false;
  }
  // The device's own name for t (a GL texture name), uploading it if needed; 0 for none.
  virtual uint64_t NativeTexture(const TextureRef& /*t*/) { return 0; }
  // The same as 4 floats per texel, unclamped. False: nothing read.
  virtual bool ReadTargetFloat(const TextureRef& /*t*/, int /*x*/, int /*y*/, int /*w*/, int /*h*/,
                               std::vector<float>& /*rgba*/) {
    return false;
  }
  const DeviceStats& Stats() const { return stats_; }  // of the last frame

 protected:
  DeviceStats stats_;
};

std::unique_ptr<RenderDevice> MakeNullDevice();
// The GL device on the current context; shaders are looked up in shaderDir by material shader
// name ("Standard" -> shaderDir/Standard.glsl). Null and error set when GL is unusable.
std::unique_ptr<RenderDevice> MakeGlDevice(const std::filesystem::path& shaderDir, std::string& error);

// The source of one stage of a shader file: a version line for GLSL 3.30 core or GLSL ES 3.00,
// the stage's define (VERTEX or FRAGMENT), then the file. Empty and error set when unreadable.
std::string ShaderStageSource(const std::filesystem::path& file, bool vertex, bool es, std::string& error);
// Compiles one stage on the current GL or GL ES context; false and the compiler's log in error.
bool CompileShaderSource(const std::string& source, bool vertex, std::string& error);

}  // namespace engine
