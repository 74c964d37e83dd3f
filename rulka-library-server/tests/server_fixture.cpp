/*
 * Sets up what the server tests run against: a database copied from a migrated template, a library
 * server on a thread or in a process of its own, and clients that reach it by raw TLS, HTTPS or a
 * full sign-in. A cluster found through the environment comes first, then the database in it, then
 * the server on that database; teardown goes the other way round. Servers and clients share one
 * test CA, which lets certificate checks stay on. Scripts start further clusters and replicas, and
 * an object store in this process checks request signatures before it answers. Constructors that
 * cannot finish their setup mostly throw, while RawTls records failure in a flag.
 */
#include "server_fixture.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "rulka/base/codec.hpp"
#include "rulka/base/random.hpp"
#include "rulka/format/export/export_file.hpp"
#include "rulka/library/publications.hpp"
#include "support/test_ca.hpp"

extern char** environ;

namespace rulka::library_server::testing {

// Gives nothing when the variable is unset, the file cannot be opened or it names no socket;
// ServerTest::SetUp then skips the test. Unknown keys and lines without '=' are passed over, but a
// port that is not a number makes std::stoi throw.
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
    // Only the first '=' splits the line, so a value may hold more of them.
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
  // The process id keeps parallel test processes apart, the counter the databases within one
  // process: rulka_test_4711_0, then rulka_test_4711_1.
  name_ = "rulka_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  auto admin = DbConnection::open(cluster.socket, cluster.port, "postgres", cluster.user);
  if (!admin) throw std::runtime_error(admin.error());
  // The first test of a cluster migrates a template; every test database is
  // a copy of it, which is much quicker than migrating each.
  admin->exec_script("SELECT pg_advisory_lock(7422062)");
  // Asked under the lock, so another process is not halfway through building the template. The
  // lock belongs to the session, so PostgreSQL also lets go of it when a throw below ends the
  // connection before the unlock.
  auto exists = admin->call("SELECT 1 FROM pg_database WHERE datname = 'rulka_template'", {});
  // The outer value says that the query ran, the inner one whether it found a row.
  if (exists && !*exists) {
    // A build that broke off earlier may have left this database behind, and CREATE would then
    // fail.
    admin->exec_script("DROP DATABASE IF EXISTS rulka_template_building");
    if (auto e = admin->exec_script("CREATE DATABASE rulka_template_building")) throw std::runtime_error(*e);
    {
      // The connection lives in a block of its own because PostgreSQL will not rename a database
      // that still has sessions.
      auto building = DbConnection::open(cluster.socket, cluster.port, "rulka_template_building", cluster.user);
      if (!building) throw std::runtime_error(building.error());
      if (auto e = run_migrations(*building, built_in_migrations())) throw std::runtime_error(*e);
    }
    // The rename comes last, so the name rulka_template exists only once all the migrations have
    // run.
    if (auto e = admin->exec_script("ALTER DATABASE rulka_template_building RENAME TO rulka_template"))
      throw std::runtime_error(*e);
  }
  admin->exec_script("SELECT pg_advisory_unlock(7422062)");
  // FILE_COPY copies the template's files instead of writing each block through the write-ahead
  // log.
  if (auto e = admin->exec_script("CREATE DATABASE " + name_ + " TEMPLATE rulka_template STRATEGY FILE_COPY"))
    throw std::runtime_error(*e);
}

