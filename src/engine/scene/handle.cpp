#include "engine/scene/handle.h"

#include <vector>

namespace engine {
namespace {
struct Slot {
  Tracked* target = nullptr;
  uint32_t gen = 1;
};
struct Table {
  std::vector<Slot> slots{Slot{}};  // slot 0 is never handed out
  std::vector<uint32_t> free;
};
Table& T() {
  static Table t;
  return t;
}
}  // namespace

Tracked::Tracked() {
  Table& t = T();
  if (!t.free.empty()) {
    slot_ = t.free.back();
    t.free.pop_back();
  } else {
    slot_ = static_cast<uint32_t>(t.slots.size());
    t.slots.push_back({});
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

Tracked* Tracked::Lookup(uint32_t slot, uint32_t gen) {
  Table& t = T();
  if (slot >= t.slots.size()) return nullptr;
  const Slot& s = t.slots[slot];
  return s.gen == gen ? s.target : nullptr;
}

}  // namespace engine
