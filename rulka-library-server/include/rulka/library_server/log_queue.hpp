#pragma once
// The server's log on its way to a file descriptor (stderr). A writer
// thread of its own does the writing, so a log that nobody reads (a paused
// terminal, a stuck pager or collector holding a pipe open) never holds up
// a request: push() only queues. When the queue is full, lines are dropped
// and counted, and once there is room again a line saying how many went
// is logged before the next one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace rulka::library_server {

class LogQueue {
 public:
  // Writes to `fd` (not closed here); at most `max_bytes` wait at once.
  explicit LogQueue(int fd, std::size_t max_bytes = 256 << 10);
  // Waits up to a second for the queue to be written out, then leaves a
  // writer that is still stuck behind (it ends with the process).
  ~LogQueue();
  LogQueue(const LogQueue&) = delete;
  LogQueue& operator=(const LogQueue&) = delete;

  // Queues `line` (a newline is added); never waits on the writer.
  void push(std::string line);
  // Lines dropped so far, in all.
  std::uint64_t dropped() const;
  // Waits up to `timeout` until everything queued has been written.
  bool flush(std::chrono::milliseconds timeout);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace rulka::library_server
