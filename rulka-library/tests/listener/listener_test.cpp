/*
 * Checks the loopback listener that receives the browser's redirect at the end of a sign-in, first
 * its request parser alone and then over real sockets. In the socket tests wait_for_code runs on a
 * second thread, since the test thread acts as the browser and blocks until it is answered.
 * Refused requests get a 400 inside the wait, while the one that brings a code stays open until
 * answer sends it a page. Cancel flag and deadlines are shared with the waiting thread by
 * reference or value from the test body.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "rulka/library/redirect_listener.hpp"

namespace rulka::library {
namespace RULKA_UNITY_ID {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kPath = "/rulka-auth/0123456789abcdef0123456789abcdef";

TEST(RedirectRequest, ParsingTable) {
  // Accepted requests use GET in capitals, the exact path and one code of 1 to 512 plain
  // characters, so 512 letters pass and 513 do not. An escape is fine in another parameter
  // (state=zz%20) but not in the code (ab%41). A repeated code, an error parameter beside it, or
  // an empty parameter after a trailing & refuses the whole request.
  const struct {
    std::string request;
    std::optional<std::string> code;
  } cases[] = {
      {"GET " + kPath + "?code=Ab_9-z HTTP/1.1\r\nHost: x\r\n\r\n", "Ab_9-z"},
      {"GET  " + kPath + "?state=zz%20&code=abc\r\n\r\n", "abc"},
      {"GET " + kPath + "?code=abc&\r\n\r\n", std::nullopt},
      {"GET " + kPath + "?code=abc&code=abd\r\n\r\n", std::nullopt},
      {"GET " + kPath + "?error=access_denied&code=abc\r\n\r\n", std::nullopt},
      {"GET " + kPath + "?code=ab%41\r\n\r\n", std::nullopt},
      {"GET " + kPath + "?code=\r\n\r\n", std::nullopt},
      {"GET " + kPath + "?code=" + std::string(512, 'a') + "\r\n\r\n", std::string(512, 'a')},
      {"GET " + kPath + "?code=" + std::string(513, 'a') + "\r\n\r\n", std::nullopt},
      {"POST " + kPath + "?code=abc\r\n\r\n", std::nullopt},
      {"get " + kPath + "?code=abc\r\n\r\n", std::nullopt},
      {"GET " + kPath + "x?code=abc\r\n\r\n", std::nullopt},
      {"GET " + kPath.substr(0, kPath.size() - 1) + "?code=abc\r\n\r\n", std::nullopt},
      {"GET " + kPath + "\r\n\r\n", std::nullopt},
      {"GET " + kPath + "?other\r\n\r\n", std::nullopt},
      {"GET\r\n\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_redirect_request(c.request, kPath), c.code) << c.request;
  const auto path = make_auth_path();
  // The fixed part "/rulka-auth/" has 12 characters and 32 lowercase hex digits follow, the same
  // shape as kPath.
  EXPECT_EQ(path.size(), 12u + 32u);
  EXPECT_TRUE(path.starts_with("/rulka-auth/"));
  EXPECT_EQ(path.substr(12).find_first_not_of("0123456789abcdef"), std::string::npos);
}

// Succeeds as soon as the port is listening, even before anyone accepts, which lets tests queue a
// client ahead of wait_for_code. The caller owns the descriptor and must close it.
int connect_to(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// Reads until the peer closes or an error occurs, so it returns only if the listener really ends
// the connection after its answer.
std::string read_all(int fd) {
  std::string out;
  char buffer[512];
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

std::string exchange(std::uint16_t port, const std::string& request) {
  const int fd = connect_to(port);
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
  // would end the whole test program.
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply = read_all(fd);
  close(fd);
  return reply;
}

TEST(RedirectListener, RefusesBadRequestsThenAcceptsTheCode) {
  auto listener = RedirectListener::open();
  ASSERT_TRUE(listener);
  CancelFlag cancel{false};
  auto waiting = std::async(std::launch::async, [&] {
    auto code = listener->wait_for_code(kPath, Clock::now() + 10s, cancel, 100ms, 2000ms);
    // Goes to the client whose request carried the code. That client sits in read_all until this
    // page arrives, so leaving the call out would block the last exchange below.
    listener->answer("Signed in.", 2000ms);
    return code;
  });
  // A browser may ask for an icon by itself. It gets a complete, empty 400 and the wait goes on to
  // the next connection.
  EXPECT_EQ(exchange(listener->port(), "GET /favicon.ico HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // 24 is the length of "HTTP/1.1 400 Bad Request", so just the status line is compared.
  EXPECT_EQ(exchange(listener->port(), "GET " + kPath + "?error=x HTTP/1.1\r\n\r\n").substr(0, 24),
            "HTTP/1.1 400 Bad Request");
  const std::string page = exchange(listener->port(), "GET " + kPath + "?code=good-code HTTP/1.1\r\n\r\n");
  // Content-Length 10 counts the bytes of "Signed in.", and the headers keep the page out of
  // caches and its address out of the Referer header.
  EXPECT_EQ(page,
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n"
            "Referrer-Policy: no-referrer\r\nContent-Length: 10\r\nConnection: close\r\n\r\nSigned in.");
  EXPECT_EQ(waiting.get(), "good-code");
}

TEST(RedirectListener, TricklingClientIsCutOffAtItsDeadline) {
  auto listener = RedirectListener::open();
  ASSERT_TRUE(listener);
  CancelFlag cancel{false};
  // Connects before the wait starts, so it is first in line and the listener must get rid of it
  // before it can serve the good client.
  const int trickler = connect_to(listener->port());
  std::atomic<bool> stop{false};
  // At most 40 bytes over about 2 s. The gaps of 50 ms are far shorter than the 300 ms limit, so a
  // timeout renewed by each byte would never fire; only a limit on the whole request cuts this
  // client off.
  std::thread feeder([&] {
    // One byte every 50 ms, never the end of the headers.
    for (int i = 0; i < 40 && !stop; ++i) {
      send(trickler, "G", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(50ms);
    }
  });
  auto waiting = std::async(std::launch::async, [&] {
    auto code = listener->wait_for_code(kPath, Clock::now() + 5s, cancel, 100ms, 300ms);
    listener->answer("ok", 300ms);
    return code;
  });
  // Longer than the 300 ms given to the trickler, so the good request comes after the cut-off.
  std::this_thread::sleep_for(500ms);
  // The trickler was answered with 400 after its 300 ms; the listener serves the next one.
  const std::string page = exchange(listener->port(), "GET " + kPath + "?code=next HTTP/1.1\r\n\r\n");
  EXPECT_EQ(waiting.get(), "next");
  EXPECT_TRUE(page.ends_with("\r\n\r\nok"));
  stop = true;
  // Joined before the descriptor is read out and closed, so the feeder can't write to a number
  // that has been closed or reused.
  feeder.join();
  EXPECT_EQ(read_all(trickler).substr(0, 24), "HTTP/1.1 400 Bad Request");
  close(trickler);
}

TEST(RedirectListener, CancelEndsTheWaitQuickly) {
  auto listener = RedirectListener::open();
  ASSERT_TRUE(listener);
  CancelFlag cancel{false};
  // A connected client that sends nothing must not hold the cancel up.
  const int idle = connect_to(listener->port());
  auto waiting = std::async(std::launch::async,
                            [&] { return listener->wait_for_code(kPath, Clock::now() + 30s, cancel, 100ms, 2000ms); });
  // Gives the waiting thread time to accept the idle client, so the cancel arrives while a request
  // is being read.
  std::this_thread::sleep_for(150ms);
  const auto start = Clock::now();
  cancel = true;
  EXPECT_EQ(waiting.get().error(), LibraryError::Cancelled);
  // The idle client still had most of its 2000 ms left, so ending within 400 ms shows that the
  // flag was noticed during the read and not after it.
  EXPECT_LT(Clock::now() - start, 400ms);
  close(idle);
}

TEST(RedirectListener, DeadlineGivesAuth) {
  auto listener = RedirectListener::open();
  ASSERT_TRUE(listener);
  CancelFlag cancel{false};
  // Nobody connects, so the call can run on the test's own thread. Running out of time is reported
  // as Auth, which keeps it apart from a cancel by the user.
  EXPECT_EQ(listener->wait_for_code(kPath, Clock::now() + 200ms, cancel, 100ms, 2000ms).error(), LibraryError::Auth);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library
