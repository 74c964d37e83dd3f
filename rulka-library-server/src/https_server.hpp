#pragma once
// HTTPS/1.1 on a few event-loop threads and a pool of worker threads.
//
// A loop does everything that waits on a client: accepting, the TLS
// handshake, reading headers and bodies, writing replies and holding idle
// keep-alive connections. A slow or idle client therefore costs a socket
// and a few kilobytes, never a thread. Workers get a request only once it
// is whole and hand back a whole reply (its body in memory or in a spool
// file) for the loop to send. Each loop keeps the connections it accepted;
// the caps and the memory budget count across loops.
//
// Every wait on a client has a deadline:
//   - handshake and headers: `header_timeout` from the accept, or from the
//     first byte of a request on a kept-alive connection;
//   - bodies, both ways: after a grace of `header_timeout`, at least
//     `min_bytes_per_second` on average since the body began, and never
//     `stall_timeout` without a byte;
//   - an idle kept-alive connection: `keep_alive_timeout`.
// The header deadline shrinks as the connection table fills. Connections
// are capped in all, per client address and per address prefix, and
// bodies read into memory are charged as they arrive against budgets of
// the same scopes (admission.hpp): over a cap a newcomer takes the place
// of the connection or body that holds the most for the least, and a
// connection that is let in over a cap, or evicted while it can still be
// answered, gets 503 with Retry-After.
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rulka::library_server {

// Bytes that spool files may hold at once; a file reserves its size first.
class SpoolBudget {
 public:
  explicit SpoolBudget(std::uint64_t limit) : limit_(limit) {}
  bool reserve(std::uint64_t bytes);
  void release(std::uint64_t bytes);
  std::uint64_t in_use() const { return used_.load(); }

 private:
  std::uint64_t limit_;
  std::atomic<std::uint64_t> used_{0};
};

// An unlinked temporary file that holds one body, written once from the
// start and read at any offset. Its reservation is released with it.
class SpoolFile {
 public:
  // A file in `folder` that may grow to `capacity` bytes, or nothing when
  // the budget is spent or the file cannot be made.
  static std::optional<SpoolFile> create(const std::string& folder, SpoolBudget& budget, std::uint64_t capacity);
  SpoolFile(SpoolFile&& other) noexcept;
  SpoolFile& operator=(SpoolFile&& other) noexcept;
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;
  ~SpoolFile();

  std::uint64_t size() const { return size_; }
  // Appends; false past the capacity or on a write error.
  bool append(const char* data, std::size_t length);
  // Whether an append failed for want of space on the file system.
  bool out_of_space() const { return out_of_space_; }
  // Up to `length` bytes from `offset`; 0 at the end, -1 on error.
  long read_at(std::uint64_t offset, char* out, std::size_t length) const;

 private:
  SpoolFile(int fd, SpoolBudget* budget, std::uint64_t capacity) : fd_(fd), budget_(budget), capacity_(capacity) {}
  int fd_ = -1;
  SpoolBudget* budget_ = nullptr;
  std::uint64_t capacity_ = 0;
  std::uint64_t size_ = 0;
  bool out_of_space_ = false;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  int route = 0;  // the application's own label, set when it plans the body
  std::string method;
  std::string path;    // percent-decoded, without the query
  HeaderList query;    // decoded pairs, in order
  HeaderList headers;  // names in lower case
  std::string peer;    // the client's address
  std::optional<std::uint64_t> content_length;
  std::string body;                  // a body read into memory
  std::optional<SpoolFile> spooled;  // a body read into a spool file
  std::vector<std::string> matches;  // set by the application's router
  // For a body in memory: charges `bytes` more (what the application builds
  // from the body) to the budget of bodies in memory until the answer is
  // sent; false when there is no room for them, to be answered 503.
  std::function<bool(std::uint64_t bytes)> charge_memory;

  const std::string* header(std::string_view lower_name) const;
  bool has_param(std::string_view name) const;
  // The first value of a query parameter, empty when absent.
  std::string param(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  HeaderList headers;
  std::string body;
  std::optional<SpoolFile> file;  // sent instead of `body` when present
  bool close = false;             // end the connection after this reply

  void set_content(std::string content, std::string_view type);
};

// Reads a request head (the request line and the header lines, without the
// empty line that ends them) into `request`: method, decoded path and query,
// header names in lower case, the declared length. 0, or the status that
// refuses it (400 for anything malformed, a control character or a NUL
// included, raw or percent-encoded). `keep_alive` tells whether the
// connection may carry another request after this one.
int parse_request_head(std::string_view head, HttpRequest& request, bool& keep_alive);

// What to do with a request's body, decided from its headers.
struct BodyPlan {
  int refuse = 0;            // answer with this status without the body; 0: read it
  bool to_spool = false;     // into a spool file rather than memory
  std::uint64_t limit = 0;   // a longer declared body is refused with 413
  bool admit_first = false;  // ask admit() on a worker before reading it
};

class HttpApplication {
 public:
  virtual ~HttpApplication() = default;
  // On the loop thread after the headers; must not block.
  virtual BodyPlan plan(HttpRequest& request) = 0;
  // On a worker before the body is read, when the plan asks; a reply refuses.
  virtual std::optional<HttpResponse> admit(HttpRequest& request) = 0;
  // On a worker with the whole body.
  virtual HttpResponse handle(HttpRequest& request) = 0;
};

// The answer for a status the server or application refuses with: a JSON
// object naming the error. A 503 says when to try again (Retry-After).
HttpResponse error_response(int status, bool close = false);
// 507 with Retry-After: the server's storage is full for now, which a
// client tells from a quota (507 without Retry-After).
HttpResponse out_of_space_response(bool close = false);

struct HttpsSettings {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;  // 0: any free port
  std::string cert_file;
  std::string key_file;
  std::chrono::milliseconds header_timeout{10000};
  std::chrono::milliseconds keep_alive_timeout{15000};
  std::chrono::milliseconds stall_timeout{5000};
  std::uint32_t min_bytes_per_second = 8192;  // 0: no rate rule
  std::uint32_t max_connections = 1024;
  std::uint32_t max_connections_per_address = 32;  // 0: no cap
  std::uint32_t max_connections_per_prefix = 256;  // per /24 or /64; 0: no cap
  std::uint64_t memory_body_budget = 64ull << 20;  // bodies read into memory, all connections
  std::uint64_t memory_per_address = 4ull << 20;   // ... of one client address (0: no cap)
  std::uint64_t memory_per_prefix = 16ull << 20;   // ... of one address prefix (0: no cap)
  std::uint32_t workers = 16;
  std::string spool_folder = "/tmp";
  SpoolBudget* spool_budget = nullptr;  // shared with the application's own spool files
};

// One line per answer: method, path, status. Never queries, headers or
// bodies (they hold tokens, codes and keys).
using HttpLog = std::function<void(const std::string& line)>;

class HttpsServer {
 public:
  // Loads the certificate, binds and listens; serves nothing yet.
  static std::expected<std::unique_ptr<HttpsServer>, std::string> create(HttpsSettings settings, HttpApplication& app,
                                                                         HttpLog log);
  ~HttpsServer();
  int port() const { return port_; }
  // "https://address:port" of the bound socket.
  std::string url() const;
  // Runs the loop and the workers until stop(); `ready` is called once the
  // loop runs.
  void serve(const std::function<void()>& ready);
  bool running() const { return running_.load(); }
  void stop();

  struct State;
  struct Loop;

 private:
  HttpsServer() = default;
  std::unique_ptr<State> state_;
  int port_ = 0;
  std::atomic<bool> running_{false};
};

}  // namespace rulka::library_server
