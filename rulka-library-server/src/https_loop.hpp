#pragma once
// What the HTTPS server's files share: the state of the whole server, one
// event loop with its table of connections, and the steps a connection goes
// through. A connection moves through phases:
//
//   Handshake -> Headers -> [Admitting] -> Body -> Handling -> Writing -> Idle -> Headers ...
//                         \-> Draining (a refused body read and dropped) -> Writing
//   Writing -> Lingering (closing with body bytes still coming) | closed
//
// Each phase's step does what it can without waiting (https_loop.cpp drives
// them); the files hold, in turn: accepting and the TLS handshake
// (https_accept.cpp), reading request heads and bodies (https_request.cpp),
// writing replies and judging how fast the client takes them
// (https_reply.cpp), and the deadlines the sweep enforces
// (https_deadlines.cpp).
#include <openssl/ssl.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "admission.hpp"
#include "https_server.hpp"
#include "worker_pool.hpp"

namespace rulka::library_server {

using Clock = std::chrono::steady_clock;

// What the loops share: the settings, TLS, the listening socket, the workers,
// and the admission that keeps the caps and budgets across loops.
struct HttpsServer::State {
  HttpsSettings limits;
  HttpApplication* app = nullptr;
  HttpLog log;
  SSL_CTX* ssl_ctx = nullptr;
  int listener = -1;
  std::string bound_url;
  std::atomic<bool> stopping{false};
  std::unique_ptr<HttpWorkerPool> workers;
  std::vector<std::unique_ptr<Loop>> loops;
  std::unique_ptr<Admission> admission;
  std::atomic<std::uint64_t> next_id{1};

  ~State();

  // Tells the loops that own them to end these connections.
  void evict(const std::vector<Admission::Victim>& victims);
};

// A TLS server context with the certificate chain and key from these PEM
// files, or why there is none.
std::expected<SSL_CTX*, std::string> make_tls_context(const std::string& cert_file, const std::string& key_file);

// A listening socket, non-blocking, bound to a numeric address.
struct Listener {
  int fd = -1;
  int port = 0;     // as bound (a port of 0 asks for any free one)
  std::string url;  // "https://address:port"
};
std::expected<Listener, std::string> open_listener(const std::string& address, std::uint16_t port);

// One event loop on its own thread, with the connections it accepted.
struct HttpsServer::Loop {
  enum class Phase { Handshake, Idle, Headers, Admitting, Body, Draining, Handling, Writing, Lingering };

  struct Connection {
    std::uint64_t id = 0;
    std::uint32_t slot = 0;  // in the admission table
    int fd = -1;
    SSL* ssl = nullptr;
    std::string peer;
    Phase phase = Phase::Handshake;
    bool closed = false;
    bool over_cap = false;  // let in past a cap: answered 503 once its head is read
    bool evicted = false;   // to close after the answer a worker is making
    bool charged = false;   // holds body memory in the admission's budget
    std::uint32_t interest = 0;
    bool ssl_wants_other = false;  // the last TLS call waits for the other direction

    std::string in;  // received bytes not yet used (the head, body bytes, a pipelined request)
    HttpRequest request;
    BodyPlan plan;
    bool keep_alive = true;
    bool expects_continue = false;
    std::uint64_t body_expected = 0;
    std::uint64_t body_received = 0;
    int refusal = 0;  // the answer after draining a refused body
    // The application's own answer to a request it refused before its body
    // (its words and headers), sent in place of the bare status.
    std::optional<HttpResponse> refusal_reply;
    bool body_unread = false;         // a reply goes out with body bytes still to come
    bool continue_then_body = false;  // the bytes being written are "100 Continue"

    std::string out;  // bytes to write
    std::size_t out_sent = 0;
    std::optional<SpoolFile> out_file;
    std::uint64_t out_file_sent = 0;
    bool close_after = false;

    Clock::time_point deadline = Clock::time_point::max();  // fixed deadline of an idle or lingering phase
    Clock::time_point header_start;                         // handshake or request head began
    Clock::time_point rate_start;                           // start of the body being read or written
    std::uint64_t rate_bytes = 0;                           // its bytes so far
    Clock::time_point last_progress;
    Clock::time_point window_start;  // the recent rate is measured over about a second
    std::uint64_t window_mark = 0;   // rate_bytes at window_start
    std::uint64_t taken_mark = 0;    // what the client had taken of the socket's bytes when the reply began
    bool queue_draining = false;     // idle with a reply still in the kernel's send queue
    std::uint64_t input_mark = 0;    // bytes read off the socket when a waiting one last got some
    std::string log_method;
    std::string log_path;
  };

