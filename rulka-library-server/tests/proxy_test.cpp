// Two servers on one database behind nginx (scripts/library-proxy), as a
// deployment grows past one machine: what one server starts, the other
// finishes; a server that dies is started again (scripts/library-instances),
// and what it had in hand goes to the other when that is safe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "rulka/base/codec.hpp"
#include "rulka/library/auth.hpp"
#include "rulka/library/publications.hpp"
#include "server_fixture.hpp"
#include "support/test_ca.hpp"

// Runs pairs of servers on one test database behind a real nginx and checks what clients get when
// a request lands on either server, on one that dies, or on one being restarted. The fixture
// starts the second server and the proxy through a script, and tests reach them through a client
// config whose URL is the proxy's port. One helper plays an upstream that reads requests and hangs
// up, recording them so that a test can tell which upstream was picked. Another runs the
// supervising script as a child process, and its tests follow the log and pid files in its folder.
extern char** environ;

namespace rulka::library_server::testing {
namespace RULKA_UNITY_ID {

using namespace rulka::library;

// Binding to port 0 lets the kernel choose an unused loopback port, which getsockname then reads
// back. The socket is closed before the return, so the number is not reserved: use it soon.
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// An upstream that takes each request and dies before it answers: a
// server killed mid-request, over and over.
class DyingUpstream {
 public:
  // The listener, its port and the TLS context are all set up before the thread starts, because
  // run() uses them without a lock. A connection made right after construction waits in the listen
  // backlog.
  DyingUpstream() {
    ctx_ = SSL_CTX_new(TLS_server_method());
    const auto& ca = library::testing::shared_test_ca();
    SSL_CTX_use_certificate_chain_file(ctx_, ca.cert_file().c_str());
    SSL_CTX_use_PrivateKey_file(ctx_, ca.key_file().c_str(), SSL_FILETYPE_PEM);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  // The join comes before the close and the free, since run() uses the listener and the context
  // until it returns. An idle thread sees the flag within about 50 ms; one waiting on a silent
  // connection can take the 2 s read timeout first.
  ~DyingUpstream() {
    stop_ = true;
    thread_.join();
    close(listener_);
    SSL_CTX_free(ctx_);
  }
  int port() const { return port_; }
  // Request heads it took, in order.
  std::vector<std::string> taken() const {
    // Hands out a copy made under the lock, so a caller can compare sizes while run() goes on
    // adding.
    std::lock_guard lock(mutex_);
    return taken_;
  }

 private:
  void run() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The short poll brings the loop back to check stop_ even when nobody connects; a plain
      // accept would block the join in the destructor.
      if (poll(&p, 1, 50) <= 0) continue;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // One thread serves every connection in turn, so a peer that connects and sends nothing may
      // hold it for 2 s per read, not forever.
      timeval timeout{2, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      std::string head;
      if (SSL_accept(ssl) == 1) {
        char buffer[4096];
        int n;
        // Reads up to the blank line that ends the headers. Part of a body may come along in the
        // last read, which does no harm as only the first line is kept.
        while (head.find("\r\n\r\n") == std::string::npos && (n = SSL_read(ssl, buffer, sizeof buffer)) > 0)
          head.append(buffer, static_cast<std::size_t>(n));
      }
      // OpenSSL's error queue belongs to the thread, not to the connection, so what a failed
      // handshake left there would still be around for the next one.
      ERR_clear_error();
      // Recorded before the connection closes: by the time the proxy sees the hang-up and answers
      // its client, taken() already holds the request, and a test may compare sizes right after
      // its call. Only the request line is kept, such as one starting "POST
      // /rest/v1/rpc/rulka_library_reserve". A connection that sent nothing is not counted.
      if (!head.empty()) {
        std::lock_guard lock(mutex_);
        taken_.push_back(head.substr(0, head.find("\r\n")));
      }
      SSL_free(ssl);
      close(fd);  // no answer
    }
  }

  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> taken_;
};

class BehindAProxy : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked here
    // before the server and database are used.
    if (IsSkipped()) return;
    if (access("/usr/sbin/nginx", X_OK) != 0) GTEST_SKIP() << "nginx is not installed";
    // Every connection comes from the proxy's address: the proxy caps clients.
    auto settings = test_settings(*cluster, database->name());
    settings.max_connections_per_address = 0;
    settings.max_connections_per_prefix = 0;
    start_server(settings);
    second = std::make_unique<TestServer>(*cluster, database->name(), settings);
    // The process id keeps test processes that run at the same time out of each other's folders.
    folder = std::filesystem::temp_directory_path() / ("rulka-proxy-" + std::to_string(getpid()));
    port = free_port();
    const auto& ca = library::testing::shared_test_ca();
    const std::string command = "RULKA_PROXY_WORKERS=1 " + std::string(RULKA_LIBRARY_PROXY_SCRIPT) + " start " +
                                folder.string() + " 127.0.0.1:" + std::to_string(port) + " " + ca.cert_file() + " " +
                                ca.key_file() + " " + ca.ca_file() + " " + std::to_string(server->port()) + " " +
                                std::to_string(second->port());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Reached only when the script succeeded, as the ASSERT above returns from SetUp; TearDown
    // stops a proxy only if this is set.
    started = true;
  }
  // Starts a proxy of its own in front of `ports`, in that order.
  void start_proxy(const std::vector<int>& ports) {
    // The new proxy uses the same folder as the one from SetUp, so that one has to be stopped
    // first.
    if (started) std::system((std::string(RULKA_LIBRARY_PROXY_SCRIPT) + " stop " + folder.string()).c_str());
    // The port changes here, so a config taken from proxy_config() before this call points at the
    // old proxy.
    port = free_port();
    const auto& ca = library::testing::shared_test_ca();
    std::string command = "RULKA_PROXY_WORKERS=1 " + std::string(RULKA_LIBRARY_PROXY_SCRIPT) + " start " +
                          folder.string() + " 127.0.0.1:" + std::to_string(port) + " " + ca.cert_file() + " " +
                          ca.key_file() + " " + ca.ca_file();
    for (int p : ports) command += " " + std::to_string(p);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    started = true;
  }
  // Runs after a skipped SetUp too, when folder may still be empty and second null. The proxy
  // stops before the servers behind it, and the second server goes before the base class takes
  // down the database it was started on.
  void TearDown() override {
    if (started) std::system((std::string(RULKA_LIBRARY_PROXY_SCRIPT) + " stop " + folder.string()).c_str());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    second.reset();
    ServerTest::TearDown();
  }
  library::Config proxy_config() const {
    auto config = server->config();
    config.url = "https://127.0.0.1:" + std::to_string(port);
    return config;
  }

