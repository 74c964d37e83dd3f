/*
 * Destroys handed-over objects on a helper thread, so that the caller does not wait for their
 * destructors. hand_over queues the object and wakes the helper, which is started by the first
 * object; a false return leaves the object with the caller. One mutex guards the queue and both
 * flags, and wait_for_releases blocks until the queue is empty and no destructor is running.
 */
#include "rulka/base/release_beside.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace rulka {
namespace {

// Set once the helper has gone with the process's statics: later values go
// on the spot.
std::atomic<bool> releaser_closed{false};

class Releaser {
 public:
  ~Releaser() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      releaser_closed.store(true);
    }
    wake_.notify_all();
    // Joined without the mutex, since run() needs it to empty the queue before it returns.
    if (thread_.joinable()) thread_.join();
  }

  bool hand_over(std::unique_ptr<detail::Releasable>& held) noexcept {
    try {
      const std::lock_guard lock(mutex_);
      if (stopping_) return false;
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
      queue_.push_back(std::move(held));
    } catch (...) {
      return false;
    }
    wake_.notify_one();
    return true;
  }

  void wait() noexcept {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return queue_.empty() && !releasing_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and all gone
      std::unique_ptr<detail::Releasable> held = std::move(queue_.front());
      queue_.pop_front();
      // Marks an object that has left the queue but still lives, so wait() does not return during
      // its destructor.
      releasing_ = true;
      lock.unlock();
      // Runs unlocked, so a destructor may call hand_over without a deadlock.
      held.reset();
      lock.lock();
      releasing_ = false;
      if (queue_.empty()) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::unique_ptr<detail::Releasable>> queue_;
  bool releasing_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

Releaser& releaser() {
  static Releaser instance;
  return instance;
}

}  // namespace

namespace detail {

bool hand_over(std::unique_ptr<Releasable>& held) noexcept {
  if (releaser_closed.load()) return false;
  try {
    return releaser().hand_over(held);
  } catch (...) {
    return false;  // the static's own start ran out of memory
  }
}

}  // namespace detail

void wait_for_releases() noexcept {
  if (!releaser_closed.load()) releaser().wait();
}

}  // namespace rulka
