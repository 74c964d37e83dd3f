// Slow, silent, crowding and malformed clients: they cost the server a
// socket each, never a thread, and get cut off at their deadlines. Deadlines
// are short here (seconds) so the tests stay quick.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "rulka/library/auth.hpp"
#include "rulka/library/publications.hpp"
#include "server_fixture.hpp"
#include "support/test_ca.hpp"

namespace rulka::library_server::testing {
namespace RULKA_UNITY_ID {

using namespace rulka::library;
using std::chrono::milliseconds;

class HostileClients : public ProbedServerTest {
 protected:
  // Milliseconds a list through a fresh client takes, or -1 on failure
  // (said as part of the test's failure).
  long timed_list() {
    std::string failure;
    const long took = library_server::testing::timed_list(server->config(), failure);
    if (took < 0) ADD_FAILURE() << "list: " << failure;
    return took;
  }

  std::string status_of(const std::string& reply) { return reply.substr(0, 12); }
};

TEST_F(HostileClients, TheServerPicksTheCheapKeyExchangeWhateverTheClientPrefers) {
  // The group the server settles on for clients that prefer costlier curves
  // (a key share for P-384 or P-521 first), and one with nothing else.
  const struct {
    const char* offered;
    const char* chosen;  // empty: no handshake
  } cases[] = {
      {"P-384:P-521:X25519:P-256", "x25519"},
      {"P-521:P-256", "secp256r1"},
      {"P-384:P-521", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offered);
    for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
      RawTls tls(server->port(), "127.0.0.1", true, c.offered, version);
      EXPECT_EQ(tls.ok(), *c.chosen != 0) << version;
      EXPECT_EQ(tls.group(), c.chosen) << version;
    }
  }
}

TEST_F(HostileClients, FortySlowClientsLeaveAProbeAnsweredWithinASecond) {
  auto settings = test_settings(*cluster, database->name());
  settings.threads = 4;
  settings.header_timeout_seconds = 3;
  settings.max_connections_per_address = 64;
  start_server(settings);

  // Kept-alive connections that had their answer and now sit idle: more of
  // them than there are threads.
  std::vector<std::unique_ptr<RawTls>> idle;
  for (int i = 0; i < 10; ++i) {
    idle.push_back(std::make_unique<RawTls>(server->port()));
    ASSERT_TRUE(idle.back()->send(request_head("GET", "/nowhere")));
    EXPECT_EQ(status_of(idle.back()->read_head(milliseconds(5000))), "HTTP/1.1 404");
  }
  // Forty clients that send their headers a byte at a time.
  std::vector<std::unique_ptr<RawTls>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<RawTls>(server->port()));
    ASSERT_TRUE(slow.back()->ok());
  }
  std::atomic<bool> stop{false};
  std::thread dripper([&] {
    const std::string head = request_head("GET", "/rest/v1/rpc/rulka_library_list");
    for (std::size_t i = 0; !stop && i < head.size(); ++i) {
      for (auto& c : slow) c->send(head.substr(i, 1));
      std::this_thread::sleep_for(milliseconds(250));
    }
  });
  for (int probe = 0; probe < 5; ++probe) {
    const long took = timed_list();
    EXPECT_GE(took, 0) << "probe " << probe;
    EXPECT_LT(took, probe_limit_.count()) << "probe " << probe;
  }
  stop = true;
  dripper.join();
  // Past their header deadline every slow client has been cut off.
  for (auto& c : slow) EXPECT_TRUE(c->ended_within(milliseconds(4000)));
  // And an idle connection still serves a request.
  ASSERT_TRUE(idle.front()->send(request_head("GET", "/nowhere")));
  EXPECT_EQ(status_of(idle.front()->read_head(milliseconds(5000))), "HTTP/1.1 404");
}

