// The OpenGL 3.3 core device (libepoxy). A GL context must be current on this thread.
//
// [SECTION] Shader sources  [SECTION] Programs  [SECTION] GPU caches  [SECTION] Device
//
// Vertex attribute locations (every shader uses them): 0 position, 1 normal, 2 uv0, 3 uv1,
// 4 tangent, 5 colour, 6..9 the instance's model matrix (columns). Engine uniforms: u_View,
// u_Proj, u_ViewProj, u_CameraPos, u_Time, u_LightDir, u_ScreenSize. Material uniforms are the
// material's property names ("_Color", "_MainTex", "_MainTex_ST" = scale.xy, offset.zw, ...).
#include <epoxy/gl.h>

#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "engine/log/log.h"
#include "engine/render/device.h"

namespace engine {

// ---- [SECTION] Shader sources ----------------------------------------------------------------
std::string ShaderStageSource(const std::filesystem::path& file, bool vertex, bool es, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = file.string() + ": cannot open";
    return {};
  }
  std::stringstream body;
  body << in.rdbuf();
  // GLSL wants the version line ahead of everything but comments and blanks, so it is put in front
  // here and the file must not bring one of its own.
  std::string src = es ? "#version 300 es\n" : "#version 330 core\n";
  src += vertex ? "#define VERTEX 1\n" : "#define FRAGMENT 1\n";
  src += "precision highp float;\nprecision highp int;\n#line 1\n";
  src += body.str();
  return src;
}

