/*
 * Receives a browser redirect on a loopback TCP port and takes the authorization code out of it. A
 * listener is opened on a port the system picks, then waits through one connection after another
 * until a request brings a valid code for the expected path. That connection stays open in
 * connection_, so the answer shown to the user goes out on it afterwards. Sockets are non-blocking
 * and waits are short polls, which lets the loops check their deadlines, and the waiting ones the
 * cancel flag, in between.
 */
#include "rulka/library/redirect_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "rulka/base/random.hpp"

namespace rulka::library {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kBadRequest = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// Polls are sliced so a cancel is seen within this time.
constexpr std::chrono::milliseconds kSlice{100};

// The lower bound matters because poll takes a negative timeout as no limit. With 250 ms left this
// gives 100, with 40 ms left 40, and past the deadline 0.
int poll_ms(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  return static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), kSlice).count());
}

// Writes all of `data` before `until`; errors are ignored by the callers.
void write_all(int fd, std::string_view data, Clock::time_point until) {
  while (!data.empty() && Clock::now() < until) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, poll_ms(until)) <= 0) continue;
    // Without MSG_NOSIGNAL a browser that has already closed would raise SIGPIPE, which by default
    // ends the process.
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      return;
    }
    // send may take just a part; the rest goes in the next round.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Neither "%" nor "+" is allowed, so a code that passes needs no URL decoding.
