/*
 * Opens an SDL window with an OpenGL context, turns SDL's event queue into the frame's InputState,
 * shows finished frames and paces them. Window::Open is the way to get a Window; it leaves the
 * context current on the calling thread, which the GL calls in Present and the destructor rely on.
 * PumpEvents scales window units to pixels with DrawableSize and remembers the number of fingers
 * down from frame to frame. Present keeps one GL fence between calls. FrameLimiter shares no state
 * with Window and works from SDL's performance counter alone.
 */
#include "engine/app/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>

namespace engine {
namespace {

SDL_Window* Win(void* w) { return static_cast<SDL_Window*>(w); }

// Scancodes name physical key positions, so W, A, S and D keep their places on other keyboard
// layouts. Presses and releases both pass through here, and a key not listed gives nullopt and is
// ignored by both.
std::optional<Key> MapKey(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_BACKSPACE:
      return Key::Backspace;
    case SDL_SCANCODE_SPACE:
      return Key::Space;
    case SDL_SCANCODE_RETURN:
      return Key::Return;
    case SDL_SCANCODE_ESCAPE:
      return Key::Escape;
    case SDL_SCANCODE_LEFT:
      return Key::LeftArrow;
    case SDL_SCANCODE_RIGHT:
      return Key::RightArrow;
    case SDL_SCANCODE_UP:
      return Key::UpArrow;
    case SDL_SCANCODE_DOWN:
      return Key::DownArrow;
    case SDL_SCANCODE_0:
      return Key::Alpha0;
    case SDL_SCANCODE_1:
      return Key::Alpha1;
    case SDL_SCANCODE_2:
      return Key::Alpha2;
    case SDL_SCANCODE_3:
      return Key::Alpha3;
    case SDL_SCANCODE_4:
      return Key::Alpha4;
    case SDL_SCANCODE_5:
      return Key::Alpha5;
    case SDL_SCANCODE_6:
      return Key::Alpha6;
    case SDL_SCANCODE_7:
      return Key::Alpha7;
    case SDL_SCANCODE_8:
      return Key::Alpha8;
    case SDL_SCANCODE_9:
      return Key::Alpha9;
    case SDL_SCANCODE_Q:
      return Key::Q;
    case SDL_SCANCODE_E:
      return Key::E;
    case SDL_SCANCODE_W:
      return Key::W;
    case SDL_SCANCODE_A:
      return Key::A;
    case SDL_SCANCODE_S:
      return Key::S;
    case SDL_SCANCODE_D:
      return Key::D;
    case SDL_SCANCODE_R:
      return Key::R;
    case SDL_SCANCODE_LSHIFT:
      return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT:
      return Key::RightShift;
    case SDL_SCANCODE_LCTRL:
      return Key::LeftControl;
    case SDL_SCANCODE_RCTRL:
      return Key::RightControl;
    default:
      return std::nullopt;
  }
}

}  // namespace

