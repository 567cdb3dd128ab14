#include "engine/scene/handle.h"

#include <vector>

namespace engine {
namespace {
using Slot = detail::TrackedSlot;
struct Table {
  std::vector<Slot> slots;  // slot 0 is never handed out
  std::vector<uint32_t> free;
  Table() { Append(); }
  void Append() {
    slots.push_back({});
    detail::gTrackedSlots = {slots.data(), static_cast<uint32_t>(slots.size())};
  }
};
// Never destroyed: handles may be read and targets destroyed during static destruction.
Table& T() {
  static Table* t = new Table;
  return *t;
}
}  // namespace

Tracked::Tracked() {
  Table& t = T();
  if (!t.free.empty()) {
    slot_ = t.free.back();
    t.free.pop_back();
  } else {
    slot_ = static_cast<uint32_t>(t.slots.size());
    t.Append();
  }
  t.slots[slot_].target = this;
  gen_ = t.slots[slot_].gen;
}

Tracked::Tracked(const Tracked&) : Tracked() {}

Tracked::~Tracked() {
  Table& t = T();
  Slot& s = t.slots[slot_];
  s.target = nullptr;
  if (++s.gen == 0) s.gen = 1;  // generation 0 means "empty handle"
  t.free.push_back(slot_);
}

}  // namespace engine
