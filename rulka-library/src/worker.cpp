/*
 * Runs library jobs one after another on a background thread that owns the client. send() fills a
 * one-place job slot; the thread moves the job out, runs it and leaves the answer in a one-place
 * reply slot, which try_receive() empties without waiting. mutex_ guards both slots, closing_ and
 * running_cancel_, and changed_ wakes the thread when a slot or closing_ changes. Destruction
 * cancels what is queued or running, then joins.
 */
#include "rulka/library/worker.hpp"

#include <new>
#include <utility>

namespace rulka::library {

LibraryWorker::LibraryWorker(Config config, std::function<void()> wake, BrowserOpener open_in_browser,
                             SignInTimings timings)
    : wake_(std::move(wake)), open_in_browser_(std::move(open_in_browser)), timings_(timings) {
  thread_ = std::thread([this, config = std::move(config)]() mutable { run(std::move(config)); });
}

LibraryWorker::~LibraryWorker() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    if (running_cancel_) running_cancel_->store(true, std::memory_order_relaxed);
    if (job_) job_->cancel->store(true, std::memory_order_relaxed);
  }
  changed_.notify_all();
  thread_.join();
}

bool LibraryWorker::send(LibraryJob job) {
  {
    std::lock_guard lock(mutex_);
    // A job that is already running has left the slot, so one more can queue behind it; a second
    // waiting job is refused.
    if (closing_ || job_) return false;
    job_ = std::move(job);
  }
  changed_.notify_all();
  return true;
}

std::optional<LibraryReply> LibraryWorker::try_receive() {
  std::optional<LibraryReply> reply;
  {
    std::lock_guard lock(mutex_);
    reply = std::exchange(reply_, std::nullopt);
  }
  // The thread may be holding its next reply until this slot is free.
  if (reply) changed_.notify_all();
  return reply;
}

void LibraryWorker::run(Config config) {
  // A client that cannot be made answers every job with its error.
  auto client = create_library_client(std::move(config));
  while (true) {
    LibraryJob job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return closing_ || job_.has_value(); });
      if (closing_) return;
      job = std::move(*job_);
      job_.reset();
      // Taken over under the same lock that empties job_, so the destructor finds the flag in one
      // place or the other.
      running_cancel_ = job.cancel;
    }
    LibraryReply reply;
    if (const auto* thumbnail = std::get_if<request::Thumbnail>(&job.request))
      reply.thumbnail_record_id = to_string(thumbnail->record.id);
    if (client) {
      // A reply too large for memory ends the job, not the program: nothing
      // would catch it above this thread.
      try {
        reply.result = run_library_job(*client, job, open_in_browser_, timings_);
      } catch (const std::bad_alloc&) {
        reply.result = std::unexpected(LibraryError::Invalid);
      }
      if (client->session) reply.user_id = to_string(client->session->user.id);
      if (!reply.result) reply.refusal = client->last_refusal;
    } else {
      reply.result = std::unexpected(client.error());
    }
    reply.cancelled = job.cancel->load(std::memory_order_relaxed);
    {
      std::unique_lock lock(mutex_);
      running_cancel_.reset();
      // One job is outstanding at a time, so the slot is normally free.
      changed_.wait(lock, [this] { return closing_ || !reply_.has_value(); });
      if (closing_) return;
      reply_ = std::move(reply);
    }
    // Called with the lock released, so the callback may itself call try_receive() without
    // deadlock.
    if (wake_) wake_();
  }
}

}  // namespace rulka::library
