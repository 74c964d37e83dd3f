#pragma once
// A fresh database in the test cluster and the real server on 127.0.0.1
// over it, with the test CA; both go away with the fixture.
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <memory>
#include <mutex>
#include <optional>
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

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void start_server(ServerSettings overrides);

  library::LibraryClient new_client() const;
  // Signs a fresh client in as `account` through the real flow.
  library::LibraryClient signed_in_client(const std::string& account);

  std::optional<ClusterInfo> cluster;
  std::unique_ptr<TestDatabase> database;
  std::unique_ptr<TestServer> server;
};

}  // namespace rulka::library_server::testing
