#pragma once
// The loopback listener that receives the browser's redirect after sign-in.
// It binds 127.0.0.1 only, on a port the system chooses; each connection
// gets one answer and is closed. A connection has one deadline for reading
// its request and writing the answer, and a cancel or the overall deadline
// ends even a connection that trickles bytes.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rulka/library/client.hpp"

namespace rulka::library {

inline constexpr std::size_t kMaxRedirectRequestBytes = 8192;
inline constexpr std::size_t kMaxAuthCodeLength = 512;

// "/rulka-auth/" + 32 lower-case hex digits of a random version-4 UUID.
std::string make_auth_path();

// The code of a redirect request "GET <auth_path>?...code=...", or nothing
// when the request is refused (wrong method or path, no query, an "error"
// piece, a piece without "=", two codes, or a code that is empty, over 512
// characters, or holds anything but ASCII letters, digits, "_" and "-").
std::optional<std::string> parse_redirect_request(std::string_view request, std::string_view auth_path);

class RedirectListener {
 public:
  static std::expected<RedirectListener, LibraryError> open();
  RedirectListener(RedirectListener&& other) noexcept;
  RedirectListener& operator=(RedirectListener&& other) noexcept;
  RedirectListener(const RedirectListener&) = delete;
  RedirectListener& operator=(const RedirectListener&) = delete;
  ~RedirectListener();

  std::uint16_t port() const { return port_; }

  // Waits for a request that parses, answering every refused one with a 400.
  // On success the accepted connection stays open for `answer`. Auth when
  // `until` passes first, Cancelled when the flag is set.
  std::expected<std::string, LibraryError> wait_for_code(std::string_view auth_path,
                                                         std::chrono::steady_clock::time_point until,
                                                         const CancelFlag& cancel,
                                                         std::chrono::milliseconds accept_pause,
                                                         std::chrono::milliseconds connection_deadline);

  // The 200 plain-text page on the accepted connection, then closes it.
  void answer(std::string_view body, std::chrono::milliseconds connection_deadline);

 private:
  RedirectListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  int fd_ = -1;
  int connection_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace rulka::library
