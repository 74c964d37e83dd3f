// What the server holds on to: memory under parallel uploads and downloads
// (the real program in a process of its own), with files in the database or
// in a bucket; database connections across a restart; and reservations that
// were never finished.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "rulka/base/codec.hpp"
#include "rulka/library/auth.hpp"
#include "rulka/library/publications.hpp"
#include "server_fixture.hpp"
#include "support/test_ca.hpp"

namespace rulka::library_server::testing {
namespace RULKA_UNITY_ID {

using namespace rulka::library;
using std::chrono::milliseconds;

class Resources : public ServerTest {
 protected:
  // Six 20 MiB uploads at once, then four downloads of one of them at once,
  // through the real program with `extra` settings: how far its memory grows.
  void transfer_in_parallel(const std::vector<std::pair<std::string, std::string>>& extra) {
    server.reset();  // the program in its own process serves this test
    auto settings = process_settings(*cluster, database->name());
    settings.insert(settings.end(), {{"THREADS", "8"}, {"TRANSFER_SLOTS", "4"}});
    settings.insert(settings.end(), extra.begin(), extra.end());
    ServerProcess process(settings);
    const std::string url = process.wait_until_listening(milliseconds(30000));
    ASSERT_TRUE(url.starts_with("https://127.0.0.1:")) << url;
    ASSERT_NE(url, "https://127.0.0.1:0");

    const auto& ca = library::testing::shared_test_ca();
    library::Config config;
    config.url = url;
    config.publishable_key = "sb_publishable_rulka-local-development-key-000";
    config.providers = {"google"};
    config.ca_file = ca.ca_file();
    auto alice = create_library_client(config);
    ASSERT_TRUE(alice);
    FollowingBrowser browser{"alice", {}};
    LibraryJob job;
    job.request = request::SignIn{"google"};
    ASSERT_TRUE(run_library_job(*alice, job, browser.opener(), {std::chrono::seconds(20)}));
    browser.visit.get();
    const auto connect = [&] {
      httplib::Client client(url);
      client.set_ca_cert_path(ca.ca_file().c_str());
      client.enable_server_certificate_verification(true);
      client.set_read_timeout(60, 0);
      client.set_write_timeout(60, 0);
      return client;
    };
    const httplib::Headers headers{{"apikey", config.publishable_key},
                                   {"Authorization", "Bearer " + alice->session->access_token}};
    constexpr int kUploads = 6;
    std::vector<std::string> folders;
    for (int i = 0; i < kUploads; ++i) {
      auto reserved = connect().Post("/rest/v1/rpc/rulka_library_reserve", headers,
                                     R"({"publication":{"title":"T","author":"A","summary":"S","tags":[],)"
                                     R"("license":"L","document_id":"6ba7b810-9dad-41d1-80b4-00c04fd430c8"}})",
                                     "application/json");
      ASSERT_TRUE(reserved && reserved->status == 200);
      folders.push_back(to_string(alice->session->user.id) + "/" + reserved->body.substr(1, 36));
    }
    const std::string package(20 << 20, 'p');

    long before = process.memory("VmRSS");
    process.reset_peak();
    std::vector<std::future<int>> uploads;
    for (const auto& folder : folders) {
      uploads.push_back(std::async(std::launch::async, [&, folder] {
        auto res = connect().Post("/storage/v1/object/rulka-public/" + folder + "/project.astevarulka", headers,
                                  package, "application/octet-stream");
        return res ? res->status : -1;
      }));
    }
    for (auto& u : uploads) EXPECT_EQ(u.get(), 200);
    long peak = process.memory("VmHWM");
    // Six 20 MiB bodies went through at once; the server's memory grew by a
    // small part of one (the old bound, "transfer slots x 20 MiB", was 80 MiB).
    EXPECT_LT(peak - before, 24 * 1024) << "kB: uploads, before " << before << ", peak " << peak;

    const std::string png = test_png();
    auto thumbnail = connect().Post("/storage/v1/object/rulka-thumbnails/" + folders[0] + "/thumbnail.png", headers,
                                    png, "image/png");
    ASSERT_TRUE(thumbnail && thumbnail->status == 200);
    auto finalized = connect().Post(
        "/rest/v1/rpc/rulka_library_finalize", headers,
        R"({"publication_id":")" + folders[0].substr(37) + R"(","digest":")" + to_hex(sha256(package)) + R"("})",
        "application/json");
    ASSERT_TRUE(finalized && finalized->status == 200) << (finalized ? finalized->body : "");
    before = process.memory("VmRSS");
    process.reset_peak();
    std::vector<std::future<bool>> downloads;
    for (int i = 0; i < 4; ++i) {
      downloads.push_back(std::async(std::launch::async, [&] {
        auto res = connect().Get("/storage/v1/object/public/rulka-public/" + folders[0] + "/project.astevarulka",
                                 httplib::Headers{{"apikey", config.publishable_key}});
        return res && res->status == 200 && res->body == package;
      }));
    }
    for (auto& d : downloads) EXPECT_TRUE(d.get());
    peak = process.memory("VmHWM");
    EXPECT_LT(peak - before, 24 * 1024) << "kB: downloads, before " << before << ", peak " << peak;
    log = process.log_text();
  }
  std::string log;
};

TEST_F(Resources, ParallelUploadsStayWithinTheMemoryBound) {
  transfer_in_parallel({});
  auto owner = database->owner();
  EXPECT_EQ(owner.call("SELECT count(*) FROM library.objects WHERE octet_length(data) = 20971520", {}).value(), "6");
}

TEST_F(Resources, ParallelTransfersThroughABucketStayWithinTheMemoryBound) {
  TestObjectStore store;
  // The secret comes from the environment this time.
  transfer_in_parallel({{"S3_ENDPOINT", store.endpoint},
                        {"S3_BUCKET", store.bucket},
                        {"S3_REGION", store.region},
                        {"S3_KEY_ID", store.key_id},
                        {"S3_SECRET", store.secret()}});
  auto owner = database->owner();
  EXPECT_EQ(owner.call("SELECT count(*) FROM library.objects WHERE store_size = 20971520 AND data = ''", {}).value(),
            "6");
  EXPECT_EQ(store.keys().size(), 7u);  // six packages, one thumbnail
  EXPECT_EQ(log.find(store.secret()), std::string::npos);
}

TEST_F(Resources, JsonBodiesStayWithinTheirMemoryBudget) {
  // The budget of JSON bodies in memory is 64 MiB. Thirty-two clients from
  // sixteen /24s send nearly all of a 1 MiB body and stop; then 24 more
  // send whole bodies of a JSON text whose tree takes twenty times its
  // size. What the server takes for them stays near the budget.
  server.reset();
  auto settings = process_settings(*cluster, database->name());
  settings.insert(settings.end(), {{"THREADS", "8"}});
  ServerProcess process(settings);
  const std::string url = process.wait_until_listening(milliseconds(30000));
  ASSERT_TRUE(url.starts_with("https://127.0.0.1:")) << url;
  const int port = std::stoi(url.substr(url.rfind(':') + 1));
  const auto address = [](int i) { return "127.5." + std::to_string(i % 16) + "." + std::to_string(1 + i / 16); };
  const std::string path = "/auth/v1/token?grant_type=pkce";
  const long before = process.memory("VmRSS");
  process.reset_peak();
  std::vector<std::unique_ptr<RawTls>> slow;
  for (int i = 0; i < 32; ++i) {
    slow.push_back(std::make_unique<RawTls>(port, address(i)));
    ASSERT_TRUE(slow.back()->send(request_head("POST", path, "", "Content-Length: 1048576\r\n") + "[" +
                                  std::string(1048576 - 2, ' ')));
  }
  std::string tree = "[";
  while (tree.size() < 1048576 - 3) tree += "[],";
  tree += "[]]";
  // All but the last byte of each, then the last bytes together: the
  // workers have as many trees to build at once as there are workers.
  std::vector<std::unique_ptr<RawTls>> whole;
  for (int i = 0; i < 24; ++i) {
    whole.push_back(std::make_unique<RawTls>(port, address(i + 48)));
    ASSERT_TRUE(
        whole.back()->send(request_head("POST", path, "", "Content-Length: " + std::to_string(tree.size()) + "\r\n") +
                           tree.substr(0, tree.size() - 1)));
  }
  for (auto& c : whole) c->send("]");
  for (auto& c : whole) {
    const std::string reply = c->read_head(milliseconds(20000));
    const std::string status = reply.substr(0, reply.find("\r\n"));
    EXPECT_TRUE(status == "HTTP/1.1 400 Bad Request" || status == "HTTP/1.1 503 Service Unavailable") << status;
  }
  const long peak = process.memory("VmHWM");
  EXPECT_LT(peak - before, 96 * 1024) << "kB: before " << before << ", peak " << peak;
}

TEST_F(Resources, PooledConnectionsSurviveTheirEnd) {
  auto settings = test_settings(*cluster, database->name());
  settings.threads = 4;
  start_server(settings);
  auto alice = signed_in_client("alice");
  // What a restart does to the server's connections: every backend of the
  // request and sign-in roles ends.
  auto owner = database->owner();
  ASSERT_TRUE(
      owner.call("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                 "WHERE datname = current_database() AND usename IN ('rulka_api', 'rulka_auth')",
                 {}));
  std::this_thread::sleep_for(milliseconds(200));
  std::vector<std::future<bool>> lists;
  for (int i = 0; i < 20; ++i) {
    lists.push_back(std::async(std::launch::async, [this] {
      auto client = new_client();
      CancelFlag cancel{false};
      return list_publications(client, "", 0, cancel).has_value();
    }));
  }
  int answered = 0;
  for (auto& l : lists) answered += l.get() ? 1 : 0;
  EXPECT_EQ(answered, 20);
  auto bob = signed_in_client("bob");
  EXPECT_TRUE(bob.session);
}

TEST_F(Resources, IdempotentWorkRunsAgainAfterALostConnection) {
  auto api = DbConnection::open(cluster->socket, cluster->port, database->name(), "rulka_api");
  ASSERT_TRUE(api);
  std::vector<DbConnection> one;
  one.push_back(std::move(*api));
  DbPool pool(std::move(one));
  auto owner = database->owner();
  // The work ends its own connection before its query, once.
  const auto work = [&](int& attempts) {
    return [&](DbConnection& db) -> DbResult {
      if (attempts++ == 0) {
        auto pid = db.call("SELECT pg_backend_pid()", {});
        const DbParam param[] = {text_param(**pid)};
        owner.call("SELECT pg_terminate_backend($1::integer, 5000)", param);
      }
      return db.call("SELECT api.list(NULL, '{\"search_text\":\"\",\"page_number\":0}')", {});
    };
  };
  int attempts = 0;
  auto once = pool.run<std::optional<std::string>>(Retry::Once, work(attempts));
  ASSERT_TRUE(once) << once.error().message;
  EXPECT_EQ(**once, "[]");
  EXPECT_EQ(attempts, 2);
  attempts = 0;
  auto never = pool.run<std::optional<std::string>>(Retry::Never, work(attempts));
  ASSERT_FALSE(never);
  EXPECT_EQ(never.error().status, 503);
  EXPECT_EQ(attempts, 1);
}

TEST_F(Resources, AbandonedReservationsExpireWithTheirObjects) {
  auto settings = test_settings(*cluster, database->name());
  settings.maintenance_seconds = 1;
  start_server(settings);
  auto alice = signed_in_client("alice");
  // Reserved, with a package uploaded, never finalized.
  const auto reserve_as = [&](const std::string& document) {
    const std::string folder = reserve(alice, document);
    auto up = https_client().Post("/storage/v1/object/rulka-public/" + folder + "/project.astevarulka",
                                  api_headers(&alice), "package", "application/octet-stream");
    EXPECT_TRUE(up && up->status == 200);
    return folder.substr(folder.find('/') + 1);
  };
  const std::string abandoned = reserve_as("6ba7b810-9dad-41d1-80b4-00c04fd430c1");
  ASSERT_EQ(reserve_as("6ba7b810-9dad-41d1-80b4-00c04fd430c2").size(), 36u);  // recent: stays
  CancelFlag cancel{false};
  const std::string png = test_png();
  ASSERT_TRUE(publish_project(
      alice, PublicationDraft{"Kept", "A", "S", {}, "CC0", *parse_uuid("6ba7b810-9dad-41d1-80b4-00c04fd430c3")},
      {1, 2, 3}, std::vector<std::uint8_t>(png.begin(), png.end()), cancel));
  auto owner = database->owner();
  const DbParam id[] = {text_param(abandoned)};
  // The abandoned one and the published one were made 25 hours ago.
  ASSERT_TRUE(
      owner.call("UPDATE library.publications SET created_at = now() - interval '25 hours' "
                 "WHERE id = $1::uuid OR status = 'published'",
                 id));
  const auto count = [&](const char* sql) { return owner.call(sql, id).value().value(); };
  for (int i = 0; i < 50 && count("SELECT count(*) FROM library.publications WHERE id = $1::uuid") != "0"; ++i)
    std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(count("SELECT count(*) FROM library.publications WHERE id = $1::uuid"), "0");
  EXPECT_EQ(count("SELECT count(*) FROM library.objects WHERE publication_id = $1::uuid"), "0");
  // The recent reservation and the old published publication stay.
  EXPECT_EQ(count("SELECT count(*) FROM library.publications WHERE id <> $1::uuid"), "2");
  EXPECT_EQ(count("SELECT count(*) FROM library.objects WHERE publication_id <> $1::uuid"), "3");
  const auto lines = server->log_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "expired 1 abandoned reservation(s)"), lines.end());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server::testing
