// Heap allocations made by the benchmark program so far (counted in alloc_counter.cpp).
#pragma once

#include <cstdint>

uint64_t AllocationCount();  // operator new
uint64_t HeapBlockCount();   // blocks from the C heap (malloc and kin): operator new's and the libraries'
