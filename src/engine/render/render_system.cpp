/*
 * Owns the render device and scene renderer for a runtime and wraps the device in free functions
 * for render textures, blits and read-back. The drawable size is clamped and published to the
 * Camera statics, then EndFrame leads through RenderNow to the scene renderer and finally the
 * overlay. The free functions find the device through the current runtime and issue no device call
 * when there is none. SetActiveRenderTarget stores the texture that later ReadPixels and
 * ReadPixelsFloat calls read from.
 */
#include "engine/render/render_system.h"

#include "engine/log/log.h"
#include "engine/time/time.h"

namespace engine {

RenderSystem::RenderSystem(std::unique_ptr<RenderDevice> device, RenderSystemDesc desc)
    : device_(std::move(device)), renderer_(*device_), desc_(desc) {
  // Publishes the default 540 x 960 to the Camera statics, so code that reads them before the
  // first resize finds a usable size.
  SetDrawableSize(width_, height_);
}

void RenderSystem::SetDrawableSize(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  Camera::screenSize = Vec2(static_cast<float>(width_), static_cast<float>(height_));
  Camera::aspect = static_cast<float>(width_) / static_cast<float>(height_);
}

void RenderSystem::EndFrame() {
  if (device_->IsNull() && !desc_.walkWithNullDevice) return;
  RenderNow();
}

void RenderSystem::RenderNow() {
  // These are statics shared across render systems, so they are set again here to match the size
  // about to be drawn.
  Camera::screenSize = Vec2(static_cast<float>(width_), static_cast<float>(height_));
  Camera::aspect = static_cast<float>(width_) / static_cast<float>(height_);
  renderer_.Render(CurrentScene(), width_, height_, HasRuntime() ? GameTime() : 0.0f);
  if (overlay_ && !device_->IsNull()) overlay_(width_, height_);
}

void RenderSystem::RenderCamera(Camera& camera) {
  if (device_->IsNull() && !desc_.walkWithNullDevice) return;
  renderer_.RenderCamera(CurrentScene(), camera, width_, height_, HasRuntime() ? GameTime() : 0.0f);
}

RenderSystem* CurrentRenderSystem() { return HasRuntime() ? CurrentRuntime().GetSystem<RenderSystem>() : nullptr; }

// ---- Render textures, blits, command lists, read-back -----------------------------------------
namespace {
TextureRef& ActiveTarget() {
  static TextureRef active;
  return active;
}
}  // namespace

TextureRef CreateRenderTexture(int width, int height, Texture::Format format) {
  auto t = std::make_shared<Texture>();
  t->name = "RenderTexture " + std::to_string(width) + "x" + std::to_string(height);
  t->width = std::max(1, width);
  t->height = std::max(1, height);
  t->format = format;
  t->renderTarget = true;
  t->mipmaps = false;
  t->clamp = true;
  // Without a current runtime the texture is still returned, but as a description with no device
  // target created for it.
  if (RenderSystem* rs = CurrentRenderSystem()) rs->Device().CreateTarget(t);
  return t;
}

bool IsRenderTexture(const TextureRef& t) { return t && t->renderTarget; }

void Blit(const TextureRef& source, const TextureRef& destination, const MaterialRef& material, int pass) {
  if (!material) {
    LogError("BLIT: no material; nothing drawn");
    return;
  }
  if (RenderSystem* rs = CurrentRenderSystem()) rs->Device().BlitNow(source, destination, *material, pass);
}

void CommandList::Execute() const {
  if (RenderSystem* rs = CurrentRenderSystem()) ExecuteCommandList(rs->Device(), *this, Mat4(1.0f), Mat4(1.0f));
}

void SetActiveRenderTarget(TextureRef t) { ActiveTarget() = std::move(t); }
TextureRef ActiveRenderTarget() { return ActiveTarget(); }

void ReadPixels(Texture& into, int x, int y, int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  // Grows the texture when the block does not fit or its byte buffer is too short for 4 bytes per
  // pixel; it does not shrink. A 64 x 64 texture asked for 100 x 20 becomes 100 x 64.
  if (into.width < width || into.height < height ||
      into.rgba.size() < static_cast<size_t>(into.width) * into.height * 4)
    into.Resize(std::max(into.width, width), std::max(into.height, height));
  std::vector<uint8_t> px;
  RenderSystem* rs = CurrentRenderSystem();
  bool ok = rs && rs->Device().ReadTarget(ActiveTarget(), x, y, width, height, px);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      // The two buffers have different row lengths: the destination steps by the texture's own
      // width, the source by the requested width. The block lands at the texture's first pixel; x
      // and y select the source position.
      uint8_t* d = into.rgba.data() + (static_cast<size_t>(j) * into.width + i) * 4;
      const uint8_t* s = ok ? px.data() + (static_cast<size_t>(j) * width + i) * 4 : nullptr;
      for (int k = 0; k < 4; ++k) d[k] = s ? s[k] : 0;  // nothing to read: transparent black
    }
}

void ReadPixelsFloat(std::vector<Vec4>& into, int x, int y, int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  // Sized and zeroed before the read, so a failed read still leaves width * height entries for the
  // caller.
  into.assign(static_cast<size_t>(width) * height, Vec4(0));
  std::vector<float> px;
  RenderSystem* rs = CurrentRenderSystem();
  if (!rs || !rs->Device().ReadTargetFloat(ActiveTarget(), x, y, width, height, px)) return;
  for (size_t i = 0; i < into.size(); ++i) into[i] = Vec4(px[4 * i], px[4 * i + 1], px[4 * i + 2], px[4 * i + 3]);
}

bool RenderSystem::Screenshot(const std::string& file) {
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  if (!device_->ReadPixels(rgba, w, h)) {
    LogError("SCREENSHOT: [" + file + "] the " + std::string(device_->Name()) + " device has no picture to save");
    return false;
  }
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // the window has no alpha
  if (!WritePng(file, rgba, w, h)) {
    LogError("SCREENSHOT: [" + file + "] cannot be written");
    return false;
  }
  return true;
}

}  // namespace engine