TEST_F(HostileClients, ConnectionsPerAddressAreCappedByEndingTheOldest) {
  auto settings = test_settings(*cluster, database->name());
  settings.max_connections_per_address = 8;
  start_server(settings);
  // Eight silent connections from one address, then four more: four of the
  // older ones make room for them.
  std::vector<std::unique_ptr<RawTls>> crowd;
  for (int i = 0; i < 8; ++i) crowd.push_back(std::make_unique<RawTls>(server->port(), "127.0.0.2", false));
  // Stalled (a quarter second without a byte since the server took them
  // in), with room for a server that takes them in late on a loaded machine.
  std::this_thread::sleep_for(milliseconds(750));
  for (int i = 0; i < 4; ++i) crowd.push_back(std::make_unique<RawTls>(server->port(), "127.0.0.2", false));
  // Four of the first eight (which of them the server took in first, is its
  // own affair), none of the last.
  const auto ended_of_first = [&] {
    int n = 0;
    for (std::size_t i = 0; i < 8; ++i) n += crowd[i]->ended_now() ? 1 : 0;
    return n;
  };
  // Ended as soon as the server gets to them, and no more after that.
  const auto until = std::chrono::steady_clock::now() + milliseconds(3000);
  while (ended_of_first() < 4 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(milliseconds(50));
  std::this_thread::sleep_for(milliseconds(300));
  const int ended = ended_of_first();
  for (std::size_t i = 8; i < crowd.size(); ++i) EXPECT_FALSE(crowd[i]->ended_now()) << i;
  EXPECT_EQ(ended, 4);
  // Another address is served meanwhile.
  EXPECT_GE(timed_list(), 0);
}

TEST_F(HostileClients, SlowUploadsAreCutOffAndDoNotHoldDownloads) {
  auto settings = test_settings(*cluster, database->name());
  settings.transfer_slots = 1;
  settings.threads = 3;
  settings.header_timeout_seconds = 1;
  settings.min_bytes_per_second = 1000;
  start_server(settings);
  auto alice = signed_in_client("alice");
  CancelFlag cancel{false};
  const std::string png = test_png();
  ASSERT_TRUE(publish_project(
      alice, PublicationDraft{"Chair", "A", "S", {}, "CC0", *parse_uuid("6ba7b810-9dad-41d1-80b4-00c04fd430c8")},
      std::vector<std::uint8_t>(1000, 7), std::vector<std::uint8_t>(png.begin(), png.end()), cancel));
  auto listed = list_publications(alice, "", 0, cancel);
  ASSERT_TRUE(listed && listed->size() == 1);
  const Record record = listed->front();

  // Four uploads that send their bodies at 10 bytes a second.
  const std::string folder = reserve(alice);
  std::vector<std::unique_ptr<RawTls>> uploads;
  for (int i = 0; i < 4; ++i) {
    uploads.push_back(std::make_unique<RawTls>(server->port()));
    ASSERT_TRUE(
        uploads.back()->send(request_head("POST", "/storage/v1/object/rulka-public/" + folder + "/project.astevarulka",
                                          alice.session->access_token, "Content-Length: 100000\r\n")));
  }
  std::atomic<bool> stop{false};
  std::thread dripper([&] {
    while (!stop) {
      for (auto& c : uploads) c->send("x");
      std::this_thread::sleep_for(milliseconds(100));
    }
  });
  // Downloads go on meanwhile, though there is a single transfer slot.
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto anonymous = new_client();
    EXPECT_TRUE(download_library_file(anonymous, record, false, cancel));
    EXPECT_LT(std::chrono::steady_clock::now() - start, probe_limit_);
  }
  // Below the minimum rate past the grace second, each upload gets 408
  // (read once the dripping stopped: a TLS connection is not for two threads).
  stop = true;
  dripper.join();
  for (auto& c : uploads) EXPECT_EQ(status_of(c->read_head(milliseconds(4000))), "HTTP/1.1 408");
}

TEST_F(HostileClients, ClientsLeavingMidReplyLeaveTheServerServing) {
  auto alice = signed_in_client("alice");
  CancelFlag cancel{false};
  const std::string png = test_png();
  ASSERT_TRUE(publish_project(
      alice, PublicationDraft{"Big", "A", "S", {}, "CC0", *parse_uuid("6ba7b810-9dad-41d1-80b4-00c04fd430c8")},
      std::vector<std::uint8_t>(8 << 20, 1), std::vector<std::uint8_t>(png.begin(), png.end()), cancel));
  auto listed = list_publications(alice, "", 0, cancel);
  ASSERT_TRUE(listed && listed->size() == 1);
  // Clients that ask for the package and hang up at once: the server's
  // writes meet a closed connection.
  for (int i = 0; i < 3; ++i) {
    RawTls c(server->port());
    ASSERT_TRUE(c.send(request_head("GET", "/storage/v1/object/public/rulka-public/" + listed->front().package_path)));
  }
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_GE(timed_list(), 0);
}

