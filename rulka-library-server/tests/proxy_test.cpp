// Two servers on one database behind nginx (scripts/library-proxy), as a
// deployment grows past one machine: what one server starts, the other
// finishes.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "rulka/base/codec.hpp"
#include "rulka/library/auth.hpp"
#include "rulka/library/publications.hpp"
#include "server_fixture.hpp"
#include "support/test_ca.hpp"

namespace rulka::library_server::testing {
namespace RULKA_UNITY_ID {

using namespace rulka::library;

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

class BehindAProxy : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    if (access("/usr/sbin/nginx", X_OK) != 0) GTEST_SKIP() << "nginx is not installed";
    // Every connection comes from the proxy's address: the proxy caps clients.
    auto settings = test_settings(*cluster, database->name());
    settings.max_connections_per_address = 0;
    start_server(settings);
    second = std::make_unique<TestServer>(*cluster, database->name(), settings);
    folder = std::filesystem::temp_directory_path() / ("rulka-proxy-" + std::to_string(getpid()));
    port = free_port();
    const auto& ca = library::testing::shared_test_ca();
    const std::string command = "RULKA_PROXY_WORKERS=1 " + std::string(RULKA_LIBRARY_PROXY_SCRIPT) + " start " +
                                folder.string() + " 127.0.0.1:" + std::to_string(port) + " " + ca.cert_file() + " " +
                                ca.key_file() + " " + ca.ca_file() + " " + std::to_string(server->port()) + " " +
                                std::to_string(second->port());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    started = true;
  }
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
  EXPECT_GT(server->log_lines().size(), first_before);
  EXPECT_GT(second->log_lines().size(), second_before);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server::testing
