/*
 * Narrows the calling thread's CPU affinity on construction and restores the saved mask on
 * destruction, which must happen on the same thread; held_ records whether there is a change to
 * undo.
 */
#include "support/one_core.hpp"

namespace rulka::format::test {

OneCore::OneCore() {
  CPU_ZERO(&saved_);
  if (sched_getaffinity(0, sizeof(saved_), &saved_) != 0) return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &saved_)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    held_ = sched_setaffinity(0, sizeof(one), &one) == 0;
    return;
  }
}

OneCore::~OneCore() {
  if (held_) sched_setaffinity(0, sizeof(saved_), &saved_);
}

FirstCores::FirstCores(int count) {
  CPU_ZERO(&saved_);
  if (sched_getaffinity(0, sizeof(saved_), &saved_) != 0) return;
  cpu_set_t first;
  CPU_ZERO(&first);
  // Takes the lowest-numbered allowed cores: with 1, 3 and 5 allowed, a count of 2 picks 1 and 3.
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (!CPU_ISSET(cpu, &saved_)) continue;
    CPU_SET(cpu, &first);
    ++taken;
  }
  held_ = sched_setaffinity(0, sizeof(first), &first) == 0;
}

FirstCores::~FirstCores() {
  if (held_) sched_setaffinity(0, sizeof(saved_), &saved_);
}

}  // namespace rulka::format::test