  std::unique_ptr<TestServer> second;
  std::filesystem::path folder;
  int port = 0;
  bool started = false;
};

// `document` must be a well-formed UUID, since the parse result is dereferenced unchecked.
LibraryJob publish_job(const std::string& title, const char* document) {
  LibraryJob job;
  job.request = request::Publish{"CC0", false};
  PublicationUpload upload;
  upload.publication = PublicationDraft{title, "Ann", "S", {}, "CC0", *parse_uuid(document)};
  upload.package.assign(512 << 10, 0x5a);  // more than nginx keeps in memory
  const std::string png = test_png();
  upload.thumbnail.assign(png.begin(), png.end());
  job.upload = std::move(upload);
  return job;
}

TEST_F(BehindAProxy, SignInOnOneServerPublishOnTheOther) {
  // A session the first server made is good on the second.
  auto alice = signed_in_client("alice");
  auto on_second = create_library_client(second->config());
  ASSERT_TRUE(on_second && alice.session);
  // This client never signs in on the second server; it is handed the session that the first one
  // issued.
  on_second->session = alice.session;
  on_second->session_obtained_at = alice.session_obtained_at;
  auto published = run_library_job(*on_second, publish_job("Chair", "6ba7b810-9dad-41d1-80b4-00c04fd430c1"), {});
  ASSERT_TRUE(published) << library_error_message_id(published.error());
  CancelFlag cancel{false};
  auto listed = list_publications(alice, "chair", 0, cancel);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().owner_id, alice.session->user.id);

  // The program's whole round through the proxy, its requests spread over both.
  const std::size_t first_before = server->log_lines().size();
  const std::size_t second_before = second->log_lines().size();
  auto bob = signed_in_client(proxy_config(), "bob");
  ASSERT_TRUE(bob.session);
  ASSERT_TRUE(run_library_job(bob, publish_job("Table", "6ba7b810-9dad-41d1-80b4-00c04fd430c2"), {}));
  auto records = list_publications(bob, "table", 0, cancel);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  auto package = download_library_file(bob, records->front(), false, cancel);
  ASSERT_TRUE(package);  // its length and digest checked
  EXPECT_EQ(package->size(), std::size_t{512 << 10});
  EXPECT_TRUE(delete_publication(bob, records->front(), cancel));
  EXPECT_TRUE(list_publications(bob, "table", 0, cancel)->empty());
  // Both logs must have grown during bob's round, or the proxy sent everything to one server and
  // the round proved nothing about sharing.
  EXPECT_GT(server->log_lines().size(), first_before);
  EXPECT_GT(second->log_lines().size(), second_before);
}

