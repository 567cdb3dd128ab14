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

std::suspend_always Routine::promise_type::await_transform(WaitFrame) {
  kind = Kind::Frame;
  waitFrame = FrameCount();
  return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitSeconds w) {
  kind = Kind::Seconds;
  waitFrame = FrameCount();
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
