// The event loop and its table of connections: waiting for events, driving
// each connection's phases, the admission's view of them, and what passes
// between the loop and the workers.
#include <openssl/err.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "https_loop.hpp"

namespace rulka::library_server {

namespace {

// Also caps the wait in run(), so without any event a passed deadline or a stop is still noticed
// about this much later at most.
constexpr std::chrono::milliseconds kSweep{100};

// While it lives, SIGPIPE is blocked in this thread: a write to a client
// that has gone, which would raise it in the writing thread, fails with
// EPIPE instead.
class PipeSignalBlocked {
 public:
  PipeSignalBlocked() {
    sigemptyset(&pipe_signal_);
    sigaddset(&pipe_signal_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal_, &previous_);
  }
  ~PipeSignalBlocked() {
    // One may be pending still; it goes before the old mask comes back.
    timespec none{0, 0};
    // With a zero timeout this returns the signal's number while one is pending and -1 once none
    // is left, which ends the loop.
    while (sigtimedwait(&pipe_signal_, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  PipeSignalBlocked(const PipeSignalBlocked&) = delete;
  PipeSignalBlocked& operator=(const PipeSignalBlocked&) = delete;

 private:
  sigset_t pipe_signal_;
  sigset_t previous_;
};

}  // namespace

// Dereferences shared.admission, so the state must have its admission before a loop is built, and
// must outlive the loop.
HttpsServer::Loop::Loop(State& shared, std::uint32_t number)
    : state(shared), limits(shared.limits), app(shared.app), admission(*shared.admission), index(number) {}

HttpsServer::Loop::~Loop() {
  // A connection closed earlier but not yet forgotten has a null ssl and an fd of -1, so nothing
  // is freed twice.
  for (auto& [id, c] : connections) {
    if (c->ssl) SSL_free(c->ssl);
    if (c->fd >= 0) ::close(c->fd);
  }
  for (const auto& [fd, until] : held) ::close(fd);
  if (epoll >= 0) ::close(epoll);
  if (wake >= 0) ::close(wake);
}

// ------------------------------------------------------------- main loop

void HttpsServer::Loop::run() {
  const PipeSignalBlocked pipe_signal;
  listen_for_connections();
  watch(EPOLL_CTL_ADD, wake, EPOLLIN, kWakeKey);
  Clock::time_point next_sweep = Clock::now() + kSweep;
  std::vector<epoll_event> events(256);
  while (!state.stopping.load()) {
    // Rounded down to whole milliseconds: 40.7 ms left waits 40. An overdue sweep gives a negative
    // number, which the clamp turns into 0, since epoll_wait takes -1 as no timeout at all.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_sweep - Clock::now()).count();
    const int n = epoll_wait(epoll, events.data(), static_cast<int>(events.size()),
                             static_cast<int>(std::clamp<long long>(wait, 0, kSweep.count())));
    // A failed wait, such as one interrupted by a signal, gives -1; no event is handled and the
    // rest of the round goes on.
    for (int i = 0; i < n; ++i) dispatch(events[i]);
    take_completions();
    take_evictions();
    if (Clock::now() >= next_sweep) {
      sweep();
      next_sweep = Clock::now() + kSweep;
    }
    // Erasing waits until here because the steps above hold references into the table, and sweep()
    // iterates over it while closing connections.
    forget_closed();
  }
}

void HttpsServer::Loop::dispatch(const epoll_event& event) {
  const std::uint64_t id = event.data.u64;
  if (id == kListenerKey) {
    accept_some();
  } else if (id == kWakeKey) {
    std::uint64_t count = 0;
    // Sets the eventfd's counter back to zero, or epoll would report it again at once. The queues
    // themselves are emptied by run() after the events.
    [[maybe_unused]] auto r = ::read(wake, &count, sizeof count);
  } else if (auto it = connections.find(id); it != connections.end()) {
    Connection& c = *it->second;
    // Epoll reports these two even when no interest is set, so a client can be found gone while a
    // worker has its request. With EPOLLIN there may be bytes left to read, so the phase's step
    // goes first.
    if ((event.events & (EPOLLERR | EPOLLHUP)) && !(event.events & EPOLLIN)) {
      close_connection(c);
    } else {
      drive(c);
    }
  }
}

void HttpsServer::Loop::watch(int op, int fd, std::uint32_t events, std::uint64_t key) {
  epoll_event event{};
  event.events = events;
  event.data.u64 = key;
  epoll_ctl(epoll, op, fd, &event);
}

// Wakes add up in the counter and one read takes them all, so whoever answers a wake must empty
// the whole queue.
void HttpsServer::Loop::signal_wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
}

void HttpsServer::Loop::complete(Completion completion) {
  {
    // Queued before the wake, so that the woken loop finds it, and unlocked before it, so that the
    // loop doesn't run into a held mutex.
    std::lock_guard lock(completions_mutex);
    completions.push_back(std::move(completion));
  }
  signal_wake();
}

// Passes an id, not a connection: only the loop's own thread touches its table, and the connection
// may be gone by the time the id is looked up.
void HttpsServer::Loop::request_eviction(std::uint64_t id) {
  {
    std::lock_guard lock(completions_mutex);
    evictions.push_back(id);
  }
  signal_wake();
}

void HttpsServer::Loop::drive(Connection& c) {
  while (!c.closed) {
    const Io io = step(c);
    if (io == Io::Moved) continue;
    if (io == Io::Closed) {
      close_connection(c);
      return;
    }
    if (io == Io::Wait) break;
    // The TLS call went through, so an earlier wait for the other direction is over; left set,
    // set_interest() would watch the wrong one.
    c.ssl_wants_other = false;
  }
  if (!c.closed) set_interest(c);
}

auto HttpsServer::Loop::step(Connection& c) -> Io {
  switch (c.phase) {
    case Phase::Handshake: return step_handshake(c);
    case Phase::Idle:
    case Phase::Headers: return step_head(c);
    case Phase::Body:
    case Phase::Draining: return step_body(c);
    case Phase::Writing: return step_write(c);
    case Phase::Lingering: return step_linger(c);
    case Phase::Admitting:
    case Phase::Handling: return Io::Wait;  // a worker has the request
  }
  return Io::Wait;
}

// Must follow the failed call directly, on the same thread, as SSL_get_error also looks at the
// thread's error queue. A write (`reading` false) that gets WANT_READ sets ssl_wants_other, and
// set_interest() then watches for EPOLLIN although the phase is Writing.
auto HttpsServer::Loop::tls_result(Connection& c, int result, bool reading) -> Io {
  switch (SSL_get_error(c.ssl, result)) {
    case SSL_ERROR_WANT_READ: c.ssl_wants_other = !reading; return Io::Wait;
    case SSL_ERROR_WANT_WRITE: c.ssl_wants_other = reading; return Io::Wait;
    // Errors left in the queue would be taken for those of the next connection's TLS call on this
    // thread.
    default: ERR_clear_error(); return Io::Closed;
  }
}

void HttpsServer::Loop::set_interest(Connection& c) {
  std::uint32_t wanted = 0;
  switch (c.phase) {
    case Phase::Admitting:
    // What the client sends meanwhile stays in the socket; watched for, it would wake the loop
    // again and again.
    case Phase::Handling: wanted = 0; break;
    case Phase::Writing: wanted = c.ssl_wants_other ? EPOLLIN : EPOLLOUT; break;
    default: wanted = c.ssl_wants_other ? EPOLLOUT : EPOLLIN; break;
  }
  if (wanted == c.interest) return;
  watch(EPOLL_CTL_MOD, c.fd, wanted, c.id);
  c.interest = wanted;
}

void HttpsServer::Loop::close_connection(Connection& c) {
  // A second release would hit a slot that may belong to another connection by then.
  if (c.closed) return;
  c.closed = true;
  some_closed = true;
  epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
  SSL_free(c.ssl);
  c.ssl = nullptr;
  ::close(c.fd);
  c.fd = -1;
  c.out_file.reset();
  c.request = {};
  admission.release(c.slot);
  // No uncharge() here, since releasing the slot gives its memory back; clearing the flag keeps
  // release_memory() from doing it again.
  c.charged = false;
}

void HttpsServer::Loop::release_memory(Connection& c) {
  if (!c.charged) return;
  admission.uncharge(c.slot);
  c.charged = false;
}

void HttpsServer::Loop::forget_closed() {
  // Not a walk of the whole table each time round the loop.
  if (!some_closed) return;
  some_closed = false;
  for (auto it = connections.begin(); it != connections.end();) {
    if (it->second->closed) {
      it = connections.erase(it);
    } else {
      ++it;
    }
  }
}

// -------------------------------------------------------------- phases

Stage HttpsServer::Loop::stage_of(Phase phase) {
  switch (phase) {
    case Phase::Handshake:
    case Phase::Headers: return Stage::Waiting;
    case Phase::Idle: return Stage::Idle;
    case Phase::Admitting:
    case Phase::Handling: return Stage::Busy;
    case Phase::Body:
    case Phase::Draining:
    case Phase::Writing: return Stage::Transfer;
    case Phase::Lingering: return Stage::Closing;
  }
  return Stage::Busy;
}

Admission::Nanos HttpsServer::Loop::nanos(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

void HttpsServer::Loop::set_phase(Connection& c, Phase phase, Clock::time_point now) {
  const Stage before = stage_of(c.phase);
  c.phase = phase;
  // Handshake to Headers stays in Waiting, so the head doesn't get a fresh age. Body to Writing
  // stays in Transfer and isn't reported here either; start_rate() does that.
  if (stage_of(phase) != before) admission.set_stage(c.slot, stage_of(phase), nanos(now));
}

// The phase must be set before this call: both taken_mark and the reported stage depend on it.
void HttpsServer::Loop::start_rate(Connection& c) {
  c.rate_start = Clock::now();
  c.rate_bytes = 0;
  c.last_progress = c.rate_start;
  c.window_start = c.rate_start;
  c.window_mark = 0;
  c.deadline = Clock::time_point::max();
  c.taken_mark = c.phase == Phase::Writing ? taken_by_client(c) : 0;
  // Told even when the stage is the same, so that a reply written after a body counts as a new
  // transfer.
  admission.set_stage(c.slot, stage_of(c.phase), nanos(c.rate_start));
}

// ------------------------------------------------- evictions and workers

void HttpsServer::Loop::evict(Connection& c) {
  switch (c.phase) {
    case Phase::Headers:
      c.body_unread = false;
      // The head isn't parsed yet, so the log gets placeholders instead of a method and path.
      c.log_method = "-";
      c.log_path = "(evicted)";
      cut_off(c, 503);
      break;
    case Phase::Body:
    case Phase::Draining: cut_off(c, 503); break;
    case Phase::Admitting:
    // The request is with the worker, so the connection stays open and is only marked.
    case Phase::Handling: c.evicted = true; break;
    case Phase::Idle: {
      // Nothing waiting to be read: its client holds it without a word.
      char byte = 0;
      // MSG_PEEK leaves the byte unread. A result of 0 means the client has closed, and 1 that a
      // request may be arriving; neither is noted as silent, but the connection closes in each
      // case.
      const ssize_t peeked = ::recv(c.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        admission.note_taken_silent(c.slot, nanos(Clock::now()));
      close_connection(c);
      break;
    }
    case Phase::Handshake:
    case Phase::Writing:
    case Phase::Lingering: close_connection(c); break;
  }
}

// The connection may be closed on return, though it is still in the table.
void HttpsServer::Loop::cut_off(Connection& c, int status) {
  reply_status(c, status, true);
  drive(c);
}

void HttpsServer::Loop::take_evictions() {
  std::vector<std::uint64_t> ids;
  {
    std::lock_guard lock(completions_mutex);
    // Swapped out so that the mutex isn't held while connections are driven.
    ids.swap(evictions);
  }
  for (const std::uint64_t id : ids) {
    auto it = connections.find(id);
    if (it != connections.end() && !it->second->closed) evict(*it->second);
  }
}

void HttpsServer::Loop::take_completions() {
  std::vector<Completion> ready;
  {
    std::lock_guard lock(completions_mutex);
    ready.swap(completions);
  }
  for (auto& done : ready) {
    auto it = connections.find(done.connection);
    if (it == connections.end() || it->second->closed) continue;  // the client left meanwhile
    Connection& c = *it->second;
    if (done.admit) {
      c.request = std::move(done.request);
      // An answer from admit() is a refusal; none means that the body may be read.
      if (done.response) {
        const int status = done.response->status;
        c.refusal_reply = std::move(done.response);
        refuse(c, status);
      } else {
        start_body(c);
      }
    } else {
      release_memory(c);
      send(c, std::move(*done.response));
    }
    // Nothing was watched while the worker had the request, so no event would start the next step.
    drive(c);
  }
}

void HttpsServer::Loop::hand_to_worker(Connection& c, bool admit) {
  // Takes the id because the connection may close before the job ends. The loop is captured by
  // pointer and must outlive the job. Until the completion comes back, c.request is moved from.
  state.workers->enqueue([this, id = c.id, admit, request = std::move(c.request)]() mutable {
    Completion done;
    done.connection = id;
    done.admit = admit;
    try {
      if (admit) {
        done.response = app->admit(request);
      } else {
        done.response = app->handle(request);
      }
    } catch (...) {
      // For admit() this 500 counts as a refusal, so the body isn't taken.
      done.response = error_response(500);
    }
    if (admit) done.request = std::move(request);
    complete(std::move(done));
  });
}

}  // namespace rulka::library_server
