// Package and thumbnail bytes in a bucket of an S3-compatible store
// (the fixture's, which checks the requests' signatures) behind the same
// storage routes: publish, download, replace and delete through the server,
// and nothing left in the bucket by uploads that never finished.
#include <gtest/gtest.h>

#include "rulka/base/codec.hpp"
#include "rulka/library/auth.hpp"
#include "rulka/library/publications.hpp"
#include "server_fixture.hpp"

namespace rulka::library_server::testing {
namespace RULKA_UNITY_ID {

using namespace rulka::library;
using std::chrono::milliseconds;

class WithABucket : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    store = std::make_unique<TestObjectStore>();
    start_server(bucket_settings());
  }
  void TearDown() override {
    server.reset();
    store.reset();
    ServerTest::TearDown();
  }
  ServerSettings bucket_settings() const {
    auto settings = test_settings(*cluster, database->name());
    store->configure(settings);
    settings.maintenance_seconds = 1;
    return settings;
  }
  // The bucket's keys once `done` holds for them, or after `within`.
  std::vector<std::string> keys_once(const std::function<bool(const std::vector<std::string>&)>& done,
                                     milliseconds within = milliseconds(10000)) {
    const auto end = std::chrono::steady_clock::now() + within;
    for (;;) {
      auto keys = store->keys();
      if (done(keys) || std::chrono::steady_clock::now() > end) return keys;
      std::this_thread::sleep_for(milliseconds(50));
    }
  }
  std::string count(const char* sql) { return database->owner().call(sql, {}).value().value(); }
  void publish(LibraryClient& owner, const std::string& title, const std::vector<std::uint8_t>& package) {
    CancelFlag cancel{false};
    auto published = publish_project(
        owner, PublicationDraft{title, "Ann", "S", {}, "CC0", *parse_uuid("6ba7b810-9dad-41d1-80b4-00c04fd430c1")},
        package, std::vector<std::uint8_t>(png.begin(), png.end()), cancel);
    ASSERT_TRUE(published) << library_error_message_id(published.error());
  }

  std::unique_ptr<TestObjectStore> store;
  const std::string png = test_png();
};

std::vector<std::uint8_t> some_bytes(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>((i * 131 + seed) >> 3);
  return out;
}

TEST_F(WithABucket, PublishDownloadReplaceAndDelete) {
  {
    // The store checks the signature: with a wrong secret the server does not start.
    auto settings = bucket_settings();
    settings.s3_secret = "not-the-secret-at-all";
    auto refused = LibraryServer::create(settings, {});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("HTTP 403"), std::string::npos) << refused.error();
    EXPECT_EQ(refused.error().find("not-the-secret"), std::string::npos);
  }
  auto alice = signed_in_client("alice");
  const auto package = some_bytes(300000, 1);
  publish(alice, "Chair", package);
  // The bytes are in the bucket; the database has their keys, lengths and digests.
  EXPECT_EQ(count("SELECT count(*) FROM library.objects WHERE store_key IS NOT NULL AND data = ''"), "2");
  const auto first_keys = store->keys();
  EXPECT_EQ(first_keys.size(), 2u);

  auto anonymous = new_client();
  CancelFlag cancel{false};
  auto records = list_publications(anonymous, "chair", 0, cancel);
  ASSERT_TRUE(records && records->size() == 1);
  auto downloaded = download_library_file(anonymous, records->front(), false, cancel);  // length and digest checked
  ASSERT_TRUE(downloaded) << library_error_message_id(downloaded.error());
  EXPECT_EQ(*downloaded, package);
  auto thumbnail = download_library_file(anonymous, records->front(), true, cancel);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(std::string(thumbnail->begin(), thumbnail->end()), png);

  // Publishing the document again replaces the publication; the old one's objects go.
  const auto second = some_bytes(200000, 2);
  publish(alice, "Chair v2", second);
  const auto second_keys = keys_once(
      [&](const auto& keys) { return keys.size() == 2 && keys[0] != first_keys[0] && keys[1] != first_keys[1]; });
  EXPECT_EQ(second_keys.size(), 2u);
  EXPECT_NE(second_keys, first_keys);
  records = list_publications(anonymous, "chair", 0, cancel);
  ASSERT_TRUE(records && records->size() == 1);
  downloaded = download_library_file(anonymous, records->front(), false, cancel);
  ASSERT_TRUE(downloaded);
  EXPECT_EQ(*downloaded, second);

  ASSERT_TRUE(delete_publication(alice, records->front(), cancel));
  EXPECT_TRUE(keys_once([](const auto& keys) { return keys.empty(); }).empty());
  EXPECT_EQ(count("SELECT count(*) FROM library.objects"), "0");
  EXPECT_EQ(count("SELECT count(*) FROM library.store_queue"), "0");
  for (const auto& line : server->log_lines()) EXPECT_EQ(line.find(store->secret()), std::string::npos) << line;
}

