// An offscreen window with its GL device for the render tests, on Mesa's software GL 3.3.
#pragma once

#include <memory>
#include <string>

#include "engine/app/window.h"
#include "engine/render/device.h"

namespace testsupport {

struct GlContext {
  std::unique_ptr<engine::Window> window;
  std::unique_ptr<engine::RenderDevice> device;  // empty when this machine gives no usable context
  std::string error;                             // why, for the test's skip message
};

// Keeps the system's GL libraries loaded so the leak checker can name (and suppress) their leaks.
void KeepGlLibrariesLoaded();  // sanitizer_options.cpp

// Also keeps the GL libraries loaded.
GlContext OpenGl(int width, int height);

}  // namespace testsupport
