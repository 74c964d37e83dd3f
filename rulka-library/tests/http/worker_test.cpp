/*
 * Drives a LibraryWorker from the test thread while a ScriptedServer plays the remote side. Jobs
 * go in with send, run on the worker's own thread, and come back through try_receive, which
 * wait_reply polls. The sign-in tests use the open callback as a signal that the worker has taken
 * the job, and keep a copy of the job's cancel flag to look at or set afterwards.
 */
#include "rulka/library/worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/fixtures.hpp"
#include "support/scripted_server.hpp"

namespace rulka::library {
namespace RULKA_UNITY_ID {

using namespace std::chrono_literals;
using testing::ScriptedServer;

// Polls every 5 ms, because try_receive returns at once when there is nothing to take. Giving up
// with nullopt after the limit turns a lost reply into a failed assertion instead of a test that
// hangs.
std::optional<LibraryReply> wait_reply(LibraryWorker& worker, std::chrono::milliseconds limit = 10s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (auto reply = worker.try_receive()) return reply;
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

LibraryJob job_of(LibraryRequest request) {
  LibraryJob job;
  job.request = std::move(request);
  return job;
}

TEST(LibraryWorker, RunsJobsOneAtATimeAndWakes) {
  ScriptedServer server;
  server.reply_json("POST", "/rest/v1/rpc/rulka_library_list", 200, "[]");
  std::atomic<int> wakes{0};
  LibraryWorker worker(server.config(), [&] { ++wakes; }, {});
  EXPECT_FALSE(worker.try_receive());
  ASSERT_TRUE(worker.send(job_of(request::List{"q", 2})));
  auto reply = wait_reply(worker);
  ASSERT_TRUE(reply);
  ASSERT_TRUE(reply->result);
  EXPECT_EQ(std::get<outcome::Page>(*reply->result).page, 2u);
  EXPECT_FALSE(reply->user_id);
  EXPECT_FALSE(reply->cancelled);
  EXPECT_EQ(wakes.load(), 1);
  // A record's thumbnail job reports its id even when it fails.
  Record record;
  record.id = *parse_uuid("0f8fad5b-d9cb-469f-a165-70867728950e");
  // This path makes the job fail, and the reply must still name the record so that the caller can
  // tell whose thumbnail is missing.
  record.thumbnail_path = "bad path";
  ASSERT_TRUE(worker.send(job_of(request::Thumbnail{record})));
  reply = wait_reply(worker);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result.error(), LibraryError::Invalid);
  EXPECT_EQ(reply->thumbnail_record_id, "0f8fad5b-d9cb-469f-a165-70867728950e");
}

TEST(LibraryWorker, BadConfigurationAnswersEveryJob) {
  // The plain http address is refused, yet the constructor has no way to return that. The error
  // therefore has to arrive as the answer to a job.
  Config config{"http://not-https.example", "sb_publishable_x", {}, {}};
  LibraryWorker worker(config, {}, {});
  ASSERT_TRUE(worker.send(job_of(request::SignOut{})));
  auto reply = wait_reply(worker);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result.error(), LibraryError::NotConfigured);
}

TEST(LibraryWorker, DestroyingCancelsAndJoinsASignInWait) {
  ScriptedServer server;
  std::atomic<bool> opened{false};
  auto worker = std::make_unique<LibraryWorker>(
      server.config(), [] {},
      [&](const std::string&) -> std::expected<void, LibraryError> {
        opened = true;
        return {};
      });
  LibraryJob job = job_of(request::SignIn{"google"});
  // Taken before the job is moved into send. The flag is shared, so this copy still shows what the
  // worker does to it after the worker itself is gone.
  auto flag = job.cancel;
  ASSERT_TRUE(worker->send(std::move(job)));
  while (!opened) std::this_thread::sleep_for(5ms);
  const auto start = std::chrono::steady_clock::now();
  // The callback reported success but no browser ever follows the redirect, so the sign-in is
  // still waiting here. Only a destructor that sets the flag and then joins can finish within the
  // second allowed below.
  worker.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_TRUE(flag->load());
}

TEST(LibraryWorker, CancelledJobStillReplies) {
  ScriptedServer server;
  std::atomic<bool> opened{false};
  LibraryWorker worker(server.config(), {}, [&](const std::string&) -> std::expected<void, LibraryError> {
    opened = true;
    return {};
  });
  LibraryJob job = job_of(request::SignIn{"github"});
  auto flag = job.cancel;
  ASSERT_TRUE(worker.send(std::move(job)));
  // The slot is free again once the worker took the job; a second job waits in it.
  while (!opened) std::this_thread::sleep_for(5ms);
  // The first SignOut fills the single waiting slot behind the running sign-in, so the second one
  // is refused rather than queued.
  ASSERT_TRUE(worker.send(job_of(request::SignOut{})));
  EXPECT_FALSE(worker.send(job_of(request::SignOut{})));
  while (!opened) std::this_thread::sleep_for(5ms);
  // Cancels the sign-in alone. Its reply comes first, ahead of the SignOut still in the slot, and
  // carries both the cancelled mark and the error.
  flag->store(true);
  auto reply = wait_reply(worker);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->cancelled);
  EXPECT_EQ(reply->result.error(), LibraryError::Cancelled);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library
