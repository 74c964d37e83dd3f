// The server as a whole: setting it up from its settings, running its loops
// and workers, and stopping them. The loops' own work is in https_loop.hpp
// and the files it names.
#include "https_server.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "https_loop.hpp"
#include "rulka/base/cores.hpp"

namespace rulka::library_server {

namespace {

// Every connection, spool file and database connection is a descriptor:
// the soft limit goes up to the hard one.
void raise_descriptor_limit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
}

AdmissionLimits admission_limits(const HttpsSettings& settings) {
  AdmissionLimits admission;
  admission.max_connections = settings.max_connections;
  admission.per_address = settings.max_connections_per_address;
  admission.per_prefix = settings.max_connections_per_prefix;
  admission.memory = settings.memory_body_budget;
  admission.memory_per_address = settings.memory_per_address;
  admission.memory_per_prefix = settings.memory_per_prefix;
  return admission;
}

// Handshakes and encryption are the loops' work: a few loops share it, one
// a core up to eight. False when a loop's epoll or wake-up cannot be made.
bool add_loops(HttpsServer::State& state) {
  const std::size_t loops = std::clamp<std::size_t>(usable_cores(), 1, 8);
  for (std::size_t i = 0; i < loops; ++i) {
    auto loop = std::make_unique<HttpsServer::Loop>(state, static_cast<std::uint32_t>(i));
    loop->epoll = epoll_create1(EPOLL_CLOEXEC);
    loop->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (loop->epoll < 0 || loop->wake < 0) return false;
    state.loops.push_back(std::move(loop));
  }
  return true;
}

}  // namespace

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

  auto ctx = make_tls_context(state.limits.cert_file, state.limits.key_file);
  if (!ctx) return std::unexpected(ctx.error());
  state.ssl_ctx = *ctx;
  auto listener = open_listener(state.limits.address, state.limits.port);
  if (!listener) return std::unexpected(listener.error());
  state.listener = listener->fd;
  server->port_ = listener->port;
  state.bound_url = std::move(listener->url);

  raise_descriptor_limit();
  state.admission = std::make_unique<Admission>(admission_limits(state.limits));
  if (!add_loops(state)) return std::unexpected("the event loop could not be set up");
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