TEST_F(WithABucket, UnfinishedUploadsLeaveNoObjectsBehind) {
  auto alice = signed_in_client("alice");
  const std::string package(5000, 'p');
  // Reserved and uploaded, never finalized.
  const std::string abandoned = reserve(alice, "6ba7b810-9dad-41d1-80b4-00c04fd430c1");
  auto up = https_client().Post("/storage/v1/object/rulka-public/" + abandoned + "/project.astevarulka",
                                api_headers(&alice), package, "application/octet-stream");
  ASSERT_TRUE(up && up->status == 200);
  // An upload that wrote its object and stopped before its row: its key
  // was queued for removal first.
  const std::string stopped = reserve(alice, "6ba7b810-9dad-41d1-80b4-00c04fd430c2");
  const std::string key = "rulka-public/" + stopped + "/project.astevarulka/0123456789abcdef0123456789abcdef";
  {
    auto api = DbConnection::open(cluster->socket, cluster->port, database->name(), "rulka_api");
    ASSERT_TRUE(api);
    const auto token = sha256(alice.session->access_token);
    const DbParam intent[] = {bytes_param(std::string(token.begin(), token.end())), text_param("rulka-public"),
                              text_param(stopped + "/project.astevarulka"), text_param("5000"), text_param(key)};
    auto queued = api->call("SELECT api.store_intent($1, $2, $3, $4::bigint, $5)", intent);
    ASSERT_TRUE(queued) << queued.error().message;
  }
  store->put(key, package);
  EXPECT_EQ(store->keys().size(), 2u);

  // A day and an hour later, both objects are gone.
  auto owner = database->owner();
  const DbParam id[] = {text_param(abandoned.substr(37))};
  ASSERT_TRUE(
      owner.call("UPDATE library.publications SET created_at = now() - interval '25 hours' WHERE id = $1::uuid", id));
  ASSERT_TRUE(owner.call("UPDATE library.store_queue SET due_at = now() - interval '1 second' WHERE pending", {}));
  EXPECT_TRUE(keys_once([](const auto& keys) { return keys.empty(); }).empty());
  EXPECT_EQ(count("SELECT count(*) FROM library.objects"), "0");
  EXPECT_EQ(count("SELECT count(*) FROM library.store_queue"), "0");

  // With the store out of reach an upload fails and records nothing.
  store->stop();
  up = https_client().Post("/storage/v1/object/rulka-public/" + stopped + "/project.astevarulka", api_headers(&alice),
                           package, "application/octet-stream");
  ASSERT_TRUE(up);
  EXPECT_EQ(up->status, 503);
  EXPECT_EQ(count("SELECT count(*) FROM library.objects"), "0");
  EXPECT_EQ(count("SELECT count(*) FROM library.publications WHERE status = 'reserved'"), "1");
}

TEST_F(WithABucket, ObjectsInTheDatabaseAndInTheBucketAreBothServed) {
  // Published before the bucket was set up: the bytes stay in the database.
  start_server(test_settings(*cluster, database->name()));
  auto alice = signed_in_client("alice");
  const auto before = some_bytes(70000, 3);
  publish(alice, "Lamp", before);
  start_server(bucket_settings());
  alice = signed_in_client("alice");
  CancelFlag cancel{false};
  auto draft = PublicationDraft{"Desk", "Ann", "S", {}, "CC0", *parse_uuid("6ba7b810-9dad-41d1-80b4-00c04fd430c9")};
  const auto after = some_bytes(90000, 4);
  ASSERT_TRUE(publish_project(alice, draft, after, std::vector<std::uint8_t>(png.begin(), png.end()), cancel));
  EXPECT_EQ(count("SELECT count(*) FROM library.objects WHERE store_key IS NULL"), "2");
  EXPECT_EQ(store->keys().size(), 2u);
  auto anonymous = new_client();
  for (const auto& [search, bytes] : {std::pair{"lamp", before}, std::pair{"desk", after}}) {
    auto records = list_publications(anonymous, search, 0, cancel);
    ASSERT_TRUE(records && records->size() == 1) << search;
    auto downloaded = download_library_file(anonymous, records->front(), false, cancel);
    ASSERT_TRUE(downloaded) << search << " " << library_error_message_id(downloaded.error());
    EXPECT_EQ(*downloaded, bytes) << search;
  }
  // Without the bucket, its objects are unavailable (503), not lost or wrong.
  start_server(test_settings(*cluster, database->name()));
  anonymous = new_client();
  auto records = list_publications(anonymous, "desk", 0, cancel);
  ASSERT_TRUE(records && records->size() == 1);
  EXPECT_FALSE(download_library_file(anonymous, records->front(), false, cancel));
  auto reply = https_client().Get("/storage/v1/object/public/rulka-public/" + records->front().package_path,
                                  api_headers(nullptr));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 503);
}

TEST_F(WithABucket, APlainHttpStoreIsWarnedOfAndOneThatDoesNotAnswerIsNamed) {
  const auto lines = server->log_lines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [&](const std::string& line) {
                           return line.starts_with("warning: the object store " + store->endpoint + " is plain HTTP");
                         }),
            lines.end());
  // The store stops answering: a server that starts says where it looked.
  server.reset();
  store->stop();
  try {
    TestServer refused(*cluster, database->name(), bucket_settings());
    ADD_FAILURE() << "the server started";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(store->endpoint + "/" + store->bucket), std::string::npos) << e.what();
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server::testing
