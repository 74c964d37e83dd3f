// What the server refuses, and that a refusal changes nothing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "rulka/format/json/json.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/library/auth.hpp"
#include "rulka/library/host.hpp"
#include "rulka/library/publications.hpp"
#include "rulka/library/url.hpp"
#include "server_fixture.hpp"
#include "support/test_ca.hpp"

namespace rulka::library_server::testing {
namespace RULKA_UNITY_ID {

using namespace rulka::library;

// Sends `request` over TLS (trusting the test CA) and reads the answer
// up to the end of its headers (or 5 s).
std::string tls_exchange(int port, const std::string& request) {
  // Works below the HTTP client so that a request head can be sent without the body it declares.
  // The result is empty if the connection or the handshake fails, which includes a server
  // certificate that the test CA did not sign.
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(ctx, library::testing::shared_test_ca().ca_file().c_str(), nullptr);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) == 1) {
      SSL_write(ssl, request.data(), static_cast<int>(request.size()));
      char buffer[4096];
      int n;
      // The 5 s limit is on each receive: when it runs out, SSL_read returns no bytes and the loop
      // ends with what came so far. The last read may also bring the first bytes of the body.
      while (reply.find("\r\n\r\n") == std::string::npos && (n = SSL_read(ssl, buffer, sizeof buffer)) > 0)
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    SSL_free(ssl);
  }
  // SSL_set_fd leaves the socket with its caller, so SSL_free does not close it.
  close(fd);
  SSL_CTX_free(ctx);
  return reply;
}

// Adds to the server fixture the calls a client could make by hand. Most tests send raw requests
// through post and compare the HTTP status, which shows what the server itself refuses, whatever
// the client library would have held back. They use the library's own functions where the error a
// user gets is the point.
class Denials : public ServerTest {
 protected:
  // Each call makes a new client with its own connection, so post may run on several threads at
  // once, as the upload race below needs. A request that has to wait on the server must still be
  // answered within the 10 s read timeout, or post returns -1.
  httplib::Client raw() const {
    httplib::Client client(server->url());
    client.set_ca_cert_path(library::testing::shared_test_ca().ca_file().c_str());
    client.enable_server_certificate_verification(true);
    client.set_read_timeout(10, 0);
    return client;
  }
  // Without a client, or with one that has no session, only the publishable key is sent, which
  // makes the request an anonymous one. The access token is read at each call, so a test can
  // change it between two requests.
  static httplib::Headers headers(const LibraryClient* as = nullptr) {
    httplib::Headers h{{"apikey", "sb_publishable_rulka-local-development-key-000"}};
    if (as && as->session) h.emplace("Authorization", "Bearer " + as->session->access_token);
    return h;
  }
  // Returns -1 if no answer came at all, which equals no status a test expects. The reply is
  // filled for refusals as well, and left as it was if there was no answer.
  int post(const std::string& path, const std::string& body, const LibraryClient* as,
           const std::string& type = "application/json", std::string* reply = nullptr) {
    auto res = raw().Post(path, headers(as), body, type);
    if (res && reply) *reply = res->body;
    return res ? res->status : -1;
  }
  // A publication of `owner` with a package and thumbnail uploaded; finalized unless told not to.
  std::string reserve_and_upload(LibraryClient& owner, const std::string& package, bool finalize) {
    std::string reply;
    // EXPECT is used throughout because a function that returns a value cannot use ASSERT. Every
    // publication made here carries the same document_id, which the test of a repeated finalize
    // depends on.
    EXPECT_EQ(post("/rest/v1/rpc/rulka_library_reserve",
                   R"({"publication":{"title":"T","author":"A","summary":"S","tags":[],"license":"L",)"
                   R"("document_id":"6ba7b810-9dad-41d1-80b4-00c04fd430c8"}})",
                   &owner, "application/json", &reply),
              200);
    // The answer is the id as a JSON string, so the id is the 36 characters after the opening
    // quote.
    const std::string id = reply.substr(1, 36);
    // Both files are stored under the owner's user id and the publication's id, and differ only in
    // bucket and file name.
    const std::string folder = to_string(owner.session->user.id) + "/" + id;
    EXPECT_EQ(post("/storage/v1/object/rulka-public/" + folder + "/project.astevarulka", package, &owner,
                   "application/octet-stream"),
              200);
    EXPECT_EQ(post("/storage/v1/object/rulka-thumbnails/" + folder + "/thumbnail.png", test_png(), &owner, "image/png"),
              200);
    if (finalize) {
      EXPECT_EQ(post("/rest/v1/rpc/rulka_library_finalize",
                     R"({"publication_id":")" + id + R"(","digest":")" + sha256_hex(as_bytes(package)) + "\"}", &owner),
                200);
    }
    return id;
  }
  std::vector<Record> list_as(LibraryClient& client, const std::string& query) {
    CancelFlag cancel{false};
    auto records = list_publications(client, query, 0, cancel);
    // A failed listing fails the test and gives an empty list. A test that expects an empty list
    // therefore still notices the failure.
    EXPECT_TRUE(records);
    return records ? *records : std::vector<Record>{};
  }
};