// The Window object is made only once both window and context exist. Each earlier return undoes by
// hand what was started, since no destructor will do it.
std::unique_ptr<Window> Window::Open(const WindowDesc& desc, std::string& error) {
  // SDL picks its video driver during SDL_InitSubSystem, so the hint has to be set before that.
  if (desc.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  // Touch and mouse are told apart by the pump; no synthetic events either way.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // SDL counts these starts, so each success needs one SDL_QuitSubSystem: in the failure returns
  // below or in the destructor.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("SDL video cannot start: ") + SDL_GetError();
    return nullptr;
  }
  // GL attributes are global to SDL and would otherwise carry over from an earlier Open. They must
  // be set before the window is created, as its pixel format depends on them.
  SDL_GL_ResetAttributes();
  if (desc.gles) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  } else {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (desc.offscreen) flags |= SDL_WINDOW_HIDDEN;
  SDL_Window* w = nullptr;
  SDL_GLContext ctx = nullptr;
  // With anti-aliasing first, then without it if the driver refuses the window or the context.
  for (int samples : {desc.msaa, 0}) {
    // With msaa 4 this tries 4 samples and then 0; with msaa 0 the first pass is already the last.
    // The window is made anew as well, because the sample count is part of its pixel format.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    w = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desc.width, desc.height,
                         flags);
    if (w) ctx = SDL_GL_CreateContext(w);
    // Stopping at 0 samples keeps a window whose context failed, so the checks below can tell the
    // two failures apart.
    if (ctx || samples == 0) break;
    if (w) SDL_DestroyWindow(w);
    w = nullptr;
  }
  if (!w) {
    error = std::string("no window (video driver ") +
            (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none") + "): " + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
  if (!ctx) {
    // The message is built before the clean-up, since further SDL calls may replace the text of
    // SDL_GetError.
    error = std::string("no OpenGL ") + (desc.gles ? "ES 3.0" : "3.3 core") + " context (video driver " +
            (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none") + "): " + SDL_GetError();
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
  SDL_GL_MakeCurrent(w, ctx);
  // Vsync where the driver honours it; the frame limiter caps the rate either way.
  if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<Window> win(new Window());
  win->window_ = w;
  win->context_ = ctx;
  win->offscreen_ = desc.offscreen;
  const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  win->renderer_ = std::string(r ? r : "?") + ", " + (v ? v : "?");
  return win;
}

// The fence belongs to the context and the context to the window, so they go in that order, with
// SDL's subsystems last.
Window::~Window() {
  if (inFlight_) glDeleteSync(static_cast<GLsync>(inFlight_));
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(Win(window_));
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Window::DrawableSize(int& width, int& height) const {
  SDL_GL_GetDrawableSize(Win(window_), &width, &height);
  if (width <= 0 || height <= 0) SDL_GetWindowSize(Win(window_), &width, &height);
}

bool Window::PumpEvents(InputState& in) {
  // Motion and scroll are added to what the InputState already holds, so several events in one
  // frame sum up.
  int dw = 0, dh = 0, ww = 0, wh = 0;
  DrawableSize(dw, dh);
  SDL_GetWindowSize(Win(window_), &ww, &wh);
  // A 540x960 window with a 1080x1920 drawable gives factors of 2. A click at (100, 200), counted
  // from the top, becomes (200, 1920 - 400) = (200, 1520).
  float sx = ww > 0 ? static_cast<float>(dw) / ww : 1, sy = wh > 0 ? static_cast<float>(dh) / wh : 1;
  auto mousePixel = [&](int x, int y) { return Vec2(x * sx, dh - y * sy); };
  bool keepGoing = true;
  // A release that would end a press made in this same frame waits in the queue for the next
  // frame (with everything after it), so a quick tap or click is seen held for one frame; else
  // the game, which reads whether the finger is down, would never see it.
  auto endsThisFramesPress = [&](const SDL_Event& ev) {
    if (!in.down[0] || !in.held[0]) return false;
    if (ev.type == SDL_MOUSEBUTTONUP)
      return ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT && fingers_ == 0;
    if (ev.type == SDL_FINGERUP) return ev.tfinger.touchId != SDL_MOUSE_TOUCHID && fingers_ == 1;
    return false;
  };
  SDL_PumpEvents();
  SDL_Event e;
  // The event is looked at before it is removed, so a release held back stays at the head of the
  // queue and the order is kept.
  while (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    if (endsThisFramesPress(e)) break;
    SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    switch (e.type) {
      case SDL_QUIT:
        // Quitting is only noted here; the rest of the queue is still handled.
        keepGoing = false;
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        in.mouse = mousePixel(e.motion.x, e.motion.y);
        in.mouseDelta += Vec2(e.motion.xrel * sx, -e.motion.yrel * sy);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        in.mouse = mousePixel(e.button.x, e.button.y);
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        int b = e.button.button == SDL_BUTTON_LEFT     ? 0
                : e.button.button == SDL_BUTTON_RIGHT  ? 1
                : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                       : -1;
        if (b == 0) {
          down ? in.PressPointer() : in.ReleasePointer();
        } else if (b > 0) {
          // The edge flags are set only when the state changes, so a repeated down or up event
          // does not count as a new press or release.
          if (down && !in.held[b]) in.down[b] = true;
          if (!down && in.held[b]) in.up[b] = true;
          in.held[b] = down;
        }
        break;
      }
      case SDL_MOUSEWHEEL:
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        in.scroll += e.wheel.preciseY * 0.1f;
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION: {
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
        // SDL gives finger positions as fractions from the top left. On a 1080x1920 drawable (0.5,
        // 0.25) becomes (540, 1440).
        in.mouse = Vec2(std::clamp(e.tfinger.x, 0.0f, 1.0f) * dw, (1 - std::clamp(e.tfinger.y, 0.0f, 1.0f)) * dh);
        if (e.type == SDL_FINGERDOWN) {
          if (++fingers_ == 1) in.PressPointer();
        } else if (e.type == SDL_FINGERUP) {
          // The floor of 0 covers a lift whose touch was never counted, which would otherwise make
          // the next first finger miss its press.
          fingers_ = std::max(0, fingers_ - 1);
          if (fingers_ == 0) in.ReleasePointer();
        } else {
          in.mouseDelta += Vec2(e.tfinger.dx * dw, -e.tfinger.dy * dh);
        }
        in.touches = fingers_;
        break;
      }
      case SDL_KEYDOWN:
        // Auto-repeat of a held key is not a new press.
        if (e.key.repeat) break;
        if (auto k = MapKey(e.key.keysym.scancode)) in.PressKey(*k);
        break;
      case SDL_KEYUP:
        if (auto k = MapKey(e.key.keysym.scancode)) in.ReleaseKey(*k);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // Released outside the window: do not leave a finger stuck down.
          if (in.held[0] && fingers_ == 0) in.ReleasePointer();
          // The release of a key may go to another window, so a key still listed here could stay
          // held for good.
          in.keysHeld.clear();
        }
        break;
      default:
        break;
    }
  }
  return keepGoing;
}

