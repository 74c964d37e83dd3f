// Library requests over libcurl. Verification of the server certificate
// and of its host name is always on; a configured CA file only replaces the
// trusted roots.
#include <curl/curl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "rulka/base/callback_guard.hpp"
#include "rulka/base/utf8.hpp"
#include "rulka/format/json/json.hpp"
#include "rulka/library/client.hpp"

namespace rulka::library {

namespace {

LibraryError error_for_status(long status, bool retry_after);

}  // namespace

struct HttpConnection {
  CURL* handle = nullptr;
  // The socket curl opened last and still holds (connections are reused
  // between requests), for its send queue.
  int socket = -1;
};

void HttpConnectionDeleter::operator()(HttpConnection* connection) const {
  if (connection && connection->handle) curl_easy_cleanup(connection->handle);
  delete connection;
}

std::expected<LibraryClient, LibraryError> make_checked_client(Config config);

namespace {

constexpr long kConnectTimeoutSeconds = 8;
constexpr long kRequestSeconds = 30;
constexpr std::size_t kReadPiece = 16384;

bool global_init() {
  static const bool ok = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  return ok;
}

struct Transfer {
  const CancelFlag* cancel = nullptr;
  std::size_t cap = 0;
  CURL* handle = nullptr;
  std::vector<std::uint8_t> body;
  // Why the transfer was stopped from a callback, if it was.
  std::optional<LibraryError> stopped;
  // An exception a callback met (the body outgrowing memory): it stops the
  // transfer and is thrown again once curl has returned.
  CallbackGuard guard;
  long status = 0;
  bool headers_done = false;
  // The body of a refusal, read as text up to kRefusalBodyCap.
  bool refused = false;
  std::string refusal_body;
  // Progress as the other side sees it: bytes it took off the socket (an
  // upload's, less what still waits in the send queue) and received; the
  // most so far.
  std::chrono::milliseconds stall_limit{30000};
  const int* socket = nullptr;  // the connection's, -1 while there is none
  bool judge_progress = false;
  std::int64_t delivered = -1;
  std::chrono::steady_clock::time_point last_progress{};
};

// Runs at the end of each header block; 1xx blocks are interim.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (n == 2 && data[0] == '\r' && data[1] == '\n') {
    long status = 0;
    curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return n;
    t.status = status;
    t.headers_done = true;
    if (status < 200 || status > 299) {
      // The body of an error status is read, bounded, for the server's words.
      t.refused = true;
      return n;
    }
    curl_off_t declared = -1;
    curl_easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    if (declared >= 0 && static_cast<std::uint64_t>(declared) > t.cap) {
      t.stopped = LibraryError::Invalid;
      return 0;
    }
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t.cancel->load(std::memory_order_relaxed)) {
    t.stopped = LibraryError::Cancelled;
    return CURL_WRITEFUNC_ERROR;
  }
  if (t.refused) {
    // What fits is kept; a longer refusal is cut there and not read on.
    t.refusal_body.append(data, std::min(n, kRefusalBodyCap - t.refusal_body.size()));
    return t.refusal_body.size() < kRefusalBodyCap ? n : CURL_WRITEFUNC_ERROR;
  }
  if (t.body.size() + n > t.cap) {
    t.stopped = LibraryError::Invalid;
    t.body.clear();
    return CURL_WRITEFUNC_ERROR;
  }
  if (!t.guard.run([&] { t.body.insert(t.body.end(), data, data + n); })) return CURL_WRITEFUNC_ERROR;
  return n;
}

// Bytes of the connection's send queue not yet taken by the other side.
std::int64_t unsent_bytes(int socket) {
  int queued = 0;
  if (socket < 0 || ioctl(socket, SIOCOUTQ, &queued) != 0) return 0;
  return queued;
}

