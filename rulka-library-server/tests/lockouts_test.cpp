// Clients without an account that try to lock everyone else out of a single
// server (no proxy in front) by holding what it shares: the JSON body
// memory, the connection table, one address's connections. A probe must be
// answered within a second all along. Each attack is bounded in count and
// time and comes from its own loopback addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <future>

#include "rulka/library/auth.hpp"
#include "rulka/library/publications.hpp"
#include "server_fixture.hpp"

namespace rulka::library_server::testing {
namespace RULKA_UNITY_ID {

using namespace rulka::library;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

class Lockouts : public ProbedServerTest {
 protected:
  // A request sent on a connection the server has just ended fails rather
  // than ending the test program.
  Lockouts() : previous_pipe_(std::signal(SIGPIPE, SIG_IGN)) {}
  ~Lockouts() override { std::signal(SIGPIPE, previous_pipe_); }

  // Probes until `done`, at least `at_least` times: each must answer within
  // a second (more only on a machine too loaded for that when quiet).
  void probe_until(const std::atomic<bool>& done, int at_least) {
    for (int probe = 0; probe < at_least || (!done && probe < 200); ++probe) {
      std::string failure;
      const long took = timed_list(server->config(), failure);
      EXPECT_GE(took, 0) << "probe " << probe << ": " << failure;
      EXPECT_LT(took, probe_limit_.count()) << "probe " << probe;
      std::this_thread::sleep_for(milliseconds(100));
    }
  }

  void probe_times(int count) {
    const std::atomic<bool> done{true};
    probe_until(done, count);
  }

  // Sends a list on `c` and reads its whole reply; its status line, or
  // empty when the connection failed.
  static std::string list_on(RawTls& c) {
    if (!c.send(list_request())) return {};
    std::string reply = c.read_head(milliseconds(2000));
    const auto end = reply.find("\r\n\r\n");
    if (end == std::string::npos) return {};
    const auto length_at = reply.find("Content-Length: ");
    if (length_at == std::string::npos || length_at > end) return {};
    std::size_t body = reply.size() - end - 4;
    const std::size_t length = std::stoul(reply.substr(length_at + 16));
    while (body < length) {
      const std::string piece = c.read_some(length - body, milliseconds(2000));
      if (piece.empty()) return {};
      body += piece.size();
    }
    return reply.substr(0, reply.find("\r\n"));
  }

  static std::string list_request(const std::string& extra = "") {
    const std::string body = R"({"search_text":"","page_number":0})";
    return request_head("POST", "/rest/v1/rpc/rulka_library_list", "",
                        "Content-Length: " + std::to_string(body.size()) + "\r\n" + extra) +
           body;
  }

