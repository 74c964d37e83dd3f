// The deadlines every wait on a client has, held by a sweep of the table a
// few times a second: the handshake and head against a deadline that
// shrinks as the table fills, bodies both ways against the minimum rate,
// idle and lingering connections against their fixed deadlines.
#include <algorithm>

#include "https_loop.hpp"

namespace rulka::library_server {

void HttpsServer::Loop::sweep() {
  const auto now = Clock::now();
  close_held(now);
  if (accept_paused) {
    listen_for_connections();
    accept_paused = false;
  }
  header_limit = header_deadline(admission.fill());
  for (auto& [id, owned] : connections) {
    Connection& c = *owned;
    if (c.closed) continue;
    if (stage_of(c.phase) == Stage::Transfer) measure_rate(c, now);
    check_deadline(c, now);
  }
}

void HttpsServer::Loop::check_deadline(Connection& c, Clock::time_point now) {
  switch (c.phase) {
    case Phase::Handshake:
      if (head_too_late(c, now)) close_connection(c);
      break;
    case Phase::Idle: check_idle(c, now); break;
    case Phase::Lingering:
      if (now >= c.deadline) close_connection(c);
      break;
    case Phase::Headers:
      if (head_too_late(c, now)) {
        c.body_unread = false;
        cut_off(c, 408);
      }
      break;
    case Phase::Body:
    case Phase::Draining:
      if (too_slow(c, now)) cut_off(c, 408);
      break;
    case Phase::Writing:
      note_taken(c, now);
      if (too_slow(c, now)) close_connection(c);
      break;
    case Phase::Admitting:
    case Phase::Handling: break;
  }
}

void HttpsServer::Loop::check_idle(Connection& c, Clock::time_point now) {
  if (c.queue_draining) {
    // Still reading the last reply: the idle wait starts once it has it all,
    // and a client that falls behind goes as a slow reader would.
    note_taken(c, now);
    c.queue_draining = reply_queued(c);
    if (too_slow(c, now)) {
      close_connection(c);
    } else {
      c.deadline = now + limits.keep_alive_timeout;
    }
    return;
  }
  if (now >= c.deadline) close_connection(c);
}

bool HttpsServer::Loop::head_too_late(Connection& c, Clock::time_point now) {
  if (now < c.header_start + header_limit) return false;
  admission.note_slow(c.slot, nanos(now), header_limit < limits.header_timeout);
  return true;
}

bool HttpsServer::Loop::too_slow(const Connection& c, Clock::time_point now) const {
  // A reply goes at the client's pace, which may come in bursts: curl's
  // rate limit reads at full speed and then pauses until its average is
  // down, and the kernel acknowledges in bursts as well. There only the
  // average counts.
  const bool reply = c.phase == Phase::Writing || c.phase == Phase::Idle;
  if ((!reply || limits.min_bytes_per_second == 0) && now - c.last_progress > limits.stall_timeout) return true;
  if (limits.min_bytes_per_second == 0) return false;
  const auto allowed =
      limits.header_timeout + std::chrono::milliseconds(c.rate_bytes * 1000 / limits.min_bytes_per_second);
  return now - c.rate_start > allowed;
}

// All of header_timeout up to a quarter full, then less, down to a tenth
// (but not under a second) from three quarters on, so that connections that
// only wait make room sooner the more of them there are.
std::chrono::milliseconds HttpsServer::Loop::header_deadline(double fill) const {
  const auto full = std::chrono::duration_cast<std::chrono::milliseconds>(limits.header_timeout);
  if (fill <= 0.25) return full;
  const double scale = std::max(0.1, 1.0 - (fill - 0.25) * 1.8);
  const auto shrunk = std::chrono::milliseconds(static_cast<long long>(static_cast<double>(full.count()) * scale));
  return std::max(shrunk, std::min(full, std::chrono::milliseconds(1000)));
}

void HttpsServer::Loop::measure_rate(Connection& c, Clock::time_point now) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - c.window_start).count();
  if (elapsed < 1000) return;
  admission.set_recent_rate(c.slot, (c.rate_bytes - c.window_mark) * 1000 / static_cast<std::uint64_t>(elapsed));
  c.window_start = now;
  c.window_mark = c.rate_bytes;
}

}  // namespace rulka::library_server
