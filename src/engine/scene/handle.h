// engine/scene: handles that know when their target has been destroyed.
//
// Every object and component holds a slot in one table; a destroy bumps the slot's generation,
// so a handle to it reads as empty afterwards instead of dangling.
#pragma once

#include <cassert>
#include <cstdint>
#include <type_traits>

namespace engine {

class Tracked;

namespace detail {
struct TrackedSlot {
  Tracked* target = nullptr;
  uint32_t gen = 1;
};
// The slot table as handles read it; handle.cpp keeps it in step with the table's storage.
// Constant-initialised, so handles work in static initialisers too.
struct TrackedSlots {
  const TrackedSlot* data = nullptr;
  uint32_t size = 0;
};
inline constinit TrackedSlots gTrackedSlots{};
}  // namespace detail

class Tracked {
 public:
  Tracked();
  Tracked(const Tracked&);              // a copy is a new target with its own slot
  Tracked& operator=(const Tracked&) { return *this; }
  virtual ~Tracked();
  uint32_t SlotIndex() const { return slot_; }
  uint32_t SlotGeneration() const { return gen_; }
  static Tracked* Lookup(uint32_t slot, uint32_t gen) {  // null when that target is gone
    // Inline: every handle read comes here, many thousand times a frame.
    const detail::TrackedSlots& t = detail::gTrackedSlots;
    if (slot >= t.size) return nullptr;
    const detail::TrackedSlot& s = t.data[slot];
    return s.gen == gen ? s.target : nullptr;
  }

 private:
  uint32_t slot_ = 0, gen_ = 0;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { Reset(p); }  // NOLINT: implicit from a raw pointer, like a smart pointer
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& o) {
    Reset(o.Get());
  }

  T* Get() const { return gen_ ? static_cast<T*>(Tracked::Lookup(slot_, gen_)) : nullptr; }
  T* operator->() const {
    T* p = Get();
    assert(p && "Ref: target is null or destroyed; test the handle first");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Ref& o) const { return Get() == o.Get(); }
  bool operator==(const T* p) const { return Get() == p; }
  void Reset(T* p = nullptr) {
    if (p) {
      slot_ = p->SlotIndex();
      gen_ = p->SlotGeneration();
    } else {
      slot_ = gen_ = 0;
    }
  }

 private:
  uint32_t slot_ = 0, gen_ = 0;
};

}  // namespace engine
