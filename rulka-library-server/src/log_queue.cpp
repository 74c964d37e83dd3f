#include "rulka/library_server/log_queue.hpp"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace rulka::library_server {

// Shared with the writer thread, which may outlive the queue when its write
// never returns.
struct LogQueue::Shared {
  int fd = -1;
  std::size_t max_bytes = 0;
  std::mutex mutex;
  std::condition_variable wake;     // lines came, or stop
  std::condition_variable written;  // the writer went idle
  std::deque<std::string> lines;
  std::size_t queued_bytes = 0;
  std::uint64_t dropped_total = 0;
  std::uint64_t dropped_unsaid = 0;  // dropped since the last notice
  bool writing = false;
  bool stopping = false;

  void enqueue(std::string line) {
    queued_bytes += line.size();
    lines.push_back(std::move(line));
  }

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || !lines.empty(); });
      if (lines.empty()) return;
      std::string batch;
      while (!lines.empty() && batch.size() < (64 << 10)) {
        batch += lines.front();
        queued_bytes -= lines.front().size();
        lines.pop_front();
      }
      writing = true;
      lock.unlock();
      write_all(batch);
      lock.lock();
      writing = false;
      written.notify_all();
    }
  }

  void write_all(const std::string& text) const {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // a closed or broken log: nothing more to do with this batch
      done += static_cast<std::size_t>(n);
    }
  }
};

LogQueue::LogQueue(int fd, std::size_t max_bytes) : shared_(std::make_shared<Shared>()) {
  shared_->fd = fd;
  shared_->max_bytes = max_bytes;
  std::thread([shared = shared_] { shared->run(); }).detach();
}

LogQueue::~LogQueue() {
  flush(std::chrono::seconds(1));
  std::lock_guard lock(shared_->mutex);
  shared_->stopping = true;
  shared_->wake.notify_all();
}

void LogQueue::push(std::string line) {
  line.push_back('\n');
  Shared& s = *shared_;
  std::lock_guard lock(s.mutex);
  if (s.queued_bytes + line.size() > s.max_bytes) {
    ++s.dropped_total;
    ++s.dropped_unsaid;
    return;
  }
  // A writer that is busy takes the new line with its next batch; only an
  // idle one, waiting on an empty queue, needs waking.
  const bool idle = s.lines.empty() && !s.writing;
  if (s.dropped_unsaid > 0) {
    s.enqueue(std::to_string(s.dropped_unsaid) + " log line(s) dropped: the log could not be written\n");
    s.dropped_unsaid = 0;
  }
  s.enqueue(std::move(line));
  if (idle) s.wake.notify_one();
}

std::uint64_t LogQueue::dropped() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->dropped_total;
}

bool LogQueue::flush(std::chrono::milliseconds timeout) {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  if (s.dropped_unsaid > 0) {
    s.enqueue(std::to_string(s.dropped_unsaid) + " log line(s) dropped: the log could not be written\n");
    s.dropped_unsaid = 0;
    s.wake.notify_one();
  }
  return s.written.wait_for(lock, timeout, [&] { return s.lines.empty() && !s.writing; });
}

}  // namespace rulka::library_server
