/*
 * Opens an offscreen window and then a GL device on it, reporting failure as text in the result.
 */
#include "support/gl_context.h"

#include <cstdlib>

#include "engine/assets/assets.h"

namespace testsupport {

GlContext OpenGl(int width, int height) {
  // Real GL 3.3 from Mesa (it offers 4.5 otherwise), unless the caller chose.
  setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 0);
  // Must precede Window::Open to take effect; the 0 keeps a value already in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  KeepGlLibrariesLoaded();
  GlContext gl;
  std::string error;
  gl.window = engine::Window::Open({.width = width, .height = height, .offscreen = true, .resizable = false}, error);
  if (!gl.window) {
    gl.error = "no GL context can be created here: " + error;
    return gl;
  }
  gl.device = engine::MakeGlDevice(engine::DefaultAssetRoot() / "shaders", error);
  if (!gl.device) gl.error = "the GL context is unusable: " + error;
  return gl;
}

}  // namespace testsupport