  // A worker's answer for a connection, handed back to its loop.
  struct Completion {
    std::uint64_t connection = 0;
    bool admit = false;
    HttpRequest request;  // given back after admit
    std::optional<HttpResponse> response;
  };

  // What a step of a connection came to. Moved: its phase moved on without
  // waiting for the client, and the next phase's step follows at once.
  enum class Io { Progress, Wait, Closed, Moved };

  // Keys of the loop's epoll events other than its connections' ids (which
  // count from 1).
  static constexpr std::uint64_t kListenerKey = 0;
  static constexpr std::uint64_t kWakeKey = ~0ull;

  Loop(State& shared, std::uint32_t number);
  ~Loop();

  State& state;
  const HttpsSettings& limits;
  HttpApplication* app;
  Admission& admission;
  std::uint32_t index;  // among the loops
  int epoll = -1;
  int wake = -1;  // eventfd: completions, evictions or stop

  std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections;
  // Refused connections, held open unanswered for a moment before they are
  // closed: a client that reconnects as soon as it is dropped then costs an
  // accept a second, not a loop of them. Bounded; past that they close at once.
  std::deque<std::pair<int, Clock::time_point>> held;
  bool accept_paused = false;
  bool some_closed = false;                   // connections closed since they were last forgotten
  std::chrono::milliseconds header_limit{0};  // the header deadline as the table's fill has it

  std::mutex completions_mutex;
  std::vector<Completion> completions;
  std::vector<std::uint64_t> evictions;  // ids of connections to end, under completions_mutex

  // ---- the loop and its table (https_loop.cpp)

  // Runs until the server stops: events, workers' answers, evictions asked
  // by other loops, and a sweep of the deadlines every tenth of a second.
  void run();
  // Hands one epoll event to what it is for.
  void dispatch(const epoll_event& event);
  // Adds `fd` to the epoll set (`op` EPOLL_CTL_ADD) or changes what it is
  // watched for (EPOLL_CTL_MOD); its events carry `key`.
  void watch(int op, int fd, std::uint32_t events, std::uint64_t key);
  // Wakes the loop from its wait; safe from any thread.
  void signal_wake();
  // From a worker: queues its answer for the loop.
  void complete(Completion completion);
  // From any thread: asks the loop to end connection `id`.
  void request_eviction(std::uint64_t id);
  // Moves the connection on as far as it goes without waiting, then watches
  // its socket for what its phase waits for.
  void drive(Connection& c);
  // One step of the connection's phase.
  Io step(Connection& c);
  // What a failed TLS call means: a wait for a direction, or the end.
  Io tls_result(Connection& c, int result, bool reading);
  void set_interest(Connection& c);
  // Closes the socket and gives the slot and its memory back.
  void close_connection(Connection& c);
  // Gives back the body memory the connection holds, if any.
  void release_memory(Connection& c);
  // Drops closed connections from the table.
  void forget_closed();

  static Stage stage_of(Phase phase);
  static Admission::Nanos nanos(Clock::time_point t);
  // Moves to `phase`, telling the admission when that changes what eviction
  // sees (a stage begun again restarts its age and its transfer count).
  void set_phase(Connection& c, Phase phase, Clock::time_point now = Clock::now());
  // Starts counting a body's bytes and time for the rate rule, in the phase
  // the connection is in.
  void start_rate(Connection& c);

  // Ends a connection that the admission gave away for another: answered
  // 503 when it is reading a request, closed when there is nothing to say,
  // closed after its answer when a worker has it.
  void evict(Connection& c);
  // Answers a request being read with `status` and closes after it, the
  // answer written as far as the client takes it now.
  void cut_off(Connection& c, int status);
  void take_evictions();
  // Gives each worker's answer to its connection, if that is still open.
  void take_completions();
  // Gives the connection's request to a worker, for the application's
  // admit() when `admit`, else its handle(); the answer comes back as a
  // completion.
  void hand_to_worker(Connection& c, bool admit);

  // ---- accepting and the TLS handshake (https_accept.cpp)

