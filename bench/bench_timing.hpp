// Wall-clock figures a benchmark reports beside its timed loop.
#pragma once

#include <chrono>

namespace rulka::bench {

inline double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of `runs` calls of `work`, in milliseconds: the machine is
// shared, so a one-off step is timed a few times and the least kept.
template <class Work>
double fastest_ms(int runs, Work&& work) {
  double best = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const double ms = ms_since(start);
    if (run == 0 || ms < best) best = ms;
  }
  return best;
}

}  // namespace rulka::bench
