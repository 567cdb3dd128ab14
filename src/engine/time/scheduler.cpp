/*
 * Runs coroutines and delayed method calls for components, both measured against the runtime's
 * frame count and scaled game time. A routine takes its first step inside Start and gets an entry
 * only if it is still waiting afterwards. Step then resumes each entry whose wait, recorded in the
 * coroutine's promise, is over, and afterwards makes the delayed calls that are due. Stopping
 * clears an entry's handle, and Step erases the cleared entries once its loop is done, so indices
 * hold while routines run.
 */
#include "engine/time/scheduler.h"

#include "engine/log/log.h"

#include <algorithm>

namespace engine {

bool Scheduler::Resume(Entry& e) {
  e.h.promise().kind = Routine::promise_type::Kind::None;
  // Resumes can nest, since a running routine may call Start. The outer handle and its stop flag
  // are kept here and put back afterwards.
  Routine::Handle outer = running_;
  bool outerStopped = runningStopped_;
  running_ = e.h;
  runningStopped_ = false;
  e.h.resume();
  bool stopped = runningStopped_;
  running_ = outer;
  runningStopped_ = outerStopped;
  // The handle is still valid here even after a stop, because Kill leaves the running frame for
  // the caller to destroy.
  return !stopped && !e.h.done();
}

void Scheduler::Kill(Routine::Handle& h) {
  if (!h) return;
  if (h == running_) {
    runningStopped_ = true;  // destroyed by the step that resumed it, once it has suspended
  } else {
    h.destroy();
  }
  h = nullptr;
}

RoutineHandle Scheduler::Start(Component* owner, Routine r) {
  Routine::Handle h = r.Release();
  if (!h) return {};
  Entry e{nextId_++, owner, Ref<Component>(owner), h};
  if (!Resume(e)) {
    h.destroy();
    return {};
  }
  routines_.push_back(e);
  return {e.id};
}

void Scheduler::Stop(uint64_t id) {
  for (auto& e : routines_)
    if (e.id == id) Kill(e.h);
}

void Scheduler::StopAll(const Component* owner) {
  for (auto& e : routines_)
    if (e.owner == owner) Kill(e.h);
}

void Scheduler::Invoke(Component* owner, std::string name, float delay) {
  // A delay of 0.5 requested at game time 2 is due in the first Step that sees 2.5 or more.
  calls_.push_back({owner, Ref<Component>(owner), std::move(name), GameTime() + delay});
}

void Scheduler::Cancel(const Component* owner, std::string_view name) {
  std::erase_if(calls_, [&](const Call& c) { return c.owner == owner && c.name == name; });
}

bool Scheduler::IsInvoking(const Component* owner, std::string_view name) const {
  return std::any_of(calls_.begin(), calls_.end(), [&](const Call& c) { return c.owner == owner && c.name == name; });
}

void Scheduler::DropOwner(const Component* owner) {
  StopAll(owner);
  std::erase_if(calls_, [&](const Call& c) { return c.owner == owner; });
}

void Scheduler::Step() {
  const uint64_t frame = FrameCount();
  const float now = GameTime();
  // Index loop: routines started during a step are appended and first stepped next frame.
  const size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    if (!routines_[i].h) continue;
    if (!routines_[i].ownerRef) {  // owner gone without telling us
      Kill(routines_[i].h);
      continue;
    }
    auto& p = routines_[i].h.promise();
    bool due = false;
    switch (p.kind) {
      case Routine::promise_type::Kind::None:
      case Routine::promise_type::Kind::Frame: due = frame > p.waitFrame; break;
      // The frame test makes even a wait of zero seconds last until the next frame.
      case Routine::promise_type::Kind::Seconds: due = frame > p.waitFrame && now >= p.waitUntilTime; break;
      case Routine::promise_type::Kind::Until: due = frame > p.waitFrame && (!p.condition || p.condition()); break;
    }
    if (!due || !routines_[i].h) continue;
    // Work on a copy: the routine may start others, which can reallocate routines_, or stop
    // itself, which nulls the slot's handle while the frame must still be destroyed below.
    Entry e = routines_[i];
    if (!Resume(e)) {
      // Finished, or stopped from inside its own step (then the slot is already cleared).
      e.h.destroy();
      routines_[i].h = nullptr;
    }
  }
  std::erase_if(routines_, [](const Entry& e) { return !e.h; });

  // Delayed calls that are due, in request order; calls requested now wait for the next pass.
  std::vector<Call>& due = due_;
  due.clear();
  for (auto it = calls_.begin(); it != calls_.end();) {
    if (now >= it->dueTime) {
      due.push_back(std::move(*it));
      it = calls_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& c : due) {
    Component* owner = c.ownerRef.Get();
    if (!owner || owner->GetObject()->DestroyPending()) continue;
    if (!owner->CallMethod(c.name)) LogError("Invoke: no method '" + c.name + "' on " + owner->TypeName());
  }
}

size_t Scheduler::RoutineCount() const {
  // Slots stopped but not yet erased by Step are not counted.
  return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(), [](const Entry& e) { return e.h; }));
}

void Scheduler::Clear() {
  for (auto& e : routines_) Kill(e.h);
  routines_.clear();
  calls_.clear();
}

}  // namespace engine
