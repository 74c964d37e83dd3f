// Writing replies, from memory or a spool file in pieces, what comes after
// one (the body it was a "100 Continue" for, the next request, lingering or
// the close), and how much of it the client has really taken.
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <utility>

#include "https_loop.hpp"

namespace rulka::library_server {

namespace {

constexpr std::size_t kFilePiece = 64 * 1024;
// After a refusal that leaves a body unread, how long the rest is read and
// dropped before closing: closing with unread bytes resets the connection,
// which can destroy the answer before the client reads it.
constexpr std::chrono::milliseconds kLinger{2000};

const char* reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 422: return "Unprocessable Content";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    case 507: return "Insufficient Storage";
    default: return status < 500 ? "Client Error" : "Server Error";
  }
}

bool carries_body(int status) { return status != 204 && status >= 200; }

// The status line and header lines of a reply, with its length and, when
// `close`, "Connection: close", up to the empty line that ends them.
std::string reply_head(const HttpResponse& response, bool close) {
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  const std::uint64_t length = response.file ? response.file->size() : response.body.size();
  if (carries_body(response.status)) head += "Content-Length: " + std::to_string(length) + "\r\n";
  if (close) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

}  // namespace

void HttpsServer::Loop::reply_status(Connection& c, int status, bool close) {
  std::optional<HttpResponse> own = std::exchange(c.refusal_reply, std::nullopt);
  if (own && own->status == status) {
    own->close = own->close || close;
    return send(c, std::move(*own));
  }
  send(c, error_response(status, close));
}

void HttpsServer::Loop::send(Connection& c, HttpResponse response) {
  if (state.log) state.log(c.log_method + " " + c.log_path + " " + std::to_string(response.status));
  c.request = HttpRequest{};
  release_memory(c);
  c.close_after = response.close || !c.keep_alive || c.body_unread || c.evicted || state.stopping.load();
  const bool body = carries_body(response.status);
  std::string out = reply_head(response, c.close_after);
  if (body && !response.file) out += response.body;
  c.out = std::move(out);
  c.out_sent = 0;
  c.out_file.reset();
  if (body && response.file && response.file->size() > 0) c.out_file = std::move(response.file);
  c.out_file_sent = 0;
  c.continue_then_body = false;
  set_phase(c, Phase::Writing);
  start_rate(c);
}

auto HttpsServer::Loop::step_write(Connection& c) -> Io {
  if (all_written(c)) {
    finish_write(c);
    return Io::Moved;
  }
  const Io io = write_some(c);
  if (io == Io::Progress) note_taken(c, Clock::now());
  return io;
}

auto HttpsServer::Loop::write_some(Connection& c) -> Io {
  if (c.out_sent == c.out.size() && c.out_file) {
    c.out.resize(kFilePiece);
    const long n = c.out_file->read_at(c.out_file_sent, c.out.data(), kFilePiece);
    if (n < 0) return Io::Closed;
    c.out.resize(static_cast<std::size_t>(n));
    c.out_sent = 0;
    c.out_file_sent += static_cast<std::uint64_t>(n);
    if (n == 0) c.out_file.reset();
  }
  if (c.out_sent == c.out.size()) return Io::Progress;  // all written
  const std::size_t piece = std::min<std::size_t>(c.out.size() - c.out_sent, 1 << 30);
  const int n = SSL_write(c.ssl, c.out.data() + c.out_sent, static_cast<int>(piece));
  if (n > 0) {
    c.out_sent += static_cast<std::size_t>(n);
    return Io::Progress;
  }
  return tls_result(c, n, false);
}

bool HttpsServer::Loop::all_written(const Connection& c) const { return c.out_sent == c.out.size() && !c.out_file; }

void HttpsServer::Loop::finish_write(Connection& c) {
  c.out.clear();
  c.out.shrink_to_fit();
  c.out_sent = 0;
  if (c.continue_then_body) {
    c.continue_then_body = false;
    set_phase(c, Phase::Body);
    start_rate(c);
    return;
  }
  if (c.close_after) {
    if (c.body_unread) {
      // Read and drop what the client is still sending, for a while.
      SSL_shutdown(c.ssl);
      ::shutdown(c.fd, SHUT_WR);
      set_phase(c, Phase::Lingering);
      c.deadline = Clock::now() + kLinger;
      return;
    }
    SSL_shutdown(c.ssl);
    close_connection(c);
    return;
  }
  set_phase(c, Phase::Idle);
  c.deadline = Clock::now() + limits.keep_alive_timeout;
  // The client may still be reading the reply out of the send queue; it
  // is idle once it has.
  c.queue_draining = reply_queued(c);
}

auto HttpsServer::Loop::step_linger(Connection& c) -> Io {
  c.in.clear();
  return read_some(c);
}

// ------------------------------------------------------- what the client took

// All written to the socket less what still waits in the kernel's send
// queue. A large send buffer takes megabytes in one write and becomes
// writable again only once a good part of them has gone, so writes say
// little of how fast a client reads; what it acknowledges does.
std::uint64_t HttpsServer::Loop::taken_by_client(const Connection& c) {
  const std::uint64_t written = BIO_number_written(SSL_get_wbio(c.ssl));
  int queued = 0;
  if (::ioctl(c.fd, SIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
  return written - std::min<std::uint64_t>(written, static_cast<std::uint64_t>(queued));
}

bool HttpsServer::Loop::reply_queued(const Connection& c) {
  return taken_by_client(c) < BIO_number_written(SSL_get_wbio(c.ssl));
}

void HttpsServer::Loop::note_taken(Connection& c, Clock::time_point now) {
  const std::uint64_t taken = taken_by_client(c) - c.taken_mark;
  if (taken <= c.rate_bytes) return;
  c.rate_bytes = taken;
  c.last_progress = now;
  admission.set_moved(c.slot, c.rate_bytes);
}

}  // namespace rulka::library_server
