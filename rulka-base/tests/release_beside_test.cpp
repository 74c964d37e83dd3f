// release_beside: a value handed over is destroyed once, on another thread,
// in the order handed over, and wait_for_releases sees them all gone.
#include "rulka/base/release_beside.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace rulka {
namespace RULKA_UNITY_ID {

struct Destroyed {
  std::mutex mutex;
  std::vector<std::pair<int, std::thread::id>> order;
};

class Tracked {
 public:
  Tracked(Destroyed& log, int name) : log_(&log), name_(name) {}
  Tracked(Tracked&& other) noexcept : log_(std::exchange(other.log_, nullptr)), name_(other.name_) {}
  Tracked& operator=(Tracked&&) = delete;
  ~Tracked() {
    if (log_ == nullptr) return;
    const std::lock_guard lock(log_->mutex);
    log_->order.emplace_back(name_, std::this_thread::get_id());
  }

 private:
  Destroyed* log_;
  int name_;
};

TEST(ReleaseBeside, ValuesGoOnceOnAnotherThreadInTheirOrder) {
  Destroyed log;
  for (int name = 0; name < 100; ++name) {
    std::vector<Tracked> values;
    values.emplace_back(log, name);
    release_beside(std::move(values));
  }
  wait_for_releases();
  const std::lock_guard lock(log.mutex);
  ASSERT_EQ(log.order.size(), 100u);
  for (int name = 0; name < 100; ++name) {
    EXPECT_EQ(log.order[name].first, name);
    EXPECT_NE(log.order[name].second, std::this_thread::get_id());
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