namespace {

constexpr GLuint kAttrPosition = 0, kAttrNormal = 1, kAttrUv0 = 2, kAttrUv1 = 3, kAttrTangent = 4, kAttrColor = 5,
                 kAttrModel = 6;

// ---- [SECTION] Programs ----------------------------------------------------------------------
struct Uniform {
  // Name as the material stores it, with a trailing "[0]" already removed.
  std::string name;
  GLint location = -1;
  GLenum type = 0;
  int unit = -1;   // samplers: texture unit
  GLint size = 1;  // array length
};

// A linked shader with its uniform locations and a record of what was last sent to it. GL keeps
// uniform values inside the program object, across glUseProgram calls, so the record is kept per
// program and not per device. A location of -1 means the shader does not use that uniform.
struct Program {
  GLuint id = 0;
  GLint view = -1, proj = -1, viewProj = -1, cameraPos = -1, time = -1, lightDir = -1, screenSize = -1, pass = -1;
  // Matches GL, where uniforms of a newly linked program start at zero; a shader used with pass 0
  // only is never sent u_Pass.
  int lastPass = 0;
  std::vector<Uniform> material;           // uniforms whose names start with '_'
  const Material* lastMaterial = nullptr;  // skip re-setting an unchanged material
  uint64_t lastVersion = 0;
  // The GlDevice::passSerial_ for which the camera uniforms were last sent; when the two differ,
  // Use sends them again.
  uint64_t lastPassSerial = 0;
};

// Returns a shader the caller must delete, or 0 with error set to what, the stage and the driver's
// log. The log is cut at 2047 characters.
GLuint CompileStage(GLenum stage, const std::string& src, const std::string& what, std::string& error) {
  GLuint s = glCreateShader(stage);
  const char* p = src.c_str();
  // A null length array tells GL that the source ends at its terminating zero, which c_str
  // supplies.
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {0};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = what + (stage == GL_VERTEX_SHADER ? " (vertex): " : " (fragment): ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Compiles both stages from one file, links them and collects the uniforms. out is written only
// once the link has succeeded. The program is left bound, so the caller must correct its own note
// of the current program, as FindProgram does.
bool BuildProgram(const std::filesystem::path& file, Program& out, std::string& error) {
  std::string vs = ShaderStageSource(file, true, false, error);
  if (vs.empty()) return false;
  std::string fs = ShaderStageSource(file, false, false, error);
  GLuint v = CompileStage(GL_VERTEX_SHADER, vs, file.string(), error);
  if (!v) return false;
  GLuint f = CompileStage(GL_FRAGMENT_SHADER, fs, file.string(), error);
  if (!f) {
    glDeleteShader(v);
    return false;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // A shader that is still attached is only marked for deletion here; GL frees it together with
  // the program.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {0};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = file.string() + " (link): " + log;
    glDeleteProgram(p);
    return false;
  }
  out.id = p;
  out.view = glGetUniformLocation(p, "u_View");
  out.proj = glGetUniformLocation(p, "u_Proj");
  out.viewProj = glGetUniformLocation(p, "u_ViewProj");
  out.cameraPos = glGetUniformLocation(p, "u_CameraPos");
  out.time = glGetUniformLocation(p, "u_Time");
  out.lightDir = glGetUniformLocation(p, "u_LightDir");
  out.screenSize = glGetUniformLocation(p, "u_ScreenSize");
  out.pass = glGetUniformLocation(p, "u_Pass");
  GLint count = 0;
  // Lists just the uniforms the linker kept, so a property the shader declares but does not use
  // costs nothing per draw.
  glGetProgramiv(p, GL_ACTIVE_UNIFORMS, &count);
  int unit = 0;
  // glUniform1i below writes to the bound program, so it has to be bound before the sampler units
  // are assigned.
  glUseProgram(p);
  for (GLint i = 0; i < count; ++i) {
    char name[256];
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(p, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
    // The leading underscore separates material properties from the engine's u_ uniforms, whose
    // locations were looked up by name above.
    if (name[0] != '_') continue;
    std::string n = name;
    // GL reports an array as "_Name[0]", while materials are searched for "_Name". The location is
    // still asked for with the reported name.
    if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);  // an array
    Uniform u{n, glGetUniformLocation(p, name), type, -1, size};
    if (type == GL_SAMPLER_2D) {
      // Each sampler gets its own unit once, in listing order: a shader with two textures uses
      // units 0 and 1. Later draws then only change which texture is bound to the unit.
      u.unit = unit++;
      glUniform1i(u.location, u.unit);
    }
    out.material.push_back(std::move(u));
  }
  return true;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  // The size test has to come first: for a shorter s the subtraction would wrap around and substr
  // would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Unset colours: emission and fog default to none (transparent black), every other colour to white.
Color DefaultColor(std::string_view name) {
  // Matches anywhere in the name, and in both spellings. ApplyMaterial uses this for any unset
  // single vec4, so the name alone decides between zeros and ones.
  if (name.find("Emission") != std::string_view::npos || name.find("Emmision") != std::string_view::npos ||
      name.find("Fog") != std::string_view::npos)
    return {0, 0, 0, 0};
  return {1, 1, 1, 1};
}

// ---- [SECTION] GPU caches --------------------------------------------------------------------
struct GpuMesh {
  // The cache is keyed by address and must not keep the mesh alive, so it holds a weak reference;
  // BeginFrame frees the GL objects once that has expired.
  std::weak_ptr<Mesh> owner;  // dropped with its mesh
  uint64_t version = 0;       // Mesh::version is unique process-wide
  GLuint vao = 0, vbo = 0, ebo = 0;
};

struct GpuTexture {
  // Tells a live texture from a new one that was allocated at the same address, which the map key
  // cannot do.
  std::weak_ptr<Texture> owner;
  uint64_t version = 0;
  GLuint id = 0;
};

// ---- [SECTION] Device ------------------------------------------------------------------------
class GlDevice final : public RenderDevice {
 public:
  explicit GlDevice(std::filesystem::path shaderDir) : shaderDir_(std::move(shaderDir)) {}
  ~GlDevice() override;
  bool Init(std::string& error);

  const char* Name() const override { return "gl"; }
  void BeginFrame(int width, int height) override;
  void SetInstances(const std::vector<Mat4>& models) override;
  void SetDynamicVertices(const std::vector<DynamicVertex>& v) override;
  void BeginPass(const PassDesc& pass) override;
  void Draw(const MeshDraw& d) override;
  void Draw(const DynamicDraw& d) override;
  void EndFrame() override;
  bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) override;
  uint64_t NativeTexture(const TextureRef& t) override { return t ? TextureId(t) : 0; }
  bool HasShader(const std::string& name) override { return FindProgram(name) != nullptr; }
  void Finish() override { glFinish(); }
  void CreateTarget(const TextureRef& t) override { Target(t); }
  void SetTarget(const TextureRef& t) override;
  void ClearTarget(bool color, bool depth, const Color& c) override;
  void DrawNow(const MeshRef& mesh, int submesh, const Material& m, const Mat4& model, const Mat4& view,
               const Mat4& proj, int pass) override;
  void BlitNow(const TextureRef& source, const TextureRef& dest, const Material& m, int pass) override;
  bool ReadTarget(const TextureRef& t, int x, int y, int w, int h, std::vector<uint8_t>& rgba) override;
  bool ReadTargetFloat(const TextureRef& t, int x, int y, int w, int h, std::vector<float>& rgba) override;
  template <typename T>
  bool ReadPixelsAs(const TextureRef& t, int x, int y, int w, int h, GLenum type, std::vector<T>& rgba);

 private:
  // The framebuffer and colour texture behind one render texture. The size is stored so that a
  // change of the texture's size leads to new storage in Target.
  struct GpuTarget {
    std::weak_ptr<Texture> owner;
    GLuint fbo = 0, texture = 0;
    int width = 0, height = 0;
  };
  // The pointer refers into targets_; unordered_map keeps its elements in place when it grows, so
  // it holds until BeginFrame erases the entry.
  GpuTarget* Target(const TextureRef& t);  // made (and cleared) on first use
  void ImmediatePass(const Mat4& view, const Mat4& proj);
  Program* FindProgram(const std::string& name);
  Program* Use(const Material* m, int pass = 0);
  void ApplyMaterial(Program& p, const Material& m, const TextureRef& mainTexture = nullptr);
  void ApplyState(const DrawState& s);
  GpuMesh* Upload(const MeshRef& m);
  GLuint TextureId(const TextureRef& t);

  std::filesystem::path shaderDir_;
  std::unordered_map<std::string, std::unique_ptr<Program>> programs_;  // null: failed (logged once)
  std::unordered_map<const Mesh*, GpuMesh> meshes_;
  std::unordered_map<const Texture*, GpuTexture> textures_;
  std::unordered_map<const Texture*, GpuTarget> targets_;
  GLuint immediateVbo_ = 0, blitVao_ = 0, blitVbo_ = 0;
  // Size of what SetTarget bound last. ImmediatePass takes its viewport from here; BeginPass does
  // not update it.
  int targetWidth_ = 0, targetHeight_ = 0;
  GLuint instanceVbo_ = 0, dynamicVao_ = 0, dynamicVbo_ = 0, white_ = 0;
  size_t instanceCapacity_ = 0, dynamicCapacity_ = 0;
  PassDesc pass_;
  Mat4 viewProj_{1.0f};
  // Raised by BeginPass and ImmediatePass, so that programs can tell that their camera uniforms
  // are out of date.
  uint64_t passSerial_ = 0;
  // The program GL has bound, as far as known; 0 forces the next Use to bind. Code that calls
  // glUseProgram elsewhere must reset it.
  GLuint currentProgram_ = 0;
  // Mirror of the GL switches, so that ApplyState sends changes only. Whoever alters one of them
  // directly must update this too or clear stateKnown_.
  DrawState state_;
  bool stateKnown_ = false;
  int width_ = 0, height_ = 0;
  bool framePending_ = false;
};

// Needs the GL context that the names were made on to be current. GL ignores the name 0, so
// entries that were never filled need no test.
GlDevice::~GlDevice() {
  for (auto& [name, p] : programs_)
    if (p) glDeleteProgram(p->id);
  for (auto& [k, m] : meshes_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ebo);
  }
  for (auto& [k, t] : textures_) glDeleteTextures(1, &t.id);
  for (auto& [k, t] : targets_) {
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteTextures(1, &t.texture);
  }
  glDeleteBuffers(1, &immediateVbo_);
  glDeleteBuffers(1, &blitVbo_);
  glDeleteVertexArrays(1, &blitVao_);
  glDeleteBuffers(1, &instanceVbo_);
  glDeleteBuffers(1, &dynamicVbo_);
  glDeleteVertexArrays(1, &dynamicVao_);
  glDeleteTextures(1, &white_);
}

// Creates the objects that live as long as the device. False with error set when the context is
// older than 3.3 or GL reported an error on the way.
bool GlDevice::Init(std::string& error) {
  // epoxy encodes the version as major * 10 + minor, so 3.3 is 33 and a 2.1 context is reported as
  // 21 / 10 = 2 and 21 % 10 = 1.
  if (epoxy_gl_version() < 33) {
    error = "OpenGL 3.3 is needed, the context offers " + std::to_string(epoxy_gl_version() / 10) + "." +
            std::to_string(epoxy_gl_version() % 10);
    return false;
  }
  glGenBuffers(1, &instanceVbo_);
  glGenBuffers(1, &dynamicVbo_);
  glGenVertexArrays(1, &dynamicVao_);
  // The vertex array records the buffer object, not its storage, so SetDynamicVertices can
  // reallocate dynamicVbo_ each frame without setting these pointers again.
  glBindVertexArray(dynamicVao_);
  glBindBuffer(GL_ARRAY_BUFFER, dynamicVbo_);
  GLsizei stride = sizeof(DynamicVertex);
  glEnableVertexAttribArray(kAttrPosition);
  glVertexAttribPointer(kAttrPosition, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(DynamicVertex, position)));
  glEnableVertexAttribArray(kAttrUv0);
  glVertexAttribPointer(kAttrUv0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DynamicVertex, uv)));
  glEnableVertexAttribArray(kAttrColor);
  glVertexAttribPointer(kAttrColor, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(DynamicVertex, color)));
  glBindVertexArray(0);

  // One model matrix for immediate draws, and a triangle that covers the target for blits.
  glGenBuffers(1, &immediateVbo_);
  glBindBuffer(GL_ARRAY_BUFFER, immediateVbo_);
  // Storage is allocated once; DrawNow only overwrites its contents.
  glBufferData(GL_ARRAY_BUFFER, sizeof(Mat4), nullptr, GL_DYNAMIC_DRAW);
  DynamicVertex tri[3] = {
      {{-1, -1, 0}, {0, 0}, {1, 1, 1, 1}}, {{3, -1, 0}, {2, 0}, {1, 1, 1, 1}}, {{-1, 3, 0}, {0, 2}, {1, 1, 1, 1}}};
  // The triangle reaches to 3 so that the square from -1 to 1 lies wholly inside it, with no
  // diagonal seam. uv runs from 0 to 2 over those 4 units, so at x = 1 it is 2 / 4 * 2 = 1,
  // exactly the edge of the source.
  glGenVertexArrays(1, &blitVao_);
  glGenBuffers(1, &blitVbo_);
  glBindVertexArray(blitVao_);
  glBindBuffer(GL_ARRAY_BUFFER, blitVbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof tri, tri, GL_STATIC_DRAW);
  glEnableVertexAttribArray(kAttrPosition);
  glVertexAttribPointer(kAttrPosition, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(DynamicVertex, position)));
  glEnableVertexAttribArray(kAttrUv0);
  glVertexAttribPointer(kAttrUv0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DynamicVertex, uv)));
  glEnableVertexAttribArray(kAttrColor);
  glVertexAttribPointer(kAttrColor, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(DynamicVertex, color)));
  glBindVertexArray(0);

  // Stands in for textures a material does not set: sampling it gives 1, so a shader that
  // multiplies by the texture keeps its colour.
  uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Triangles that run clockwise on screen are the front ones, and cullBack drops the others. The
  // blit triangle runs counter-clockwise, which is why BlitNow has to draw with culling off.
  glFrontFace(GL_CW);
  GLenum e = glGetError();
  if (e != GL_NO_ERROR) {
    error = "GL error " + std::to_string(e) + " while setting up the device";
    return false;
  }
  return true;
}

