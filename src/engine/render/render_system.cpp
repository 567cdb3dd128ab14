#include "engine/render/render_system.h"

#include "engine/log/log.h"
#include "engine/time/time.h"

namespace engine {

RenderSystem::RenderSystem(std::unique_ptr<RenderDevice> device, RenderSystemDesc desc)
    : device_(std::move(device)), renderer_(*device_), desc_(desc) {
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
  Camera::screenSize = Vec2(static_cast<float>(width_), static_cast<float>(height_));
  Camera::aspect = static_cast<float>(width_) / static_cast<float>(height_);
  renderer_.Render(CurrentScene(), width_, height_, HasRuntime() ? GameTime() : 0.0f);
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
