#include "rulka/base/heap.hpp"

#include <climits>
#include <cstddef>
#include <cstdint>

#if defined(RULKA_HEAP_MIMALLOC)
#include <malloc.h>
#include <mimalloc.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rulka {

#if defined(RULKA_HEAP_MIMALLOC)
namespace {

// Address space only: pages are faulted in as the heap first uses them and
// then kept. Beyond it mimalloc takes memory from the system as usual.
constexpr std::size_t kWarmHeapArenaBytes = std::size_t{64} << 30;
// mimalloc hands an arena out in 32 MiB segments aligned to their size.
constexpr std::uintptr_t kWarmHeapArenaAlign = std::uintptr_t{64} << 20;

void reserve_warm_heap_arena() {
  void* mapped =
      mmap(nullptr, kWarmHeapArenaBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return;
  const auto address = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = (address + kWarmHeapArenaAlign - 1) & ~(kWarmHeapArenaAlign - 1);
  const std::size_t size = kWarmHeapArenaBytes - (start - address);
  auto* arena = reinterpret_cast<void*>(start);
  // 2 MiB pages: one fault maps 512 times as much as a 4 KiB one.
  madvise(arena, size, MADV_HUGEPAGE);
  // Committed (readable and writable already) and zero, as fresh anonymous
  // memory is.
  if (!mi_manage_os_memory(arena, size, /*is_committed=*/true, /*is_large=*/false, /*is_zero=*/true,
                           /*numa_node=*/-1)) {
    munmap(mapped, kWarmHeapArenaBytes);
  }
}

// The mapping that holds `address`, advised for 2 MiB pages. mimalloc takes
// a thread's first segment from the system, outside the arena and without
// advice, and serves small blocks from it first: a first edit faulted its
// lists in 4 KiB at a time (on the development VM 7,000 faults, 0.13 s, of a
// 7 ms subdivision preview).
void advise_mapping_holding(const void* address) {
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return;
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  char line[512];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    char* end = nullptr;
    const std::uintptr_t start = std::strtoull(line, &end, 16);
    if (end == nullptr || *end != '-') continue;
    const std::uintptr_t stop = std::strtoull(end + 1, nullptr, 16);
    if (at >= start && at < stop) {
      madvise(reinterpret_cast<void*>(start), stop - start, MADV_HUGEPAGE);
      break;
    }
  }
  std::fclose(maps);
}

}  // namespace
#endif

void keep_heap_warm() {
#if defined(RULKA_HEAP_MIMALLOC)
  // Freed memory stays in the process: mimalloc would otherwise decommit
  // unused parts of its segments soon after a free.
  mi_option_disable(mi_option_allow_decommit);
  // Memory taken from the system beyond the arena comes in 2 MiB pages too.
  mi_option_enable(mi_option_large_os_pages);
  // C code (the GL driver, the window layer) still allocates from the C
  // library, which gives every thread that does an arena of its own that
  // takes 64 MiB of address space: the driver's threads took 2 GB of it,
  // which a process under an address-space limit then lacked to open a
  // project. Two arenas serve them, as they allocate little.
  mallopt(M_ARENA_MAX, 2);
  // Once: a second call would only map a second arena.
  static const bool reserved = [] {
    reserve_warm_heap_arena();
    void* probe = mi_malloc(16);
    advise_mapping_holding(probe);
    mi_free(probe);
    return true;
  }();
  (void)reserved;
#elif defined(__GLIBC__)
  // No separate mappings: a block served by mmap is returned on every free
  // and faulted in again on the next edit.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
}

}  // namespace rulka

#if defined(RULKA_HEAP_MIMALLOC)
// mimalloc as Debian builds it (as C) ends the process when `new` finds no
// memory: it cannot see the C++ new handler and has no option to throw. These
// replacements keep its heap and give `new` its standard failure instead, the
// new handler and then std::bad_alloc, so that a load or an edit too large
// for memory is refused with the open document kept. Defined beside
// keep_heap_warm so that every program calling it links them.
namespace {

void* allocate(std::size_t size, std::size_t alignment) {
  while (true) {
    void* block = alignment <= alignof(std::max_align_t) ? mi_malloc(size) : mi_malloc_aligned(size, alignment);
    if (block != nullptr) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocate_or_null(std::size_t size, std::size_t alignment) noexcept {
  try {
    return allocate(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* block) noexcept { mi_free(block); }
void operator delete[](void* block) noexcept { mi_free(block); }
void operator delete(void* block, std::size_t) noexcept { mi_free(block); }
void operator delete[](void* block, std::size_t) noexcept { mi_free(block); }
void operator delete(void* block, std::align_val_t) noexcept { mi_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { mi_free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { mi_free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { mi_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { mi_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { mi_free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { mi_free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { mi_free(block); }
#endif
