// Sign-in through an OAuth provider (a stub on 127.0.0.1), the migration
// record, and the server under concurrent and slow connections (loopback
// only, bounded in count and time).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <map>

#include "rulka/library/publications.hpp"
#include "server_fixture.hpp"

namespace rulka::library_server::testing {
namespace RULKA_UNITY_ID {

using namespace rulka::library;

// The provider's side of OAuth: sends the browser back with a code, trades
// it for a token and names the account.
class StubProvider {
 public:
  StubProvider() {
    // Stands in for a user who consents at once: a request with the expected client id and
    // response type goes straight back with a code, any other gets 400.
    server_.Get("/authorize", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.get_param_value("client_id") != "stub-client" || req.get_param_value("response_type") != "code") {
        res.status = 400;
        return;
      }
      res.status = 302;
      // The state was decoded when the parameter was read, so it is encoded again for the new URL.
      // It goes last, which the replay in SignInThroughAProvider relies on.
      res.set_header("Location", req.get_param_value("redirect_uri") + "?code=provider-code&state=" +
                                     httplib::detail::encode_query_param(req.get_param_value("state")));
    });
    server_.Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
      // Counted before the checks, so a refused exchange shows in the count too.
      token_requests_++;
      const bool ok = req.get_param_value("code") == "provider-code" &&
                      req.get_param_value("client_secret") == "stub-secret" &&
                      req.get_param_value("grant_type") == "authorization_code";
      res.status = ok ? 200 : 400;
      res.set_content(ok ? R"({"access_token":"provider-token","token_type":"bearer"})" : "{}", "application/json");
    });
    // The account id is the same at each sign-in, which lets the test expect the same user the
    // second time.
    server_.Get("/user", [](const httplib::Request& req, httplib::Response& res) {
      const bool ok = req.get_header_value("Authorization") == "Bearer provider-token";
      res.status = ok ? 200 : 401;
      res.set_content(ok ? R"({"id":4242,"login":"octo"})" : "{}", "application/json");
    });
    // Binding comes before the thread starts, so the port is known by the time url() can be
    // called.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~StubProvider() {
    // Stopping makes listen_after_bind return. Without it the join would wait forever, and the
    // thread must end before the server it uses is destroyed.
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int token_requests() const { return token_requests_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Atomic because the handler adds to it on a server thread while the test reads it on its own.
  std::atomic<int> token_requests_{0};
};

class ServerBehaviour : public ServerTest {};

TEST_F(ServerBehaviour, SignInThroughAProvider) {
  StubProvider provider;
  auto settings = test_settings(*cluster, database->name());
  settings.dev_sign_in = false;
  settings.providers["github"] = ProviderSettings{
      "stub-client", "stub-secret", provider.url() + "/authorize", provider.url() + "/token", provider.url() + "/user",
      "read:user"};
  start_server(settings);
  auto client = new_client();
  FollowingBrowser browser{"", {}};
  LibraryJob job;
  job.request = request::SignIn{"github"};
  auto result = run_library_job(client, job, browser.opener(), {std::chrono::seconds(20)});
  // Taken before the assertion so that a failed sign-in can print the status and body the browser
  // ended with.
  const auto visit = browser.visit.get();
  ASSERT_TRUE(result) << library_error_message_id(result.error()) << " " << visit.status << " " << visit.body;
  EXPECT_EQ(provider.token_requests(), 1);
  const Uuid first_id = client.session->user.id;
  // The same provider account signs in as the same user again.
  auto again = new_client();
  FollowingBrowser browser2{"", {}};
  ASSERT_TRUE(run_library_job(again, job, browser2.opener(), {std::chrono::seconds(20)}));
  browser2.visit.get();
  EXPECT_EQ(again.session->user.id, first_id);
  // A provider that is not set up is refused, and so is a replayed state.
  auto google = new_client();
  FollowingBrowser browser3{"", {}};
  LibraryJob google_job;
  google_job.request = request::SignIn{"google"};
  // Failure is expected here, so the limit is 1.5 seconds instead of the 20 given to sign-ins that
  // should succeed.
  EXPECT_FALSE(run_library_job(google, google_job, browser3.opener(), {std::chrono::milliseconds(1500)}));
  EXPECT_EQ(browser3.visit.get().status, 400);
  // Adding 6 skips "state=" itself, and the rest of the URL is reused still encoded:
  // "...&state=abc" yields "abc".
  const std::string replay = server->url() + "/auth/v1/callback?code=provider-code&state=" +
                             visit.urls[2].substr(visit.urls[2].find("state=") + 6);
  EXPECT_EQ(follow_in_browser(replay, 1).status, 400);
}

