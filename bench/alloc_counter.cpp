// Counts the heap allocations of the whole program, so a benchmark or test can tell how many a
// piece of work made (alloc_counter.h): operator new, and below it every block taken from the C
// heap (malloc and its kin, which the libraries use too, Bullet among them). glibc's own entry
// points do the work. Not for the sanitizer builds, whose allocator must stay theirs.
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<uint64_t> gAllocations{0};
std::atomic<uint64_t> gHeapBlocks{0};
void Block() { gHeapBlocks.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

uint64_t AllocationCount() { return gAllocations.load(std::memory_order_relaxed); }
uint64_t HeapBlockCount() { return gHeapBlocks.load(std::memory_order_relaxed); }

extern "C" {
void* malloc(size_t n) {
  Block();
  return __libc_malloc(n);
}
void* calloc(size_t count, size_t n) {
  Block();
  return __libc_calloc(count, n);
}
void* realloc(void* p, size_t n) {
  Block();
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t alignment, size_t n) {
  Block();
  return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
  Block();
  return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
  Block();
  void* p = __libc_memalign(alignment, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}

void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
