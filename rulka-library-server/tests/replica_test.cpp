// Anonymous lists, searches and public downloads go to a hot standby of the
// database while it keeps up; whatever must see its own writes, and whatever
// the standby cannot answer in time, goes to the primary.
#include <gtest/gtest.h>

#include "rulka/library/auth.hpp"
#include "rulka/library/publications.hpp"
#include "rulka/library_server/replica.hpp"
#include "server_fixture.hpp"

namespace rulka::library_server::testing {
namespace RULKA_UNITY_ID {

using namespace rulka::library;
using std::chrono::milliseconds;

TEST(ReplayLag, CaughtUpWithTheLastPositionReplayed) {
  using Clock = ReplayLag::Clock;
  const Clock::time_point t0{};
  const auto at = [&](int ms) { return t0 + milliseconds(ms); };
  ReplayLag lag;
  EXPECT_FALSE(lag.caught_up_at());
  lag.primary_at(at(0), 100);
  lag.primary_at(at(10), 100);  // an idle primary
  lag.primary_at(at(20), 300);
  lag.replayed(99);
  EXPECT_FALSE(lag.caught_up_at());
  lag.replayed(100);
  EXPECT_EQ(lag.caught_up_at(), at(10));
  lag.primary_at(at(30), 400);
  lag.replayed(350);  // past the mark at 20, not the one at 30
  EXPECT_EQ(lag.caught_up_at(), at(20));
  lag.replayed(350);  // standing still: the time caught up at stays
  EXPECT_EQ(lag.caught_up_at(), at(20));
  lag.replayed(400);
  EXPECT_EQ(lag.caught_up_at(), at(30));
}

class WithAReadReplica : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    replica = std::make_unique<TestReplica>();
  }
  void TearDown() override {
    server.reset();
    replica.reset();
    ServerTest::TearDown();
  }
  void start_with_replica(std::uint32_t max_lag_ms) {
    auto settings = test_settings(*cluster, database->name());
    settings.db_replica = replica->conninfo();
    settings.db_replica_max_lag_ms = max_lag_ms;
    start_server(settings);
  }
  // How many lines of the server's log start with `text`, once there are
  // at least `count` or `within` has passed.
  std::size_t logged(const std::string& text, std::size_t count = 1, milliseconds within = milliseconds(20000)) {
    const auto end = std::chrono::steady_clock::now() + within;
    for (;;) {
      const auto lines = server->log_lines();
      const auto n = static_cast<std::size_t>(
          std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(text); }));
      if (n >= count || std::chrono::steady_clock::now() > end) return n;
      std::this_thread::sleep_for(milliseconds(20));
    }
  }
  std::vector<Record> list(LibraryClient& client, const std::string& search) {
    CancelFlag cancel{false};
    auto records = list_publications(client, search, 0, cancel);
    EXPECT_TRUE(records) << "list " << search;
    return records ? *records : std::vector<Record>{};
  }
  std::vector<Record> anonymous_list(const std::string& search) {
    auto anonymous = new_client();
    return list(anonymous, search);
  }
  // Waits until an anonymous search finds `count` publications.
  bool anonymous_finds(const std::string& search, std::size_t count, milliseconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (anonymous_list(search).size() != count)
      if (std::chrono::steady_clock::now() > end) return false;
    return true;
  }
  void publish(LibraryClient& owner, const std::string& title, const char* document) {
    CancelFlag cancel{false};
    const std::string png = test_png();
    auto published = publish_project(owner, PublicationDraft{title, "Ann", "S", {}, "CC0", *parse_uuid(document)},
                                     package, std::vector<std::uint8_t>(png.begin(), png.end()), cancel);
    ASSERT_TRUE(published) << library_error_message_id(published.error());
  }
  // Connections of the request role on the standby whose last statement was a list.
  int lists_on_replica() {
    const DbParam name[] = {text_param(database->name())};
    return std::stoi(replica->superuser("postgres")
                         .call("SELECT count(*) FROM pg_stat_activity WHERE datname = $1 AND usename = 'rulka_api' "
                               "AND query LIKE 'SELECT api.list(%'",
                               name)
                         .value()
                         .value());
  }

  std::unique_ptr<TestReplica> replica;
  const std::vector<std::uint8_t> package = std::vector<std::uint8_t>(100000, 0x5a);
};

TEST_F(WithAReadReplica, AnonymousReadsGoToItWhileItKeepsUp) {
  start_with_replica(5000);
  ASSERT_EQ(logged("read replica in use"), 1u);
  auto alice = signed_in_client("alice");
  publish(alice, "Chair", "6ba7b810-9dad-41d1-80b4-00c04fd430c1");
  ASSERT_TRUE(anonymous_finds("chair", 1, milliseconds(5000)));
  EXPECT_GE(lists_on_replica(), 1);

  // The standby holds still from here.
  auto standby = replica->superuser(database->name());
  ASSERT_TRUE(standby.call("SELECT pg_wal_replay_pause()", {}));
  publish(alice, "Table", "6ba7b810-9dad-41d1-80b4-00c04fd430c2");
  // Its owner sees the new publication at once, from the primary; an
  // anonymous search, on the standby, does not yet.
  const auto own = list(alice, "table");
  ASSERT_EQ(own.size(), 1u);
  EXPECT_TRUE(anonymous_list("table").empty());
  // A public download the standby cannot answer yet is looked for on the primary.
  auto anonymous = new_client();
  CancelFlag cancel{false};
  auto downloaded = download_library_file(anonymous, own[0], false, cancel);
  ASSERT_TRUE(downloaded) << library_error_message_id(downloaded.error());
  EXPECT_EQ(*downloaded, package);

  // Further behind than allowed, the standby is set aside.
  EXPECT_TRUE(anonymous_finds("table", 1, milliseconds(20000)));
  EXPECT_EQ(logged("read replica set aside: more than 5000 ms behind"), 1u);
  ASSERT_TRUE(standby.call("SELECT pg_wal_replay_resume()", {}));
  EXPECT_EQ(logged("read replica in use", 2), 2u);
}

TEST_F(WithAReadReplica, ReadsGoToThePrimaryWhileItIsDown) {
  start_with_replica(1000);
  ASSERT_EQ(logged("read replica in use"), 1u);
  auto alice = signed_in_client("alice");
  publish(alice, "Chair", "6ba7b810-9dad-41d1-80b4-00c04fd430c1");
  ASSERT_TRUE(anonymous_finds("chair", 1, milliseconds(5000)));
  replica->stop();
  // Every read is answered, though the standby's connections are lost.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(anonymous_list("chair").size(), 1u);
  EXPECT_EQ(logged("read replica set aside"), 1u);
  // A server starts while its standby is down, and serves from the primary.
  start_with_replica(1000);
  EXPECT_EQ(anonymous_list("chair").size(), 1u);
  EXPECT_EQ(logged("read replica set aside"), 1u);
  EXPECT_EQ(logged("read replica in use", 1, milliseconds(0)), 0u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server::testing
