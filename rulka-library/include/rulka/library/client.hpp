#pragma once
// What every library call stands on: the back-end configuration, the seven
// error kinds, and the client that holds the configuration, the sign-in
// session and the HTTPS connection.
//
// The built-in configuration comes from build settings (RULKA_LIBRARY_URL,
// RULKA_LIBRARY_PUBLISHABLE_KEY, RULKA_LIBRARY_KEY_PREFIX,
// RULKA_LIBRARY_PROVIDERS); by default it points at a local back end
// (scripts/library-server). RULKA_SUPABASE_URL and
// RULKA_SUPABASE_PUBLISHABLE_KEY override the first two at run time, and
// RULKA_LIBRARY_CA_FILE names a PEM file of roots that replaces the system's
// (for tests and a local back end; verification is never turned off).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/base/codec.hpp"
#include "rulka/library/records.hpp"

namespace rulka::library {

struct Config {
  std::string url;  // an https origin without a path
  std::string publishable_key;
  std::vector<std::string> providers;  // only "google" and "github" mean anything
  // Not part of the JSON form: the roots that replace the system's.
  std::optional<std::string> ca_file;
  friend bool operator==(const Config&, const Config&) = default;
};

// OutOfSpace: the back end's storage is full for now (507 with Retry-After),
// as opposed to a limit of the user's (Quota). Busy: reached, and told to
// come back (503 or 429 with Retry-After). TooSlow: the link carried too
// little for too long (the back end's 408, or an upload that stopped
// draining).
enum class LibraryError : std::uint8_t {
  NotConfigured,
  Network,
  Auth,
  Permission,
  Quota,
  Invalid,
  Cancelled,
  OutOfSpace,
  Busy,
  TooSlow
};

// The back end turning the request down, as opposed to not being reached.
inline bool is_refusal(LibraryError error) {
  return error == LibraryError::Auth || error == LibraryError::Permission || error == LibraryError::Invalid;
}

// What the back end said with the last refusal: its status, its own words
// (read as plain text, bounded, printable only) and when to try again.
struct ServerRefusal {
  long status = 0;
  std::string message;
  std::optional<std::uint32_t> retry_after_seconds;
  friend bool operator==(const ServerRefusal&, const ServerRefusal&) = default;
};
inline constexpr std::size_t kRefusalBodyCap = 4096;
// The back end's least rate for a body either way: a transfer slower than
// this is ended, and the too-slow message names it.
inline constexpr std::uint32_t kLibraryMinimumBytesPerSecond = 8192;
inline constexpr std::size_t kRefusalMessageChars = 200;

// "library-not-configured", "library-network-error", ... "library-cancelled",
// "library-out-of-space-error", "library-busy-error", "library-too-slow-error".
std::string_view library_error_message_id(LibraryError error);

// The message id of a failed job: that of its error, except that a request
// the back end itself turned down as bad (400, 422) is said to be refused
// rather than a download being invalid.
std::string_view library_failure_message_id(LibraryError error, const ServerRefusal& refusal);

// The JSON form: an object with "url", "publishable_key" and optional
// "providers" (a repeated key fails), or an array of the three in order
// (the third optional); nothing but whitespace after it.
std::optional<Config> parse_library_config(std::string_view text);

// The build's configuration text.
std::string_view builtin_library_config_text();
// The publishable-key prefix every key must start with.
std::string_view library_key_prefix();

// The built-in configuration with the environment's overrides. No side
// effects; cheap enough to call every frame.
std::optional<Config> load_library_config();

// A request's cancel flag: the interface thread sets it, the worker reads it.
using CancelFlag = std::atomic<bool>;

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// The connection to the back end (a libcurl handle, reused between requests).
struct HttpConnection;
struct HttpConnectionDeleter {
  void operator()(HttpConnection* connection) const;
};

struct LibraryClient {
  Config config;  // `url` without trailing "/"
  std::optional<Session> session;
  std::chrono::steady_clock::time_point session_obtained_at{};
  std::unique_ptr<HttpConnection, HttpConnectionDeleter> http_client;
  MonotonicClock clock = [] { return std::chrono::steady_clock::now(); };
  // Set by each request that the back end refused, cleared by each sent.
  ServerRefusal last_refusal;
  // An upload or download stops after this long without a byte reaching the
  // other side (tests shorten it).
  std::chrono::milliseconds stall_limit{30000};
};

// A signed-out client of a validated configuration; sends nothing.
std::expected<LibraryClient, LibraryError> create_library_client(Config config);

// Revokes the session on the back end, then drops both tokens whatever the
// answer; the error says the back end could not be told (the session then
// lives on there until it expires). Signed out already: nothing is sent.
std::expected<void, LibraryError> sign_out(LibraryClient& client, const CancelFlag& cancel);

Sha256Digest sha256_digest(std::span<const std::uint8_t> bytes);
// 64 lower-case hex digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// How long a request may take: JSON calls have 30 s in all; storage
// transfers (up to 20 MiB) stop only after 30 s without progress.
enum class TimeLimit : std::uint8_t { Whole, WithoutProgress };

struct HttpRequest {
  std::string method;  // "GET", "POST" or "DELETE"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
  TimeLimit time_limit = TimeLimit::Whole;
  // Sent once more by itself after a Busy answer's wait: only requests that
  // do the same again (reads, withdrawing, storing and deleting files).
  bool repeatable = false;
};
// The longest Busy wait that is waited out for a repeatable request.
inline constexpr std::uint32_t kBusyRetryMaxSeconds = 10;

inline constexpr std::size_t kJsonReplyCap = 1 << 20;
inline constexpr std::size_t kUploadReplyCap = 64 << 10;
inline constexpr std::size_t kPackageLimit = 20 << 20;
inline constexpr std::size_t kThumbnailLimit = 256 << 10;

// URL = the client's url + `path`; "apikey" always; "Authorization: Bearer"
// while signed in, except under "/storage/v1/object/public/".
HttpRequest build_library_request(const LibraryClient& client, std::string_view method, std::string_view path);

// Sends `request` and returns the body of a 2xx reply of at most `cap`
// bytes. The cancel flag is checked before sending and while the transfer
// runs, in both directions. The body of any other reply is read as text
// (at most kRefusalBodyCap bytes) into the client's `last_refusal`. An upload
// is judged by what the other side took off the socket, not by what was
// handed to it.
std::expected<std::vector<std::uint8_t>, LibraryError> send_capped(LibraryClient& client, const HttpRequest& request,
                                                                   std::size_t cap, const CancelFlag& cancel);

// A JSON body (compact, keys in byte order) out, a JSON value back; an
// empty reply is null.
std::expected<JsonValue, LibraryError> call_library_json(LibraryClient& client, std::string_view method,
                                                         std::string_view path, const JsonValue& body,
                                                         const CancelFlag& cancel, bool repeatable = false);

}  // namespace rulka::library
