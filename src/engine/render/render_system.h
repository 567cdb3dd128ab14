// engine/render: the render service of a runtime. Engine-internal (the app and tests use it).
//
// Added to Runtime::systems by the app; it draws the current scene at the end of every frame
// (System::EndFrame, after the deferred destroys). With the null device it draws nothing and
// skips the scene walk, so headless runs stay logic-only, unless walkWithNullDevice is set.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/app/runtime.h"
#include "engine/render/device.h"
#include "engine/render/scene_renderer.h"

namespace engine {

struct RenderSystemDesc {
  bool walkWithNullDevice = false;  // build draw lists even with the null device (tests)
};

class RenderSystem final : public System {
 public:
  RenderSystem(std::unique_ptr<RenderDevice> device, RenderSystemDesc desc = {});
  void EndFrame() override;                     // renders the frame at the drawable size
  void SetDrawableSize(int width, int height);  // pixels; also sets Camera::screenSize/aspect
  void RenderNow();                             // renders the current scene now
  void RenderCamera(Camera& camera);            // one camera by hand, now (Camera::Render)
  bool Screenshot(const std::string& file);     // PNG of the frame drawn last; false (logged) on failure
  RenderDevice& Device() { return *device_; }
  // Drawn over every rendered frame, after the scene (the GUI); width and height in pixels.
  void SetOverlay(std::function<void(int width, int height)> overlay) { overlay_ = std::move(overlay); }
  const FrameReport& LastFrame() const { return renderer_.LastFrame(); }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  std::unique_ptr<RenderDevice> device_;
  SceneRenderer renderer_;
  RenderSystemDesc desc_;
  std::function<void(int, int)> overlay_;
  int width_ = 540, height_ = 960;
};

RenderSystem* CurrentRenderSystem();  // the current runtime's, or null

}  // namespace engine
