#pragma once
// A hint to start loading memory that a lookup a few steps later will read.

namespace rulka {

// GCC 12 silently drops __builtin_prefetch when the address comes out of a
// hash of an id (the id tables' case), so on x86-64 the instruction is
// written out. Only a hint: the line is not read, and no address faults.
inline void prefetch_for_read(const void* p) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

}  // namespace rulka
