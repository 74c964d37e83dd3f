#pragma once
// Room for a buffer that will grow to hundreds of megabytes (a package, its
// manifest text), reserved once so that it is never copied while it grows,
// and backed by huge pages where the kernel offers them: writing that much
// otherwise takes a page fault every 4 KiB, which on some machines costs
// more than the writing. Reserved pages that are never written cost no
// memory.
#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace rulka::format {

template <class Buffer>
void reserve_large(Buffer& buffer, std::uint64_t bytes) {
  buffer.reserve(static_cast<std::size_t>(bytes));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data() + buffer.size());
  const auto end = reinterpret_cast<std::uintptr_t>(buffer.data()) + buffer.capacity();
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = end & ~(kHugePage - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace rulka::format
