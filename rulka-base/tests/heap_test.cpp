// keep_heap_warm: memory an edit frees stays in the process for the next
// one, and where the programs link mimalloc it serves every allocation.
#include "rulka/base/heap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <thread>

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

// The VmFlags line of the mapping that holds `address`.
std::string mapping_flags(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t start = 0, stop = 0;
    char dash = 0;
    if (std::sscanf(line.c_str(), "%zx%c%zx", &start, &dash, &stop) == 3 && dash == '-') {
      inside = at >= start && at < stop;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return {};
}

// On virtual machines a 4 KiB fault costs tens of microseconds: the memory
// that serves small blocks (a thread's first segment too) takes 2 MiB pages
// where the system offers them, or a first edit pays a fault per 4 KiB.
TEST(KeepHeapWarm, SmallBlocksComeFromMemoryAdvisedForHugePages) {
  rulka::keep_heap_warm();
  const auto small = std::make_unique<int>(1);
  EXPECT_NE(mapping_flags(small.get()).find(" hg"), std::string::npos) << mapping_flags(small.get());
  std::string on_thread;
  std::thread([&] {
    const auto block = std::make_unique<int>(2);
    on_thread = mapping_flags(block.get());
  }).join();
  EXPECT_NE(on_thread.find(" hg"), std::string::npos) << on_thread;
}
#endif

}  // namespace RULKA_UNITY_ID