TEST_F(Denials, AnotherUsersWritesAreForbiddenAndChangeNothing) {
  auto alice = signed_in_client("alice");
  auto bob = signed_in_client("bob");
  const std::string id = reserve_and_upload(alice, "package", true);
  // Taken as bob, who sees the publication only because it is published. The same listing is
  // compared whole at the end, so a change to any compared field of the record would show.
  const auto before = list_as(bob, "");
  ASSERT_EQ(before.size(), 1u);

  CancelFlag cancel{false};
  // The first attempt goes through the client library. The next two call the withdraw and remove
  // endpoints directly, so the refusal cannot come from the library.
  EXPECT_EQ(delete_publication(bob, before[0], cancel).error(), LibraryError::Permission);
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_withdraw", R"({"publication_id":")" + id + "\"}", &bob), 403);
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_remove", R"({"publication_id":")" + id + "\"}", &bob), 403);
  const std::string folder = to_string(alice.session->user.id) + "/" + id;
  EXPECT_EQ(post("/storage/v1/object/rulka-public/" + folder + "/project.astevarulka", "evil", &bob,
                 "application/octet-stream"),
            403);
  auto res = raw().Delete("/storage/v1/object/rulka-public", headers(&bob),
                          R"({"prefixes":[")" + folder + R"(/project.astevarulka"]})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  // Even alice may not delete the files of a published publication without withdrawing it.
  res = raw().Delete("/storage/v1/object/rulka-public", headers(&alice),
                     R"({"prefixes":[")" + folder + R"(/project.astevarulka"]})", "application/json");
  // The answer is 409 and not 403: alice owns the files, and it is the published state that stands
  // in the way.
  EXPECT_EQ(res->status, 409);
  EXPECT_EQ(list_as(bob, ""), before);
  // An upload into one's own folder needs a reservation.
  EXPECT_EQ(
      post("/storage/v1/object/rulka-public/" + to_string(bob.session->user.id) + "/" + id + "/project.astevarulka",
           "x", &bob, "application/octet-stream"),
      403);
  // Writes need a sign-in at all.
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_reserve", R"({"publication":{}})", nullptr), 401);
}

TEST_F(Denials, ExpiredOrUnknownTokensAreRefused) {
  auto alice = signed_in_client("alice");
  auto owner = database->owner();
  // Moves the expiry of every access token into the past, so the test need not wait for one to run
  // out.
  ASSERT_TRUE(owner.call("UPDATE library.tokens SET access_expires_at = now() - interval '1 second'", {}));
  const std::string body = R"({"search_text":"","page_number":0})";
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_list", body, &alice), 401);
  alice.session->access_token = "made-up";
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_list", body, &alice), 401);
  // The same request with no token succeeds. The two 401 answers above thus come from the bad
  // token itself, which is not quietly treated as an anonymous visit.
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_list", body, nullptr), 200);
  // Without the publishable key nothing is answered.
  auto res = raw().Post("/rest/v1/rpc/rulka_library_list", body, "application/json");
  EXPECT_EQ(res->status, 401);
}

TEST_F(Denials, OversizedUploadsAreRefusedBeforeTheBody) {
  auto alice = signed_in_client("alice");
  // Headers only: the answer comes without a byte of the declared body.
  const std::string folder = to_string(alice.session->user.id) + "/0f8fad5b-d9cb-469f-a165-70867728950e";
  // The declared 30000000 bytes are over the package limit of 20971520. A server that waited for
  // them would send nothing, the receive would time out and the reply would be empty. No
  // reservation with this id was made either, so the size is judged before the reservation.
  const std::string reply = tls_exchange(
      server->port(), "POST /storage/v1/object/rulka-public/" + folder +
                          "/project.astevarulka HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "apikey: sb_publishable_rulka-local-development-key-000\r\nAuthorization: Bearer " +
                          alice.session->access_token + "\r\nContent-Length: 30000000\r\n\r\n");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 413")) << reply.substr(0, 40);
  // A thumbnail over 256 KiB into a real reservation.
  std::string id_reply;
  ASSERT_EQ(post("/rest/v1/rpc/rulka_library_reserve",
                 R"({"publication":{"title":"T","author":"A","summary":"S","tags":[],"license":"L",)"
                 R"("document_id":"6ba7b810-9dad-41d1-80b4-00c04fd430c8"}})",
                 &alice, "application/json", &id_reply),
            200);
  const std::string own = to_string(alice.session->user.id) + "/" + id_reply.substr(1, 36);
  // 262145 is 256 KiB and one byte. The next upload, one byte smaller, goes to the same name and
  // is accepted, so the limit itself is allowed and a refused upload does not spoil the
  // reservation.
  EXPECT_EQ(post("/storage/v1/object/rulka-thumbnails/" + own + "/thumbnail.png", test_png(32, 24, 262145), &alice,
                 "image/png"),
            413);
  EXPECT_EQ(post("/storage/v1/object/rulka-thumbnails/" + own + "/thumbnail.png", test_png(32, 24, 262144), &alice,
                 "image/png"),
            200);
  // Object names are keys, not paths.
  EXPECT_EQ(post("/storage/v1/object/rulka-public/" + own + "/../x", "x", &alice, "application/octet-stream"), 400);
}

TEST_F(Denials, BadDigestLeavesThePublicationReserved) {
  auto alice = signed_in_client("alice");
  const std::string id = reserve_and_upload(alice, "package", false);
  // The digest has the 64 characters of a SHA-256 in hex, so it is refused for not matching the
  // uploaded package and not for its form.
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_finalize",
                 R"({"publication_id":")" + id + R"(","digest":")" + std::string(64, 'a') + "\"}", &alice),
            422);
  auto own = list_as(alice, "");
  ASSERT_EQ(own.size(), 1u);
  // The owner still sees the reservation in the listing, but without a package path, and an
  // anonymous visitor does not see it at all.
  EXPECT_EQ(own[0].status, "reserved");
  EXPECT_EQ(own[0].package_path, "");
  auto anonymous = new_client();
  EXPECT_TRUE(list_as(anonymous, "").empty());
  // The owner can clean it up.
  CancelFlag cancel{false};
  EXPECT_TRUE(delete_publication(alice, own[0], cancel));
  EXPECT_TRUE(list_as(alice, "").empty());
}

