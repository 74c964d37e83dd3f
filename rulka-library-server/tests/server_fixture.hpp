#pragma once
// A fresh database in the test cluster and the real server on 127.0.0.1
// over it, with the test CA; both go away with the fixture.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/ssl.h>

#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "rulka/library/client.hpp"
#include "rulka/library/host.hpp"
#include "rulka/library_server/database.hpp"
#include "rulka/library_server/server.hpp"

namespace rulka::library_server::testing {

struct ClusterInfo {
  std::string socket;
  std::uint16_t port = 5432;
  std::string user;
};
// From RULKA_TEST_PG_INFO; nullopt when no cluster was started.
std::optional<ClusterInfo> cluster_info();

class TestDatabase {
 public:
  explicit TestDatabase(const ClusterInfo& cluster);
  ~TestDatabase();
  const std::string& name() const { return name_; }
  // A connection as the owner, for looking behind the server's back.
  DbConnection owner() const;

 private:
  ClusterInfo cluster_;
  std::string name_;
};

class TestServer {
 public:
  TestServer(const ClusterInfo& cluster, const std::string& database, ServerSettings overrides = {});
  ~TestServer();
  int port() const { return server_->port(); }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port()); }
  library::Config config() const;
  const std::vector<std::string>& log() const { return log_; }
  std::vector<std::string> log_lines() const;

 private:
  std::unique_ptr<LibraryServer> server_;
  std::thread thread_;
  mutable std::mutex log_mutex_;
  std::vector<std::string> log_;
};

// A PNG of `width` x `height` pixels; when `size` is larger than that file,
// a private chunk before its end pads it to exactly `size` bytes.
std::string test_png(std::uint32_t width = 32, std::uint32_t height = 24, std::size_t size = 0);

// A hand-driven TLS connection to a test server, for clients that behave
// badly: slow, silent, or saying odd things.
class RawTls {
 public:
  // Connects from `source` (a loopback address) and, when asked, completes
  // the handshake, offering the key-exchange `groups` when given (in
  // OpenSSL's list form) and at most TLS `version` when given; ok() tells
  // whether that worked.
  RawTls(int port, const std::string& source = "127.0.0.1", bool handshake = true, const char* groups = nullptr,
         int version = 0);
  ~RawTls();
  RawTls(const RawTls&) = delete;
  RawTls& operator=(const RawTls&) = delete;
  bool ok() const { return ok_; }
  bool send(std::string_view bytes);
  // What arrives up to the end of a reply's headers, the connection's end
  // or `timeout`.
  std::string read_head(std::chrono::milliseconds timeout);
  // Up to `at_most` bytes as they come, waiting at most `timeout`; empty at
  // the connection's end or on a timeout.
  std::string read_some(std::size_t at_most, std::chrono::milliseconds timeout);
  // Whether the server ends the connection within `timeout`; what it sends
  // before that is read and dropped.
  bool ended_within(std::chrono::milliseconds timeout);
  // Whether the server has ended the connection already (nothing read).
  bool ended_now() const;
  // The key-exchange group the handshake settled on ("x25519", "secp256r1").
  std::string group() const;

 private:
  void set_timeout(std::chrono::milliseconds timeout);
  int fd_ = -1;
  SSL* ssl_ = nullptr;
  bool ok_ = false;
};

// An HTTP/1.1 request head with the publishable key, and the bearer token
// when given.
std::string request_head(const std::string& method, const std::string& path, const std::string& token = "",
                         const std::string& extra = "");

// A list through a fresh client of `config`, as a probe: the milliseconds
// it took, or -1 with what went wrong in `failure` (the client's error,
// the server's status and when it gave up).
long timed_list(const library::Config& config, std::string& failure);
// How long a probe may take on this machine: a second, or four times a list
// on the quiet server when the machine is so loaded that a second is no
// longer several lists' time.
std::chrono::milliseconds probe_limit(const library::Config& config);

// Settings for a test server: loopback, any port, the test CA's
// certificate, development sign-in.
ServerSettings test_settings(const ClusterInfo& cluster, const std::string& database);

// Follows a browser's way from `url` through HTTPS (trusting the test CA)
// and HTTP redirects; returns the last page's body and every URL visited.
struct BrowserVisit {
  std::vector<std::string> urls;
  std::string body;
  int status = 0;
};
BrowserVisit follow_in_browser(std::string url, int max_hops = 6);

// A browser opener for run_library_job that follows the authorize URL in
// the background, adding "&account=<account>" for the development sign-in.
struct FollowingBrowser {
  std::string account;
  std::future<BrowserVisit> visit;
  library::BrowserOpener opener();
};