// Builds the shader on first request and keeps the result, a failure included: a null entry means
// the file is neither compiled nor logged again. Callers get null for such a shader and choose the
// fallback themselves.
Program* GlDevice::FindProgram(const std::string& name) {
  auto it = programs_.find(name);
  if (it != programs_.end()) return it->second.get();
  auto p = std::make_unique<Program>();
  std::string error;
  if (!BuildProgram(shaderDir_ / (name + ".glsl"), *p, error)) {
    LogError("SHADER: [" + name + "] " + error + "; its materials fall back to \"Standard\"");
    p.reset();
  }
  currentProgram_ = 0;  // BuildProgram called glUseProgram
  return programs_.emplace(name, std::move(p)).first->second.get();
}

// Binds the material's program, or "Standard" when that one failed or m is null, and brings its
// uniforms up to date. Null when "Standard" is unusable too; the draw calls then skip their work.
Program* GlDevice::Use(const Material* m, int pass) {
  Program* p = FindProgram(m ? m->shader : "Standard");
  if (!p) p = FindProgram("Standard");
  if (!p) return nullptr;
  // Binding comes before all that follows, since the glUniform calls act on the bound program.
  if (currentProgram_ != p->id) {
    glUseProgram(p->id);
    currentProgram_ = p->id;
  }
  // Camera values are sent once per program and pass. With two programs used in turn within a
  // pass, each gets them at its first draw and not again at the later ones.
  if (p->lastPassSerial != passSerial_) {
    p->lastPassSerial = passSerial_;
    if (p->view >= 0) glUniformMatrix4fv(p->view, 1, GL_FALSE, &pass_.view[0][0]);
    if (p->proj >= 0) glUniformMatrix4fv(p->proj, 1, GL_FALSE, &pass_.projection[0][0]);
    if (p->viewProj >= 0) glUniformMatrix4fv(p->viewProj, 1, GL_FALSE, &viewProj_[0][0]);
    if (p->cameraPos >= 0)
      glUniform3f(p->cameraPos, pass_.cameraPosition.x, pass_.cameraPosition.y, pass_.cameraPosition.z);
    if (p->time >= 0) glUniform1f(p->time, pass_.time);
    Vec3 light = glm::normalize(Vec3(-0.35f, 0.85f, -0.4f));  // from above, slightly left and behind the camera
    if (p->lightDir >= 0) glUniform3f(p->lightDir, light.x, light.y, light.z);
    if (p->screenSize >= 0)
      glUniform2f(p->screenSize, static_cast<float>(pass_.viewport.width), static_cast<float>(pass_.viewport.height));
  }
  // Kept apart from the block above because the shader pass may change between draws that share a
  // camera.
  if (p->pass >= 0 && p->lastPass != pass) {
    glUniform1i(p->pass, pass);
    p->lastPass = pass;
  }
  if (m) ApplyMaterial(*p, *m);
  return p;
}

