// What a body read into memory holds of the budget of bodies in memory: the
// storage its string takes, and what the application builds from it. A
// small application on the HTTPS layer alone tells what it was given.
#include <gtest/gtest.h>

#include <thread>

#include "https_server.hpp"
#include "server_fixture.hpp"
#include "support/test_ca.hpp"

namespace rulka::library_server::testing {
namespace RULKA_UNITY_ID {

using std::chrono::milliseconds;

// Answers with the capacity of the body's string and whether `extra` more
// bytes could be charged for it.
class BodyApp : public HttpApplication {
 public:
  BodyPlan plan(HttpRequest&) override { return BodyPlan{0, false, 4 << 20, false}; }
  std::optional<HttpResponse> admit(HttpRequest&) override { return std::nullopt; }
  HttpResponse handle(HttpRequest& request) override {
    const bool charged = request.charge_memory && request.charge_memory(extra);
    HttpResponse response;
    response.set_content(std::to_string(request.body.capacity()) + " " + (charged ? "charged" : "refused"),
                         "text/plain");
    return response;
  }
  std::atomic<std::uint64_t> extra{0};
};

class MemoryBodies : public ::testing::Test {
 protected:
  void SetUp() override {
    HttpsSettings settings;
    settings.cert_file = library::testing::shared_test_ca().cert_file();
    settings.key_file = library::testing::shared_test_ca().key_file();
    settings.memory_per_address = 3 << 20;
    settings.workers = 2;
    settings.spool_budget = &spool_;
    auto created = HttpsServer::create(settings, app_, {});
    ASSERT_TRUE(created) << created.error();
    server_ = std::move(*created);
    std::atomic<bool> ready{false};
    thread_ = std::thread([&] { server_->serve([&] { ready = true; }); });
    while (!ready) std::this_thread::sleep_for(milliseconds(1));
  }
  void TearDown() override {
    if (!server_) return;
    server_->stop();
    thread_.join();
  }

  // The reply's body to a POST of `length` bytes, sent in pieces as a
  // network brings them.
  std::string post(std::size_t length) {
    RawTls c(server_->port());
    if (!c.send("POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n"))
      return {};
    const std::string piece(16 << 10, 'b');
    for (std::size_t sent = 0; sent < length; sent += piece.size())
      if (!c.send(std::string_view(piece).substr(0, std::min(piece.size(), length - sent)))) return {};
    const std::string head = c.read_head(milliseconds(5000));
    const auto end = head.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : head.substr(end + 4);
  }

  BodyApp app_;
  SpoolBudget spool_{1 << 20};
  std::unique_ptr<HttpsServer> server_;
  std::thread thread_;
};

TEST_F(MemoryBodies, ABodyTakesNoMoreThanItsLength) {
  // A string grown by doubling would take up to twice its bytes, more than
  // was charged for them.
  for (const std::size_t length : {1000u, 100'000u, 1u << 20, 1'500'000u, 3u << 20}) {
    const std::string reply = post(length);
    ASSERT_FALSE(reply.empty()) << length;
    EXPECT_LE(std::stoull(reply), length) << length;
  }
}

TEST_F(MemoryBodies, WhatIsBuiltFromABodyIsChargedWithIt) {
  // 3 MiB for one address: a 1 MiB body and 1.5 MiB more fit, 2.5 MiB more do not.
  app_.extra = 3 << 19;
  EXPECT_TRUE(post(1 << 20).ends_with(" charged"));
  app_.extra = 5 << 19;
  EXPECT_TRUE(post(1 << 20).ends_with(" refused"));
  // What was charged went with the answer.
  app_.extra = 3 << 19;
  EXPECT_TRUE(post(1 << 20).ends_with(" charged"));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server::testing
