// The way in: the TLS context, the listening socket, accepting connections
// past the admission, and the TLS handshake.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "https_loop.hpp"

namespace rulka::library_server {

namespace {

constexpr std::chrono::milliseconds kHoldRefused{1000};

std::string address_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
  }
  return text;
}

}  // namespace

std::expected<SSL_CTX*, std::string> make_tls_context(const std::string& cert_file, const std::string& key_file) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) return std::unexpected("TLS could not be set up");
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  SSL_CTX_set_cipher_list(ctx, "ECDHE+AESGCM:ECDHE+CHACHA20:!aNULL");
  // The key exchange is most of a full handshake's cost: X25519 is some
  // twenty times cheaper than P-384, so the server picks it (P-256 for
  // clients without it) whatever the system's configuration prefers, and no
  // client can make it pay for a larger curve.
  if (SSL_CTX_set1_groups_list(ctx, "X25519:P-256") != 1) {
    SSL_CTX_free(ctx);
    return std::unexpected("TLS could not be set up");
  }
  // Every full handshake would also store its session in a cache that
  // nothing reads (tickets carry resumption) and make two tickets, where
  // one resumes the next connection.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_num_tickets(ctx, 1);
  // Idle connections give their buffers back; partial writes let a reply go
  // out as the client takes it.
  SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_use_certificate_chain_file(ctx, cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1) {
    ERR_clear_error();
    SSL_CTX_free(ctx);
    return std::unexpected("the certificate or key could not be loaded");
  }
  return ctx;
}

std::expected<Listener, std::string> open_listener(const std::string& address, std::uint16_t port) {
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
  Listener listener;
  listener.fd = fd;
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  listener.port = ntohs(local.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(local).sin_port
                                                   : reinterpret_cast<sockaddr_in6&>(local).sin6_port);
  const std::string host = address_text(local);
  listener.url =
      "https://" + (local.ss_family == AF_INET6 ? "[" + host + "]" : host) + ":" + std::to_string(listener.port);
  return listener;
}

void HttpsServer::Loop::listen_for_connections() {
  watch(EPOLL_CTL_ADD, state.listener, EPOLLIN | EPOLLEXCLUSIVE, kListenerKey);
}

void HttpsServer::Loop::accept_some() {
  for (int taken = 0; taken < 4; ++taken)
    if (!accept_one()) return;
}

bool HttpsServer::Loop::accept_one() {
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
    return false;
  }
  const auto now = Clock::now();
  const std::uint64_t id = state.next_id.fetch_add(1);
  auto entry = admission.admit(ClientAddress::from(address), index, id, nanos(now));
  state.evict(entry.evict);
  if (!entry.slot) {
    hold_refused(fd, now);
    return true;
  }
  add_connection(fd, address, entry, id, now);
  return true;
}

void HttpsServer::Loop::add_connection(int fd, const sockaddr_storage& address, const Admission::Entry& entry,
                                       std::uint64_t id, Clock::time_point now) {
  int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  SSL* ssl = SSL_new(state.ssl_ctx);
  if (!ssl || SSL_set_fd(ssl, fd) != 1) {
    if (ssl) SSL_free(ssl);
    admission.release(*entry.slot);
    ::close(fd);
    return;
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
  watch(EPOLL_CTL_ADD, fd, EPOLLIN, c->id);
  c->interest = EPOLLIN;
  Connection& ref = *c;
  connections.emplace(c->id, std::move(c));
  drive(ref);
}

void HttpsServer::Loop::hold_refused(int fd, Clock::time_point now) {
  const std::size_t most = std::max<std::size_t>(64, limits.max_connections / 4 / state.loops.size());
  if (held.size() >= most) {
    ::close(fd);
    return;
  }
  held.emplace_back(fd, now + kHoldRefused);
}

void HttpsServer::Loop::close_held(Clock::time_point now) {
  while (!held.empty() && (held.front().second <= now || state.stopping.load())) {
    ::close(held.front().first);
    held.pop_front();
  }
}

auto HttpsServer::Loop::step_handshake(Connection& c) -> Io {
  const int r = SSL_do_handshake(c.ssl);
  note_input(c);
  if (r == 1) {
    set_phase(c, Phase::Headers);  // the header deadline runs on from the accept
    return Io::Moved;
  }
  return tls_result(c, r, true);
}

}  // namespace rulka::library_server