TEST_F(Denials, ASessionSignedOutIsRefusedWithItsRefreshToken) {
  auto alice = signed_in_client("alice");
  // A copy by value, so it keeps the refresh token whatever happens to alice's client. The raw
  // logout below does not touch her session either, which is why later requests still send the old
  // access token.
  const Session copied = *alice.session;
  const std::string list = R"({"search_text":"","page_number":0})";
  ASSERT_EQ(post("/rest/v1/rpc/rulka_library_list", list, &alice), 200);
  EXPECT_EQ(post("/auth/v1/logout", "", &alice), 204);
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_list", list, &alice), 401);
  // The copy of its refresh token gets no new session, and signing out
  // again is refused.
  EXPECT_EQ(
      post("/auth/v1/token?grant_type=refresh_token", R"({"refresh_token":")" + copied.refresh_token + "\"}", nullptr),
      400);
  EXPECT_EQ(post("/auth/v1/logout", "", &alice), 401);
  EXPECT_EQ(post("/auth/v1/logout", "", nullptr), 401);
  // Another session of the same user stays signed in.
  auto elsewhere = signed_in_client("alice");
  // The new sign-in works although the first session of the same user was ended, so signing out
  // ends one session and not the account's others.
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_list", list, &elsewhere), 200);
}

TEST_F(Denials, AnUploadRacingAFinalizeNeverChangesAPublishedItem) {
  auto alice = signed_in_client("alice");
  const std::string folder = reserve(alice);
  const std::string package(4000, 'p');
  // This first upload has to exist before the race: it creates the object row that the lock below
  // takes hold of, and a replacement must wait for that row.
  ASSERT_EQ(post("/storage/v1/object/rulka-public/" + folder + "/project.astevarulka", package, &alice,
                 "application/octet-stream"),
            200);
  ASSERT_EQ(post("/storage/v1/object/rulka-thumbnails/" + folder + "/thumbnail.png", test_png(), &alice, "image/png"),
            200);
  // The second upload is held just before it writes the object's row, past
  // its checks, while a finalize with the first package's digest comes.
  auto holder = database->owner();
  ASSERT_TRUE(holder.call("BEGIN", {}));
  // The row lock lasts until this connection's transaction ends, so the COMMIT further down
  // decides when the upload may go on.
  ASSERT_TRUE(holder.call("SELECT 1 FROM library.objects WHERE bucket = 'rulka-public' FOR UPDATE", {}));
  // The async policy starts the upload on its own thread at once. A deferred one would not run
  // before get(), when the lock is already gone, and there would be no race.
  auto upload = std::async(std::launch::async, [&] {
    return post("/storage/v1/object/rulka-public/" + folder + "/project.astevarulka", std::string(1 << 20, 'q'), &alice,
                "application/octet-stream");
  });
  auto watcher = database->owner();
  bool held = false;
  for (int i = 0; i < 200 && !held; ++i) {
    // Waits until the database itself reports a store_incoming query stopped at a lock, for up to
    // 200 tries of 50 ms. The watcher's own query contains that name too, but is not waiting for a
    // lock and so is not counted. It needs a connection of its own because the holder's is inside
    // the open transaction.
    held = watcher
               .call(
                   "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND query LIKE "
                   "'%store_incoming%'",
                   {})
               .value()
               .value_or("") == "1";
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(held);
  const std::string id = folder.substr(folder.find('/') + 1);
  auto finalize = std::async(std::launch::async, [&] {
    return post("/rest/v1/rpc/rulka_library_finalize",
                R"({"publication_id":")" + id + R"(","digest":")" + sha256_hex(as_bytes(package)) + "\"}", &alice);
  });
  // Gives the finalize time to reach the server while the upload is still held. Releasing the lock
  // at once could let the upload finish before the two ever met.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(holder.call("COMMIT", {}));
  const int uploaded = upload.get();
  const int finalized = finalize.get();
  // Whichever went first, a published item's bytes are those of its digest.
  EXPECT_EQ(uploaded, 200);
  // The finalize names the digest of the 4000 p bytes, but the upload has replaced them with a
  // mebibyte of q. It gets 422, as any digest does that does not match the stored package.
  EXPECT_EQ(finalized, 422);
  for (const auto& record : list_as(alice, "")) {
    if (record.status != "published") continue;
    // Downloads what the public would get and hashes it, so the check is on the served bytes and
    // not only on the database's record of them.
    auto res = raw().Get("/storage/v1/object/public/rulka-public/" + record.package_path, headers());
    ASSERT_TRUE(res);
    EXPECT_EQ(sha256_hex(as_bytes(res->body)), record.sha256);
  }
}

