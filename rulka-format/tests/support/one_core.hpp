#pragma once
// Keeps the process on one of its cores while it lives, then gives back the
// cores it had: work that would be spread over helper threads then runs on
// the calling thread alone.
#include <sched.h>

namespace rulka::format::test {

class OneCore {
 public:
  OneCore();
  ~OneCore();
  OneCore(const OneCore&) = delete;
  OneCore& operator=(const OneCore&) = delete;

 private:
  cpu_set_t saved_;
  bool held_ = false;
};

// The same with `count` of its cores (all it has when it has fewer).
class FirstCores {
 public:
  explicit FirstCores(int count);
  ~FirstCores();
  FirstCores(const FirstCores&) = delete;
  FirstCores& operator=(const FirstCores&) = delete;

 private:
  cpu_set_t saved_;
  bool held_ = false;
};

}  // namespace rulka::format::test