// FORCE ends sessions still open on the database, which would otherwise make the drop fail. If no
// connection can be had the database is left behind, since a destructor should not throw.
TestDatabase::~TestDatabase() {
  auto admin = DbConnection::open(cluster_.socket, cluster_.port, "postgres", cluster_.user);
  if (admin) admin->exec_script("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
}

// Connects as the cluster's user rather than as one of the server's narrower roles.
DbConnection TestDatabase::owner() const {
  auto c = DbConnection::open(cluster_.socket, cluster_.port, name_, cluster_.user);
  if (!c) throw std::runtime_error(c.error());
  return std::move(*c);
}

namespace {

// Built once on first use and shared by each RawTls for the life of the process. With
// SSL_VERIFY_PEER the handshake fails unless the server's certificate leads back to the test CA.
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

RawTls::RawTls(int port, const std::string& source, bool handshake, const char* groups, int version) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  // Set before connect, since on Linux the send timeout bounds connect as well; the handshake is
  // covered too.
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
  // A null list keeps OpenSSL's default groups. A list that OpenSSL rejects ends here, before any
  // handshake.
  if (groups && SSL_set1_groups_list(ssl_, groups) != 1) return;
  // Caps the version from above only; zero leaves the default.
  if (version) SSL_set_max_proto_version(ssl_, version);
  ok_ = SSL_connect(ssl_) == 1;
}

std::string RawTls::group() const {
  if (!ssl_ || !ok_) return {};
  const char* name = SSL_group_to_name(ssl_, SSL_get_negotiated_group(ssl_));
  return name ? name : "";
}

// SSL_set_fd leaves the socket with its caller, so SSL_free does not close it and it has to be
// closed here, after the SSL object is gone.
RawTls::~RawTls() {
  if (ssl_) SSL_free(ssl_);
  if (fd_ >= 0) close(fd_);
}

// 2500 ms become 2 seconds and 500000 microseconds. Zero would mean no limit at all, which is why
// ended_within returns before it could pass a zero.
void RawTls::set_timeout(std::chrono::milliseconds timeout) {
  timeval t{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  // Sends to a server that stopped reading give up too.
  setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

// Peeks at the raw socket without waiting or taking anything, so a later read still finds its
// bytes. Zero means that the peer closed, and errors other than "nothing there yet" count as an
// end too. Bytes still unread make the answer false, even when a close follows them.
bool RawTls::ended_now() const {
  if (!ok_) return true;
  char byte;
  const ssize_t n = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

bool RawTls::send(std::string_view bytes) {
  if (!ok_) return false;
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would kill the test process. A partial send counts as failure.
  if (!ssl_) return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

// Reads until the blank line that ends the headers, so the reply may already hold the start of the
// body. The timeout applies to each read, and whatever had arrived by a timeout or an end is
// returned.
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

std::string RawTls::read_some(std::size_t at_most, std::chrono::milliseconds timeout) {
  std::string out;
  if (!ok_ || !ssl_) return out;
  set_timeout(timeout);
  out.resize(at_most);
  // A single SSL_read, so fewer bytes than asked for may come back, and none after a timeout or an
  // end. The cap keeps the size within an int.
  const int n = SSL_read(ssl_, out.data(), static_cast<int>(std::min<std::size_t>(at_most, 1 << 30)));
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

// Reads and throws away what the server still sends until the connection ends or the deadline
// passes.
bool RawTls::ended_within(std::chrono::milliseconds timeout) {
  if (!ok_) return true;
  const auto end = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  for (;;) {
    // The end is fixed once and each read gets only the time left, so a server that keeps sending
    // cannot stretch the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    set_timeout(left);
    // SSL_read can report an orderly close without touching errno; a stale EAGAIN would then be
    // taken for a timeout.
    errno = 0;
    const long n = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) continue;
    // A read that timed out is not an end.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
    return true;
  }
}

// The extra text must be whole header lines, each ending in \r\n, because the closing blank line
// follows it directly. An empty token leaves out the Authorization header.
std::string request_head(const std::string& method, const std::string& path, const std::string& token,
                         const std::string& extra) {
  return method + " " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: sb_publishable_rulka-local-development-key-000\r\n" +
         (token.empty() ? "" : "Authorization: Bearer " + token + "\r\n") + extra + "\r\n";
}

// Makes a valid PNG of exactly the given size by adding a padding chunk. A size no larger than the
// plain encoding, such as 0, leaves the image as encoded.
std::string test_png(std::uint32_t width, std::uint32_t height, std::size_t size) {
  // Widening to size_t first keeps the product from wrapping at 32 bits.
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  auto png = format::encode_png_rgba(pixels, width, height);
  if (!png) throw std::runtime_error("png");
  std::string out(png->begin(), png->end());
  if (size > out.size()) {
    // A chunk costs 12 bytes besides its data: length, type and checksum of 4 each. If 500 bytes
    // are to become 1000, the data is 488 bytes long and the chunk 500.
    if (size < out.size() + 12) throw std::runtime_error("no room for a padding chunk");
    const std::size_t length = size - out.size() - 12;
    std::string chunk;
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>((length >> shift) & 0xff));
    // The lower-case first letter marks the chunk as ancillary, so decoders that do not know it
    // skip it.
    chunk += "ruLa" + std::string(length, 'p');
    // A PNG checksum covers the type and the data but not the length, hence the skipped 4 bytes.
    const std::uint32_t crc = crc32(as_bytes(std::string_view(chunk).substr(4)));
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>((crc >> shift) & 0xff));
    // The IEND chunk is 12 bytes long and must stay last, so the padding goes in front of it.
    out.insert(out.size() - 12, chunk);
  }
  return out;
}

// Gives the milliseconds for making a client and listing the first page, or -1 with the reason in
// failure.
long timed_list(const library::Config& config, std::string& failure) {
  const auto start = std::chrono::steady_clock::now();
  const auto took = [&] {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  auto client = library::create_library_client(config);
  if (!client) {
    failure = "no client";
    return -1;
  }
  library::CancelFlag cancel{false};
  const auto listed = library::list_publications(*client, "", 0, cancel);
  if (listed) return took();
  failure = std::string(library::library_error_message_id(listed.error())) + ", status " +
            std::to_string(client->last_refusal.status) + ", after " + std::to_string(took()) + " ms";
  return -1;
}

std::chrono::milliseconds probe_limit(const library::Config& config) {
  std::vector<long> quiet;
  for (int i = 0; i < 3; ++i) {
    std::string failure;
    quiet.push_back(timed_list(config, failure));
  }
  std::sort(quiet.begin(), quiet.end());
  // Four times the median of three runs, but at least a second. Runs of 40, 90 and 300 ms give 360
  // and so 1000; a median of 400 gives 1600. A failed run counts as -1 and sorts first, and the
  // floor still holds if two fail.
  return std::chrono::milliseconds(std::max(1000l, 4 * quiet[1]));
}

ServerSettings test_settings(const ClusterInfo& cluster, const std::string& database) {
  const auto& ca = library::testing::shared_test_ca();
  ServerSettings s;
  s.address = "127.0.0.1";
  // Port 0 lets the system pick a free one, so servers running side by side do not collide.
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
  // Log lines can arrive while a test is reading them through log_lines, so both sides take the
  // mutex.
  auto server = LibraryServer::create(settings, [this](const std::string& line) {
    std::lock_guard lock(log_mutex_);
    log_.push_back(line);
  });
  if (!server) throw std::runtime_error(server.error());
  server_ = std::move(*server);
  // serve() holds its thread until the server is stopped. The constructor waits until the server
  // is running, so a test can connect as soon as it has the object.
  thread_ = std::thread([this] { server_->serve(); });
  while (!server_->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The thread uses server_, so it must be stopped and joined before the members go. Destroying a
// std::thread that is still joinable would end the process.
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
  // The same key is written out in request_head and api_headers; the three have to change
  // together.
  c.publishable_key = "sb_publishable_rulka-local-development-key-000";
  c.providers = {"google", "github"};
  c.ca_file = library::testing::shared_test_ca().ca_file();
  return c;
}

// Follows only 302 and 303, up to max_hops pages. No answer gives status -1, and running out of
// hops gives the last redirect's status. Each visited URL is kept, in order.
BrowserVisit follow_in_browser(std::string url, int max_hops) {
  BrowserVisit visit;
  for (int hop = 0; hop < max_hops; ++hop) {
    visit.urls.push_back(url);
    const auto scheme_end = url.find("://");
    const auto path_start = url.find('/', scheme_end + 3);
    const std::string origin = url.substr(0, path_start);
    const std::string target = path_start == std::string::npos ? "/" : url.substr(path_start);
    // Each hop gets a client of its own, since a redirect may lead to another origin or from https
    // to plain http.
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
    // Taken as a whole URL, so redirects have to be absolute.
    url = res->get_header_value("Location");
  }
  return visit;
}

library::BrowserOpener FollowingBrowser::opener() {
  return [this](const std::string& url) -> std::expected<void, library::LibraryError> {
    // Appended with '&', so the URL must already have a query.
    const std::string start = account.empty() ? url : url + "&account=" + account;
    // The visit runs on another thread because the opener has to return to the sign-in job that
    // called it. The URL is captured by value as the argument is gone by then, and the browser
    // object must outlive the opener.
    visit = std::async(std::launch::async, [start] { return follow_in_browser(start); });
    return {};
  };
}

void ServerTest::SetUp() {
  cluster = cluster_info();
  // The skip returns from SetUp, leaving server and database null.
  if (!cluster) GTEST_SKIP() << "no test cluster (RULKA_TEST_PG_INFO)";
  database = std::make_unique<TestDatabase>(*cluster);
  start_server(test_settings(*cluster, database->name()));
}

void ServerTest::start_server(ServerSettings settings) {
  // The old server is stopped first; the assignment alone would start the new one while the old
  // still ran.
  server.reset();
  server = std::make_unique<TestServer>(*cluster, database->name(), std::move(settings));
}

void ServerTest::TearDown() {
  // The server goes before the database it uses.
  server.reset();
  database.reset();
}

void ProbedServerTest::SetUp() {
  ServerTest::SetUp();
  // There is no server to measure when the base skipped the test.
  if (server) probe_limit_ = probe_limit(server->config());
}

void ProbedServerTest::start_server(ServerSettings overrides) {
  ServerTest::start_server(std::move(overrides));
  // Measured again because other settings may make the server faster or slower.
  probe_limit_ = probe_limit(server->config());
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

// Without a client, or with one that is not signed in, only the apikey header is sent.
httplib::Headers ServerTest::api_headers(const library::LibraryClient* as) {
  httplib::Headers h{{"apikey", "sb_publishable_rulka-local-development-key-000"}};
  if (as && as->session) h.emplace("Authorization", "Bearer " + as->session->access_token);
  return h;
}

// The document id is pasted into the JSON as it stands, so it must need no escaping.
std::string ServerTest::reserve(library::LibraryClient& owner, const std::string& document) {
  auto res = https_client().Post("/rest/v1/rpc/rulka_library_reserve", api_headers(&owner),
                                 R"({"publication":{"title":"T","author":"A","summary":"S","tags":[],"license":"L",)"
                                 R"("document_id":")" +
                                     document + R"("}})",
                                 "application/json");
  EXPECT_TRUE(res && res->status == 200);
  // The body is a JSON string holding a UUID: position 1 skips the quote and 36 is a UUID's
  // length. The result is the user's id, a slash and that UUID.
  return to_string(owner.session->user.id) + "/" + (res ? res->body.substr(1, 36) : std::string());
}

library::LibraryClient ServerTest::signed_in_client(const std::string& account) {
  return signed_in_client(server->config(), account);
}

// Signs in the long way, with a library job whose browser follows the redirects. A failure marks
// the test failed but does not stop it, and the client is returned all the same.
library::LibraryClient ServerTest::signed_in_client(const library::Config& config, const std::string& account) {
  auto created = library::create_library_client(config);
  if (!created) throw std::runtime_error("client");
  auto client = std::move(*created);
  FollowingBrowser browser{account, {}};
  library::LibraryJob job;
  job.request = library::request::SignIn{"google"};
  auto result = library::run_library_job(client, job, browser.opener(), {std::chrono::seconds(20)});
  std::string trace;
  // The future is valid only if the job got as far as opening the browser; get() then waits for
  // the visit to finish.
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

ServerProcess::ServerProcess(const std::vector<std::pair<std::string, std::string>>& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // Inherited server settings are dropped, so the child sees only those the test passes in.
    if (!entry.starts_with("RULKA_LIBRARY_SERVER_") && !entry.starts_with("ASAN_OPTIONS=")) env.push_back(entry);
  }
  for (const auto& [key, value] : settings) env.push_back("RULKA_LIBRARY_SERVER_" + key + "=" + value);
  // The sanitizer keeps freed blocks in quarantine, which would count as
  // the server's memory; leaks are the other tests' business.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                "quarantine_size_mb=1:detect_leaks=0");
  // These pointers lead into the strings of env, which must not change from here until the spawn.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int fds[2];
  // The close-on-exec flag keeps both pipe ends out of the server; the copy made on descriptor 2
  // does not carry the flag, so its stderr stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  std::string program = RULKA_LIBRARY_SERVER_BINARY;
  char* argv[] = {program.data(), nullptr};
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, the reader would never see the end of the log and joining
  // it would hang.
  close(fds[1]);
  log_ = fds[0];
  if (spawned != 0) {
    close(log_);
    throw std::runtime_error("cannot start " + program);
  }
  // The smallest pipe there is, so that a paused log fills at once.
  fcntl(log_, F_SETPIPE_SZ, 4096);
  // Read all along unless paused, so the server never waits on a full pipe.
  reader_ = std::thread([this] {
    char buffer[4096];
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        // The pause is checked only between reads, so a read already waiting can still add one
        // more piece after pause_log.
        unpaused_.wait(lock, [this] { return !paused_; });
      }
      const ssize_t n = read(log_, buffer, sizeof buffer);
      // The end comes when the last write end closes, normally with the server's exit.
      if (n <= 0) break;
      std::lock_guard lock(mutex_);
      text_.append(buffer, static_cast<std::size_t>(n));
      grew_.notify_all();
    }
  });
}