TEST_F(Denials, EachBodyCapHoldsAtItsEdge) {
  auto alice = signed_in_client("alice");
  // A JSON body of exactly 1 MiB is read; one byte more is refused unread.
  std::string list = R"({"search_text":"","page_number":0})";
  // Spaces after a JSON value are allowed, so the padded body is still valid and only its length
  // is put to the test.
  list.resize(1 << 20, ' ');
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_list", list, &alice), 200);
  // Only a head is sent, with a declared length of 1048577, one byte past 1 MiB. The 413 therefore
  // has to come from the header alone.
  const std::string reply = tls_exchange(
      server->port(), request_head("POST", "/rest/v1/rpc/rulka_library_list", "", "Content-Length: 1048577\r\n"));
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 413")) << reply.substr(0, 40);
  // The database's own limits on each file, below the server's.
  const std::string folder = reserve(alice);
  auto owner = database->owner();
  const std::string user = to_string(alice.session->user.id);
  const struct {
    const char* bucket;
    const char* object;
    std::uint64_t limit;
  } files[] = {{"rulka-public", "project.astevarulka", 20971520}, {"rulka-thumbnails", "thumbnail.png", 262144}};
  // The database function is given a length and no bytes, so a 20 MiB package can be tested at its
  // edge without sending one. A call that succeeds counts as 200, and one that fails gives the
  // status its database error stands for.
  for (const auto& f : files) {
    SCOPED_TRACE(f.bucket);
    const auto check = [&](std::uint64_t length) {
      const std::vector<DbParam> params{text_param(user), text_param(f.bucket), text_param(folder + "/" + f.object),
                                        text_param(std::to_string(length))};
      auto result = owner.call("SELECT library.check_upload($1::uuid, $2, $3, $4::bigint)", params);
      return result ? 200 : result.error().status;
    };
    EXPECT_EQ(check(f.limit), 200);
    EXPECT_EQ(check(f.limit + 1), 413);
  }
}

