// engine/app: the SDL window with its GL context, the event pump and the frame-rate cap.
// Engine-internal (src/app and tests use it); no SDL type shows here.
//
// Input mapping (PumpEvents): the left mouse button and every touch-screen finger are fingers;
// the first finger down presses the primary pointer and the last one up releases it, so touch
// and mouse mirror each other. SDL's synthetic mouse events from touches (and touch events
// from the mouse) are dropped, so nothing counts twice. Positions are drawable pixels with the
// origin at the bottom left (window units times the high-DPI factor).
// A press is seen held for at least one frame: a release in the frame of its press is kept for
// the next frame, with the events after it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/input/input.h"

namespace engine {

struct WindowDesc {
  std::string title = "TwinRun";
  int width = 540, height = 960;  // window units (portrait, like the phone it copies)
  bool offscreen = false;         // SDL's offscreen driver (EGL, no display needed)
  bool resizable = true;
  bool gles = false;  // an OpenGL ES 3.0 context instead of GL 3.3 core
  int msaa = 0;       // multisample anti-aliasing samples (0: none); dropped if refused
};

class Window {
 public:
  // Opens the window and makes its GL context current. Null and error set on failure.
  static std::unique_ptr<Window> Open(const WindowDesc& desc, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool PumpEvents(InputState& in);                           // this frame's events into in; false once asked to quit
  void Present();                                            // shows the frame (swap); waits for the one before it
  void DrawableSize(int& width, int& height) const;          // pixels
  const std::string& Renderer() const { return renderer_; }  // GL_RENDERER + GL_VERSION text
  bool Offscreen() const { return offscreen_; }

 private:
  Window() = default;
  void* window_ = nullptr;   // SDL_Window*
  void* context_ = nullptr;  // SDL_GLContext
  void* inFlight_ = nullptr; // GLsync of the frame last presented
  std::string renderer_;
  bool offscreen_ = false;
  int fingers_ = 0;
};

// Holds frames to a target rate: Wait() sleeps out the rest of the frame and returns the real
// length of the frame just ended (seconds, at most 0.25 so a stall is not one huge step).
class FrameLimiter {
 public:
  explicit FrameLimiter(int fps);
  void SetRate(int fps);  // <= 0: no cap
  float Wait();

 private:
  uint64_t last_ = 0;
  double period_ = 0;
};

}  // namespace engine