// Sends the material's values for the uniforms the program has. Properties the shader lacks are
// ignored, and uniforms the material lacks get a default, so no value of the previously used
// material stays behind. mainTexture, when set, replaces _MainTex for this call. The program must
// be bound.
void GlDevice::ApplyMaterial(Program& p, const Material& m, const TextureRef& mainTexture) {
  // An unchanged material needs no new values, as the program still holds them. Address and
  // version are both compared, so whoever edits a material has to change its version for the edit
  // to show.
  bool same = p.lastMaterial == &m && p.lastVersion == m.version;
  p.lastMaterial = &m;
  p.lastVersion = m.version;
  for (const Uniform& u : p.material) {
    if (u.type == GL_SAMPLER_2D) {
      // Texture units are global state: bind every draw.
      auto it = m.textures.find(u.name);
      GLuint id = it != m.textures.end() && it->second.texture ? TextureId(it->second.texture) : white_;
      if (mainTexture && u.name == "_MainTex") id = TextureId(mainTexture);
      glActiveTexture(GL_TEXTURE0 + u.unit);
      glBindTexture(GL_TEXTURE_2D, id);
      continue;
    }
    if (same) continue;
    std::string_view n = u.name;
    switch (u.type) {
      case GL_FLOAT_VEC4: {
        if (u.size > 1) {
          auto a = m.vectorArrays.find(n);
          // Elements the material does not supply are zero and surplus ones are cut off: for a
          // uniform of size 4, an array of 2 leaves the last two at zero, and one of 6 loses two.
          std::vector<Vec4> v(static_cast<size_t>(u.size), Vec4(0));
          if (a != m.vectorArrays.end()) std::copy_n(a->second.begin(), std::min(a->second.size(), v.size()), v.begin());
          glUniform4fv(u.location, u.size, &v[0][0]);
        } else if (EndsWith(n, "_ST")) {
          // Scale and offset belong to the texture slot, not to a property of their own:
          // "_MainTex_ST" loses three characters and "_MainTex" is looked up. Without a slot it is
          // (1, 1, 0, 0), which leaves uv unchanged.
          auto it = m.textures.find(n.substr(0, n.size() - 3));
          Vec2 s = it != m.textures.end() ? it->second.scale : Vec2(1),
               o = it != m.textures.end() ? it->second.offset : Vec2(0);
          glUniform4f(u.location, s.x, s.y, o.x, o.y);
        } else if (auto c = m.colors.find(n); c != m.colors.end()) {
          glUniform4f(u.location, c->second.r, c->second.g, c->second.b, c->second.a);
        } else if (auto v = m.vectors.find(n); v != m.vectors.end()) {
          glUniform4f(u.location, v->second.x, v->second.y, v->second.z, v->second.w);
        } else {
          Color d = DefaultColor(n);
          glUniform4f(u.location, d.r, d.g, d.b, d.a);
        }
        break;
      }
      case GL_FLOAT: {
        auto f = m.floats.find(n);
        glUniform1f(u.location, f != m.floats.end() ? f->second : 0.0f);
        break;
      }
      case GL_INT: {
        auto f = m.floats.find(n);
        // Whole numbers are stored as floats in the material and cut towards zero here, so 2.9
        // arrives as 2.
        glUniform1i(u.location, f != m.floats.end() ? static_cast<int>(f->second) : 0);
        break;
      }
      case GL_FLOAT_VEC2:
      case GL_FLOAT_VEC3: {
        Vec4 v = m.GetVector(n);
        if (u.type == GL_FLOAT_VEC2)
          glUniform2f(u.location, v.x, v.y);
        else
          glUniform3f(u.location, v.x, v.y, v.z);
        break;
      }
      case GL_FLOAT_MAT4: {
        // Starts as identity matrices, so a missing matrix or the missing tail of an array
        // transforms nothing.
        std::vector<Mat4> v(static_cast<size_t>(u.size), Mat4(1.0f));
        if (u.size > 1) {
          if (auto a = m.matrixArrays.find(n); a != m.matrixArrays.end())
            std::copy_n(a->second.begin(), std::min(a->second.size(), v.size()), v.begin());
        } else if (auto a = m.matrices.find(n); a != m.matrices.end()) {
          v[0] = a->second;
        }
        glUniformMatrix4fv(u.location, u.size, GL_FALSE, &v[0][0][0]);
        break;
      }
      default: break;
    }
  }
}

