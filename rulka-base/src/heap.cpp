#include "rulka/base/heap.hpp"

#include <climits>
#include <cstddef>
#include <cstdint>

#if defined(RULKA_HEAP_MIMALLOC)
#include <mimalloc.h>
#include <sys/mman.h>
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

}  // namespace
#endif

void keep_heap_warm() {
#if defined(RULKA_HEAP_MIMALLOC)
  // Freed memory stays in the process: mimalloc would otherwise decommit
  // unused parts of its segments soon after a free.
  mi_option_disable(mi_option_allow_decommit);
  // Memory taken from the system beyond the arena comes in 2 MiB pages too.
  mi_option_enable(mi_option_large_os_pages);
  // Once: a second call would only map a second arena.
  static const bool reserved = (reserve_warm_heap_arena(), true);
  (void)reserved;
#elif defined(__GLIBC__)
  // No separate mappings: a block served by mmap is returned on every free
  // and faulted in again on the next edit.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
}

}  // namespace rulka