// The real server program in a process of its own, started with settings
// in its environment (RULKA_LIBRARY_SERVER_<KEY>); its log is gathered as it
// comes.
class ServerProcess {
 public:
  explicit ServerProcess(const std::vector<std::pair<std::string, std::string>>& settings);
  ~ServerProcess();
  // The URL of the "listening on" line, or empty after `timeout`.
  std::string wait_until_listening(std::chrono::milliseconds timeout);
  // kB from /proc/<pid>/status for `key` ("VmRSS", "VmHWM").
  long memory(const std::string& key) const;
  // Starts the peak (VmHWM) again from the present size.
  void reset_peak() const;
  std::string log_text() const;
  // Stops reading the log (a pipe of one page), as a paused terminal or a
  // stuck collector would, and goes on reading it again.
  void pause_log();
  void resume_log();
  // SIGTERM, then whether the process ended within `timeout` (it is killed
  // if not).
  bool terminate_within(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int log_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable grew_;
  std::condition_variable unpaused_;
  bool paused_ = false;
  std::string text_;
};

// The environment settings of a server process on the test database: any
// port, the test CA's certificate, the development sign-in.
std::vector<std::pair<std::string, std::string>> process_settings(const ClusterInfo& cluster,
                                                                  const std::string& database);

// A cluster of its own (scripts/test-cluster) whose write-ahead log lives
// on a tmpfs of `wal_mib` MiB, for as long as it lives. Needs root, and a
// machine that lets it mount a tmpfs: elsewhere it throws `NoTmpfs`.
class SmallWalCluster {
 public:
  struct NoTmpfs : std::runtime_error {
    NoTmpfs() : std::runtime_error("no tmpfs can be mounted here") {}
  };
  explicit SmallWalCluster(int wal_mib);
  ~SmallWalCluster();
  const ClusterInfo& info() const { return where_; }

 private:
  std::filesystem::path info_;
  ClusterInfo where_;
};

// A hot standby of the test cluster (scripts/test-replica), for as long as
// it lives.
class TestReplica {
 public:
  TestReplica();
  ~TestReplica();
  // The connection string of the standby, for the server's db_replica.
  std::string conninfo() const;
  // A connection to the standby as the cluster's superuser.
  DbConnection superuser(const std::string& database) const;
  void stop();

 private:
  std::filesystem::path info_;
  ClusterInfo where_;
};

// A small S3-compatible store in this process, on a free loopback port:
// one bucket and one access key, whose AWS Signature Version 4 it checks on
// every request (and the body against its declared SHA-256), so unsigned,
// badly signed or altered requests fail as they would on a real store. It
// keeps objects in memory and serves for as long as it lives.
class TestObjectStore {
 public:
  TestObjectStore();
  ~TestObjectStore();
  // Points the server's settings at the bucket, the secret in its file.
  void configure(ServerSettings& settings) const;
  const std::string& secret_file() const { return secret_file_; }
  const std::string& secret() const { return secret_; }
  // The keys in the bucket, sorted.
  std::vector<std::string> keys() const;
  // Writes `bytes` under `key`, as a server that stopped halfway would.
  void put(const std::string& key, const std::string& bytes);
  // Stops answering: connections are refused from here on.
  void stop();

  std::string endpoint, bucket, region, key_id;

 private:
  httplib::Server http_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> objects_;
  std::filesystem::path folder_;
  std::string secret_;
  std::string secret_file_;
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void start_server(ServerSettings overrides);

  library::LibraryClient new_client() const;
  // An HTTPS client of the server that trusts the test CA.
  httplib::Client https_client() const;
  // The publishable key, and the bearer token of `as` when given.
  static httplib::Headers api_headers(const library::LibraryClient* as = nullptr);
  // Reserves a publication of `owner` for `document`; its folder,
  // "<user id>/<publication id>".
  std::string reserve(library::LibraryClient& owner,
                      const std::string& document = "6ba7b810-9dad-41d1-80b4-00c04fd430c8");
  // Signs a fresh client in as `account` through the real flow.
  library::LibraryClient signed_in_client(const std::string& account);
  // The same against another address (a second server, a proxy).
  library::LibraryClient signed_in_client(const library::Config& config, const std::string& account);

  std::optional<ClusterInfo> cluster;
  std::unique_ptr<TestDatabase> database;
  std::unique_ptr<TestServer> server;
};

// A server test whose probes must be answered within `probe_limit_`,
// measured on each fresh server while it is quiet.
class ProbedServerTest : public ServerTest {
 protected:
  void SetUp() override;
  void start_server(ServerSettings overrides);

  std::chrono::milliseconds probe_limit_{1000};
};

}  // namespace rulka::library_server::testing