ServerProcess::~ServerProcess() {
  // A paused reader would never reach the end of the pipe, and a server stuck on a full pipe might
  // not exit. The log is closed only after the join, when nobody reads it any more.
  resume_log();
  // An ended server has been reaped, and its process id may by now belong to another process.
  if (!ended_) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  reader_.join();
  close(log_);
}

void ServerProcess::pause_log() {
  std::lock_guard lock(mutex_);
  paused_ = true;
}

void ServerProcess::resume_log() {
  {
    std::lock_guard lock(mutex_);
    paused_ = false;
  }
  unpaused_.notify_all();
}

// Asks with SIGTERM and looks every 20 ms; past the limit it kills and answers false. Either way
// the process is reaped and ended_ is set, so the destructor sends no second signal.
bool ServerProcess::terminate_within(std::chrono::milliseconds timeout) {
  if (ended_) return true;
  kill(pid_, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  ended_ = true;
  return false;
}

std::string ServerProcess::wait_until_listening(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::string url;
  const bool listening = grew_.wait_for(lock, timeout, [&] {
    const auto at = text_.find("listening on ");
    // The text being looked for is 13 characters long, so the URL starts at + 13. A space or
    // newline must follow it, because a read may have brought only half the URL.
    const auto end = at == std::string::npos ? at : text_.find_first_of(" \n", at + 13);
    if (end == std::string::npos) return false;
    url = text_.substr(at + 13, end - at - 13);
    return true;
  });
  if (!listening) ADD_FAILURE() << "the server did not start: " << text_;
  return url;
}

// Reads a line such as "VmRSS:  123456 kB" and gives 123456, since stol skips the leading blanks
// and stops at the unit. A missing key or process gives -1.
long ServerProcess::memory(const std::string& key) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  return -1;
}

