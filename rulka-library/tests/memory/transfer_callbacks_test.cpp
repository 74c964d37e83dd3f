// An exception raised in curl's write function (the body outgrowing memory)
// reaches the caller once curl has returned, and the connection serves the
// next request; on the worker thread it becomes the job's error instead of
// ending the program.
#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <string>
#include <thread>

#include "rulka/library/client.hpp"
#include "rulka/library/worker.hpp"
#include "rulka/testing/failing_allocator.hpp"
#include "support/scripted_server.hpp"

namespace rulka::library {
namespace RULKA_UNITY_ID {

using namespace std::chrono_literals;
using rulka::testing::AllocationFailures;
using rulka::testing::AllocationRule;
using testing::ScriptedServer;

// The body grows in 16 kB pieces, doubling its room: holding 150 kB takes
// a block of 256 kB, more than the server's reply takes anywhere.
constexpr std::size_t kBody = 150'000;
constexpr std::size_t kFailFrom = 200 * 1024;

TEST(TransferCallbacks, AWriteFunctionsExceptionReachesTheCallerAndTheConnectionGoesOn) {
  ScriptedServer server;
  server.on("GET", "/big",
            [](const auto&, httplib::Response& res) { res.set_content(std::string(kBody, 'x'), "a/b"); });
  server.on("GET", "/small", [](const auto&, httplib::Response& res) { res.set_content("ok", "a/b"); });
  auto client = create_library_client(server.config());
  ASSERT_TRUE(client.has_value());
  const CancelFlag cancel{false};
  bool caught = false;
  {
    const AllocationFailures failures(AllocationRule{.fail_from_bytes = kFailFrom});
    try {
      (void)send_capped(*client, build_library_request(*client, "GET", "/big"), 1 << 20, cancel);
    } catch (const std::bad_alloc&) {
      caught = true;
    }
    EXPECT_TRUE(failures.failed());
  }
  EXPECT_TRUE(caught);
  const auto next = send_capped(*client, build_library_request(*client, "GET", "/small"), 1 << 20, cancel);
  ASSERT_TRUE(next.has_value()) << static_cast<int>(next.error());
  EXPECT_EQ(std::string(next->begin(), next->end()), "ok");
}

TEST(TransferCallbacks, OnTheWorkerThreadItIsTheJobsError) {
  ScriptedServer server;
  const std::string list = "[\"" + std::string(kBody, 'x') + "\"]";
  server.on("POST", "/rest/v1/rpc/rulka_library_list",
            [&list](const auto&, httplib::Response& res) { res.set_content(list, "application/json"); });
  LibraryWorker worker(server.config(), {}, {});
  LibraryJob job;
  job.request = request::List{"q", 0};
  std::optional<LibraryReply> reply;
  {
    const AllocationFailures failures(AllocationRule{.fail_from_bytes = kFailFrom},
                                      AllocationFailures::Threads::every_one);
    ASSERT_TRUE(worker.send(std::move(job)));
    for (int i = 0; i < 2000 && !reply; ++i) {
      std::this_thread::sleep_for(5ms);
      reply = worker.try_receive();
    }
    EXPECT_TRUE(failures.failed());
  }
  ASSERT_TRUE(reply.has_value());
  ASSERT_FALSE(reply->result.has_value());
  EXPECT_EQ(reply->result.error(), LibraryError::Invalid);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library
