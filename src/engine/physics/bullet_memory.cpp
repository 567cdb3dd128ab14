// Bullet's heap: every block Bullet asks for (shapes, broadphase nodes, pair caches, collision
// algorithms' tables, arrays) comes from free lists by size, so that pairs made and dropped as
// the runners move along the course allocate nothing once the lists hold their peak.
//
// Installed before main (Bullet allocates nothing before then) and for the whole program: a
// block must go back to the allocator that made it. Blocks of more than 16 KB go to the heap
// each time; the sanitizer builds pass everything to the heap, so Bullet's memory stays checked.
#include "engine/physics/world.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace engine {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kReuse = false;
#else
constexpr bool kReuse = true;
#endif

constexpr std::size_t kGrain = 64;
constexpr std::size_t kClasses = 256;      // up to 16 KB
constexpr std::size_t kHeader = 16;        // keeps the block 16-byte aligned
constexpr uint32_t kUnpooled = 0xffffffffu;

struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  std::mutex lock;  // Bullet runs on the main loop; the lock keeps a stray thread safe
  FreeBlock* free[kClasses] = {};
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: blocks may be freed during exit
  return *pool;
}

void* Allocate(std::size_t size) {
  if (!kReuse) return std::malloc(size ? size : 1);
  const std::size_t c = (size + kGrain - 1) / kGrain;
  char* raw = nullptr;
  if (c > 0 && c <= kClasses) {
    Pool& p = ThePool();
    {
      std::lock_guard<std::mutex> hold(p.lock);
      if (FreeBlock* b = p.free[c - 1]) {
        p.free[c - 1] = b->next;
        raw = reinterpret_cast<char*>(b);
      }
    }
    if (!raw) raw = static_cast<char*>(std::malloc(kHeader + c * kGrain));
    if (!raw) return nullptr;
    *reinterpret_cast<uint32_t*>(raw) = static_cast<uint32_t>(c - 1);
  } else {
    raw = static_cast<char*>(std::malloc(kHeader + (size ? size : 1)));
    if (!raw) return nullptr;
    *reinterpret_cast<uint32_t*>(raw) = kUnpooled;
  }
  return raw + kHeader;
}

void Release(void* block) {
  if (!block) return;
  if (!kReuse) {
    std::free(block);
    return;
  }
  char* raw = static_cast<char*>(block) - kHeader;
  const uint32_t c = *reinterpret_cast<uint32_t*>(raw);
  if (c == kUnpooled) {
    std::free(raw);
    return;
  }
  Pool& p = ThePool();
  std::lock_guard<std::mutex> hold(p.lock);
  auto* b = reinterpret_cast<FreeBlock*>(raw);
  b->next = p.free[c];
  p.free[c] = b;
}

struct Install {
  Install() { btAlignedAllocSetCustom(Allocate, Release); }
} install;

}  // namespace

bool BulletMemoryPooled() { return kReuse; }

}  // namespace engine