TEST_F(Denials, AFinalizeSentAgainGetsTheSameAnswer) {
  // Its answer was lost on the way: the client sends it again.
  auto alice = signed_in_client("alice");
  // Published first and with the same document_id, so the finalize of the second publication has
  // an older one to name in its answer.
  const std::string old_id = reserve_and_upload(alice, "old", true);
  const std::string id = reserve_and_upload(alice, "package", false);
  const std::string body = R"({"publication_id":")" + id + R"(","digest":")" + sha256_hex(as_bytes("package")) + "\"}";
  std::string first;
  std::string again;
  ASSERT_EQ(post("/rest/v1/rpc/rulka_library_finalize", body, &alice, "application/json", &first), 200);
  ASSERT_EQ(post("/rest/v1/rpc/rulka_library_finalize", body, &alice, "application/json", &again), 200);
  EXPECT_EQ(again, first);
  // Comparing the two answers alone would also pass if both left the older publication out, so its
  // id is looked for in the first.
  EXPECT_NE(first.find(old_id), std::string::npos) << first;
  // Another digest for what is published, or someone else's finalize, is still refused.
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_finalize",
                 R"({"publication_id":")" + id + R"(","digest":")" + std::string(64, 'a') + "\"}", &alice),
            409);
  auto bob = signed_in_client("bob");
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_finalize", body, &bob), 403);
  const auto own = list_as(alice, "");
  ASSERT_EQ(own.size(), 2u);
  // Neither the repeated nor the refused finalizes changed a status, and the older publication is
  // still published beside the newer one.
  for (const auto& record : own) EXPECT_EQ(record.status, "published");
}

TEST_F(Denials, SearchTextIsMatchedLiterally) {
  auto alice = signed_in_client("alice");
  // Each name holds something that SQL would treat specially if the search text were pasted in or
  // used as a pattern: the LIKE wildcards % and _, the backslash that escapes them, and a quote
  // that would end a string.
  const std::vector<std::string> names = {"50% off", "a_b", "x'); DROP TABLE library.publications; --", "plain",
                                          "back\\slash"};
  for (const auto& name : names) {
    std::string reply;
    std::string title;
    // Writes the title with its quotes and escapes, which is why the request text around it has
    // none. The backslash in the last name would otherwise break the JSON.
    format::append_json_string(title, name);
    ASSERT_EQ(post("/rest/v1/rpc/rulka_library_reserve",
                   R"({"publication":{"title":)" + title +
                       R"(,"author":"A","summary":"S","tags":[],"license":"L",)"
                       R"("document_id":"6ba7b810-9dad-41d1-80b4-00c04fd430c8"}})",
                   &alice, "application/json", &reply),
              200);
  }
  // Lists as alice because these publications are only reserved, and others would not see them.
  // The titles are sorted so that the server's order does not matter.
  const auto titles_for = [&](const std::string& query) {
    std::vector<std::string> out;
    for (const auto& r : list_as(alice, query)) out.push_back(r.title);
    std::sort(out.begin(), out.end());
    return out;
  };
  // As a wildcard, % would match all five names, and so would _ on the next line. Each must find
  // only the one title that contains it.
  EXPECT_EQ(titles_for("%"), std::vector<std::string>{"50% off"});
  EXPECT_EQ(titles_for("_"), std::vector<std::string>{"a_b"});
  EXPECT_EQ(titles_for("\\"), std::vector<std::string>{"back\\slash"});
  EXPECT_EQ(titles_for("'); DROP"), std::vector<std::string>{names[2]});
  EXPECT_EQ(titles_for("").size(), names.size());
  // Bounds: a search over 200 characters and a page past the limit are bad requests.
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_list",
                 R"({"search_text":")" + std::string(201, 'a') + R"(","page_number":0})", nullptr),
            400);
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_list", R"({"search_text":"","page_number":10001})", nullptr), 400);
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_list", R"({"search_text":"","page_number":-1})", nullptr), 400);
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_list", "not json", nullptr), 400);
}

TEST_F(Denials, QuotasPerUser) {
  auto settings = test_settings(*cluster, database->name());
  settings.max_publications = 2;
  settings.max_stored_bytes = 1000;
  // Starts the server again with the small limits on the same database. The sign-ins follow it, so
  // that both users talk to the new server.
  start_server(settings);
  auto alice = signed_in_client("alice");
  auto bob = signed_in_client("bob");
  const std::string publication = R"({"publication":{"title":"T","author":"A","summary":"S","tags":[],"license":"L",)"
                                  R"("document_id":"6ba7b810-9dad-41d1-80b4-00c04fd430c8"}})";
  std::string first;
  ASSERT_EQ(post("/rest/v1/rpc/rulka_library_reserve", publication, &alice, "application/json", &first), 200);
  ASSERT_EQ(post("/rest/v1/rpc/rulka_library_reserve", publication, &alice), 200);
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_reserve", publication, &alice), 409);
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_reserve", publication, &bob), 200);  // per user
  const std::string folder = to_string(alice.session->user.id) + "/" + first.substr(1, 36);
  EXPECT_EQ(post("/storage/v1/object/rulka-public/" + folder + "/project.astevarulka", std::string(1001, 'x'), &alice,
                 "application/octet-stream"),
            507);
  EXPECT_EQ(post("/storage/v1/object/rulka-public/" + folder + "/project.astevarulka", std::string(900, 'x'), &alice,
                 "application/octet-stream"),
            200);
  // Replacing the same object counts its new size only.
  EXPECT_EQ(post("/storage/v1/object/rulka-public/" + folder + "/project.astevarulka", std::string(1000, 'y'), &alice,
                 "application/octet-stream"),
            200);
  // One byte more makes 1001 and is over the quota, since both buckets count towards the same
  // total. The byte is no PNG either, but the quota is what the answer reports.
  EXPECT_EQ(post("/storage/v1/object/rulka-thumbnails/" + folder + "/thumbnail.png", "p", &alice, "image/png"), 507);
}