bool is_code_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Invalid UTF-8 sequences become U+FFFD, as the request is decoded lossily.
std::string decode_lossy(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The lead byte gives the length: 0xE2 means 3, while a stray continuation byte such as 0x80
    // means 0 and is refused.
    std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    bool ok = len > 0 && i + len <= bytes.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    if (ok && len > 1) {
      // Shifting the mask by the length keeps the payload bits of the lead byte. For E2 82 AC it
      // keeps 0x2, and the two following bytes make that 0x82 and then 0x20AC.
      char32_t cp = c & (0x7F >> len);
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      // Refuses overlong forms, surrogates and values past U+10FFFF. C0 AF would give 0x2F, below
      // the two-byte minimum of 0x80.
      ok = cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (ok) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      // Skips one byte, not the presumed length, so valid text right after a broken sequence is
      // still found.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace

// Gives a new path for each call, ending in the 32 hex digits left when the 4 hyphens of a UUID
// are removed. parse_redirect_request turns down requests for another path.
std::string make_auth_path() {
  std::array<std::uint8_t, 16> bytes{};
  fill_random_bytes(bytes);
  std::string text = to_string(uuid_v4_from_bytes(bytes));
  std::erase(text, '-');
  return "/rulka-auth/" + text;
}

// Returns the code from a request line such as "GET <auth_path>?state=s&code=x1 HTTP/1.1", here
// "x1". Pairs may come in any order and unknown keys are skipped, but an "error" key refuses the
// request even after a code.
std::optional<std::string> parse_redirect_request(std::string_view request, std::string_view auth_path) {
  const std::string text = decode_lossy(request);
  std::string_view line = text;
  // Without a newline the whole text counts as the line, so a request that was cut off is still
  // examined.
  if (const auto lf = line.find('\n'); lf != std::string_view::npos) line = line.substr(0, lf);
  if (line.ends_with('\r')) line.remove_suffix(1);
  // Tokens split at runs of white space.
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  // Two tokens are enough; the HTTP version after them is not looked at.
  while (i < line.size() && tokens.size() < 2) {
    while (i < line.size() && is_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  if (tokens.size() < 2 || tokens[0] != "GET") return std::nullopt;
  const auto target = tokens[1];
  const auto question = target.find('?');
  if (question == std::string_view::npos || target.substr(0, question) != auth_path) return std::nullopt;
  std::string_view query = target.substr(question + 1);
  std::optional<std::string> code;
  while (true) {
    const auto amp = query.find('&');
    const auto piece = query.substr(0, amp);
    const auto eq = piece.find('=');
    // A piece without "=" refuses the whole request, which covers an empty query and a trailing
    // "&".
    if (eq == std::string_view::npos) return std::nullopt;
    const auto key = piece.substr(0, eq);
    const auto value = piece.substr(eq + 1);
    if (key == "error") return std::nullopt;
    if (key == "code") {
      // A second code is refused instead of choosing between the two.
      if (code || value.empty() || value.size() > kMaxAuthCodeLength ||
          !std::all_of(value.begin(), value.end(), is_code_char))
        return std::nullopt;
      code = std::string(value);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return code;
}

std::expected<RedirectListener, LibraryError> RedirectListener::open() {
  // Non-blocking, so that accept4 in wait_for_code returns at once and the loop can watch its
  // deadline.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(LibraryError::Network);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return std::unexpected(LibraryError::Network);
  }
  return RedirectListener(fd, ntohs(address.sin_port));
}

// The source is left with -1 for both descriptors, so its destructor closes nothing that now
// belongs here.
RedirectListener::RedirectListener(RedirectListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), connection_(std::exchange(other.connection_, -1)), port_(other.port_) {}

RedirectListener& RedirectListener::operator=(RedirectListener&& other) noexcept {
  // Without this check a self-move would close the descriptors the object goes on holding.
  if (this != &other) {
    if (connection_ >= 0) close(connection_);
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    connection_ = std::exchange(other.connection_, -1);
    port_ = other.port_;
  }
  return *this;
}

RedirectListener::~RedirectListener() {
  if (connection_ >= 0) close(connection_);
  if (fd_ >= 0) close(fd_);
}

// Reaching `until` gives Auth, a cancel gives Cancelled and a lasting accept failure gives
// Network. A request without a usable code, such as one for a page icon, is answered with 400 and
// the wait goes on.
std::expected<std::string, LibraryError> RedirectListener::wait_for_code(
    std::string_view auth_path, Clock::time_point until, const CancelFlag& cancel,
    std::chrono::milliseconds accept_pause, std::chrono::milliseconds connection_deadline) {
  while (true) {
    if (Clock::now() >= until) return std::unexpected(LibraryError::Auth);
    if (cancel.load(std::memory_order_relaxed)) return std::unexpected(LibraryError::Cancelled);
    const int connection = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) {
      // These mean that no connection is ready, a signal came in, or the client left before it was
      // accepted; none of them ends the wait.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) {
        // Waits for the next connection, at most one pause.
        pollfd p{fd_, POLLIN, 0};
        poll(&p, 1,
             static_cast<int>(std::min({accept_pause, kSlice,
                                        std::chrono::duration_cast<std::chrono::milliseconds>(
                                            until - Clock::now() + std::chrono::milliseconds(1))})
                                  .count()));
        continue;
      }
      return std::unexpected(LibraryError::Network);
    }
    // One deadline covers the whole request: a client trickling bytes is
    // cut off at it, and a cancel is seen between reads.
    const auto connection_until = std::min(Clock::now() + connection_deadline, until);
    std::string request;
    std::array<char, 1024> piece{};
    std::optional<LibraryError> stop;
    // Reading stops at the blank line that ends the headers or at the size cap; a body is not
    // waited for.
    while (request.size() < kMaxRedirectRequestBytes && request.find("\r\n\r\n") == std::string::npos) {
      if (cancel.load(std::memory_order_relaxed)) {
        stop = LibraryError::Cancelled;
        break;
      }
      if (Clock::now() >= connection_until) break;
      pollfd p{connection, POLLIN, 0};
      if (poll(&p, 1, poll_ms(connection_until)) <= 0) continue;
      // Limits the read so that the request never grows past the cap.
      const std::size_t room = std::min(piece.size(), kMaxRedirectRequestBytes - request.size());
      const ssize_t n = recv(connection, piece.data(), room, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // When the peer closes or the read fails, what has arrived so far is still parsed.
      if (n <= 0) break;
      request.append(piece.data(), static_cast<std::size_t>(n));
    }
    if (stop) {
      ::close(connection);
      return std::unexpected(*stop);
    }
    if (auto code = parse_redirect_request(request, auth_path)) {
      // Left open for answer, which closes it. Call answer before waiting again, because the next
      // success overwrites this descriptor.
      connection_ = connection;
      return std::move(*code);
    }
    // Gets a deadline of its own, since reading the request may have used up the earlier one.
    write_all(connection, kBadRequest, Clock::now() + connection_deadline);
    ::close(connection);
  }
}

// Does nothing unless wait_for_code left a connection, so a second call has no effect. A failed
// send is not reported, and the connection is closed either way.
void RedirectListener::answer(std::string_view body, std::chrono::milliseconds connection_deadline) {
  if (connection_ < 0) return;
  std::string reply =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n"
      "Referrer-Policy: no-referrer\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  reply.append(body);
  write_all(connection_, reply, Clock::now() + connection_deadline);
  ::close(connection_);
  connection_ = -1;
}

}  // namespace rulka::library
