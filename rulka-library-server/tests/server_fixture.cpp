#include "server_fixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

#include "rulka/base/codec.hpp"
#include "rulka/format/export/export_file.hpp"
#include "support/test_ca.hpp"

namespace rulka::library_server::testing {

std::optional<ClusterInfo> cluster_info() {
  const char* path = std::getenv("RULKA_TEST_PG_INFO");
  if (!path) return std::nullopt;
  std::ifstream in(path);
  if (!in) return std::nullopt;
  ClusterInfo info;
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const auto key = line.substr(0, eq);
    const auto value = line.substr(eq + 1);
    if (key == "socket") info.socket = value;
    if (key == "user") info.user = value;
    if (key == "port") info.port = static_cast<std::uint16_t>(std::stoi(value));
  }
  if (info.socket.empty()) return std::nullopt;
  return info;
}

TestDatabase::TestDatabase(const ClusterInfo& cluster) : cluster_(cluster) {
  static std::atomic<int> counter{0};
  name_ = "rulka_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  auto admin = DbConnection::open(cluster.socket, cluster.port, "postgres", cluster.user);
  if (!admin) throw std::runtime_error(admin.error());
  // The first test of a cluster migrates a template; every test database is
  // a copy of it, which is much quicker than migrating each.
  admin->exec_script("SELECT pg_advisory_lock(7422062)");
  auto exists = admin->call("SELECT 1 FROM pg_database WHERE datname = 'rulka_template'", {});
  if (exists && !*exists) {
    admin->exec_script("DROP DATABASE IF EXISTS rulka_template_building");
    if (auto e = admin->exec_script("CREATE DATABASE rulka_template_building")) throw std::runtime_error(*e);
    {
      auto building = DbConnection::open(cluster.socket, cluster.port, "rulka_template_building", cluster.user);
      if (!building) throw std::runtime_error(building.error());
      if (auto e = run_migrations(*building, built_in_migrations())) throw std::runtime_error(*e);
    }
    if (auto e = admin->exec_script("ALTER DATABASE rulka_template_building RENAME TO rulka_template"))
      throw std::runtime_error(*e);
  }
  admin->exec_script("SELECT pg_advisory_unlock(7422062)");
  if (auto e = admin->exec_script("CREATE DATABASE " + name_ + " TEMPLATE rulka_template STRATEGY FILE_COPY"))
    throw std::runtime_error(*e);
}

TestDatabase::~TestDatabase() {
  auto admin = DbConnection::open(cluster_.socket, cluster_.port, "postgres", cluster_.user);
  if (admin) admin->exec_script("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
}

DbConnection TestDatabase::owner() const {
  auto c = DbConnection::open(cluster_.socket, cluster_.port, name_, cluster_.user);
  if (!c) throw std::runtime_error(c.error());
  return std::move(*c);
}

namespace {

SSL_CTX* client_context() {
  static SSL_CTX* ctx = [] {
    SSL_CTX* c = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(c, library::testing::shared_test_ca().ca_file().c_str(), nullptr);
    SSL_CTX_set_verify(c, SSL_VERIFY_PEER, nullptr);
    return c;
  }();
  return ctx;
}

}  // namespace

RawTls::RawTls(int port, const std::string& source, bool handshake) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  set_timeout(std::chrono::seconds(5));
  if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    return;
  if (!handshake) {
    ok_ = true;
    return;
  }
  ssl_ = SSL_new(client_context());
  SSL_set_fd(ssl_, fd_);
  ok_ = SSL_connect(ssl_) == 1;
}

RawTls::~RawTls() {
  if (ssl_) SSL_free(ssl_);
  if (fd_ >= 0) close(fd_);
}

void RawTls::set_timeout(std::chrono::milliseconds timeout) {
  timeval t{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
}

bool RawTls::send(std::string_view bytes) {
  if (!ok_) return false;
  if (!ssl_) return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

std::string RawTls::read_head(std::chrono::milliseconds timeout) {
  std::string reply;
  if (!ok_ || !ssl_) return reply;
  set_timeout(timeout);
  char buffer[4096];
  int n;
  while (reply.find("\r\n\r\n") == std::string::npos && (n = SSL_read(ssl_, buffer, sizeof buffer)) > 0)
    reply.append(buffer, static_cast<std::size_t>(n));
  return reply;
}

bool RawTls::ended_within(std::chrono::milliseconds timeout) {
  if (!ok_) return true;
  const auto end = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    set_timeout(left);
    errno = 0;
    const long n = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) continue;
    // A read that timed out is not an end.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
    return true;
  }
}

std::string request_head(const std::string& method, const std::string& path, const std::string& token,
                         const std::string& extra) {
  return method + " " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: sb_publishable_rulka-local-development-key-000\r\n" +
         (token.empty() ? "" : "Authorization: Bearer " + token + "\r\n") + extra + "\r\n";
}

std::string test_png(std::uint32_t width, std::uint32_t height, std::size_t size) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  auto png = format::encode_png_rgba(pixels, width, height);
  if (!png) throw std::runtime_error("png");
  std::string out(png->begin(), png->end());
  if (size > out.size()) {
    if (size < out.size() + 12) throw std::runtime_error("no room for a padding chunk");
    const std::size_t length = size - out.size() - 12;
    std::string chunk;
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>((length >> shift) & 0xff));
    chunk += "ruLa" + std::string(length, 'p');
    const std::uint32_t crc = crc32(as_bytes(std::string_view(chunk).substr(4)));
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>((crc >> shift) & 0xff));
    out.insert(out.size() - 12, chunk);
  }
  return out;
}