TEST_F(Denials, AFullDiskSaysTryLaterUnlikeAQuota) {
  // What the database answers when it runs out of something, as a status.
  auto owner = database->owner();
  const struct {
    const char* condition;
    int status;
    bool out_of_space;
  } failures[] = {{"disk_full", 507, true}, {"out_of_memory", 503, false}, {"too_many_connections", 503, false}};
  for (const auto& f : failures) {
    // Raises the condition by name inside PostgreSQL, so the error takes the same way back through
    // the connection as a real one would.
    const auto failed = owner.call(
        ("DO $$BEGIN RAISE EXCEPTION 'no room' USING ERRCODE = '" + std::string(f.condition) + "'; END$$").c_str(), {});
    ASSERT_FALSE(failed) << f.condition;
    EXPECT_EQ(failed.error().status, f.status) << f.condition;
    EXPECT_EQ(failed.error().out_of_space, f.out_of_space) << f.condition;
  }
  // The disk fills up under an upload.
  ASSERT_TRUE(
      owner.call("CREATE FUNCTION public.full_disk() RETURNS trigger LANGUAGE plpgsql AS "
                 "$$BEGIN RAISE EXCEPTION 'could not extend file' USING ERRCODE = 'disk_full'; END$$",
                 {}));
  ASSERT_TRUE(
      owner.call("CREATE TRIGGER disk_is_full BEFORE INSERT ON intake.incoming FOR EACH ROW "
                 "EXECUTE FUNCTION public.full_disk()",
                 {}));
  auto alice = signed_in_client("alice");
  const std::string folder = reserve(alice);
  // Sent with the fixture's client and not with post, because the Retry-After header has to be
  // read from the answer and post hands back only status and body.
  auto res = https_client().Post("/storage/v1/object/rulka-public/" + folder + "/project.astevarulka",
                                 api_headers(&alice), "package", "application/octet-stream");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 507);
  EXPECT_EQ(res->get_header_value("Retry-After"), "60");
  // The program tells the user to try later, and nothing was kept.
  CancelFlag cancel{false};
  const std::string png = test_png();
  const auto published = publish_project(
      alice, PublicationDraft{"Chair", "A", "S", {}, "CC0", *parse_uuid("6ba7b810-9dad-41d1-80b4-00c04fd430c9")},
      {1, 2, 3}, std::vector<std::uint8_t>(png.begin(), png.end()), cancel);
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error(), LibraryError::OutOfSpace);
  EXPECT_EQ(owner.call("SELECT count(*) FROM library.objects", {}).value(), "0");
  // A quota, also 507, is no reason to try later.
  ASSERT_TRUE(owner.call("DROP TRIGGER disk_is_full ON intake.incoming", {}));
  auto settings = test_settings(*cluster, database->name());
  // The package below is 3 bytes long, so a quota of 2 refuses even that.
  settings.max_stored_bytes = 2;
  start_server(settings);
  auto bob = signed_in_client("bob");
  const auto over_quota = publish_project(
      bob, PublicationDraft{"Table", "A", "S", {}, "CC0", *parse_uuid("6ba7b810-9dad-41d1-80b4-00c04fd430ca")},
      {1, 2, 3}, std::vector<std::uint8_t>(png.begin(), png.end()), cancel);
  ASSERT_FALSE(over_quota);
  EXPECT_EQ(over_quota.error(), LibraryError::Quota);
  // The program shows why in the server's words, and each refused try took
  // its reservation back.
  EXPECT_EQ(bob.last_refusal.message, "storage quota");
  // With the try above this makes three refused publications. The count is limited to bob's rows,
  // because alice's reservation was made by hand and nothing in the test withdraws it.
  for (int again = 0; again < 2; ++again)
    EXPECT_FALSE(publish_project(
        bob, PublicationDraft{"Table", "A", "S", {}, "CC0", *parse_uuid("6ba7b810-9dad-41d1-80b4-00c04fd430ca")},
        {1, 2, 3}, std::vector<std::uint8_t>(png.begin(), png.end()), cancel));
  const std::vector<DbParam> of_bob{text_param(to_string(bob.session->user.id))};
  EXPECT_EQ(owner.call("SELECT count(*) FROM library.publications WHERE owner_id = $1::uuid", of_bob).value(), "0");
}

