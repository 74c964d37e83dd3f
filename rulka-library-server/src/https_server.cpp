#include "https_server.hpp"

#include "admission.hpp"
#include "rulka/base/cores.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace rulka::library_server {

// ---------------------------------------------------------------- spool files

bool SpoolBudget::reserve(std::uint64_t bytes) {
  std::uint64_t used = used_.load();
  do {
    if (bytes > limit_ || used > limit_ - bytes) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes));
  return true;
}

void SpoolBudget::release(std::uint64_t bytes) { used_.fetch_sub(bytes); }

std::optional<SpoolFile> SpoolFile::create(const std::string& folder, SpoolBudget& budget, std::uint64_t capacity) {
  if (!budget.reserve(capacity)) return std::nullopt;
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Not every file system has O_TMPFILE: a named file, unlinked at once.
    std::string pattern = folder + "/rulka-spool-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
  }
  if (fd < 0) {
    budget.release(capacity);
    return std::nullopt;
  }
  return SpoolFile(fd, &budget, capacity);
}

SpoolFile::SpoolFile(SpoolFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      budget_(std::exchange(other.budget_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)),
      out_of_space_(std::exchange(other.out_of_space_, false)) {}

SpoolFile& SpoolFile::operator=(SpoolFile&& other) noexcept {
  if (this != &other) {
    this->~SpoolFile();
    fd_ = std::exchange(other.fd_, -1);
    budget_ = std::exchange(other.budget_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    out_of_space_ = std::exchange(other.out_of_space_, false);
  }
  return *this;
}

SpoolFile::~SpoolFile() {
  if (fd_ >= 0) ::close(fd_);
  if (budget_) budget_->release(capacity_);
  fd_ = -1;
  budget_ = nullptr;
}

bool SpoolFile::append(const char* data, std::size_t length) {
  if (length > capacity_ - size_) return false;
  while (length > 0) {
    const ssize_t n = ::pwrite(fd_, data, length, static_cast<off_t>(size_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) out_of_space_ = true;
    if (n <= 0) return false;
    size_ += static_cast<std::uint64_t>(n);
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

long SpoolFile::read_at(std::uint64_t offset, char* out, std::size_t length) const {
  if (offset >= size_) return 0;
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
  for (;;) {
    const ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// ------------------------------------------------------ requests and replies

const std::string* HttpRequest::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers)
    if (name == lower_name) return &value;
  return nullptr;
}

bool HttpRequest::has_param(std::string_view name) const {
  return std::any_of(query.begin(), query.end(), [&](const auto& p) { return p.first == name; });
}

std::string HttpRequest::param(std::string_view name) const {
  for (const auto& [key, value] : query)
    if (key == name) return value;
  return {};
}

void HttpResponse::set_content(std::string content, std::string_view type) {
  body = std::move(content);
  headers.emplace_back("Content-Type", std::string(type));
}

HttpResponse error_response(int status, bool close) {
  const char* code = status == 400   ? "bad_request"
                     : status == 401 ? "unauthorized"
                     : status == 403 ? "forbidden"
                     : status == 404 ? "not_found"
                     : status == 408 ? "timeout"
                     : status == 409 ? "conflict"
                     : status == 411 ? "length_required"
                     : status == 413 ? "payload_too_large"
                     : status == 422 ? "unprocessable"
                     : status == 431 ? "headers_too_large"
                     : status == 503 ? "unavailable"
                     : status == 507 ? "quota"
                                     : "server_error";
  HttpResponse response;
  response.status = status;
  response.close = close;
  if (status == 503) response.headers.emplace_back("Retry-After", "2");
  response.set_content(std::string("{\"error\":\"") + code + "\"}", "application/json");
  return response;
}

HttpResponse out_of_space_response(bool close) {
  HttpResponse response;
  response.status = 507;
  response.close = close;
  response.headers.emplace_back("Retry-After", "60");
  response.set_content("{\"error\":\"out_of_space\"}", "application/json");
  return response;
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMaxHead = 16 * 1024;
constexpr std::size_t kTlsReadPiece = 16 * 1024;
constexpr std::size_t kFilePiece = 64 * 1024;
// A refused body up to this size is read and dropped before the answer, so
// the connection stays in step and a client still sending reads the answer.
constexpr std::uint64_t kDrainLimit = 1 << 20;
// After a refusal that leaves a body unread, how long the rest is read and
// dropped before closing: closing with unread bytes resets the connection,
// which can destroy the answer before the client reads it.
constexpr std::chrono::milliseconds kLinger{2000};
constexpr std::chrono::milliseconds kSweep{100};
constexpr std::chrono::milliseconds kHoldRefused{1000};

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

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes; nothing for a broken escape or a control character in
// the result (a NUL would cut the text short further on).
std::optional<std::string> decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      c = ' ';
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    out.push_back(c);
  }
  return out;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
  });
}

std::string address_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
  }
  return text;
}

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