// Sends the switches that differ from the last state, or all of them while stateKnown_ is false.
void GlDevice::ApplyState(const DrawState& s) {
  if (!stateKnown_ || s.blend != state_.blend) {
    if (s.blend == BlendMode::Opaque) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      if (s.blend == BlendMode::Alpha)
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      else
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    }
  }
  if (!stateKnown_ || s.depthTest != state_.depthTest) (s.depthTest ? glEnable : glDisable)(GL_DEPTH_TEST);
  if (!stateKnown_ || s.depthWrite != state_.depthWrite) glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
  if (!stateKnown_ || s.cullBack != state_.cullBack) (s.cullBack ? glEnable : glDisable)(GL_CULL_FACE);
  state_ = s;
  stateKnown_ = true;
}

// Returns the mesh's GL copy, filling it on first use, after a version change or when the entry
// belonged to a mesh that is gone. ref must not be null; both callers test that. It changes the
// array buffer binding, so callers bind their instance buffer afterwards.
GpuMesh* GlDevice::Upload(const MeshRef& ref) {
  const Mesh& m = *ref;
  GpuMesh& g = meshes_[&m];
  if (g.vao && g.version == m.version && !g.owner.expired()) return &g;
  g.owner = ref;
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
  }
  g.version = m.version;
  size_t n = m.positions.size();
  std::vector<float> data;
  // 14 floats per vertex: position 3, normal 3, uv0 2, uv1 2, tangent 4. The offsets given to attr
  // below must follow this order.
  data.reserve(n * 14);
  for (size_t i = 0; i < n; ++i) {
    const Vec3& p = m.positions[i];
    // Streams shorter than positions are filled up per vertex: normal up, uv0 zero, uv1 a copy of
    // uv0, tangent along x.
    Vec3 nn = i < m.normals.size() ? m.normals[i] : Vec3(0, 1, 0);
    Vec2 a = i < m.uv0.size() ? m.uv0[i] : Vec2(0), b = i < m.uv1.size() ? m.uv1[i] : a;
    Vec4 t = i < m.tangents.size() ? m.tangents[i] : Vec4(1, 0, 0, 1);
    data.insert(data.end(), {p.x, p.y, p.z, nn.x, nn.y, nn.z, a.x, a.y, b.x, b.y, t.x, t.y, t.z, t.w});
  }
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
  GLsizei stride = 14 * sizeof(float);
  auto attr = [&](GLuint loc, int size, int offset) {
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, size, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(static_cast<uintptr_t>(offset * sizeof(float))));
  };
  attr(kAttrPosition, 3, 0);
  attr(kAttrNormal, 3, 3);
  attr(kAttrUv0, 2, 6);
  attr(kAttrUv1, 2, 8);
  attr(kAttrTangent, 4, 10);
  // The index buffer binding is part of the vertex array, so it must be made while g.vao is bound;
  // the draws then find it by binding g.vao alone.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
               GL_STATIC_DRAW);
  // The matrix takes four locations, one per column, and a divisor of 1 steps them per instance
  // instead of per vertex. Their pointers are left to Draw and DrawNow, which must set them before
  // drawing.
  for (GLuint c = 0; c < 4; ++c) {
    glEnableVertexAttribArray(kAttrModel + c);
    glVertexAttribDivisor(kAttrModel + c, 1);
  }
  glBindVertexArray(0);
  return &g;
}

// GL name of a texture, uploaded when new or changed; t must not be null. Render textures are
// drawn on the GPU, so their name comes from Target and no pixels are sent. An upload binds the
// texture on the active unit.
GLuint GlDevice::TextureId(const TextureRef& t) {
  if (t->renderTarget) {
    GpuTarget* rt = Target(t);
    return rt ? rt->texture : white_;
  }
  GpuTexture& g = textures_[t.get()];
  if (g.id && g.version == t->version && !g.owner.expired() && g.owner.lock() == t) return g.id;
  if (!g.id) glGenTextures(1, &g.id);
  g.owner = t;
  g.version = t->version;
  glBindTexture(GL_TEXTURE_2D, g.id);
  // Rows are handed over without padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The cast makes the product run in size_t, so a large image cannot overflow int. A size of zero
  // or too few bytes gives a single magenta pixel, which is easy to spot, instead of a read past
  // the end of rgba.
  bool ok = t->width > 0 && t->height > 0 && t->rgba.size() >= static_cast<size_t>(t->width) * t->height * 4;
  uint8_t magenta[4] = {255, 0, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ok ? t->width : 1, ok ? t->height : 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               ok ? t->rgba.data() : magenta);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t->mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  GLint wrap = t->clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return g.id;
}