TEST_F(HostileClients, ADownloadReadInBurstsAboveTheMinimumRateGetsThrough) {
  // The kernel takes megabytes of a reply at once and lets the server write
  // again only once a good part of them has gone, and a client limiting its
  // rate (curl's --limit-rate) reads at full speed and then pauses until
  // its average is down: seconds go by without a write or an
  // acknowledgement while the client keeps well above the minimum rate.
  auto settings = test_settings(*cluster, database->name());
  settings.io_timeout_seconds = 1;
  settings.header_timeout_seconds = 1;
  settings.min_bytes_per_second = 64 << 10;
  start_server(settings);
  auto alice = signed_in_client("alice");
  CancelFlag cancel{false};
  const std::string png = test_png();
  constexpr std::size_t kSize = 16 << 20;
  ASSERT_TRUE(publish_project(
      alice, PublicationDraft{"Big", "A", "S", {}, "CC0", *parse_uuid("6ba7b810-9dad-41d1-80b4-00c04fd430c8")},
      std::vector<std::uint8_t>(kSize, 3), std::vector<std::uint8_t>(png.begin(), png.end()), cancel));
  auto listed = list_publications(alice, "", 0, cancel);
  ASSERT_TRUE(listed && listed->size() == 1);
  const std::string get = request_head("GET", "/storage/v1/object/public/rulka-public/" + listed->front().package_path);
  // One that asks and then takes nothing more is still cut off.
  RawTls stalled(server->port());
  ASSERT_TRUE(stalled.send(get));
  RawTls c(server->port());
  ASSERT_TRUE(c.send(get));
  std::string reply = c.read_head(milliseconds(5000));
  ASSERT_TRUE(reply.starts_with("HTTP/1.1 200")) << reply;
  const auto head_end = reply.find("\r\n\r\n") + 4;
  std::size_t body = reply.size() - head_end;
  const auto read_until = [&](std::size_t until) {
    while (body < until) {
      const std::string piece = c.read_some(1 << 16, milliseconds(2000));
      if (piece.empty()) return false;
      body += piece.size();
    }
    return true;
  };
  // 2 MiB at once, then three seconds of nothing: three times the stall
  // timeout, a tenth of what the minimum rate allows for 2 MiB...
  ASSERT_TRUE(read_until(2 << 20)) << "ended after " << body;
  std::this_thread::sleep_for(milliseconds(3000));
  // ... then 256 KiB a second for two seconds...
  const auto start = std::chrono::steady_clock::now();
  for (int tick = 1; tick <= 40; ++tick) {
    ASSERT_TRUE(read_until((2 << 20) + static_cast<std::size_t>(tick) * (256 << 10) / 20)) << "ended after " << body;
    std::this_thread::sleep_until(start + milliseconds(50 * tick));
  }
  // ... and the rest as fast as it comes: all of it is there.
  read_until(kSize);
  EXPECT_EQ(body, kSize);
  std::size_t stalled_got = 0;
  for (std::string piece; !(piece = stalled.read_some(1 << 16, milliseconds(2000))).empty();)
    stalled_got += piece.size();
  EXPECT_LT(stalled_got, kSize);
}

TEST_F(HostileClients, BodiesOfUnknownLengthNeedALength) {
  const std::string chunked = "Transfer-Encoding: chunked\r\n";
  for (const std::string path :
       {"/storage/v1/object/rulka-public/a/b/project.astevarulka", "/rest/v1/rpc/rulka_library_list"}) {
    RawTls c(server->port());
    ASSERT_TRUE(c.send(request_head("POST", path, "", chunked) + "5\r\nhello\r\n0\r\n\r\n"));
    EXPECT_EQ(status_of(c.read_head(milliseconds(5000))), "HTTP/1.1 411") << path;
  }
}

TEST_F(HostileClients, NulBytesAndDeepNestingAreRefused) {
  auto alice = signed_in_client("alice");
  const std::string folder = reserve(alice);
  const auto send = [&](const std::string& request) {
    RawTls c(server->port());
    c.send(request);
    return status_of(c.read_head(milliseconds(5000)));
  };
  // A NUL in a name, a query or a body is refused, not cut off there.
  const std::string body = "x";
  EXPECT_EQ(send(request_head("POST", "/storage/v1/object/rulka-public/" + folder + "/project.astevarulka%00.exe",
                              alice.session->access_token, "Content-Length: 1\r\n") +
                 body),
            "HTTP/1.1 400");
  EXPECT_EQ(send(request_head("GET", "/auth/v1/authorize?provider=google%00x")), "HTTP/1.1 400");
  const std::string list = R"({"search_text":"","page_number":0})";
  const std::string with_nul = list + std::string(1, '\0') + "junk";
  EXPECT_EQ(send(request_head("POST", "/rest/v1/rpc/rulka_library_list", "",
                              "Content-Length: " + std::to_string(with_nul.size()) + "\r\n") +
                 with_nul),
            "HTTP/1.1 400");
  const std::string token_body = R"({"refresh_token":"abc)" + std::string(1, '\0') + R"("})";
  EXPECT_EQ(send(request_head("POST", "/auth/v1/token?grant_type=refresh_token", "",
                              "Content-Length: " + std::to_string(token_body.size()) + "\r\n") +
                 token_body),
            "HTTP/1.1 400");
  auto owner = database->owner();
  EXPECT_EQ(owner.call("SELECT count(*) FROM library.objects", {}).value(), "0");

  // Nesting: 32 levels reach the database, deeper is refused before it.
  const auto nested = [&](int depth) {
    const std::string deep =
        R"({"search_text":"","page_number":0,"x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    return send(request_head("POST", "/rest/v1/rpc/rulka_library_list", "",
                             "Content-Length: " + std::to_string(deep.size()) + "\r\n") +
                deep);
  };
  EXPECT_EQ(nested(32), "HTTP/1.1 200");
  EXPECT_EQ(nested(33), "HTTP/1.1 400");
  EXPECT_EQ(nested(100000), "HTTP/1.1 400");
}

TEST_F(HostileClients, TheLogNamesTheRealAddressOnceListening) {
  const auto lines = server->log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(),
            "listening on https://127.0.0.1:" + std::to_string(server->port()) + " with the development sign-in");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server::testing