int parse_request_head(std::string_view head, HttpRequest& request, bool& keep_alive) {
  for (char c : head) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7f) return 400;
  }
  std::size_t line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  const auto first = line.find(' ');
  const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) return 400;
  request.method = std::string(line.substr(0, first));
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (!is_token(request.method) || target.empty() || target[0] != '/') return 400;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return 400;
  keep_alive = version == "HTTP/1.1";

  const auto question = target.find('?');
  auto path = decode(target.substr(0, question), false);
  if (!path) return 400;
  request.path = std::move(*path);
  if (question != std::string_view::npos) {
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
      const auto amp = query.find('&');
      const std::string_view pair = query.substr(0, amp);
      query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
      if (pair.empty()) continue;
      const auto eq = pair.find('=');
      auto key = decode(pair.substr(0, eq), true);
      auto value = decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
      if (!key || !value) return 400;
      request.query.emplace_back(std::move(*key), std::move(*value));
    }
  }

  while (line_end != std::string_view::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string_view field =
        head.substr(start, line_end == std::string_view::npos ? head.npos : line_end - start);
    if (field.empty()) continue;
    const auto colon = field.find(':');
    if (colon == std::string_view::npos) return 400;
    std::string name(field.substr(0, colon));
    if (!is_token(name)) return 400;  // also refuses folded lines, which start with a space
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    std::string_view value = field.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.find_first_of("\r\n") != std::string_view::npos) return 400;
    if (name == "content-length") {
      if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string_view::npos)
        return 400;
      const std::uint64_t length = std::stoull(std::string(value));
      if (request.content_length && *request.content_length != length) return 400;
      request.content_length = length;
    }
    if (name == "connection") {
      std::string lower(value);
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
      if (lower.find("close") != std::string::npos) keep_alive = false;
      if (lower.find("keep-alive") != std::string::npos && version == "HTTP/1.0") keep_alive = true;
    }
    request.headers.emplace_back(std::move(name), std::string(value));
  }
  return 0;
}