// Starts a frame with clean counters and forgets what GL was last told, so the first draw sends
// program and state in full.
void GlDevice::BeginFrame(int width, int height) {
  stats_ = {};
  width_ = width;
  height_ = height;
  stateKnown_ = false;
  currentProgram_ = 0;
  framePending_ = true;
  for (auto& [name, p] : programs_)
    if (p) p->lastMaterial = nullptr;  // a material may have been freed and its address reused
  // Attributes a dynamic draw does not feed read these constants.
  glVertexAttrib3f(kAttrNormal, 0, 0, -1);
  glVertexAttrib2f(kAttrUv1, 0, 0);
  glVertexAttrib4f(kAttrTangent, 1, 0, 0, 1);
  // Dynamic vertices carry no matrix, so these four columns give them an identity model matrix;
  // shaders can then use the attribute for both kinds of draw. White below does the same for
  // meshes, which have no colour stream.
  glVertexAttrib4f(kAttrModel + 0, 1, 0, 0, 0);
  glVertexAttrib4f(kAttrModel + 1, 0, 1, 0, 0);
  glVertexAttrib4f(kAttrModel + 2, 0, 0, 1, 0);
  glVertexAttrib4f(kAttrModel + 3, 0, 0, 0, 1);
  glVertexAttrib4f(kAttrColor, 1, 1, 1, 1);
  // Drop the GPU copies of meshes and textures whose owners are gone.
  std::erase_if(targets_, [](auto& e) {
    if (!e.second.owner.expired()) return false;
    glDeleteFramebuffers(1, &e.second.fbo);
    glDeleteTextures(1, &e.second.texture);
    return true;
  });
  std::erase_if(meshes_, [](auto& e) {
    if (!e.second.owner.expired()) return false;
    glDeleteVertexArrays(1, &e.second.vao);
    glDeleteBuffers(1, &e.second.vbo);
    glDeleteBuffers(1, &e.second.ebo);
    return true;
  });
  std::erase_if(textures_, [](auto& e) {
    if (!e.second.owner.expired()) return false;
    glDeleteTextures(1, &e.second.id);
    return true;
  });
}

// Must precede the mesh draws of the frame, which read their matrices from this buffer by index.
void GlDevice::SetInstances(const std::vector<Mat4>& models) {
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  size_t bytes = models.size() * sizeof(Mat4);
  if (bytes > instanceCapacity_) {
    // Growing to at least double keeps reallocation rare: at 64 bytes a matrix, 100 take 6400
    // bytes; 120 need 7680, so the capacity becomes 12800 and lasts up to 200.
    instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_STREAM_DRAW);
  } else {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_STREAM_DRAW);  // orphan
  }
  if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), models.data());
}

void GlDevice::SetDynamicVertices(const std::vector<DynamicVertex>& v) {
  glBindBuffer(GL_ARRAY_BUFFER, dynamicVbo_);
  size_t bytes = v.size() * sizeof(DynamicVertex);
  if (bytes > dynamicCapacity_) dynamicCapacity_ = std::max(bytes, dynamicCapacity_ * 2);
  // New storage every frame, even at the same size, so the driver need not wait for draws that
  // still read the old vertices.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(dynamicCapacity_), nullptr, GL_STREAM_DRAW);
  if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), v.data());
}