// Called often while sending and receiving, and about once a second while
// waiting: this is where a cancel stops a transfer mid-body, and where a
// transfer that the other side stopped taking is ended.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t handed) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.cancel->load(std::memory_order_relaxed)) {
    t.stopped = LibraryError::Cancelled;
    return 1;
  }
  if (!t.judge_progress) return 0;
  const auto now = std::chrono::steady_clock::now();
  // A socket buffer of megabytes takes all of a small upload at once and
  // then drains at the link's pace: what was handed to it says little.
  const std::int64_t delivered = received + std::max<std::int64_t>(0, handed - unsent_bytes(*t.socket));
  // Only a new most counts: the queue holds encrypted records, a little
  // larger than the bytes handed over, so the difference wavers.
  if (delivered > t.delivered) {
    t.delivered = delivered;
    t.last_progress = now;
  } else if (now - t.last_progress > t.stall_limit) {
    t.stopped = LibraryError::TooSlow;
    return 1;
  }
  return 0;
}

curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& connection = *static_cast<HttpConnection*>(user);
  const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (socket != CURL_SOCKET_BAD) connection.socket = socket;
  return socket;
}

int on_close_socket(void* user, curl_socket_t socket) {
  auto& connection = *static_cast<HttpConnection*>(user);
  if (connection.socket == socket) connection.socket = -1;
  return ::close(socket);
}

// The server's words in a refusal: the "message" of a JSON object, else the
// text itself; printable characters only, spaces folded, bounded.
std::string refusal_message(std::string_view body) {
  std::string text(body);
  if (auto value = format::parse_json(body)) {
    text.clear();
    if (const auto* object = std::get_if<JsonObject>(&value->value)) {
      const auto it = object->find("message");
      if (it != object->end())
        if (const auto* message = std::get_if<std::string>(&it->second.value)) text = *message;
    }
  }
  std::string out;
  for (const char c : utf8_with_replacements(text)) {
    const auto byte = static_cast<unsigned char>(c);
    const bool space = byte < 0x20 || byte == 0x7f || c == ' ';
    if (space) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.size() > kRefusalMessageChars) {
    std::size_t end = kRefusalMessageChars;
    // Never half a UTF-8 sequence.
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xc0) == 0x80) --end;
    out.resize(end);
    out += "...";
  }
  return out;
}

}  // namespace

std::expected<LibraryClient, LibraryError> create_library_client(Config config) {
  auto client = make_checked_client(std::move(config));
  if (!client) return client;
  if (!global_init()) return std::unexpected(LibraryError::NotConfigured);
  std::unique_ptr<HttpConnection, HttpConnectionDeleter> connection(new HttpConnection);
  connection->handle = curl_easy_init();
  if (!connection->handle) return std::unexpected(LibraryError::NotConfigured);
  client->http_client = std::move(connection);
  return client;
}

HttpRequest build_library_request(const LibraryClient& client, std::string_view method, std::string_view path) {
  HttpRequest request;
  request.method = std::string(method);
  request.url = client.config.url + std::string(path);
  request.headers.emplace_back("apikey", client.config.publishable_key);
  if (client.session && !path.starts_with("/storage/v1/object/public/"))
    request.headers.emplace_back("Authorization", "Bearer " + client.session->access_token);
  return request;
}

namespace {

// The kind of a non-2xx status. A 507 that says when to try again is the
// back end's storage running full, not a limit the upload went past.
LibraryError error_for_status(long status, bool retry_after) {
  if (status == 507 && retry_after) return LibraryError::OutOfSpace;
  // Reached, and told when to come back.
  if ((status == 503 || status == 429) && retry_after) return LibraryError::Busy;
  switch (status) {
    case 408: return LibraryError::TooSlow;
    case 400:
    case 422: return LibraryError::Invalid;
    case 401: return LibraryError::Auth;
    case 403: return LibraryError::Permission;
    case 409:
    case 413:
    case 429:
    case 507: return LibraryError::Quota;
    default: return LibraryError::Network;
  }
}

}  // namespace

