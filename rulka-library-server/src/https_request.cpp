// Reading requests: the head off the connection and what its plan makes of
// it, then the body into memory or a spool file, charged as it arrives, or
// read and dropped after a refusal.
#include <algorithm>

#include "https_loop.hpp"

namespace rulka::library_server {

namespace {

constexpr std::size_t kMaxHead = 16 * 1024;
constexpr std::size_t kTlsReadPiece = 16 * 1024;
// A refused body up to this size is read and dropped before the answer, so
// the connection stays in step and a client still sending reads the answer.
constexpr std::uint64_t kDrainLimit = 1 << 20;

// Paths go to the log as they came, minus anything unprintable.
std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f || c == '%' || c == '?') {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

auto HttpsServer::Loop::read_some(Connection& c) -> Io {
  char buffer[kTlsReadPiece];
  const int n = SSL_read(c.ssl, buffer, sizeof buffer);
  if (n > 0) {
    c.in.append(buffer, static_cast<std::size_t>(n));
    c.last_progress = Clock::now();
    return Io::Progress;
  }
  return tls_result(c, n, true);
}

void HttpsServer::Loop::note_input(Connection& c) {
  const std::uint64_t read = BIO_number_read(SSL_get_rbio(c.ssl));
  if (read == c.input_mark) return;
  c.input_mark = read;
  admission.set_input(c.slot, nanos(Clock::now()));
}

// ------------------------------------------------------------------ heads

auto HttpsServer::Loop::step_head(Connection& c) -> Io {
  const auto end = c.in.find("\r\n\r\n");
  if (end != std::string::npos && end + 4 <= kMaxHead) {
    begin_request(c, end);
    return Io::Moved;
  }
  if (c.in.size() >= kMaxHead) {
    reply_status(c, 431, true);
    return Io::Moved;
  }
  const Io io = read_some(c);
  if (io == Io::Progress && c.phase == Phase::Idle) {
    c.header_start = Clock::now();
    set_phase(c, Phase::Headers, c.header_start);
    c.queue_draining = false;
  }
  if (io == Io::Progress) note_input(c);
  return io;
}

int HttpsServer::Loop::take_head(Connection& c, std::size_t head_end) {
  c.request = HttpRequest{};
  c.request.peer = c.peer;
  const int bad = parse_request_head(std::string_view(c.in).substr(0, head_end), c.request, c.keep_alive);
  c.in.erase(0, head_end + 4);
  c.refusal_reply.reset();
  c.log_method = printable(c.request.method);
  c.log_path = printable(c.request.path);
  c.deadline = Clock::time_point::max();
  c.body_received = 0;
  c.body_expected = c.request.content_length.value_or(0);
  c.body_unread = c.body_expected > 0;
  return bad;
}

void HttpsServer::Loop::begin_request(Connection& c, std::size_t head_end) {
  if (const int bad = take_head(c, head_end)) return reply_status(c, bad, true);
  if (c.over_cap) {
    // Let in past a cap with nothing to give way: told to come back.
    c.keep_alive = false;
    return refuse(c, 503);
  }
  // A body of unknown length cannot be bounded before it is read.
  if (c.request.header("transfer-encoding")) return reply_status(c, 411, true);
  const std::string* expect = c.request.header("expect");
  c.expects_continue = expect && (*expect == "100-continue" || *expect == "100-Continue");
  c.plan = app->plan(c.request);
  if (c.plan.refuse) return refuse(c, c.plan.refuse);
  if (c.body_expected > c.plan.limit) return refuse(c, 413);
  if (c.plan.admit_first && c.body_expected > 0) {
    set_phase(c, Phase::Admitting);
    hand_to_worker(c, true);
    return;
  }
  start_body(c);
}

void HttpsServer::Loop::refuse(Connection& c, int status) {
  if (c.body_expected == 0) return reply_status(c, status, false);
  if (c.body_expected <= kDrainLimit && !c.expects_continue) {
    c.refusal = status;
    set_phase(c, Phase::Draining);
    start_rate(c);
    return;
  }
  reply_status(c, status, true);
}

// ----------------------------------------------------------------- bodies

void HttpsServer::Loop::start_body(Connection& c) {
  if (c.plan.to_spool) {
    c.request.spooled = SpoolFile::create(limits.spool_folder, *limits.spool_budget, c.body_expected);
    if (!c.request.spooled) return reply_status(c, 503, true);
  }
  // A body in memory is charged as its bytes come (store_body_bytes), not
  // for the length it declares.
  if (c.expects_continue && c.body_expected > 0) {
    c.out = "HTTP/1.1 100 Continue\r\n\r\n";
    c.out_sent = 0;
    c.continue_then_body = true;
    set_phase(c, Phase::Writing);
    start_rate(c);
    return;
  }
  set_phase(c, Phase::Body);
  start_rate(c);
}

auto HttpsServer::Loop::step_body(Connection& c) -> Io {
  if (take_body_bytes(c)) return Io::Moved;
  return read_some(c);
}

bool HttpsServer::Loop::take_body_bytes(Connection& c) {
  const std::uint64_t wanted = c.body_expected - c.body_received;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, c.in.size()));
  if (n > 0) {
    if (c.phase == Phase::Body) {
      if (auto refusal = store_body_bytes(c, n)) {
        c.in.erase(0, n);
        send(c, std::move(*refusal));
        return true;
      }
    }
    c.in.erase(0, n);
    c.body_received += n;
    c.rate_bytes += n;
    admission.set_moved(c.slot, c.rate_bytes);
  }
  if (c.body_received < c.body_expected) return false;
  finish_body(c);
  return true;
}

std::optional<HttpResponse> HttpsServer::Loop::store_body_bytes(Connection& c, std::size_t n) {
  if (c.request.spooled) {
    if (c.request.spooled->append(c.in.data(), n)) return std::nullopt;
    return c.request.spooled->out_of_space() ? out_of_space_response(true) : error_response(503, true);
  }
  // What the body takes is its string's storage: it grows by doubling, up
  // to the declared length.
  std::string& body = c.request.body;
  if (body.size() + n > body.capacity()) {
    const std::uint64_t grown =
        std::min<std::uint64_t>(c.body_expected, std::max<std::uint64_t>(body.size() + n, 2 * body.capacity()));
    auto charged = admission.charge(c.slot, grown - body.capacity(), nanos(Clock::now()));
    state.evict(charged.evict);
    // Over a memory budget and the slowest of those holding it.
    if (!charged.ok) return error_response(503, true);
    c.charged = true;
    // From an empty string reserve takes exactly what it is asked.
    std::string bigger;
    bigger.reserve(static_cast<std::size_t>(grown));
    bigger.append(body);
    body.swap(bigger);
  }
  body.append(c.in, 0, n);
  return std::nullopt;
}

void HttpsServer::Loop::finish_body(Connection& c) {
  c.body_unread = false;
  if (c.phase == Phase::Draining) return reply_status(c, c.refusal, false);
  set_phase(c, Phase::Handling);
  c.deadline = Clock::time_point::max();
  if (!c.request.spooled) {
    c.charged = true;
    c.request.charge_memory = [this, slot = c.slot, id = c.id](std::uint64_t bytes) {
      auto charged = admission.charge_for(slot, id, bytes, nanos(Clock::now()));
      state.evict(charged.evict);
      return charged.ok;
    };
  }
  hand_to_worker(c, false);
}

}  // namespace rulka::library_server
