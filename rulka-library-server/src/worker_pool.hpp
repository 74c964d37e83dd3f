#pragma once
// The threads that run the application's work for the HTTPS server's loops.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rulka::library_server {

class HttpWorkerPool {
 public:
  // Starts `count` threads.
  explicit HttpWorkerPool(std::uint32_t count);
  // Lets each thread finish the task it runs; tasks not begun are dropped.
  ~HttpWorkerPool();
  HttpWorkerPool(const HttpWorkerPool&) = delete;
  HttpWorkerPool& operator=(const HttpWorkerPool&) = delete;

  // Runs `task` on the first free thread.
  void enqueue(std::move_only_function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::move_only_function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace rulka::library_server