TEST_F(BehindAProxy, WhatADyingServerHadGoesToTheOtherWhenThatIsSafe) {
  // The first server nginx picks takes every request and dies before it
  // answers; the second works.
  DyingUpstream dying;
  start_proxy({dying.port(), second->port()});
  auto alice = signed_in_client(proxy_config(), "alice");  // on the second: the first is left out a while
  ASSERT_TRUE(alice.session);
  CancelFlag cancel{false};
  const auto config = proxy_config();
  // Posts directly instead of going through the library's client, because the test needs the bare
  // HTTP status to tell a 502 from other failures. No response at all gives -1.
  const auto reserve_through_proxy = [&] {
    httplib::Client client(config.url);
    client.set_ca_cert_path(config.ca_file->c_str());
    client.enable_server_certificate_verification(true);
    auto res = client.Post("/rest/v1/rpc/rulka_library_reserve", api_headers(&alice),
                           R"({"publication":{"title":"T","author":"A","summary":"S","tags":[],"license":"L",)"
                           R"("document_id":"6ba7b810-9dad-41d1-80b4-00c04fd430c8"}})",
                           "application/json");
    return res ? res->status : -1;
  };
  const struct {
    const char* what;
    std::function<int()> call;
    int status;  // what the client gets
  } calls[] = {
      // A list repeats harmlessly: the second server answers it.
      {"list", [&] { return list_publications(alice, "", 0, cancel) ? 200 : -1; }, 200},
      // A reservation might have been made: it is not sent again.
      {"reserve", reserve_through_proxy, 502},
  };
  // Counts the reservations that the working server answered, to compare with the rows in the
  // database at the end.
  int reserved = 0;  // by the working server
  for (const auto& c : calls) {
    // Once the dying server's time out is over (2 s, in nginx's whole
    // seconds), nginx tries it again in its turn.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    bool met = false;
    // Which upstream gets a request is nginx's choice, so the call is repeated until the dying one
    // records it. For example, if taken() stays at 1 on the first attempt, the working server
    // answered and 200 is expected; if it goes from 1 to 2 on the next, c.status is expected and
    // the loop ends.
    for (int attempt = 0; attempt < 6 && !met; ++attempt) {
      const std::size_t before = dying.taken().size();
      const int status = c.call();
      met = dying.taken().size() > before;
      if (!met) {
        EXPECT_EQ(status, 200) << c.what;  // the working server's turn
        // The std::string makes this compare text; two const char* would compare addresses.
        if (c.what == std::string("reserve")) ++reserved;
        continue;
      }
      EXPECT_EQ(status, c.status) << c.what;
      EXPECT_NE(dying.taken().back().find(c.what), std::string::npos) << c.what << ": " << dying.taken().back();
    }
    EXPECT_TRUE(met) << c.what;
  }
  // The reservation the dying server took was made nowhere else.
  auto owner = database->owner();
  // Had nginx passed the failed reservation on, the table would hold one row more than `reserved`.
  EXPECT_EQ(owner.call("SELECT count(*) FROM library.publications", {}).value(), std::to_string(reserved));
}

