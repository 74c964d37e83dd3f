#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "rulka/base/cores.hpp"
#include "rulka/base/work_progress.hpp"

namespace rulka {

// Starts one thread running `work` and adds it to `helpers`; false when the
// system gives no more threads, and the caller then does that work itself.
template <class Work>
bool start_helper(std::vector<std::jthread>& helpers, Work&& work) {
  try {
    helpers.emplace_back(std::forward<Work>(work));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// Up to `count` threads running copies of `work`, as many as the system
// gives; returns how many started.
template <class Work>
std::size_t start_helpers(std::vector<std::jthread>& helpers, std::size_t count, const Work& work) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!start_helper(helpers, work)) return i;
  }
  return count;
}

// The helpers for a job of `pieces` pieces: one fewer than the cores this
// process may run on, at most `most`, and none for a single piece.
inline std::size_t helpers_for_pieces(std::size_t pieces, std::size_t most = 7) {
  if (pieces <= 1) return 0;
  return std::min({usable_cores() - 1, most, pieces - 1});
}

// Runs work(i) once for every i in [0, count) on the calling thread and up
// to `most_helpers` helper threads, each taking the next i when it finishes
// one; returns when all have run. Which thread runs an i is not fixed, so
// work(i) writes only what belongs to i, and a result that must not depend
// on the number of threads splits its work by sizes alone. The first
// exception a work(i) throws is rethrown here once the threads have stopped;
// the i not yet begun by then are skipped. The helpers are bound to the
// caller's long work (work_progress.hpp), so a cancel reaches them too.
template <class Work>
void run_indexed(std::size_t count, std::size_t most_helpers, const Work& work) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  const WorkBinding bound = current_work_binding();
  const auto drain = [&] {
    while (!failed.load(std::memory_order_relaxed)) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      try {
        work(i);
      } catch (...) {
        const std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        failed.store(true, std::memory_order_relaxed);
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    start_helpers(helpers, std::min(most_helpers, count - 1), [&drain, bound] {
      const WorkScope scope(bound);
      drain();
    });
    drain();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace rulka