  // The loops share one listening socket; a new connection wakes one loop.
  void listen_for_connections();
  // Takes a few waiting connections; the rest wake another loop, so that
  // their handshakes spread over the loops.
  void accept_some();
  // Takes one connection off the listener and lets it in, holds it off or
  // drops it; false when none was waiting.
  bool accept_one();
  // Starts TLS on an admitted socket and adds the connection to the table,
  // or closes it and gives its slot back.
  void add_connection(int fd, const sockaddr_storage& address, const Admission::Entry& entry, std::uint64_t id,
                      Clock::time_point now);
  // Keeps a refused socket open, unanswered, for a moment.
  void hold_refused(int fd, Clock::time_point now);
  // Closes the held sockets whose moment is over (all of them on stop).
  void close_held(Clock::time_point now);
  // The TLS handshake; once done the request head follows.
  Io step_handshake(Connection& c);

  // ---- request heads and bodies (https_request.cpp)

  // Reads what TLS has into `in`.
  Io read_some(Connection& c);
  // Tells the admission that a handshake or head is still under way.
  void note_input(Connection& c);
  // Reads until a whole head is in, then begins its request; an idle
  // connection's first byte starts the head's deadline.
  Io step_head(Connection& c);
  // Takes the head that ends at `head_end` of `in` and decides what comes of
  // the request: refused, its body read (after admit() when the plan asks),
  // or answered at once.
  void begin_request(Connection& c, std::size_t head_end);
  // Parses the head and takes it out of `in`, resetting the request's body
  // counters; gives 0 or the status that refuses the head.
  int take_head(Connection& c, std::size_t head_end);
  // Answers without taking the body: a small one is read and dropped first.
  void refuse(Connection& c, int status);
  // Sets up where the body goes and starts reading it, after a
  // "100 Continue" when the client waits for one.
  void start_body(Connection& c);
  // Takes received bytes into the body (or drops them when draining) and
  // reads more.
  Io step_body(Connection& c);
  // Moves received bytes into the body; true when the phase changed.
  bool take_body_bytes(Connection& c);
  // Stores `n` received bytes in the body: appended to its spool file, or to
  // its string in memory, charged as that grows. Gives the answer that
  // refuses the body when there is no room for them.
  std::optional<HttpResponse> store_body_bytes(Connection& c, std::size_t n);
  // The whole body is in: a drained one gets its refusal, any other goes to
  // a worker.
  void finish_body(Connection& c);

  // ---- replies (https_reply.cpp)

  void reply_status(Connection& c, int status, bool close);
  // Logs the answer and starts writing it; the request and its memory go.
  void send(Connection& c, HttpResponse response);
  // Writes the reply as far as the client takes it; when it is all written,
  // goes on to the body, to idle, to lingering or closes.
  Io step_write(Connection& c);
  Io write_some(Connection& c);
  bool all_written(const Connection& c) const;
  void finish_write(Connection& c);
  // Reads and drops what the client still sends after the answer.
  Io step_linger(Connection& c);
  // Bytes of the socket that the client has acknowledged.
  static std::uint64_t taken_by_client(const Connection& c);
  // Whether the client has not yet taken all that was written to it.
  static bool reply_queued(const Connection& c);
  // Counts what the client took of a reply since it was last looked at.
  void note_taken(Connection& c, Clock::time_point now);

  // ---- deadlines (https_deadlines.cpp)

  // Closes held sockets, listens again after running out of descriptors,
  // and holds every connection to its phase's deadline.
  void sweep();
  void check_deadline(Connection& c, Clock::time_point now);
  // An idle connection: past its keep-alive wait, or still taking its last
  // reply and too slow at it.
  void check_idle(Connection& c, Clock::time_point now);
  // Whether a handshake or head has run past the header deadline; one that
  // has is noted as slow to the admission.
  bool head_too_late(Connection& c, Clock::time_point now);
  // Whether a body being read or written has fallen behind the minimum rate.
  bool too_slow(const Connection& c, Clock::time_point now) const;
  // The handshake and header deadline for a table this full (0 to 1).
  std::chrono::milliseconds header_deadline(double fill) const;
  // Bytes per second of a transfer over the last second or so, for the
  // admission to tell the slowest.
  void measure_rate(Connection& c, Clock::time_point now);
};

}  // namespace rulka::library_server
