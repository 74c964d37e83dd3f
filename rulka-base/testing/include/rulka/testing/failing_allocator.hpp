#pragma once
// Running out of memory on request, for tests of what a failure leaves
// behind. A test program that links rulka-failing-allocator has its global
// operator new replaced by one that counts the allocations made while an
// AllocationFailures is alive and fails the ones its rule names with
// std::bad_alloc, as an exhausted heap would; at all other times it is the C
// library's malloc. Only operator new is counted: C libraries (expat, curl,
// libtiff) allocate with malloc and never fail here.
//
// Failing every allocation of an operation in turn:
//
//   for (std::uint64_t n = 0;; ++n) {
//     const Before before = take(document);
//     bool failed = false;
//     {
//       const testing::AllocationFailures failures({.succeed_first = n});
//       try { run(document); } catch (const std::bad_alloc&) { failed = true; }
//     }
//     if (!failed) break;          // n passed the operation's last allocation
//     EXPECT_EQ(take(document), before);
//   }
#include <cstddef>
#include <cstdint>
#include <limits>

namespace rulka::testing {

struct AllocationRule {
  // Allocations that succeed before the first that fails (none: no
  // allocation fails for its count).
  std::uint64_t succeed_first = std::numeric_limits<std::uint64_t>::max();
  // After the first failure every allocation fails too, as when memory has
  // run out: whatever handles the failure must then need no memory. False:
  // only that one fails.
  bool then_fail_all = true;
  // Every allocation of at least this many bytes fails.
  std::size_t fail_from_bytes = std::numeric_limits<std::size_t>::max();
  // An allocation fails when the bytes held would pass this many: those
  // allocated while the rule holds less those freed meanwhile (a block
  // made before and freed during lowers the count too).
  std::size_t fail_beyond_held_bytes = std::numeric_limits<std::size_t>::max();
};

// The rule holds for the object's life, for the thread that made it or for
// every thread. One at a time.
class AllocationFailures {
 public:
  enum class Threads { this_one, every_one };

  explicit AllocationFailures(const AllocationRule& rule, Threads threads = Threads::this_one);
  ~AllocationFailures();
  AllocationFailures(const AllocationFailures&) = delete;
  AllocationFailures& operator=(const AllocationFailures&) = delete;

  // Allocations asked for so far, the failed ones included.
  std::uint64_t allocations() const;
  // Whether an allocation failed.
  bool failed() const;
  // The largest allocation asked for, in bytes.
  std::size_t largest() const;
  // The most bytes held at once (see fail_beyond_held_bytes), as the C
  // library's usable sizes count them.
  std::size_t most_held() const;
};

}  // namespace rulka::testing