TEST_F(ServerBehaviour, ChangedMigrationStopsTheStart) {
  auto owner = database->owner();
  // Only the recorded digest changes, so the record no longer matches the migration the server
  // carries.
  ASSERT_TRUE(owner.call("UPDATE public.rulka_migrations SET sha256 = 'x' WHERE name = '0002_api'", {}));
  server.reset();
  try {
    // The constructor has to throw, and the message has to name the migration concerned.
    TestServer broken(*cluster, database->name(), test_settings(*cluster, database->name()));
    ADD_FAILURE() << "the server started";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("0002_api"), std::string::npos) << e.what();
  }
  // The request role may run the procedures only.
  auto api = DbConnection::open(cluster->socket, cluster->port, database->name(), "rulka_api");
  ASSERT_TRUE(api);
  EXPECT_EQ(api->call("SELECT count(*) FROM library.tokens", {}).error().status, 500);
  EXPECT_EQ(api->call("SELECT library.configure(1, 1, 1, 1)", {}).error().status, 500);
  // A permitted call on the same connection shows that the two errors above were not caused by a
  // dead connection.
  EXPECT_TRUE(api->call("SELECT api.list(NULL, '{\"search_text\":\"\",\"page_number\":0}')", {}));
}

TEST_F(ServerBehaviour, KeepsAnsweringUnderLoadAndSlowConnections) {
  auto settings = test_settings(*cluster, database->name());
  // More threads than the 20 stalled connections, but far fewer than the 100 lists that follow.
  settings.threads = 32;
  settings.io_timeout_seconds = 2;
  settings.max_connections_per_address = 0;  // every client here is 127.0.0.1
  start_server(settings);
  // 20 connections that never finish a request.
  std::vector<int> slow;
  for (int i = 0; i < 20; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(server->port()));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With MSG_NOSIGNAL a connection already closed by the server makes send fail instead of
    // ending the test process with SIGPIPE.
    send(fd, "\x16\x03", 2, MSG_NOSIGNAL);  // the start of a TLS record, then nothing
    // The sockets stay open until every list has finished, so the load and the stalled connections
    // overlap.
    slow.push_back(fd);
  }
  // 100 concurrent lists, each on its own client and connection.
  std::vector<std::future<std::string>> lists;
  const auto config = server->config();
  for (int i = 0; i < 100; ++i) {
    // The async policy starts each list on its own thread. The default policy could defer them
    // until get() and run them one by one. An empty string means success.
    lists.push_back(std::async(std::launch::async, [config]() -> std::string {
      auto client = create_library_client(config);
      CancelFlag cancel{false};
      auto listed = list_publications(*client, "", 0, cancel);
      return listed ? "" : std::string(library_error_message_id(listed.error()));
    }));
  }
  // Failures are grouped by error id, and the message below shows the first group with its count.
  // It is built only when the check fails, so an empty map is never dereferenced.
  std::map<std::string, int> failures;
  for (auto& f : lists)
    if (auto error = f.get(); !error.empty()) ++failures[error];
  EXPECT_TRUE(failures.empty()) << failures.begin()->first << " x" << failures.begin()->second;
  for (int fd : slow) close(fd);
  // One more list with a new client, to see that the server still answers once the load is over.
  auto client = new_client();
  CancelFlag cancel{false};
  EXPECT_TRUE(list_publications(client, "", 0, cancel));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server::testing