namespace {

std::expected<std::vector<std::uint8_t>, LibraryError> send_once(LibraryClient& client, const HttpRequest& request,
                                                                 std::size_t cap, const CancelFlag& cancel) {
  CURL* h = client.http_client->handle;
  curl_easy_reset(h);
  client.last_refusal = {};

  Transfer t;
  t.cancel = &cancel;
  t.cap = cap;
  t.handle = h;

  struct curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    headers = curl_slist_append(headers, line.c_str());
  }
  // No "Expect: 100-continue" pause before uploads.
  headers = curl_slist_append(headers, "Expect:");

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (client.config.ca_file) {
    curl_easy_setopt(h, CURLOPT_CAINFO, client.config.ca_file->c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  // Loopback never goes through a proxy.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  if (request.time_limit == TimeLimit::Whole) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT, kRequestSeconds);
  } else {
    // Judged in on_progress by what reached the other side.
    t.judge_progress = true;
    t.socket = &client.http_client->socket;
    t.stall_limit = client.stall_limit;
    t.last_progress = std::chrono::steady_clock::now();
  }
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, client.http_client.get());
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, on_close_socket);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, client.http_client.get());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(kReadPiece));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);

  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS,
                     request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
    if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode code = curl_easy_perform(h);
  curl_slist_free_all(headers);
  // The handle keeps no pointer into this frame past here.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  t.guard.rethrow();

  if (t.stopped) return std::unexpected(*t.stopped);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (t.refused || (code == CURLE_OK && (status < 200 || status > 299))) {
    // A refusal, its body read as far as it goes (the connection may end
    // after the head, or its body be cut at the cap).
    curl_off_t retry_after = 0;
    curl_easy_getinfo(h, CURLINFO_RETRY_AFTER, &retry_after);
    client.last_refusal.status = status;
    client.last_refusal.message = refusal_message(t.refusal_body);
    if (retry_after > 0)
      client.last_refusal.retry_after_seconds =
          static_cast<std::uint32_t>(std::min<curl_off_t>(retry_after, 24 * 3600));
    return std::unexpected(error_for_status(status, retry_after > 0));
  }
  if (code != CURLE_OK) {
    if (cancel.load(std::memory_order_relaxed)) return std::unexpected(LibraryError::Cancelled);
    return std::unexpected(LibraryError::Network);
  }
  return std::move(t.body);
}

// Waits `seconds`, a cancel ending it early; false when cancelled.
bool wait_out(std::uint32_t seconds, const CancelFlag& cancel) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (cancel.load(std::memory_order_relaxed)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !cancel.load(std::memory_order_relaxed);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, LibraryError> send_capped(LibraryClient& client, const HttpRequest& request,
                                                                   std::size_t cap, const CancelFlag& cancel) {
  if (cancel.load(std::memory_order_relaxed)) return std::unexpected(LibraryError::Cancelled);
  if (!client.http_client || !client.http_client->handle) return std::unexpected(LibraryError::NotConfigured);
  auto reply = send_once(client, request, cap, cancel);
  // Told to come back soon: a request that does the same again is sent once
  // more by itself after the wait.
  if (!reply && reply.error() == LibraryError::Busy && request.repeatable &&
      client.last_refusal.retry_after_seconds.value_or(kBusyRetryMaxSeconds + 1) <= kBusyRetryMaxSeconds) {
    if (!wait_out(*client.last_refusal.retry_after_seconds, cancel)) return std::unexpected(LibraryError::Cancelled);
    reply = send_once(client, request, cap, cancel);
  }
  return reply;
}

std::expected<JsonValue, LibraryError> call_library_json(LibraryClient& client, std::string_view method,
                                                         std::string_view path, const JsonValue& body,
                                                         const CancelFlag& cancel, bool repeatable) {
  auto request = build_library_request(client, method, path);
  request.repeatable = repeatable;
  const std::string text = format::print_json(body);
  request.body.assign(text.begin(), text.end());
  request.headers.emplace_back("Content-Type", "application/json");
  auto reply = send_capped(client, request, kJsonReplyCap, cancel);
  if (!reply) return std::unexpected(reply.error());
  if (reply->empty()) return JsonValue{};
  const std::string_view reply_text(reinterpret_cast<const char*>(reply->data()), reply->size());
  auto value = format::parse_json(reply_text);
  if (!value) return std::unexpected(LibraryError::Invalid);
  return std::move(*value);
}

}  // namespace rulka::library