// On Linux this sets the peak resident size back to the current one, so a VmHWM read afterwards
// counts from here.
void ServerProcess::reset_peak() const { std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5"; }

std::string ServerProcess::log_text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

// Names without their prefix, which ServerProcess adds. With port 0, the real address comes from
// wait_until_listening.
std::vector<std::pair<std::string, std::string>> process_settings(const ClusterInfo& cluster,
                                                                  const std::string& database) {
  const auto& ca = library::testing::shared_test_ca();
  return {{"ADDRESS", "127.0.0.1"},
          {"PORT", "0"},
          {"CERT_FILE", ca.cert_file()},
          {"KEY_FILE", ca.key_file()},
          {"DB_SOCKET_DIR", cluster.socket},
          {"DB_PORT", std::to_string(cluster.port)},
          {"DB_NAME", database},
          {"DB_OWNER", cluster.user},
          {"DEV_SIGN_IN", "true"}};
}

namespace {

// A folder of its own for one helper service of one test.
std::filesystem::path helper_folder(const char* kind) {
  // Only a path is made up here; nothing is created on disk.
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         ("rulka-" + std::string(kind) + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
}

// Runs a helper script: 0 when it did its work.
int run_script(const std::string& command) {
  const int status = std::system(command.c_str());
  // system() gives a wait status, not an exit code. A script that a signal ended counts as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::map<std::string, std::string> read_info(const std::filesystem::path& file) {
  std::map<std::string, std::string> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (const auto eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  return out;
}

}  // namespace

SmallWalCluster::SmallWalCluster(int wal_mib) : info_(helper_folder("wal") / "info") {
  const int started = run_script(std::string(RULKA_LIBRARY_CLUSTER_SCRIPT) + " start " + info_.string() + " " +
                                 std::to_string(wal_mib));
  // This exit code gets an exception type of its own, so a test can tell it from a cluster that
  // failed to start.
  if (started == 77) throw NoTmpfs{};
  if (started != 0) throw std::runtime_error("the cluster did not start (see the script's complaint above)");
  const auto info = read_info(info_);
  where_.socket = info.at("socket");
  where_.port = static_cast<std::uint16_t>(std::stoi(info.at("port")));
  where_.user = info.at("user");
}

SmallWalCluster::~SmallWalCluster() {
  // Stopping comes before the folder is removed, because the script is given the info file inside
  // it.
  run_script(std::string(RULKA_LIBRARY_CLUSTER_SCRIPT) + " stop " + info_.string());
  std::error_code ignored;
  std::filesystem::remove_all(info_.parent_path(), ignored);
}

TestReplica::TestReplica() : info_(helper_folder("replica") / "info") {
  const char* cluster = std::getenv("RULKA_TEST_PG_INFO");
  if (!cluster) throw std::runtime_error("no test cluster");
  const int started =
      run_script(std::string(RULKA_LIBRARY_REPLICA_SCRIPT) + " start " + cluster + " " + info_.string());
  if (started != 0) throw std::runtime_error("the replica did not start (see the script's complaint above)");
  const auto info = read_info(info_);
  where_.socket = info.at("socket");
  where_.port = static_cast<std::uint16_t>(std::stoi(info.at("port")));
  where_.user = info.at("user");
}

TestReplica::~TestReplica() {
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(info_.parent_path(), ignored);
}

// libpq takes a host that starts with a slash as a socket directory.
std::string TestReplica::conninfo() const { return "host=" + where_.socket + " port=" + std::to_string(where_.port); }

DbConnection TestReplica::superuser(const std::string& database) const {
  auto c = DbConnection::open(where_.socket, where_.port, database, where_.user);
  if (!c) throw std::runtime_error(c.error());
  return std::move(*c);
}

// Open to tests as well, and the destructor calls it again; the script's result is ignored.
void TestReplica::stop() { run_script(std::string(RULKA_LIBRARY_REPLICA_SCRIPT) + " stop " + info_.string()); }

namespace {

// Returns raw bytes, since each step of the signing key is the key of the next.
std::string hmac_sha256(std::string_view key, std::string_view text) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), out, &length);
  return std::string(reinterpret_cast<const char*>(out), length);
}

std::string hex_of(std::string_view bytes) {
  return to_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The value after `name=` in an Authorization header, up to the next comma.
std::string auth_field(const std::string& header, const std::string& name) {
  const auto at = header.find(name + "=");
  if (at == std::string::npos) return "";
  const auto from = at + name.size() + 1;
  // For the last field find gives npos; the count is then larger than the rest, and substr stops
  // at the end.
  return header.substr(from, header.find(',', from) - from);
}

// Empty pieces are kept: "a;;b" gives three, and an empty text gives one empty piece.
std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (auto at = text.find(by); at != std::string::npos; at = text.find(by, from = at + 1))
    out.push_back(text.substr(from, at - from));
  out.push_back(text.substr(from));
  return out;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void s3_error(httplib::Response& res, int status, const std::string& code) {
  res.status = status;
  res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>" + code + "</Code></Error>",
                  "application/xml");
}

// Why a request's AWS Signature Version 4 does not hold for the key (its
// S3 error code), or empty when it does. The signature must cover the host
// and the payload's SHA-256, which must match the body.
std::string signature_fault(const httplib::Request& req, const std::string& key_id, const std::string& secret,
                            const std::string& region) {
  const std::string auth = req.get_header_value("Authorization");
  if (!auth.starts_with("AWS4-HMAC-SHA256 ")) return "AccessDenied";
  const auto credential = split(auth_field(auth, "Credential"), '/');
  const std::string signed_headers = auth_field(auth, "SignedHeaders");
  const std::string signature = auth_field(auth, "Signature");
  // The five parts are the key id, the day, the region, the service and a fixed ending.
  if (credential.size() != 5 || credential[0] != key_id) return "InvalidAccessKeyId";
  if (credential[2] != region || credential[3] != "s3" || credential[4] != "aws4_request")
    return "AuthorizationHeaderMalformed";
  const std::string payload = req.get_header_value("x-amz-content-sha256");
  const std::string date = req.get_header_value("x-amz-date");
  const auto names = split(signed_headers, ';');
  // The first eight characters of the timestamp are its day, which must match the day in the
  // credential.
  if (date.size() < 8 || date.substr(0, 8) != credential[1] ||
      std::find(names.begin(), names.end(), "host") == names.end() ||
      std::find(names.begin(), names.end(), "x-amz-content-sha256") == names.end())
    return "AccessDenied";
  // The digest is a temporary that lives to the end of the full expression, so the view into it
  // holds while it is turned into hex.
  if (payload != hex_of(std::string_view(reinterpret_cast<const char*>(sha256(req.body).data()), 32)))
    return "XAmzContentSHA256Mismatch";
  std::string query;
  // httplib keeps the parameters in an ordered multimap, which gives the sorted names the
  // canonical request calls for.
  for (const auto& [name, value] : req.params) query += (query.empty() ? "" : "&") + name + "=" + value;
  std::string canonical = req.method + "\n" + req.path + "\n" + query + "\n";
  for (const auto& name : names) canonical += name + ":" + trimmed(req.get_header_value(name.c_str())) + "\n";
  // Each header line already ends in a newline, so the one added here makes the blank line before
  // the list of signed names.
  canonical += "\n" + signed_headers + "\n" + payload;
  const std::string scope = credential[1] + "/" + region + "/s3/aws4_request";
  const std::string to_sign = "AWS4-HMAC-SHA256\n" + date + "\n" + scope + "\n" +
                              hex_of(std::string_view(reinterpret_cast<const char*>(sha256(canonical).data()), 32));
  std::string signing = hmac_sha256("AWS4" + secret, credential[1]);
  // The secret is narrowed step by step, from day to region to service to the fixed ending, and
  // only the last key signs the text.
  for (const char* part : {region.c_str(), "s3", "aws4_request"}) signing = hmac_sha256(signing, part);
  return hex_of(hmac_sha256(signing, to_sign)) == signature ? "" : "SignatureDoesNotMatch";
}

// Gives two digits per byte, so 8 bytes make 16 characters.
std::string random_hex(std::size_t bytes) {
  std::vector<std::uint8_t> out(bytes);
  fill_random_bytes(out);
  return to_hex(out);
}

}  // namespace

