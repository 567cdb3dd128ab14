// engine/time: the routine and delayed-call scheduler behind Component (engine-internal).
#pragma once

#include "engine/scene/scene.h"
#include "engine/time/time.h"

#include <string>
#include <vector>

namespace engine {

class Scheduler {
 public:
  RoutineHandle Start(Component* owner, Routine r);  // runs the first step at once
  void Stop(uint64_t id);
  void StopAll(const Component* owner);
  void Invoke(Component* owner, std::string name, float delay);
  void Cancel(const Component* owner, std::string_view name);
  bool IsInvoking(const Component* owner, std::string_view name) const;
  void DropOwner(const Component* owner);           // routines and calls of a destroyed owner
  void Step();                                      // one step of every routine, then due calls
  size_t RoutineCount() const;
  void Clear();

 private:
  struct Entry {
    uint64_t id;
    const Component* owner;
    Ref<Component> ownerRef;
    Routine::Handle h;
  };
  struct Call {
    const Component* owner;
    Ref<Component> ownerRef;
    std::string name;
    float dueTime;
  };
  bool Resume(Entry& e);  // false when the routine has finished or was stopped meanwhile
  void Kill(Routine::Handle& h);
  std::vector<Entry> routines_;
  std::vector<Call> calls_;
  std::vector<Call> due_;  // the calls of one Step, kept so a step with calls allocates nothing
  uint64_t nextId_ = 1;
  Routine::Handle running_ = nullptr;
  bool runningStopped_ = false;
};

}  // namespace engine