// The threads that run the application's work.
class HttpWorkerPool {
 public:
  explicit HttpWorkerPool(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) threads_.emplace_back([this] { run(); });
  }
  ~HttpWorkerPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }
  void enqueue(std::move_only_function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::move_only_function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::move_only_function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// ------------------------------------------------------------------ the loops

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
    int refusal = 0;                  // the answer after draining a refused body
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

  struct Completion {
    std::uint64_t connection = 0;
    bool admit = false;
    HttpRequest request;  // given back after admit
    std::optional<HttpResponse> response;
  };

  Loop(State& shared, std::uint32_t number)
      : state(shared), limits(shared.limits), app(shared.app), admission(*shared.admission), index(number) {}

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
  std::chrono::milliseconds header_limit{0};  // the header deadline as the table's fill has it

  std::mutex completions_mutex;
  std::vector<Completion> completions;
  std::vector<std::uint64_t> evictions;  // ids of connections to end, under completions_mutex

  void request_eviction(std::uint64_t id) {
    {
      std::lock_guard lock(completions_mutex);
      evictions.push_back(id);
    }
    signal_wake();
  }

  ~Loop() {
    for (auto& [id, c] : connections) {
      if (c->ssl) SSL_free(c->ssl);
      if (c->fd >= 0) ::close(c->fd);
    }
    for (const auto& [fd, until] : held) ::close(fd);
    if (epoll >= 0) ::close(epoll);
    if (wake >= 0) ::close(wake);
  }

  // The loops share one listening socket; a new connection wakes one loop.
  void listen_for_connections() {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLEXCLUSIVE;
    event.data.u64 = 0;
    epoll_ctl(epoll, EPOLL_CTL_ADD, state.listener, &event);
  }

  void signal_wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
  }

  void complete(Completion completion) {
    {
      std::lock_guard lock(completions_mutex);
      completions.push_back(std::move(completion));
    }
    signal_wake();
  }

  // ------------------------------------------------------------- main loop

  void run() {
    // A write to a client that has gone raises SIGPIPE in the writing
    // thread; blocked here, the write fails with EPIPE instead.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    listen_for_connections();  // its events carry 0
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = ~0ull;  // the wake-up
    epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &event);
    Clock::time_point next_sweep = Clock::now() + kSweep;
    std::vector<epoll_event> events(256);
    while (!state.stopping.load()) {
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_sweep - Clock::now()).count();
      const int n = epoll_wait(epoll, events.data(), static_cast<int>(events.size()),
                               static_cast<int>(std::clamp<long long>(wait, 0, kSweep.count())));
      for (int i = 0; i < n; ++i) {
        const std::uint64_t id = events[i].data.u64;
        if (id == 0) {
          accept_some();
        } else if (id == ~0ull) {
          std::uint64_t count = 0;
          [[maybe_unused]] auto r = ::read(wake, &count, sizeof count);
        } else if (auto it = connections.find(id); it != connections.end()) {
          Connection& c = *it->second;
          if ((events[i].events & (EPOLLERR | EPOLLHUP)) && !(events[i].events & EPOLLIN)) {
            close_connection(c);
          } else {
            drive(c);
          }
        }
      }
      take_completions();
      take_evictions();
      if (Clock::now() >= next_sweep) {
        sweep();
        next_sweep = Clock::now() + kSweep;
      }
      for (auto it = connections.begin(); it != connections.end();) {
        if (it->second->closed) {
          it = connections.erase(it);
        } else {
          ++it;
        }
      }
    }
    // One may be pending still; it goes before the old mask comes back.
    timespec none{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  // Takes a few waiting connections; the rest wake another loop, so that
  // their handshakes spread over the loops.
  void accept_some() {
    for (int taken = 0; taken < 4; ++taken) {
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      const int fd =
          ::accept4(state.listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE) {
          // Out of descriptors: stop listening for a sweep's time rather than spin.
          epoll_ctl(epoll, EPOLL_CTL_DEL, state.listener, nullptr);
          accept_paused = true;
        }
        return;
      }
      const auto now = Clock::now();
      const std::uint64_t id = state.next_id.fetch_add(1);
      auto entry = admission.admit(ClientAddress::from(address), index, id, nanos(now));
      state.evict(entry.evict);
      if (!entry.slot) {
        hold_refused(fd, now);
        continue;
      }
      int yes = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      SSL* ssl = SSL_new(state.ssl_ctx);
      if (!ssl || SSL_set_fd(ssl, fd) != 1) {
        if (ssl) SSL_free(ssl);
        admission.release(*entry.slot);
        ::close(fd);
        continue;
      }
      SSL_set_accept_state(ssl);
      auto c = std::make_unique<Connection>();
      c->id = id;
      c->slot = *entry.slot;
      c->over_cap = entry.over_cap;
      c->fd = fd;
      c->ssl = ssl;
      c->peer = address_text(address);
      c->header_start = now;
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.u64 = c->id;
      c->interest = EPOLLIN;
      epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
      Connection& ref = *c;
      connections.emplace(c->id, std::move(c));
      drive(ref);
    }
  }

  void hold_refused(int fd, Clock::time_point now) {
    const std::size_t most = std::max<std::size_t>(64, limits.max_connections / 4 / state.loops.size());
    if (held.size() >= most) {
      ::close(fd);
      return;
    }
    held.emplace_back(fd, now + kHoldRefused);
  }

  void close_held(Clock::time_point now) {
    while (!held.empty() && (held.front().second <= now || state.stopping.load())) {
      ::close(held.front().first);
      held.pop_front();
    }
  }

  void close_connection(Connection& c) {
    if (c.closed) return;
    c.closed = true;
    epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
    SSL_free(c.ssl);
    c.ssl = nullptr;
    ::close(c.fd);
    c.fd = -1;
    c.out_file.reset();
    c.request = {};
    admission.release(c.slot);
    c.charged = false;
  }

  void release_memory(Connection& c) {
    if (!c.charged) return;
    admission.uncharge(c.slot);
    c.charged = false;
  }

  // -------------------------------------------------------------- phases

  static Stage stage_of(Phase phase) {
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

  static Admission::Nanos nanos(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  }

  // Moves to `phase`, telling the admission when that changes what eviction
  // sees (a stage begun again restarts its age and its transfer count).
  void set_phase(Connection& c, Phase phase, Clock::time_point now = Clock::now()) {
    const Stage before = stage_of(c.phase);
    c.phase = phase;
    if (stage_of(phase) != before) admission.set_stage(c.slot, stage_of(phase), nanos(now));
  }

  // Ends a connection that the admission gave away for another: answered
  // 503 when it is reading a request, closed when there is nothing to say,
  // closed after its answer when a worker has it.
  void evict(Connection& c) {
    switch (c.phase) {
      case Phase::Headers:
        c.body_unread = false;
        c.log_method = "-";
        c.log_path = "(evicted)";
        reply_status(c, 503, true);
        drive(c);
        break;
      case Phase::Body:
      case Phase::Draining:
        reply_status(c, 503, true);
        drive(c);
        break;
      case Phase::Admitting:
      case Phase::Handling: c.evicted = true; break;
      case Phase::Handshake:
      case Phase::Idle:
      case Phase::Writing:
      case Phase::Lingering: close_connection(c); break;
    }
  }

  void take_evictions() {
    std::vector<std::uint64_t> ids;
    {
      std::lock_guard lock(completions_mutex);
      ids.swap(evictions);
    }
    for (const std::uint64_t id : ids) {
      auto it = connections.find(id);
      if (it != connections.end() && !it->second->closed) evict(*it->second);
    }
  }

  // ------------------------------------------------------------- TLS I/O

  enum class Io { Progress, Wait, Closed };

  Io tls_result(Connection& c, int result, bool reading) {
    switch (SSL_get_error(c.ssl, result)) {
      case SSL_ERROR_WANT_READ: c.ssl_wants_other = !reading; return Io::Wait;
      case SSL_ERROR_WANT_WRITE: c.ssl_wants_other = reading; return Io::Wait;
      default: ERR_clear_error(); return Io::Closed;
    }
  }

  Io read_some(Connection& c) {
    char buffer[kTlsReadPiece];
    const int n = SSL_read(c.ssl, buffer, sizeof buffer);
    if (n > 0) {
      c.in.append(buffer, static_cast<std::size_t>(n));
      c.last_progress = Clock::now();
      return Io::Progress;
    }
    return tls_result(c, n, true);
  }

  Io write_some(Connection& c) {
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

  // Bytes of the socket that the client has acknowledged: all written to it
  // less what still waits in the kernel's send queue. A large send buffer
  // takes megabytes in one write and becomes writable again only once a
  // good part of them has gone, so writes say little of how fast a client
  // reads; what it acknowledges does.
  static std::uint64_t taken_by_client(const Connection& c) {
    const std::uint64_t written = BIO_number_written(SSL_get_wbio(c.ssl));
    int queued = 0;
    if (::ioctl(c.fd, SIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
    return written - std::min<std::uint64_t>(written, static_cast<std::uint64_t>(queued));
  }

  // Tells the admission that a handshake or head is still under way.
  void note_input(Connection& c) {
    const std::uint64_t read = BIO_number_read(SSL_get_rbio(c.ssl));
    if (read == c.input_mark) return;
    c.input_mark = read;
    admission.set_input(c.slot, nanos(Clock::now()));
  }

  // Counts what the client took of a reply since it was last looked at.
  void note_taken(Connection& c, Clock::time_point now) {
    const std::uint64_t taken = taken_by_client(c) - c.taken_mark;
    if (taken <= c.rate_bytes) return;
    c.rate_bytes = taken;
    c.last_progress = now;
    admission.set_moved(c.slot, c.rate_bytes);
  }

  bool all_written(const Connection& c) const { return c.out_sent == c.out.size() && !c.out_file; }

  void set_interest(Connection& c) {
    std::uint32_t wanted = 0;
    switch (c.phase) {
      case Phase::Admitting:
      case Phase::Handling: wanted = 0; break;
      case Phase::Writing: wanted = c.ssl_wants_other ? EPOLLIN : EPOLLOUT; break;
      default: wanted = c.ssl_wants_other ? EPOLLOUT : EPOLLIN; break;
    }
    if (wanted == c.interest) return;
    epoll_event event{};
    event.events = wanted;
    event.data.u64 = c.id;
    epoll_ctl(epoll, EPOLL_CTL_MOD, c.fd, &event);
    c.interest = wanted;
  }

  // Moves the connection on as far as it goes without waiting.
  void drive(Connection& c) {
    while (!c.closed) {
      Io io = Io::Progress;
      switch (c.phase) {
        case Phase::Handshake: {
          const int r = SSL_do_handshake(c.ssl);
          note_input(c);
          if (r == 1) {
            set_phase(c, Phase::Headers);  // the header deadline runs on from the accept
            continue;
          }
          io = tls_result(c, r, true);
          break;
        }
        case Phase::Idle:
        case Phase::Headers: {
          const auto end = c.in.find("\r\n\r\n");
          if (end != std::string::npos && end + 4 <= kMaxHead) {
            begin_request(c, end);
            continue;
          }
          if (c.in.size() >= kMaxHead) {
            reply_status(c, 431, true);
            continue;
          }
          io = read_some(c);
          if (io == Io::Progress && c.phase == Phase::Idle) {
            c.header_start = Clock::now();
            set_phase(c, Phase::Headers, c.header_start);
            c.queue_draining = false;
          }
          if (io == Io::Progress) note_input(c);
          break;
        }
        case Phase::Body:
        case Phase::Draining: {
          if (take_body_bytes(c)) continue;
          io = read_some(c);
          break;
        }
        case Phase::Writing: {
          if (all_written(c)) {
            finish_write(c);
            continue;
          }
          io = write_some(c);
          if (io == Io::Progress) note_taken(c, Clock::now());
          break;
        }
        case Phase::Lingering: {
          c.in.clear();
          io = read_some(c);
          break;
        }
        case Phase::Admitting:
        case Phase::Handling: io = Io::Wait; break;
      }
      if (io == Io::Closed) {
        close_connection(c);
        return;
      }
      if (io == Io::Wait) break;
      c.ssl_wants_other = false;
    }
    if (!c.closed) set_interest(c);
  }

  // -------------------------------------------------------------- requests

  void begin_request(Connection& c, std::size_t head_end) {
    c.request = HttpRequest{};
    c.request.peer = c.peer;
    const int bad = parse_request_head(std::string_view(c.in).substr(0, head_end), c.request, c.keep_alive);
    c.in.erase(0, head_end + 4);
    c.log_method = printable(c.request.method);
    c.log_path = printable(c.request.path);
    c.deadline = Clock::time_point::max();
    c.body_received = 0;
    c.body_expected = c.request.content_length.value_or(0);
    c.body_unread = c.body_expected > 0;
    if (bad) return reply_status(c, bad, true);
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
      state.workers->enqueue([this, id = c.id, request = std::move(c.request)]() mutable {
        Completion done;
        done.connection = id;
        done.admit = true;
        try {
          done.response = app->admit(request);
        } catch (...) {
          done.response = error_response(500);
        }
        done.request = std::move(request);
        complete(std::move(done));
      });
      return;
    }
    start_body(c);
  }

  // Answers without taking the body: a small one is read and dropped first.
  void refuse(Connection& c, int status) {
    if (c.body_expected == 0) return reply_status(c, status, false);
    if (c.body_expected <= kDrainLimit && !c.expects_continue) {
      c.refusal = status;
      set_phase(c, Phase::Draining);
      start_rate(c);
      return;
    }
    reply_status(c, status, true);
  }

  void start_rate(Connection& c) {
    c.rate_start = Clock::now();
    c.rate_bytes = 0;
    c.last_progress = c.rate_start;
    c.window_start = c.rate_start;
    c.window_mark = 0;
    c.deadline = Clock::time_point::max();
    c.taken_mark = c.phase == Phase::Writing ? taken_by_client(c) : 0;
    admission.set_stage(c.slot, stage_of(c.phase), nanos(c.rate_start));
  }

  void start_body(Connection& c) {
    if (c.plan.to_spool) {
      c.request.spooled = SpoolFile::create(limits.spool_folder, *limits.spool_budget, c.body_expected);
      if (!c.request.spooled) return reply_status(c, 503, true);
    }
    // A body in memory is charged as its bytes come (take_body_bytes), not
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

  // Moves received bytes into the body; true when the phase changed.
  bool take_body_bytes(Connection& c) {
    const std::uint64_t wanted = c.body_expected - c.body_received;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, c.in.size()));
    if (n > 0) {
      if (c.phase == Phase::Body) {
        if (c.request.spooled) {
          if (!c.request.spooled->append(c.in.data(), n)) {
            c.in.erase(0, n);
            if (c.request.spooled->out_of_space()) {
              send(c, out_of_space_response(true));
            } else {
              reply_status(c, 503, true);
            }
            return true;
          }
        } else {
          // What the body takes is its string's storage: it grows by
          // doubling, up to the declared length.
          std::string& body = c.request.body;
          if (body.size() + n > body.capacity()) {
            const std::uint64_t grown =
                std::min<std::uint64_t>(c.body_expected, std::max<std::uint64_t>(body.size() + n, 2 * body.capacity()));
            auto charged = admission.charge(c.slot, grown - body.capacity(), nanos(Clock::now()));
            state.evict(charged.evict);
            if (!charged.ok) {
              // Over a memory budget and the slowest of those holding it.
              c.in.erase(0, n);
              reply_status(c, 503, true);
              return true;
            }
            c.charged = true;
            // From an empty string reserve takes exactly what it is asked.
            std::string bigger;
            bigger.reserve(static_cast<std::size_t>(grown));
            bigger.append(body);
            body.swap(bigger);
          }
          body.append(c.in, 0, n);
        }
      }
      c.in.erase(0, n);
      c.body_received += n;
      c.rate_bytes += n;
      admission.set_moved(c.slot, c.rate_bytes);
    }
    if (c.body_received < c.body_expected) return false;
    c.body_unread = false;
    if (c.phase == Phase::Draining) {
      reply_status(c, c.refusal, false);
      return true;
    }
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
    state.workers->enqueue([this, id = c.id, request = std::move(c.request)]() mutable {
      Completion done;
      done.connection = id;
      try {
        done.response = app->handle(request);
      } catch (...) {
        done.response = error_response(500);
      }
      complete(std::move(done));
    });
    return true;
  }

  void take_completions() {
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
        if (done.response) {
          refuse(c, done.response->status);
        } else {
          start_body(c);
        }
      } else {
        release_memory(c);
        send(c, std::move(*done.response));
      }
      drive(c);
    }
  }

  // ---------------------------------------------------------------- replies

  void reply_status(Connection& c, int status, bool close) { send(c, error_response(status, close)); }

  void send(Connection& c, HttpResponse response) {
    if (state.log) state.log(c.log_method + " " + c.log_path + " " + std::to_string(response.status));
    c.request = HttpRequest{};
    release_memory(c);
    c.close_after = response.close || !c.keep_alive || c.body_unread || c.evicted || state.stopping.load();
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    const bool no_body = response.status == 204 || response.status < 200;
    const std::uint64_t length = response.file ? response.file->size() : response.body.size();
    if (!no_body) head += "Content-Length: " + std::to_string(length) + "\r\n";
    if (c.close_after) head += "Connection: close\r\n";
    head += "\r\n";
    if (!no_body && !response.file) head += response.body;
    c.out = std::move(head);
    c.out_sent = 0;
    c.out_file.reset();
    if (!no_body && response.file && length > 0) c.out_file = std::move(response.file);
    c.out_file_sent = 0;
    c.continue_then_body = false;
    set_phase(c, Phase::Writing);
    start_rate(c);
  }

  void finish_write(Connection& c) {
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
    c.queue_draining = taken_by_client(c) < BIO_number_written(SSL_get_wbio(c.ssl));
  }

  // -------------------------------------------------------------- deadlines

  // Whether a body being read or written has fallen behind the minimum rate.
  bool too_slow(const Connection& c, Clock::time_point now) const {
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

  // The handshake and header deadline for a table this full: all of
  // header_timeout up to a quarter full, then less, down to a tenth (but
  // not under a second) from three quarters on, so that connections that
  // only wait make room sooner the more of them there are.
  std::chrono::milliseconds header_deadline(double fill) const {
    const auto full = std::chrono::duration_cast<std::chrono::milliseconds>(limits.header_timeout);
    if (fill <= 0.25) return full;
    const double scale = std::max(0.1, 1.0 - (fill - 0.25) * 1.8);
    const auto shrunk = std::chrono::milliseconds(static_cast<long long>(static_cast<double>(full.count()) * scale));
    return std::max(shrunk, std::min(full, std::chrono::milliseconds(1000)));
  }

  // Bytes per second of a transfer over the last second or so, for the
  // admission to tell the slowest.
  void measure_rate(Connection& c, Clock::time_point now) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - c.window_start).count();
    if (elapsed < 1000) return;
    admission.set_recent_rate(c.slot, (c.rate_bytes - c.window_mark) * 1000 / static_cast<std::uint64_t>(elapsed));
    c.window_start = now;
    c.window_mark = c.rate_bytes;
  }

  void sweep() {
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
      switch (c.phase) {
        case Phase::Handshake:
          if (now >= c.header_start + header_limit) {
            admission.note_slow(c.slot, nanos(now), header_limit < limits.header_timeout);
            close_connection(c);
          }
          break;
        case Phase::Idle:
          if (c.queue_draining) {
            // Still reading the last reply: the idle wait starts once it has it all,
            // and a client that falls behind goes as a slow reader would.
            note_taken(c, now);
            c.queue_draining = taken_by_client(c) < BIO_number_written(SSL_get_wbio(c.ssl));
            if (too_slow(c, now)) {
              close_connection(c);
            } else {
              c.deadline = now + limits.keep_alive_timeout;
            }
            break;
          }
          if (now >= c.deadline) close_connection(c);
          break;
        case Phase::Lingering:
          if (now >= c.deadline) close_connection(c);
          break;
        case Phase::Headers:
          if (now >= c.header_start + header_limit) {
            admission.note_slow(c.slot, nanos(now), header_limit < limits.header_timeout);
            c.body_unread = false;
            reply_status(c, 408, true);
            drive(c);
          }
          break;
        case Phase::Body:
        case Phase::Draining:
          if (too_slow(c, now)) {
            reply_status(c, 408, true);
            drive(c);
          }
          break;
        case Phase::Writing:
          note_taken(c, now);
          if (too_slow(c, now)) close_connection(c);
          break;
        case Phase::Admitting:
        case Phase::Handling: break;
      }
    }
  }
};

