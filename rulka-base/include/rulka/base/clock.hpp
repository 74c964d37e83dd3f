#pragma once
// Wall-clock time, injectable for tests. Timestamps in documents count
// seconds from 2001-01-01 00:00:00 UTC.
namespace rulka {

inline constexpr double kUnixSecondsAt2001 = 978307200.0;

// Seconds since 2001-01-01 UTC from the current thread's clock.
double seconds_since_2001();

// Fixes the current thread's clock at `seconds` while alive.
class ScopedFixedClock {
 public:
  explicit ScopedFixedClock(double seconds);
  ~ScopedFixedClock();
  ScopedFixedClock(const ScopedFixedClock&) = delete;
  ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;
  void set(double seconds);

 private:
  const double* previous_;
  double seconds_;
};

}  // namespace rulka