TestObjectStore::TestObjectStore()
    : bucket("rulka-library-objects"),
      region("eu-test-1"),
      key_id("AKRULKA" + random_hex(8)),
      folder_(helper_folder("s3")),
      secret_(random_hex(20)) {
  std::filesystem::create_directories(folder_);
  secret_file_ = (folder_ / "secret").string();
  // The temporary stream closes at the end of the statement, so the file is complete before its
  // permissions change.
  std::ofstream(secret_file_) << secret_ << "\n";
  std::filesystem::permissions(secret_file_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Path-style: "/" bucket, "/" bucket "/" key.
  const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    // Checked ahead of the path, so a badly signed request learns nothing about buckets or keys.
    if (const auto fault = signature_fault(req, key_id, secret_, region); !fault.empty())
      return s3_error(res, fault == "XAmzContentSHA256Mismatch" || fault == "AuthorizationHeaderMalformed" ? 400 : 403,
                      fault);
    const std::string& path = req.path;
    // For /b/x/y the second slash is at 2, giving bucket "b" and key "x/y"; later slashes belong
    // to the key.
    const auto slash = path.find('/', 1);
    if (path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1) != bucket)
      return s3_error(res, 404, "NoSuchBucket");
    // httplib answers on several threads, and tests use keys() and put() meanwhile.
    std::lock_guard lock(mutex_);
    if (slash == std::string::npos || slash + 1 == path.size()) {
      if (req.method != "GET" && req.method != "HEAD") return s3_error(res, 405, "MethodNotAllowed");
      res.status = 200;
      return;
    }
    const std::string key = path.substr(slash + 1);
    if (req.method == "PUT") {
      objects_[key] = req.body;
      res.set_header(
          "ETag", "\"" + hex_of(std::string_view(reinterpret_cast<const char*>(sha256(req.body).data()), 16)) + "\"");
      res.status = 200;
    } else if (req.method == "DELETE") {
      // Deleting a key that is not there answers 204 as well, as S3 does.
      objects_.erase(key);
      res.status = 204;
    } else if (const auto it = objects_.find(key); it == objects_.end()) {
      s3_error(res, 404, "NoSuchKey");
    } else {
      res.set_content(it->second, "application/octet-stream");
    }
  };
  http_.Get(".*", handle);
  http_.Put(".*", handle);
  http_.Delete(".*", handle);
  // Binding before the thread starts makes the port known for the endpoint.
  const int port = http_.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("the object store found no port");
  endpoint = "http://127.0.0.1:" + std::to_string(port);
  thread_ = std::thread([this] { http_.listen_after_bind(); });
  while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestObjectStore::~TestObjectStore() {
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// Tests may stop the store early; the destructor's second call then finds nothing to join and
// returns.
void TestObjectStore::stop() {
  if (!thread_.joinable()) return;
  http_.stop();
  thread_.join();
}

void TestObjectStore::configure(ServerSettings& settings) const {
  settings.s3_endpoint = endpoint;
  settings.s3_bucket = bucket;
  settings.s3_region = region;
  settings.s3_key_id = key_id;
  settings.s3_secret_file = secret_file_;
}

std::vector<std::string> TestObjectStore::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& entry : objects_) out.push_back(entry.first);
  return out;
}

// Stores straight into the map, past the HTTP side and its signature check.
void TestObjectStore::put(const std::string& key, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  objects_[key] = bytes;
}

}  // namespace rulka::library_server::testing
