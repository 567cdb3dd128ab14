/*
 * Gives access to the current runtime's clock and implements the coroutine side of routines. Each
 * co_await stores its kind of wait in the promise and suspends, and the scheduler later reads that
 * to decide when to resume. Frame memory comes from free lists by size, and a Routine owns its
 * frame until Release hands it over.
 */
#include "engine/time/time.h"

#include "engine/app/runtime.h"

namespace engine {

float DeltaTime() {
  const Clock& c = CurrentRuntime().clock;
  return c.inFixed ? c.fixedDelta : c.delta;
}
float UnscaledDeltaTime() { return CurrentRuntime().clock.unscaledDelta; }
float FixedDeltaTime() { return CurrentRuntime().clock.fixedDelta; }
float GameTime() { return CurrentRuntime().clock.time; }
float TimeScale() { return CurrentRuntime().clock.timeScale; }
void SetTimeScale(float s) { CurrentRuntime().clock.timeScale = s < 0 ? 0 : s; }
int TargetFrameRate() { return CurrentRuntime().clock.targetFrameRate; }
void SetTargetFrameRate(int fps) { CurrentRuntime().clock.targetFrameRate = fps; }
uint64_t FrameCount() { return CurrentRuntime().clock.frame; }
bool InFixedStep() { return CurrentRuntime().clock.inFixed; }

// ---- Routine frames ----------------------------------------------------------------------------
// One free list per size class of 64 bytes up to 4 KB; larger frames go to the heap each time.
// The sanitizer builds skip the reuse, so a frame used after its end is still caught.
namespace {
constexpr std::size_t kFrameGrain = 64;
constexpr std::size_t kFrameClasses = 64;
// The link is written into the ended frame's own memory, so the lists need no storage beyond their
// heads.
struct FreeFrame {
  FreeFrame* next;
};
FreeFrame* gFreeFrames[kFrameClasses] = {};
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kReuseFrames = false;
#else
constexpr bool kReuseFrames = true;
#endif
// Rounds up to whole grains and counts from 0: 200 bytes need 4 grains, so class 3, while 4097
// bytes give class 64, one past the last list.
std::size_t FrameClass(std::size_t size) { return (size + kFrameGrain - 1) / kFrameGrain - 1; }
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
  const std::size_t c = FrameClass(size);
  if (!kReuseFrames || c >= kFrameClasses) return ::operator new(size);
  if (FreeFrame* f = gFreeFrames[c]) {
    gFreeFrames[c] = f->next;
    return f;
  }
  // Allocates the whole class size, not just size, because the block may later serve a larger
  // frame of the same class.
  return ::operator new((c + 1) * kFrameGrain);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
  const std::size_t c = FrameClass(size);
  // Must be the same test as in operator new, so that only blocks of full class size enter a list.
  if (!kReuseFrames || c >= kFrameClasses) {
    ::operator delete(frame);
    return;
  }
  auto* f = static_cast<FreeFrame*>(frame);
  f->next = gFreeFrames[c];
  gFreeFrames[c] = f;
}

std::suspend_always Routine::promise_type::await_transform(WaitFrame) {
  kind = Kind::Frame;
  waitFrame = FrameCount();
  return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitSeconds w) {
  kind = Kind::Seconds;
  waitFrame = FrameCount();
  // Counted in scaled time, so a time scale of 0 holds the wait.
  waitUntilTime = GameTime() + w.seconds;
  return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitUntil w) {
  kind = Kind::Until;
  waitFrame = FrameCount();
  condition = std::move(w.condition);
  return {};
}

Routine& Routine::operator=(Routine&& o) noexcept {
  // Without this check a self-move would destroy the very frame it is meant to keep.
  if (this != &o) {
    if (h_) h_.destroy();
    h_ = o.h_;
    o.h_ = nullptr;
  }
  return *this;
}
Routine::~Routine() {
  if (h_) h_.destroy();
}

}  // namespace engine
