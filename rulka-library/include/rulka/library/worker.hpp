#pragma once
// The library worker: one background thread that owns the client (and so
// the signed-in session) and runs one job at a time. The interface thread
// sends a job and later takes the reply without waiting; the worker calls
// `wake` after each reply so a sleeping event loop runs a frame.
//
//   LibraryWorker worker(config, [] { push_wake_event(); }, open_in_browser);
//   worker.send(std::move(job));                // only while nothing is in flight
//   if (auto reply = worker.try_receive()) ...  // once per frame
//
// Destroying the worker cancels the job in flight and joins the thread, so
// nothing runs on after the program's teardown has begun.
#include <condition_variable>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "rulka/library/host.hpp"

namespace rulka::library {

struct LibraryReply {
  std::optional<std::string> user_id;              // the session's user after the job, hyphenated lower case
  std::optional<std::string> thumbnail_record_id;  // for a Thumbnail job
  std::expected<LibraryOutcome, LibraryError> result = std::unexpected(LibraryError::Network);
  bool cancelled = false;  // the job's cancel flag when the reply was built
  // What the back end said when it refused the failed job's last request.
  ServerRefusal refusal;
};

class LibraryWorker {
 public:
  // `wake` runs on the worker thread after each reply is ready.
  LibraryWorker(Config config, std::function<void()> wake, BrowserOpener open_in_browser, SignInTimings timings = {});
  ~LibraryWorker();
  LibraryWorker(const LibraryWorker&) = delete;
  LibraryWorker& operator=(const LibraryWorker&) = delete;

  // Hands a job over; false (job dropped) while another job waits to start.
  bool send(LibraryJob job);
  // The next reply, if one is ready; never waits.
  std::optional<LibraryReply> try_receive();

 private:
  void run(Config config);

  std::function<void()> wake_;
  BrowserOpener open_in_browser_;
  SignInTimings timings_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<LibraryJob> job_;  // capacity one each way
  std::optional<LibraryReply> reply_;
  std::shared_ptr<CancelFlag> running_cancel_;  // the flag of the job being run
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace rulka::library