 private:
  void (*previous_pipe_)(int);
};

TEST_F(Lockouts, SlowJsonBodiesFromTwoAddressesLeaveListsAndSignInServed) {
  // 64 connections from two addresses each send nearly all of a 1 MiB JSON
  // body and then only a byte now and then: together the whole server-wide
  // JSON budget, were it given out for what they declare.
  std::vector<std::unique_ptr<RawTls>> bodies;
  std::atomic<bool> sent{false};
  std::thread attacker([&] {
    const std::string almost(1023 * 1024, ' ');
    for (int i = 0; i < 64; ++i) {
      bodies.push_back(std::make_unique<RawTls>(server->port(), i % 2 ? "127.0.0.3" : "127.0.0.2"));
      auto& c = *bodies.back();
      c.send(request_head("POST", "/rest/v1/rpc/rulka_library_list", "", "Content-Length: 1048576\r\n") + "{" + almost);
    }
    sent = true;
  });
  probe_until(sent, 5);
  attacker.join();
  // Signing in takes JSON bodies too.
  auto carol = signed_in_client("carol");
  EXPECT_TRUE(carol.session);
  probe_times(3);
  // All but a few per address were told to come back later.
  int refused = 0;
  for (auto& c : bodies) {
    const std::string reply = c->read_head(milliseconds(200));
    if (reply.starts_with("HTTP/1.1 503")) {
      ++refused;
      EXPECT_NE(reply.find("Retry-After: "), std::string::npos) << reply;
    }
  }
  EXPECT_GE(refused, 64 - 2 * 4);
}

TEST_F(Lockouts, AThousandSlowConnectionsFrom33AddressesLeaveNewClientsServed) {
  // 33 addresses in as many /24 prefixes, each at its cap of 32 connections
  // that begin a TLS handshake and go silent: more than the table of 1024.
  auto settings = test_settings(*cluster, database->name());
  settings.header_timeout_seconds = 10;
  start_server(settings);
  ASSERT_EQ(settings.max_connections, 1024u);
  ASSERT_EQ(settings.max_connections_per_address, 32u);
  const auto attack = [&] {
    std::vector<std::unique_ptr<RawTls>> silent;
    for (int a = 0; a < 33; ++a) {
      const std::string address = "127.1." + std::to_string(a) + ".1";
      for (int i = 0; i < 32; ++i) {
        silent.push_back(std::make_unique<RawTls>(server->port(), address, false));
        silent.back()->send("\x16\x03");
      }
    }
    return silent;
  };
  std::vector<std::unique_ptr<RawTls>> first;
  std::atomic<bool> opened{false};
  std::thread attacker([&] {
    first = attack();
    opened = true;
  });
  probe_until(opened, 3);
  attacker.join();
  const auto full_at = Clock::now();
  probe_times(5);
  // A full table waits far less than the 10 s header deadline: the more of
  // them wait, the sooner they are cut off (all of them would still be
  // there otherwise).
  std::this_thread::sleep_for(milliseconds(2000) - (Clock::now() - full_at));
  const auto alive = std::count_if(first.begin(), first.end(), [](const auto& c) { return !c->ended_now(); });
  EXPECT_LE(alive, static_cast<long>(first.size() * 3 / 4));
  // Again, all at once, while probes go on.
  std::vector<std::unique_ptr<RawTls>> second;
  std::atomic<bool> reopened{false};
  std::thread again([&] {
    second = attack();
    reopened = true;
  });
  probe_until(reopened, 3);
  again.join();
}

TEST_F(Lockouts, AnAddressAtItsCapIsServedInTurnAndTheOthersToldToComeBack) {
  // 32 connections from one address (an office behind one NAT address), each
  // in the middle of a request head.
  std::vector<std::unique_ptr<RawTls>> slow;
  for (int i = 0; i < 32; ++i) {
    slow.push_back(std::make_unique<RawTls>(server->port(), "127.0.0.2"));
    ASSERT_TRUE(slow.back()->ok());
    ASSERT_TRUE(slow.back()->send("POST /rest/v1/rpc/rulka_library_list HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    std::this_thread::sleep_for(milliseconds(2));  // so that their ages differ
  }
  // Slow, not just begun (a quarter second without a byte since the server
  // read their last), even where the server reads them late.
  std::this_thread::sleep_for(milliseconds(750));
  // Five more clients of that address are answered, each in the place of the
  // oldest of the slow ones, which is told to come back. They stay connected,
  // kept alive and idle, which ranks after a connection still in its head.
  std::vector<std::unique_ptr<RawTls>> probes;
  for (int probe = 0; probe < 5; ++probe) {
    const auto start = Clock::now();
    probes.push_back(std::make_unique<RawTls>(server->port(), "127.0.0.2"));
    ASSERT_TRUE(probes.back()->send(list_request()));
    EXPECT_TRUE(probes.back()->read_head(probe_limit_).starts_with("HTTP/1.1 200")) << "probe " << probe;
    EXPECT_LT(Clock::now() - start, probe_limit_) << "probe " << probe;
  }
  // The server ranks them by when it last read from each, and a loaded
  // machine may read heads sent 2 ms apart a little out of that order: five
  // of the oldest are told to come back, whichever five.
  std::vector<int> told;
  for (int i = 0; i < 32; ++i) {
    const std::string reply = slow[i]->read_head(milliseconds(100));
    if (reply.empty()) continue;
    told.push_back(i);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 503")) << i << ": " << reply;
    EXPECT_NE(reply.find("Retry-After: "), std::string::npos) << i << ": " << reply;
  }
  ASSERT_EQ(told.size(), 5u);
  EXPECT_LT(told.back(), 16) << "a young connection was taken before older ones";
  // The others are still there and finish their requests.
  for (int i = 0; i < 32; ++i) {
    if (std::ranges::find(told, i) != told.end()) continue;
    ASSERT_TRUE(slow[i]->send("apikey: sb_publishable_rulka-local-development-key-000\r\nContent-Length: 2\r\n\r\n{}"))
        << i;
    EXPECT_TRUE(slow[i]->read_head(milliseconds(2000)).starts_with("HTTP/1.1 ")) << i;
  }
}

TEST_F(Lockouts, AFullTableOfIdleClientsAndReconnectingSocketsLetsNewcomersIn) {
  // Kept-alive clients that have had their answer fill the table, and four
  // bare TCP sockets that connect again as soon as they are dropped.
  auto settings = test_settings(*cluster, database->name());
  settings.max_connections = 64;
  start_server(settings);
  std::vector<std::unique_ptr<RawTls>> idle;
  for (int i = 0; i < 64; ++i) {
    idle.push_back(
        std::make_unique<RawTls>(server->port(), "127.2." + std::to_string(i % 3) + "." + std::to_string(i)));
    ASSERT_EQ(list_on(*idle.back()), "HTTP/1.1 200 OK") << i;
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> sockets;
  for (int s = 0; s < 4; ++s) {
    sockets.emplace_back([&, s] {
      for (int tries = 0; !stop && tries < 20000; ++tries) {
        RawTls bare(server->port(), "127.3.0." + std::to_string(s + 1), false);
        while (!stop && !bare.ended_now()) std::this_thread::sleep_for(milliseconds(2));
      }
    });
  }
  std::this_thread::sleep_for(milliseconds(300));
  probe_times(8);
  // Signing in takes several requests on one connection and another for the browser.
  auto carol = signed_in_client("carol");
  EXPECT_TRUE(carol.session);
  stop = true;
  for (auto& t : sockets) t.join();
}

TEST_F(Lockouts, AClientWhoseKeptConnectionAFullTableTakesIsServedWhenItAsksAgain) {
  // A client keeps its connection after an answer, as clients do, and a
  // full table takes it for another address's newcomer before the client
  // has closed it or asked again: its next request is answered.
  auto settings = test_settings(*cluster, database->name());
  settings.max_connections = 4;
  start_server(settings);
  RawTls kept(server->port(), "127.7.0.1");
  ASSERT_EQ(list_on(kept), "HTTP/1.1 200 OK");
  // Younger idle connections fill the table.
  std::vector<std::unique_ptr<RawTls>> others;
  for (int i = 0; i < 3; ++i) {
    others.push_back(std::make_unique<RawTls>(server->port(), "127.7.1." + std::to_string(i + 1)));
    ASSERT_EQ(list_on(*others.back()), "HTTP/1.1 200 OK") << i;
  }
  RawTls newcomer(server->port(), "127.7.2.1");
  ASSERT_TRUE(newcomer.ok());
  ASSERT_TRUE(kept.ended_within(milliseconds(2000)));
  RawTls again(server->port(), "127.7.0.1");
  ASSERT_TRUE(again.ok()) << "refused before its handshake";
  EXPECT_EQ(list_on(again), "HTTP/1.1 200 OK");
}

TEST_F(Lockouts, SlowHeadsThatReconnectAtOnceCostFewHandshakes) {
  // Twice the table's worth of clients each complete a handshake, send a
  // request head a line at a time and connect again as soon as they are cut
  // off or refused: from eight addresses in as many /24s, and from 24
  // addresses of one /24 past its cap. Every handshake costs the server real
  // work: a client just cut off from a filling table is refused before its
  // handshake, for longer when it comes back to the same, and a refused
  // socket waits a second for its answer, so the storm buys few handshakes
  // while probes go on being answered.
  const struct {
    const char* what;
    int addresses;
    bool one_prefix;
  } shapes[] = {{"eight /24s", 8, false}, {"one /24", 24, true}};
  for (const auto& shape : shapes) {
    auto settings = test_settings(*cluster, database->name());
    settings.max_connections = 48;
    settings.max_connections_per_prefix = 16;
    settings.header_timeout_seconds = 2;
    start_server(settings);
    std::atomic<bool> stop{false};
    std::atomic<bool> counting{false};
    std::atomic<int> handshakes{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 96; ++t) {
      clients.emplace_back([&, t] {
        const int a = t % shape.addresses;
        const std::string address =
            shape.one_prefix ? "127.4.100." + std::to_string(a + 1) : "127.4." + std::to_string(a) + ".1";
        for (int tries = 0; !stop && tries < 5000; ++tries) {
          RawTls c(server->port(), address);
          if (!c.ok()) continue;
          if (counting) ++handshakes;
          c.send("POST /rest/v1/rpc/rulka_library_list HTTP/1.1\r\n");
          for (int line = 0; !stop && line < 100 && !c.ended_now(); ++line) {
            std::this_thread::sleep_for(milliseconds(100));
            if (!c.send("X-Slow: " + std::to_string(line) + "\r\n")) break;
          }
        }
      });
    }
    std::this_thread::sleep_for(milliseconds(1500));
    counting = true;
    const auto start = Clock::now();
    probe_times(12);
    counting = false;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    for (auto& c : clients) c.join();
    // Without the refusals each client cut off handshakes again at once: the
    // table turns over several times a second.
    EXPECT_LT(handshakes.load() / seconds, 48.0)
        << shape.what << ": " << handshakes.load() << " handshakes in " << seconds << " s";
  }
}

TEST_F(Lockouts, ALoneSlowClientCutOffIsNotHeldOff) {
  // An almost empty table keeps its whole head deadline, and a client that
  // ran past it may come straight back.
  auto settings = test_settings(*cluster, database->name());
  settings.header_timeout_seconds = 1;
  start_server(settings);
  RawTls slow(server->port(), "127.6.0.1");
  ASSERT_TRUE(slow.send("POST /rest/v1/rpc/rulka_library_list HTTP/1.1\r\n"));
  EXPECT_TRUE(slow.ended_within(milliseconds(3000)));
  RawTls again(server->port(), "127.6.0.1");
  ASSERT_TRUE(again.send(list_request()));
  EXPECT_TRUE(again.read_head(milliseconds(1000)).starts_with("HTTP/1.1 200"));
}

TEST_F(Lockouts, AnAddressPastTwiceItsCapIsToldToComeBackNotReset) {
  // A hundred kept-alive clients behind one address, past twice its cap of
  // 32, in a table with room: each is answered, the late ones told when to
  // come back.
  ASSERT_EQ(test_settings(*cluster, database->name()).max_connections_per_address, 32u);
  std::vector<std::unique_ptr<RawTls>> office;
  int listed = 0;
  int busy = 0;
  for (int i = 0; i < 100; ++i) {
    office.push_back(std::make_unique<RawTls>(server->port(), "127.0.0.11"));
    auto& c = *office.back();
    ASSERT_TRUE(c.ok()) << "client " << i << " was reset";
    ASSERT_TRUE(c.send(list_request())) << i;
    const std::string reply = c.read_head(milliseconds(2000));
    if (reply.starts_with("HTTP/1.1 200")) {
      ++listed;
    } else {
      EXPECT_TRUE(reply.starts_with("HTTP/1.1 503")) << i << ": " << reply;
      EXPECT_NE(reply.find("Retry-After: "), std::string::npos) << reply;
      ++busy;
    }
  }
  EXPECT_EQ(listed, 64);
  EXPECT_EQ(busy, 36);
}

TEST_F(Lockouts, FiftyKeptAliveClientsBehindOneAddressKeepTheirPace) {
  // An office behind one address, past its cap of connections, each client
  // keeping its connection and listing five times a second.
  ASSERT_EQ(test_settings(*cluster, database->name()).max_connections_per_address, 32u);
  // Each connects when it first lists, as a client does.
  std::vector<std::unique_ptr<RawTls>> office(50);
  std::atomic<int> failed{0};
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 5; ++t) {
    threads.emplace_back([&, t] {
      const auto start = Clock::now();
      for (int round = 1; round <= 10; ++round) {
        for (int i = t; i < 50; i += 5) {
          auto& c = office[static_cast<std::size_t>(i)];
          if (!c) c = std::make_unique<RawTls>(server->port(), "127.0.0.9");
          if (list_on(*c) == "HTTP/1.1 200 OK") {
            ++answered;
          } else {
            ++failed;
            c.reset();
          }
        }
        std::this_thread::sleep_until(start + milliseconds(200 * round));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(answered.load(), 500);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server::testing
