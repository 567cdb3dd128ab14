// engine/time: clocks, the fixed step, time scale, per-frame routines and delayed calls.
//
// [SECTION] Order of one frame (owned by Runtime::Frame, engine/app):
//   1. input is polled (or fed by the script)
//   2. pending starts, then 0..n fixed steps: FixedUpdate of every component, then each system's
//      physics step; n comes from an accumulator of scaled time (time scale 0 means none)
//   3. pending starts, then Update
//   4. routine steps and due delayed calls
//   5. systems' post-update work (animators)
//   6. LateUpdate, then the GUI passes (OnGUI, Runtime::guiPasses times)
//   7. deferred destroys, then a pending scene reload
//   8. rendering
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>

namespace engine {

// ---- Clocks ----------------------------------------------------------------------------------
float DeltaTime();            // scaled frame time; the fixed step length inside a fixed step
float UnscaledDeltaTime();    // the frame's real length
float FixedDeltaTime();       // the fixed step length (0.02 s)
float GameTime();             // scaled seconds since start
float TimeScale();
void SetTimeScale(float s);   // 0 freezes fixed steps, scaled waits and delayed calls
int TargetFrameRate();
void SetTargetFrameRate(int fps);
uint64_t FrameCount();        // frames begun since start
bool InFixedStep();           // true while fixed steps run

// ---- Routines --------------------------------------------------------------------------------
struct WaitFrame {};                       // resume next frame
struct WaitSeconds { float seconds; };     // resume after this much scaled time
struct WaitUntil { std::function<bool()> condition; };  // resume once it holds (polled per frame)

class Routine {
 public:
  struct promise_type {
    enum class Kind { None, Frame, Seconds, Until } kind = Kind::None;
    uint64_t waitFrame = 0;
    float waitUntilTime = 0;
    std::function<bool()> condition;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
    std::suspend_always await_transform(WaitFrame);
    std::suspend_always await_transform(WaitSeconds w);
    std::suspend_always await_transform(WaitUntil w);
    // Frames of an ended routine are kept by size and reused (main loop only), so a routine
    // started again and again allocates nothing once warm.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();
  Handle Release() { auto h = h_; h_ = nullptr; return h; }

 private:
  Handle h_ = nullptr;
};

}  // namespace engine
