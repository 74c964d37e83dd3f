#include "rulka/base/cores.hpp"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <thread>

namespace rulka {

std::size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return static_cast<std::size_t>(std::max(CPU_COUNT(&set), 1));
  return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

void run_in_background() {
  // On Linux the nice value belongs to the thread, and 0 names the calling one.
  constexpr int kBackgroundNice = 10;
  (void)setpriority(PRIO_PROCESS, 0, kBackgroundNice);
}

}  // namespace rulka