void GlDevice::BeginPass(const PassDesc& pass) {
  pass_ = pass;
  // Column vectors: the view is applied first, then the projection.
  viewProj_ = pass.projection * pass.view;
  ++passSerial_;
  ++stats_.passes;
  Viewport vp = pass.viewport;
  if (pass.target && pass.target->renderTarget) {
    GpuTarget* t = Target(pass.target);
    glBindFramebuffer(GL_FRAMEBUFFER, t ? t->fbo : 0);
    // A render texture is drawn over its whole area, whatever viewport the pass gives.
    if (t) vp = {0, 0, t->width, t->height};
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  glViewport(vp.x, vp.y, vp.width, vp.height);
  // glClear ignores the viewport but obeys the scissor box. Without it, a camera covering half of
  // the screen would wipe the other half as well.
  glEnable(GL_SCISSOR_TEST);
  glScissor(vp.x, vp.y, vp.width, vp.height);
  GLbitfield bits = 0;
  if (pass.clearColor) {
    glClearColor(pass.color.r, pass.color.g, pass.color.b, pass.color.a);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (pass.clearDepth) {
    // glClear leaves depth untouched while depth writes are off, as a transparent draw may have
    // left them. The mirror is set along with it, or ApplyState would skip a switch it needs to
    // send.
    glDepthMask(GL_TRUE);
    state_.depthWrite = true;
    glClearDepth(1.0);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (bits) glClear(bits);
  glDisable(GL_SCISSOR_TEST);
}

void GlDevice::Draw(const MeshDraw& d) {
  if (!d.mesh || d.submesh < 0 || d.submesh >= static_cast<int>(d.mesh->submeshes.size()) || d.instanceCount <= 0)
    return;
  Program* p = Use(d.material);
  if (!p) return;
  GpuMesh* g = Upload(d.mesh);
  ApplyState(d.state);
  glBindVertexArray(g->vao);
  // Must follow Upload, which may have bound the mesh's own buffer; glVertexAttribPointer records
  // whichever buffer is bound now.
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  // GL 3.3 has no draw call with a first instance, so the pointers are moved instead:
  // firstInstance 10 starts at 10 * 64 = 640, and the columns at 640, 656, 672 and 688.
  uintptr_t base = static_cast<uintptr_t>(d.firstInstance) * sizeof(Mat4);
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(kAttrModel + c, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                          reinterpret_cast<void*>(base + c * sizeof(Vec4)));
  const SubMesh& s = d.mesh->submeshes[d.submesh];
  // The start index is passed as a byte offset into the index buffer, four bytes per index.
  glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(s.indexCount), GL_UNSIGNED_INT,
                          reinterpret_cast<void*>(static_cast<uintptr_t>(s.indexStart) * sizeof(uint32_t)),
                          d.instanceCount);
  ++stats_.drawCalls;
  stats_.instances += d.instanceCount;
  stats_.triangles += static_cast<int>(s.indexCount / 3) * d.instanceCount;
}

void GlDevice::Draw(const DynamicDraw& d) {
  if (d.vertexCount <= 0) return;
  Program* p = Use(d.material);
  if (!p) return;
  // A second call for the same material: its plain values count as unchanged, so this only binds
  // the textures again, now with the replacement in _MainTex.
  if (d.mainTexture && d.material) ApplyMaterial(*p, *d.material, d.mainTexture);
  ApplyState(d.state);
  glBindVertexArray(dynamicVao_);
  glDrawArrays(GL_TRIANGLES, d.firstVertex, d.vertexCount);
  ++stats_.drawCalls;
  stats_.triangles += d.vertexCount / 3;
}

void GlDevice::EndFrame() {
  glBindVertexArray(0);
  GLenum e = glGetError();
  if (e != GL_NO_ERROR) {
    // Errors tend to repeat every frame, so just the first five are logged.
    static int reported = 0;
    if (reported++ < 5) LogError("GL: error " + std::to_string(e) + " during the frame");
  }
}

bool GlDevice::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
  // Nothing can be read before the first BeginFrame or from a window without area.
  if (!framePending_ || width_ <= 0 || height_ <= 0) return false;
  width = width_;
  height = height_;
  rgba.resize(static_cast<size_t>(width) * height * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // GL rows run bottom-up; flip to top-down.
  size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> tmp(row);
  // Swaps rows from both ends inwards: at height 5, 0 with 4 and 1 with 3, while row 2 stays where
  // it is.
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* a = rgba.data() + y * row;
    uint8_t* b = rgba.data() + (height - 1 - y) * row;
    std::copy(a, a + row, tmp.data());
    std::copy(b, b + row, a);
    std::copy(tmp.data(), tmp.data() + row, b);
  }
  return true;
}

// ---- Render targets and immediate work -------------------------------------------------------
GlDevice::GpuTarget* GlDevice::Target(const TextureRef& t) {
  // Null also for an ordinary texture or an empty size; callers then fall back or report failure.
  if (!t || !t->renderTarget || t->width <= 0 || t->height <= 0) return nullptr;
  GpuTarget& g = targets_[t.get()];
  if (g.fbo && !g.owner.expired() && g.owner.lock() == t && g.width == t->width && g.height == t->height) return &g;
  if (!g.fbo) {
    glGenFramebuffers(1, &g.fbo);
    glGenTextures(1, &g.texture);
  }
  g.owner = t;
  g.width = t->width;
  g.height = t->height;
  bool isFloat = t->format == Texture::Format::RGBAFloat;
  glBindTexture(GL_TEXTURE_2D, g.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, isFloat ? GL_RGBA32F : GL_RGBA8, g.width, g.height, 0, GL_RGBA,
               isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
  // Float texels are read as stored, without blending neighbours; 8-bit targets are smoothed.
  GLint filter = isFloat ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // This can run in the middle of a pass, when a material samples a render texture not used
  // before. The framebuffer in use is therefore put back at the end, or the following draws would
  // land in the new target.
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.texture, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    LogError("RENDER TEXTURE: [" + t->name + "] the device cannot draw into it");
  // A scissor box left on would keep part of the new storage from being cleared, and its contents
  // are undefined until then.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);  // starts as transparent black
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  return &g;
}

void GlDevice::SetTarget(const TextureRef& t) {
  GpuTarget* g = Target(t);
  glBindFramebuffer(GL_FRAMEBUFFER, g ? g->fbo : 0);
  // When t is null or cannot be a target, the screen is bound and the size of the last BeginFrame
  // applies.
  targetWidth_ = g ? g->width : width_;
  targetHeight_ = g ? g->height : height_;
  glViewport(0, 0, targetWidth_, targetHeight_);
}

void GlDevice::ClearTarget(bool color, bool depth, const Color& c) {
  GLbitfield bits = 0;
  if (color) {
    glClearColor(c.r, c.g, c.b, c.a);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (depth) {
    // As in BeginPass, the clear needs depth writes on and the mirror has to agree.
    glDepthMask(GL_TRUE);
    state_.depthWrite = true;
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  glDisable(GL_SCISSOR_TEST);
  if (bits) glClear(bits);
}

// Puts the given camera in place of the current pass; camera position and time stay as the last
// BeginPass set them. Raising the serial makes Use send the new matrices. Frame draws need a
// BeginPass afterwards to get their own camera back.
void GlDevice::ImmediatePass(const Mat4& view, const Mat4& proj) {
  pass_.view = view;
  pass_.projection = proj;
  pass_.viewport = {0, 0, targetWidth_, targetHeight_};
  viewProj_ = proj * view;
  ++passSerial_;
  stateKnown_ = false;
}

void GlDevice::DrawNow(const MeshRef& mesh, int submesh, const Material& m, const Mat4& model, const Mat4& view,
                       const Mat4& proj, int pass) {
  if (!mesh || submesh < 0 || submesh >= static_cast<int>(mesh->submeshes.size())) return;
  ImmediatePass(view, proj);
  Program* p = Use(&m, pass);
  if (!p) return;
  // The caller may free m before the next BeginFrame forgets such pointers, and a new material at
  // the same address could then pass for it.
  p->lastMaterial = nullptr;
  GpuMesh* g = Upload(mesh);
  ApplyState({.blend = BlendMode::Opaque, .depthTest = false, .depthWrite = false, .cullBack = false});
  glBindVertexArray(g->vao);
  glBindBuffer(GL_ARRAY_BUFFER, immediateVbo_);
  // Overwrites the one matrix for this draw. The pointers set below remain in the mesh's vertex
  // array, which does no harm as Draw sets them again each time.
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(Mat4), &model[0][0]);
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(kAttrModel + c, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                          reinterpret_cast<void*>(c * sizeof(Vec4)));
  const SubMesh& s = mesh->submeshes[submesh];
  glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(s.indexCount), GL_UNSIGNED_INT,
                          reinterpret_cast<void*>(static_cast<uintptr_t>(s.indexStart) * sizeof(uint32_t)), 1);
  glBindVertexArray(0);
  ++stats_.drawCalls;
}

void GlDevice::BlitNow(const TextureRef& source, const TextureRef& dest, const Material& m, int pass) {
  // Sampling a texture while drawing into it gives undefined results in GL.
  if (source && source == dest) {
    LogError("BLIT: [" + source->name + "] a texture cannot be blitted onto itself; skipped");
    return;
  }
  // Has to precede ImmediatePass, which takes the viewport size from it. dest stays bound after
  // the blit.
  SetTarget(dest);
  ImmediatePass(Mat4(1.0f), Mat4(1.0f));
  Material withSource = m;  // the source stands in for _MainTex in this one pass
  // A null source is allowed: ApplyMaterial then binds the white texture.
  withSource.textures["_MainTex"].texture = source;
  Program* p = Use(&withSource, pass);
  if (!p) return;
  p->lastMaterial = nullptr;  // withSource lives on the stack only
  ApplyState({.blend = BlendMode::Opaque, .depthTest = false, .depthWrite = false, .cullBack = false});
  // The blit triangle has no matrix of its own, and a blit may come before the first BeginFrame,
  // so the identity is set here as well.
  glVertexAttrib4f(kAttrModel + 0, 1, 0, 0, 0);
  glVertexAttrib4f(kAttrModel + 1, 0, 1, 0, 0);
  glVertexAttrib4f(kAttrModel + 2, 0, 0, 1, 0);
  glVertexAttrib4f(kAttrModel + 3, 0, 0, 0, 1);
  glBindVertexArray(blitVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  ++stats_.drawCalls;
}

bool GlDevice::ReadTarget(const TextureRef& t, int x, int y, int w, int h, std::vector<uint8_t>& rgba) {
  if (t && t->format == Texture::Format::RGBAFloat) {
    std::vector<float> f;
    if (!ReadTargetFloat(t, x, y, w, h, f)) return false;
    rgba.resize(f.size());
    // Adding 0.5 rounds to the nearest step, as the cast cuts off: 0.5 becomes 127.5 + 0.5 = 128,
    // and 1 becomes 255.5, cut to 255.
    for (size_t i = 0; i < f.size(); ++i) rgba[i] = static_cast<uint8_t>(Clamp01(f[i]) * 255.0f + 0.5f);
    return true;
  }
  return ReadPixelsAs(t, x, y, w, h, GL_UNSIGNED_BYTE, rgba);
}

bool GlDevice::ReadTargetFloat(const TextureRef& t, int x, int y, int w, int h, std::vector<float>& rgba) {
  return ReadPixelsAs(t, x, y, w, h, GL_FLOAT, rgba);
}

// Reads a rectangle of the target (or the screen when t is empty), keeping the bound framebuffer.
template <typename T>
bool GlDevice::ReadPixelsAs(const TextureRef& t, int x, int y, int w, int h, GLenum type, std::vector<T>& rgba) {
  if (w <= 0 || h <= 0) return false;
  GpuTarget* g = t ? Target(t) : nullptr;
  // A texture that cannot be a target must not fall through to the screen's pixels. rgba is left
  // as it was.
  if (t && !g) return false;
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  // The framebuffer bound before is restored below, so a read does not redirect the draws that
  // follow.
  glBindFramebuffer(GL_FRAMEBUFFER, g ? g->fbo : 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  rgba.resize(static_cast<size_t>(w) * h * 4);
  glReadPixels(x, y, w, h, GL_RGBA, type, rgba.data());
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  return true;
}

}  // namespace

bool CompileShaderSource(const std::string& source, bool vertex, std::string& error) {
  GLuint s = CompileStage(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, source, "shader", error);
  // Only the verdict matters, so the shader is dropped at once.
  if (s) glDeleteShader(s);
  return s != 0;
}

std::unique_ptr<RenderDevice> MakeGlDevice(const std::filesystem::path& shaderDir, std::string& error) {
  auto d = std::make_unique<GlDevice>(shaderDir);
  if (!d->Init(error)) return nullptr;
  return d;
}

}  // namespace engine
