#include "rulka/base/heap.hpp"

#include <climits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rulka {

void keep_heap_warm() {
#if defined(__GLIBC__)
  // No separate mappings: a block served by mmap is returned on every free
  // and faulted in again on the next edit.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
}

}  // namespace rulka
