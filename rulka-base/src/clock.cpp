/*
 * Gives the seconds since 2001 from the system clock, unless the calling thread has a fixed clock,
 * which nests by restoring the previous one.
 */
#include "rulka/base/clock.hpp"

#include <chrono>

namespace rulka {
namespace {
thread_local const double* fixed_seconds = nullptr;
}

double seconds_since_2001() {
  if (fixed_seconds) return *fixed_seconds;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(now).count() - kUnixSecondsAt2001;
}

ScopedFixedClock::ScopedFixedClock(double seconds) : previous_(fixed_seconds), seconds_(seconds) {
  // Points at the member, so a later set() takes effect at once.
  fixed_seconds = &seconds_;
}
ScopedFixedClock::~ScopedFixedClock() { fixed_seconds = previous_; }
void ScopedFixedClock::set(double seconds) { seconds_ = seconds; }

}  // namespace rulka
