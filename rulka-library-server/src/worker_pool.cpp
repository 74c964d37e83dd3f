/*
 * Worker threads share one locked queue and take tasks from its front, sleeping while it is empty;
 * destruction wakes and joins them.
 */
#include "worker_pool.hpp"

namespace rulka::library_server {

HttpWorkerPool::HttpWorkerPool(std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) threads_.emplace_back([this] { run(); });
}

HttpWorkerPool::~HttpWorkerPool() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so a worker about to sleep cannot miss the wake-up.
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void HttpWorkerPool::enqueue(std::move_only_function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void HttpWorkerPool::run() {
  for (;;) {
    std::move_only_function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Run with the lock released, so other workers can take tasks meanwhile.
    task();
  }
}

}  // namespace rulka::library_server