TEST_F(Denials, SigningOutInTheProgramEndsTheSessionOnTheServer) {
  auto alice = signed_in_client("alice");
  auto copy = new_client();
  // The copy holds the same tokens in a second client, so it still has them after alice's client
  // has dropped its own.
  copy.session = alice.session;
  copy.session_obtained_at = alice.session_obtained_at;
  CancelFlag cancel{false};
  LibraryJob job;
  job.request = request::SignOut{};
  auto out = run_library_job(alice, job, {});
  ASSERT_TRUE(out);
  EXPECT_EQ(std::get<outcome::Status>(*out).message_id, "library-signed-out");
  // The job clears the session in the program as well as on the server, and the requests with the
  // copy show the server's side of it.
  EXPECT_FALSE(alice.session);
  // Whoever kept a copy of its tokens can neither act nor refresh with them.
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_list", R"({"search_text":"","page_number":0})", &copy), 401);
  EXPECT_EQ(renew_session(copy, cancel).error(), LibraryError::Invalid);
  // When the server calls the refresh token invalid, the client drops its session and does not
  // keep tokens that can no longer work.
  EXPECT_FALSE(copy.session);
}

TEST_F(Denials, SignInRefusals) {
  // The challenge is derived from this 64-character verifier. Only the challenge goes to the
  // authorize step, and the verifier itself is shown later, when the code is exchanged.
  const std::string challenge = code_challenge("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
  const std::string good_redirect = "http://127.0.0.1:5555/rulka-auth/0123456789abcdef0123456789abcdef";
  const auto authorize = [&](const std::string& redirect, const std::string& method = "s256") {
    return raw().Get("/auth/v1/authorize?" + form_urlencode({{"provider", "google"},
                                                             {"redirect_to", redirect},
                                                             {"code_challenge", challenge},
                                                             {"code_challenge_method", method}}));
  };
  for (const std::string bad : {"http://127.0.0.1:5555/other/0123456789abcdef0123456789abcdef",
                                "http://localhost:5555/rulka-auth/0123456789abcdef0123456789abcdef",
                                "https://127.0.0.1:5555/rulka-auth/0123456789abcdef0123456789abcdef",
                                "http://127.0.0.1:5555/rulka-auth/0123456789abcdef0123456789abcdef?x=1",
                                "http://evil.example/rulka-auth/0123456789abcdef0123456789abcdef"}) {
    auto res = authorize(bad);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << bad;
  }
  EXPECT_EQ(authorize(good_redirect, "plain")->status, 400);
  auto res = authorize(good_redirect, "S256");  // any case
  // The client does not follow redirects unless told to, so the 302 and its Location can be read
  // here, and nothing has to listen on port 5555.
  ASSERT_EQ(res->status, 302);
  const std::string location = res->get_header_value("Location");
  ASSERT_TRUE(location.starts_with(good_redirect + "?code="));
  const std::string code = location.substr(location.find("code=") + 5);

  auto client = new_client();
  CancelFlag cancel{false};
  // A wrong verifier fails and uses the code up.
  EXPECT_EQ(exchange_auth_code(client, code, std::string(64, 'f'), cancel).error(), LibraryError::Auth);
  // The right verifier fails too, because the attempt before it has used the code up. A code thus
  // allows one guess at its verifier and no more.
  EXPECT_EQ(exchange_auth_code(client, code, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", cancel)
                .error(),
            LibraryError::Auth);
  // A fresh code works once.
  res = authorize(good_redirect);
  const std::string code2 =
      res->get_header_value("Location").substr(res->get_header_value("Location").find("code=") + 5);
  ASSERT_TRUE(
      exchange_auth_code(client, code2, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", cancel));
  auto other = new_client();
  EXPECT_EQ(exchange_auth_code(other, code2, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", cancel)
                .error(),
            LibraryError::Auth);

  // Refresh rotates; presenting the old refresh token again revokes the family.
  const Session first = *client.session;
  client.session->expires_in = 0;  // due now
  ASSERT_TRUE(refresh_session(client, cancel));
  const Session second = *client.session;
  EXPECT_NE(second.refresh_token, first.refresh_token);
  auto replay = new_client();
  replay.session = first;
  replay.session->expires_in = 0;
  // Presenting a refresh token that was already exchanged counts as a sign that it was copied. The
  // answer is Invalid, and the client that tried it loses its session.
  EXPECT_EQ(refresh_session(replay, cancel).error(), LibraryError::Invalid);
  EXPECT_FALSE(replay.session);
  // The rotated family is dead now, the current tokens included.
  EXPECT_EQ(post("/rest/v1/rpc/rulka_library_list", R"({"search_text":"","page_number":0})", &client), 401);
  // Makes a refresh due again. The newest refresh token was never used, and is still refused
  // because the replay ended the whole family.
  client.session->expires_in = 0;
  EXPECT_EQ(refresh_session(client, cancel).error(), LibraryError::Invalid);
}

TEST(DatabaseErrors, AFullDiskIsOutOfSpaceEvenWhenItEndsTheConnection) {
  const struct {
    const char* code;
    bool connected;
    int status;
    bool out_of_space;
  } cases[] = {{"53100", true, 507, true},  {"53100", false, 507, true}, {"", false, 503, false},
               {"57P01", true, 503, false}, {"53200", true, 503, false}, {"RL409", true, 409, false}};
  // 53100 is PostgreSQL's code for a full disk and stays 507 whether or not the connection
  // survived, while a connection lost without any code is a plain 503. 57P01, sent when the server
  // is being shut down, counts as a lost connection even if the connection still looks open.
  for (const auto& c : cases) {
    const auto error = classify_db_error(c.code, c.connected);
    EXPECT_EQ(error.status, c.status) << c.code << " " << c.connected;
    EXPECT_EQ(error.out_of_space, c.out_of_space) << c.code << " " << c.connected;
    EXPECT_EQ(error.connection_lost, !c.connected || std::string_view(c.code) == "57P01") << c.code;
  }
}

// Runs the server on a PostgreSQL cluster of its own, whose write-ahead log lies on a small tmpfs.
// SetUp does not call the base class's version but fills in the cluster, the database and the
// server itself. Where it skips, the test body does not run.
class FullWalDisk : public ServerTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a tmpfs for the write-ahead log needs root";
    // Room for the first log segments and the migrations, not for a package.
    try {
      wal_ = std::make_unique<SmallWalCluster>(40);
    } catch (const SmallWalCluster::NoTmpfs&) {
      GTEST_SKIP() << "this machine lets no tmpfs be mounted for the write-ahead log";
    }
    cluster = wal_->info();
    database = std::make_unique<TestDatabase>(*cluster);
    start_server(test_settings(*cluster, database->name()));
  }
  void TearDown() override {
    // The server and the database go first, because both use the cluster that wal_ owns. TearDown
    // also runs after a skip, when wal_ may be empty, and resetting it then does nothing.
    ServerTest::TearDown();
    wal_.reset();
  }

 private:
  std::unique_ptr<SmallWalCluster> wal_;
};

TEST_F(FullWalDisk, SaysTryLaterWhileTheDatabaseIsDownForIt) {
  // A full WAL disk makes PostgreSQL panic under the write and then fail to
  // start again: the upload that filled it, and every request after it
  // until the disk has room again, are told the disk is full and to try
  // later, not that the library cannot be reached.
  auto alice = signed_in_client("alice");
  CancelFlag cancel{false};
  const std::string png = test_png();
  std::optional<LibraryError> failed;
  // Each package is 16 MiB, below the 20 MiB limit, so its size alone is no reason to refuse it.
  // The loop stops at the first failure, and six successes mean that the disk never filled, which
  // the assertion after it reports.
  for (int i = 0; i < 6 && !failed; ++i) {
    const auto published = publish_project(
        alice, PublicationDraft{"Chair", "A", "S", {}, "CC0", *parse_uuid("6ba7b810-9dad-41d1-80b4-00c04fd430c8")},
        std::vector<std::uint8_t>(16 << 20, static_cast<std::uint8_t>(i)),
        std::vector<std::uint8_t>(png.begin(), png.end()), cancel);
    if (!published) failed = published.error();
  }
  ASSERT_TRUE(failed) << "the log never filled its disk";
  EXPECT_EQ(*failed, LibraryError::OutOfSpace) << library_error_message_id(*failed);
  // One path reads and the other writes, and both get the same list body. It is no publication to
  // reserve, but with the database down the answer is 507 all the same.
  for (const std::string path : {"/rest/v1/rpc/rulka_library_list", "/rest/v1/rpc/rulka_library_reserve"}) {
    auto res =
        https_client().Post(path, api_headers(&alice), R"({"search_text":"","page_number":0})", "application/json");
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 507) << path;
    EXPECT_EQ(res->get_header_value("Retry-After"), "60") << path;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server::testing