std::expected<std::unique_ptr<HttpsServer>, std::string> HttpsServer::create(HttpsSettings settings,
                                                                             HttpApplication& app, HttpLog log) {
  std::unique_ptr<HttpsServer> server(new HttpsServer());
  server->state_ = std::make_unique<State>();
  State& state = *server->state_;
  state.app = &app;
  state.log = std::move(log);
  state.limits = std::move(settings);
  if (state.limits.workers == 0) state.limits.workers = 1;
  if (!state.limits.spool_budget) return std::unexpected("no spool budget");
  const std::string& address = state.limits.address;
  const std::uint16_t port = state.limits.port;
  const std::string& cert_file = state.limits.cert_file;
  const std::string& key_file = state.limits.key_file;

  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) return std::unexpected("TLS could not be set up");
  state.ssl_ctx = ctx;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  SSL_CTX_set_cipher_list(ctx, "ECDHE+AESGCM:ECDHE+CHACHA20:!aNULL");
  // Idle connections give their buffers back; partial writes let a reply go
  // out as the client takes it.
  SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_use_certificate_chain_file(ctx, cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1) {
    ERR_clear_error();
    return std::unexpected("the certificate or key could not be loaded");
  }

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const std::string where = address + ":" + service;
  if (getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || !found)
    return std::unexpected("cannot listen on " + where + ": not a numeric address");
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int yes = 1;
  if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // A burst of connections waits in the kernel's queue as long as it may:
  // one the queue drops costs its client a second before it tries again.
  const bool bound = fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0;
  freeaddrinfo(found);
  if (!bound) {
    if (fd >= 0) ::close(fd);
    return std::unexpected("cannot listen on " + where);
  }
  state.listener = fd;
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  server->port_ = ntohs(local.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(local).sin_port
                                                   : reinterpret_cast<sockaddr_in6&>(local).sin6_port);
  const std::string host = address_text(local);
  state.bound_url =
      "https://" + (local.ss_family == AF_INET6 ? "[" + host + "]" : host) + ":" + std::to_string(server->port_);

  // Every connection, spool file and database connection is a descriptor.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  // Handshakes and encryption are the loops' work: a few loops share it.
  AdmissionLimits admission;
  admission.max_connections = state.limits.max_connections;
  admission.per_address = state.limits.max_connections_per_address;
  admission.per_prefix = state.limits.max_connections_per_prefix;
  admission.memory = state.limits.memory_body_budget;
  admission.memory_per_address = state.limits.memory_per_address;
  admission.memory_per_prefix = state.limits.memory_per_prefix;
  state.admission = std::make_unique<Admission>(admission);
  const std::size_t loops = std::clamp<std::size_t>(usable_cores(), 1, 8);
  for (std::size_t i = 0; i < loops; ++i) {
    auto loop = std::make_unique<Loop>(state, static_cast<std::uint32_t>(i));
    loop->epoll = epoll_create1(EPOLL_CLOEXEC);
    loop->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (loop->epoll < 0 || loop->wake < 0) return std::unexpected("the event loop could not be set up");
    state.loops.push_back(std::move(loop));
  }
  return server;
}