void Window::Present() {
  SDL_GL_SwapWindow(Win(window_));
  // At most one frame in flight: a software rasterizer (and some drivers without vsync) would
  // otherwise queue frames without bound, and memory grows with them. The wait is for the frame
  // before this one, so the CPU still builds a frame while the last one is drawn.
  auto frame = static_cast<GLsync>(inFlight_);
  if (frame) {
    glClientWaitSync(frame, GL_SYNC_FLUSH_COMMANDS_BIT, UINT64_MAX);
    glDeleteSync(frame);
  }
  // The fence follows the swap, and the flush sends it to the driver so that it can signal. The
  // next Present waits on it; the first one finds null and does not wait.
  inFlight_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
}

// ---- FrameLimiter ----------------------------------------------------------------------------
FrameLimiter::FrameLimiter(int fps) {
  SetRate(fps);
  last_ = SDL_GetPerformanceCounter();
}

// 60 gives a period of about 0.0167 s; 0 or less gives 0, which Wait takes as no cap.
void FrameLimiter::SetRate(int fps) { period_ = fps > 0 ? 1.0 / fps : 0.0; }

float FrameLimiter::Wait() {
  double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  auto elapsed = [&] { return static_cast<double>(SDL_GetPerformanceCounter() - last_) / freq; };
  if (period_ > 0) {
    // Sleep most of the gap (SDL_Delay may oversleep a little), then spin the last bit.
    double left = period_ - elapsed();
    // At 60 fps with 6.7 ms used, 10 ms are left: the delay is 8 ms (8.5 cut to whole
    // milliseconds) and the loop spins through the rest.
    if (left > 0.002) SDL_Delay(static_cast<Uint32>((left - 0.0015) * 1000));
    while (elapsed() < period_) {
    }
  }
  uint64_t now = SDL_GetPerformanceCounter();
  double dt = static_cast<double>(now - last_) / freq;
  // The next frame is measured from the true end of this one. The 0.25 s limit applies to the
  // returned value only, so a stall is not made up later.
  last_ = now;
  return static_cast<float>(std::min(dt, 0.25));
}

}  // namespace engine
