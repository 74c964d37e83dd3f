// keep_heap_warm: memory an edit frees stays in the process for the next
// one, and where the programs link mimalloc it serves every allocation.
#include "rulka/base/heap.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#if defined(RULKA_HEAP_MIMALLOC)
#include <mimalloc.h>
#endif

namespace RULKA_UNITY_ID {

[[maybe_unused]] double resident_megabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  }
  return -1;
}

TEST(KeepHeapWarm, FreedBlocksStayResidentForTheNextEdit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator replaces the one this sets up";
#else
  rulka::keep_heap_warm();
  // As large as the arrays of a big evaluated mesh: by default both
  // allocators give a block this size back to the system when it is freed.
  constexpr std::size_t kBytes = std::size_t{256} << 20;
  auto* block = static_cast<char*>(std::malloc(kBytes));
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, kBytes);
  const double touched = resident_megabytes();
  ASSERT_GT(touched, 256.0);
  std::free(block);
  EXPECT_GT(resident_megabytes(), touched - 16.0);
#endif
}

// A request no memory can hold is refused by throwing, as the standard
// says, so callers can keep what they had: never an abort.
TEST(KeepHeapWarm, NewThatMemoryCannotHoldThrows) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator reports such a request instead";
#else
  rulka::keep_heap_warm();
  constexpr std::size_t kBeyondAnyMemory = std::size_t{1} << 62;
  EXPECT_THROW((void)::operator new(kBeyondAnyMemory), std::bad_alloc);
  EXPECT_THROW((void)::operator new[](kBeyondAnyMemory, std::align_val_t{64}), std::bad_alloc);
  EXPECT_EQ(::operator new(kBeyondAnyMemory, std::nothrow), nullptr);
  // And the heap goes on serving.
  const auto after = std::make_unique<int>(7);
  EXPECT_EQ(*after, 7);
#endif
}

#if defined(RULKA_HEAP_MIMALLOC)
TEST(KeepHeapWarm, MimallocServesMallocAndNew) {
  rulka::keep_heap_warm();
  void* small = std::malloc(1);
  const auto object = std::make_unique<int>(7);
  EXPECT_TRUE(mi_is_in_heap_region(small));
  EXPECT_TRUE(mi_is_in_heap_region(object.get()));
  std::free(small);
}
#endif

}  // namespace RULKA_UNITY_ID