void HttpsServer::State::evict(const std::vector<Admission::Victim>& victims) {
  for (const auto& v : victims) loops[v.loop]->request_eviction(v.id);
}

HttpsServer::State::~State() {
  loops.clear();
  if (listener >= 0) ::close(listener);
  if (ssl_ctx) SSL_CTX_free(ssl_ctx);
}

HttpsServer::~HttpsServer() = default;

std::string HttpsServer::url() const { return state_->bound_url; }

void HttpsServer::serve(const std::function<void()>& ready) {
  State& state = *state_;
  if (state.stopping.load()) return;
  state.workers = std::make_unique<HttpWorkerPool>(state.limits.workers);
  std::vector<std::thread> others;
  for (std::size_t i = 1; i < state.loops.size(); ++i) others.emplace_back([&state, i] { state.loops[i]->run(); });
  if (ready) ready();
  running_ = true;
  state.loops[0]->run();
  running_ = false;
  for (auto& t : others) t.join();
  // Workers finish what they hold; their answers are dropped with the connections.
  state.workers.reset();
  for (auto& loop : state.loops) {
    for (auto& [id, c] : loop->connections) loop->close_connection(*c);
    loop->connections.clear();
    loop->completions.clear();
  }
}

void HttpsServer::stop() {
  if (!state_) return;
  state_->stopping = true;
  for (auto& loop : state_->loops) loop->signal_wake();
}

}  // namespace rulka::library_server
