// Heap allocations made by the benchmark program so far (operator new, counted in alloc_counter.cpp).
#pragma once

#include <cstdint>

uint64_t AllocationCount();