ServerSettings test_settings(const ClusterInfo& cluster, const std::string& database) {
  const auto& ca = library::testing::shared_test_ca();
  ServerSettings s;
  s.address = "127.0.0.1";
  s.port = 0;
  s.cert_file = ca.cert_file();
  s.key_file = ca.key_file();
  s.db_socket_dir = cluster.socket;
  s.db_port = cluster.port;
  s.db_name = database;
  s.db_owner = cluster.user;
  s.dev_sign_in = true;
  s.threads = 3;
  s.io_timeout_seconds = 3;
  return s;
}

TestServer::TestServer(const ClusterInfo&, const std::string&, ServerSettings settings) {
  auto server = LibraryServer::create(settings, [this](const std::string& line) {
    std::lock_guard lock(log_mutex_);
    log_.push_back(line);
  });
  if (!server) throw std::runtime_error(server.error());
  server_ = std::move(*server);
  thread_ = std::thread([this] { server_->serve(); });
  while (!server_->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  server_->stop();
  thread_.join();
}

std::vector<std::string> TestServer::log_lines() const {
  std::lock_guard lock(log_mutex_);
  return log_;
}

library::Config TestServer::config() const {
  library::Config c;
  c.url = url();
  c.publishable_key = "sb_publishable_rulka-local-development-key-000";
  c.providers = {"google", "github"};
  c.ca_file = library::testing::shared_test_ca().ca_file();
  return c;
}

BrowserVisit follow_in_browser(std::string url, int max_hops) {
  BrowserVisit visit;
  for (int hop = 0; hop < max_hops; ++hop) {
    visit.urls.push_back(url);
    const auto scheme_end = url.find("://");
    const auto path_start = url.find('/', scheme_end + 3);
    const std::string origin = url.substr(0, path_start);
    const std::string target = path_start == std::string::npos ? "/" : url.substr(path_start);
    httplib::Client client(origin);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(10, 0);
    if (url.starts_with("https://")) {
      client.set_ca_cert_path(library::testing::shared_test_ca().ca_file().c_str());
      client.enable_server_certificate_verification(true);
    }
    auto res = client.Get(target);
    if (!res) {
      visit.status = -1;
      return visit;
    }
    visit.status = res->status;
    visit.body = res->body;
    if (res->status != 302 && res->status != 303) return visit;
    url = res->get_header_value("Location");
  }
  return visit;
}

library::BrowserOpener FollowingBrowser::opener() {
  return [this](const std::string& url) -> std::expected<void, library::LibraryError> {
    const std::string start = account.empty() ? url : url + "&account=" + account;
    visit = std::async(std::launch::async, [start] { return follow_in_browser(start); });
    return {};
  };
}

void ServerTest::SetUp() {
  cluster = cluster_info();
  if (!cluster) GTEST_SKIP() << "no test cluster (RULKA_TEST_PG_INFO)";
  database = std::make_unique<TestDatabase>(*cluster);
  start_server(test_settings(*cluster, database->name()));
}

void ServerTest::start_server(ServerSettings settings) {
  server.reset();
  server = std::make_unique<TestServer>(*cluster, database->name(), std::move(settings));
}

void ServerTest::TearDown() {
  server.reset();
  database.reset();
}

library::LibraryClient ServerTest::new_client() const {
  auto client = library::create_library_client(server->config());
  if (!client) throw std::runtime_error("client");
  return std::move(*client);
}

httplib::Client ServerTest::https_client() const {
  httplib::Client client(server->url());
  client.set_ca_cert_path(library::testing::shared_test_ca().ca_file().c_str());
  client.enable_server_certificate_verification(true);
  client.set_read_timeout(30, 0);
  return client;
}

httplib::Headers ServerTest::api_headers(const library::LibraryClient* as) {
  httplib::Headers h{{"apikey", "sb_publishable_rulka-local-development-key-000"}};
  if (as && as->session) h.emplace("Authorization", "Bearer " + as->session->access_token);
  return h;
}

std::string ServerTest::reserve(library::LibraryClient& owner, const std::string& document) {
  auto res = https_client().Post("/rest/v1/rpc/rulka_library_reserve", api_headers(&owner),
                                 R"({"publication":{"title":"T","author":"A","summary":"S","tags":[],"license":"L",)"
                                 R"("document_id":")" +
                                     document + R"("}})",
                                 "application/json");
  EXPECT_TRUE(res && res->status == 200);
  return to_string(owner.session->user.id) + "/" + (res ? res->body.substr(1, 36) : std::string());
}

library::LibraryClient ServerTest::signed_in_client(const std::string& account) {
  return signed_in_client(server->config(), account);
}

library::LibraryClient ServerTest::signed_in_client(const library::Config& config, const std::string& account) {
  auto created = library::create_library_client(config);
  if (!created) throw std::runtime_error("client");
  auto client = std::move(*created);
  FollowingBrowser browser{account, {}};
  library::LibraryJob job;
  job.request = library::request::SignIn{"google"};
  auto result = library::run_library_job(client, job, browser.opener(), {std::chrono::seconds(20)});
  std::string trace;
  if (browser.visit.valid()) {
    const auto visit = browser.visit.get();
    trace = " status " + std::to_string(visit.status) + " body " + visit.body;
    for (const auto& u : visit.urls) trace += "\n  " + u.substr(0, u.find('?'));
  }
  for (const auto& line : server->log_lines()) trace += "\n  log: " + line;
  EXPECT_TRUE(result) << "sign-in as " << account << " gave "
                      << (result ? "" : library::library_error_message_id(result.error())) << trace;
  return client;
}

}  // namespace rulka::library_server::testing