// Runs scripts/library-instances with the test settings until it is told to
// stop; its output goes to a file.
class Instances {
 public:
  Instances(const std::vector<std::pair<std::string, std::string>>& settings, const std::filesystem::path& folder,
            int proxy_port, const std::vector<int>& ports)
      : folder_(folder) {
    std::filesystem::create_directories(folder);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      // Server settings inherited from the environment of the test run are dropped, so that only
      // those given here reach the servers.
      if (!entry.starts_with("RULKA_LIBRARY_SERVER_")) env.push_back(entry);
    }
    for (const auto& [key, value] : settings) env.push_back("RULKA_LIBRARY_SERVER_" + key + "=" + value);
    env.push_back("RULKA_PROXY_WORKERS=1");
    std::vector<char*> envp;
    // envp points into the strings of env, as argv does into args, so neither vector may change
    // from here until the spawn.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const auto& ca = library::testing::shared_test_ca();
    std::vector<std::string> args = {RULKA_LIBRARY_INSTANCES_SCRIPT,
                                     folder.string(),
                                     "127.0.0.1:" + std::to_string(proxy_port),
                                     ca.cert_file(),
                                     ca.key_file(),
                                     ca.ca_file(),
                                     RULKA_LIBRARY_SERVER_BINARY};
    for (int p : ports) args.push_back(std::to_string(p));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = (folder / "output").string();
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Has to follow the open: it copies descriptor 1, which by then is the output file, so errors
    // land there too.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child the leader of a new group whose id is its own pid. The destructor
    // can then signal -pid_ without hitting the test process.
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawn(&pid_, args[0].c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  ~Instances() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Gives the script up to 10 s (200 times 50 ms) to stop its servers itself. waitpid returns 0
    // while it still runs and reaps it once it has ended; the last waitpid then merely fails.
    for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(-pid_, SIGKILL);  // whatever of its group is left
    waitpid(pid_, nullptr, 0);
  }
  // A file that does not exist yet reads as empty, which lets wait_for and server_pid be called
  // before the script has written it.
  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Waits up to `timeout` for `part` to show in `file` (of the folder) `times` times.
  bool wait_for(const std::string& file, const std::string& part, int times, std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const std::string text = read(folder_ / file);
      int found = 0;
      for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
      if (found >= times) return true;
      // Checked after the search, so the file is read at least once however short the timeout.
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Servers are numbered from 1, in the order of `ports`. Gives -1 while the pid file is missing
  // or empty.
  pid_t server_pid(int n) const {
    const std::string text = read(folder_ / ("server-" + std::to_string(n) + ".pid"));
    return text.empty() ? -1 : std::stoi(text);
  }
  pid_t pid() const { return pid_; }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
};

TEST_F(BehindAProxy, ADeadServerIsStartedAgainAndLogged) {
  const std::filesystem::path run = folder / "instances";
  const int proxy_port = free_port();
  const std::vector<int> ports = {free_port(), free_port()};
  auto settings = process_settings(*cluster, database->name());
  // Each server's port comes from `ports` on the script's command line instead.
  std::erase_if(settings, [](const auto& s) { return s.first == "PORT"; });
  Instances instances(settings, run, proxy_port, ports);
  ASSERT_GT(instances.pid(), 0);
  ASSERT_TRUE(instances.wait_for("output", "proxy listening on https://127.0.0.1:" + std::to_string(proxy_port), 1,
                                 std::chrono::seconds(60)))
      << Instances::read(run / "output");
  auto config = server->config();
  config.url = "https://127.0.0.1:" + std::to_string(proxy_port);
  auto client = create_library_client(config);
  ASSERT_TRUE(client);
  CancelFlag cancel{false};
  ASSERT_TRUE(list_publications(*client, "", 0, cancel));

  // Killed outright: the requests meanwhile go to the other server, and the
  // dead one is started again on its port, which the log says.
  const pid_t first = instances.server_pid(1);
  // Needed before the kill: a pid of -1 would signal every process the test may signal, and 0 its
  // own group.
  ASSERT_GT(first, 0);
  ASSERT_EQ(kill(first, SIGKILL), 0);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(list_publications(*client, "", 0, cancel)) << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // 137 is how a shell reports death by signal: 128 plus 9 for SIGKILL.
  EXPECT_TRUE(instances.wait_for("server-1.log",
                                 "library-instances: server 1 (port " + std::to_string(ports[0]) + ", pid " +
                                     std::to_string(first) + ") ended with status 137; starting it again",
                                 1, std::chrono::seconds(10)))
      << Instances::read(run / "server-1.log");
  // Two matches, as the first start wrote this line once and the restart adds the second to the
  // same log.
  EXPECT_TRUE(instances.wait_for("server-1.log", " listening on https://127.0.0.1:" + std::to_string(ports[0]), 2,
                                 std::chrono::seconds(30)))
      << Instances::read(run / "server-1.log");
  EXPECT_NE(instances.server_pid(1), first);
  EXPECT_TRUE(instances.wait_for("output", "ended with status 137; starting it again", 1, std::chrono::seconds(5)));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(list_publications(*client, "", 0, cancel)) << i;

  // Stopped, it takes its servers with it.
  const pid_t second_pid = instances.server_pid(2);
  const pid_t restarted = instances.server_pid(1);
  kill(instances.pid(), SIGTERM);
  // Signal 0 delivers nothing and only tells whether the process exists. The loop goes on while
  // either server is left, for up to 10 s.
  for (int i = 0; i < 200 && (kill(restarted, 0) == 0 || kill(second_pid, 0) == 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(kill(restarted, 0), 0);
  EXPECT_NE(kill(second_pid, 0), 0);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server::testing
