/*
 * Replaces the global operator new and delete with versions that can fail on request. Each new
 * goes through allocate, which asks should_fail first, then takes memory from the C library and
 * lets hold check the bound on held bytes; each delete goes through release. The rule and counters
 * are globals, since the operators have no object to ask. AllocationFailures only resets, arms and
 * reads them, so a second one alive at once would overwrite the first one's.
 */
#include "rulka/testing/failing_allocator.hpp"

#include <malloc.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace rulka::testing {
namespace {

// Written by the test thread between operations; read by every allocation.
std::atomic<bool> g_armed{false};
std::atomic<bool> g_every_thread{false};
std::atomic<std::thread::id> g_owner{};
// Not atomic: it is written before g_armed is set with release order, and read after counts_here
// has seen that with acquire order.
AllocationRule g_rule;
std::atomic<std::uint64_t> g_count{0};
std::atomic<bool> g_failed{false};
std::atomic<std::size_t> g_largest{0};
// Signed, because freeing blocks made before the rule held can take it below zero.
std::atomic<std::int64_t> g_held{0};
std::atomic<std::int64_t> g_most_held{0};

bool counts_here() {
  return g_armed.load(std::memory_order_acquire) &&
         (g_every_thread.load(std::memory_order_relaxed) ||
          g_owner.load(std::memory_order_relaxed) == std::this_thread::get_id());
}

// Whether this allocation is to fail; counts it.
bool should_fail(std::size_t size) {
  if (!counts_here()) return false;
  const std::uint64_t index = g_count.fetch_add(1, std::memory_order_relaxed);
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  while (seen < size && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
  // The index starts at 0: with succeed_first 2, requests 0 and 1 pass and 2 fails; 3 passes only
  // if then_fail_all is false. A request of fail_from_bytes or more fails whatever its index.
  const bool fail = size >= g_rule.fail_from_bytes || index == g_rule.succeed_first ||
                    (g_rule.then_fail_all && index > g_rule.succeed_first);
  if (fail) g_failed.store(true, std::memory_order_relaxed);
  return fail;
}

// Counts `block` as held; false (and nothing counted) when that passes the
// rule's bound.
bool hold(void* block) {
  const auto size = static_cast<std::int64_t>(malloc_usable_size(block));
  const std::int64_t held = g_held.fetch_add(size, std::memory_order_relaxed) + size;
  // The sign is tested first, as a negative count would turn into a huge unsigned one and fail.
  if (held > 0 && static_cast<std::uint64_t>(held) > g_rule.fail_beyond_held_bytes) {
    g_held.fetch_sub(size, std::memory_order_relaxed);
    g_failed.store(true, std::memory_order_relaxed);
    return false;
  }
  std::int64_t most = g_most_held.load(std::memory_order_relaxed);
  while (most < held && !g_most_held.compare_exchange_weak(most, held, std::memory_order_relaxed)) {
  }
  return true;
}

void release(void* block) noexcept {
  if (block != nullptr && counts_here()) {
    // The size has to be read before the free, and by the same measure with which hold() added it.
    g_held.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
  }
  std::free(block);
}

void* allocate(std::size_t size, std::size_t alignment) {
  // A failure by the rule throws at once, without calling the new handler, which is for the C
  // library really running out.
  if (should_fail(size)) throw std::bad_alloc();
  const bool counted = counts_here();
  // operator new must return a non-null pointer even for zero bytes, which malloc(0) need not.
  if (size == 0) size = 1;
  while (true) {
    void* block = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
      block = std::malloc(size);
    } else {
      // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 128.
      block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    if (block != nullptr) {
      if (!counted || hold(block)) return block;
      // Freed directly rather than through release(), because hold() has already taken the size
      // back.
      std::free(block);
      throw std::bad_alloc();
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    // The handler may free memory, throw or end the process; if it returns, the allocation is
    // tried again without being counted a second time.
    handler();
  }
}

// Also catches what a new handler throws, as a noexcept operator has to.
void* allocate_or_null(std::size_t size, std::size_t alignment) noexcept {
  try {
    return allocate(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

AllocationFailures::AllocationFailures(const AllocationRule& rule, Threads threads) {
  g_rule = rule;
  g_count.store(0, std::memory_order_relaxed);
  g_failed.store(false, std::memory_order_relaxed);
  g_largest.store(0, std::memory_order_relaxed);
  g_held.store(0, std::memory_order_relaxed);
  g_most_held.store(0, std::memory_order_relaxed);
  g_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  g_every_thread.store(threads == Threads::every_one, std::memory_order_relaxed);
  g_armed.store(true, std::memory_order_release);
}

AllocationFailures::~AllocationFailures() { g_armed.store(false, std::memory_order_release); }

std::uint64_t AllocationFailures::allocations() const { return g_count.load(std::memory_order_relaxed); }
bool AllocationFailures::failed() const { return g_failed.load(std::memory_order_relaxed); }
std::size_t AllocationFailures::largest() const { return g_largest.load(std::memory_order_relaxed); }
std::size_t AllocationFailures::most_held() const {
  return static_cast<std::size_t>(std::max<std::int64_t>(g_most_held.load(std::memory_order_relaxed), 0));
}

}  // namespace rulka::testing

// Alignment 0 stands for the default one and takes the malloc branch.
void* operator new(std::size_t size) { return rulka::testing::allocate(size, 0); }
void* operator new[](std::size_t size) { return rulka::testing::allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return rulka::testing::allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return rulka::testing::allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return rulka::testing::allocate_or_null(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return rulka::testing::allocate_or_null(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return rulka::testing::allocate_or_null(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return rulka::testing::allocate_or_null(size, static_cast<std::size_t>(alignment));
}
// std::free takes blocks from both malloc and aligned_alloc, so the sized and aligned forms can
// ignore their extra arguments.
void operator delete(void* block) noexcept { rulka::testing::release(block); }
void operator delete[](void* block) noexcept { rulka::testing::release(block); }
void operator delete(void* block, std::size_t) noexcept { rulka::testing::release(block); }
void operator delete[](void* block, std::size_t) noexcept { rulka::testing::release(block); }
void operator delete(void* block, std::align_val_t) noexcept { rulka::testing::release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { rulka::testing::release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { rulka::testing::release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { rulka::testing::release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { rulka::testing::release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { rulka::testing::release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { rulka::testing::release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  rulka::testing::release(block);
}
