/*
 * Drives publishing, deleting, listing and downloading through a library client against a scripted
 * local server, and judges each call by its result and by the requests the server recorded. The
 * fixture scripts a publish that succeeds; a test then replaces one or more replies to push the
 * client into another branch, since a later script for a route takes over from the earlier one. A
 * publish runs reserve, package upload, thumbnail upload and finalize, and the records in the
 * finalize reply decide which older versions are deleted afterwards. Recorded requests pile up
 * within a test, so a second call has to be told apart by its position in the list.
 */
#include "rulka/library/publications.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "rulka/format/json/json.hpp"
#include "rulka/library/auth.hpp"
#include "support/fixtures.hpp"
#include "support/scripted_server.hpp"

namespace rulka::library {
namespace RULKA_UNITY_ID {

using testing::kUserA;
using testing::kUserB;
using testing::record_json;
using testing::ScriptedServer;

// The two document ids differ in one digit of the first group, so telling them apart takes a
// comparison of the whole id.
constexpr const char* kDocument = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
constexpr const char* kOtherDocument = "6ba7b811-9dad-11d1-80b4-00c04fd430c8";
// The id that the scripted reserve hands out. It then has to turn up in the storage folder, in the
// finalize body and in the removal after a failure.
constexpr const char* kNewId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kOldId = "11111111-1111-4111-8111-111111111111";

// googletest builds a new fixture for each test, so scripted replies and recorded requests do not
// carry over. The client is declared after the server because its initialiser reads the server's
// config, and it is destroyed first for the same reason.
struct PublishFixture : ::testing::Test {
  ScriptedServer server;
  LibraryClient client = std::move(*create_library_client(server.config()));
  CancelFlag cancel{false};
  // These values come back literally in the reserve body that the first test spells out, so a
  // change here has to be made there too.
  PublicationDraft draft{"Chair", "Ann", "A chair", {"wood"}, "CC0", *parse_uuid(kDocument)};

  void SetUp() override {
    // The session is put in place directly, so no sign-in request shows up in the recorded lines
    // that the tests compare exactly.
    client.session = Session{"tok-access", "tok-refresh", 3600, User{*parse_uuid(kUserA)}};
    // The 3600 seconds count from this moment on the client's own clock. With that much time left,
    // a publish does not refresh the token unless a test shortens the lifetime or has the server
    // refuse it.
    client.session_obtained_at = client.clock();
    // Reserve answers with a bare JSON string, not an object; an object in its place is refused as
    // Invalid further down.
    server.reply_json("POST", "/rest/v1/rpc/rulka_library_reserve", 200, std::string("\"") + kNewId + "\"");
    const std::string folder = std::string(kUserA) + "/" + kNewId;
    server.reply_json("POST", "/storage/v1/object/rulka-public/" + folder + "/project.astevarulka", 200, "{}");
    server.reply_json("POST", "/storage/v1/object/rulka-thumbnails/" + folder + "/thumbnail.png", 200, "{}");
    // An empty list means that nothing was superseded, so a plain publish ends here. The four
    // replies below serve only the tests that delete a version or take a reservation back.
    server.reply_json("POST", "/rest/v1/rpc/rulka_library_finalize", 200, "[]");
    server.reply_json("POST", "/rest/v1/rpc/rulka_library_withdraw", 200, "null");
    server.reply_json("POST", "/rest/v1/rpc/rulka_library_remove", 200, "null");
    server.reply_json("DELETE", "/storage/v1/object/rulka-public", 200, "[]");
    server.reply_json("DELETE", "/storage/v1/object/rulka-thumbnails", 200, "[]");
  }
};

TEST_F(PublishFixture, PublishesInOrderWithDigest) {
  const std::vector<std::uint8_t> package = {1, 2, 3};
  ASSERT_TRUE(publish_project(client, draft, package, {}, cancel));
  const std::string folder = std::string(kUserA) + "/" + kNewId;
  // Comparing the whole list also proves what is absent: no token refresh, no repeated step and no
  // deletion.
  EXPECT_EQ(server.request_lines(),
            (std::vector<std::string>{"POST /rest/v1/rpc/rulka_library_reserve",
                                      "POST /storage/v1/object/rulka-public/" + folder + "/project.astevarulka",
                                      "POST /storage/v1/object/rulka-thumbnails/" + folder + "/thumbnail.png",
                                      "POST /rest/v1/rpc/rulka_library_finalize"}));
  const auto seen = server.requests();
  // The draft is wrapped in a "publication" object and its keys come out in alphabetical order,
  // whatever the order of the draft's fields.
  EXPECT_EQ(seen[0].body, std::string(R"({"publication":{"author":"Ann","document_id":")") + kDocument +
                              R"(","license":"CC0","summary":"A chair","tags":["wood"],"title":"Chair"}})");
  // The package travels as its raw bytes, with no JSON or text encoding around it.
  EXPECT_EQ(seen[1].body, std::string("\x01\x02\x03", 3));
  EXPECT_EQ(seen[1].header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(seen[2].body, "");  // an empty thumbnail is still uploaded
  EXPECT_EQ(seen[2].header("Content-Type"), "image/png");
  // The digest is taken over the package bytes alone; the thumbnail has no part in it.
  EXPECT_EQ(seen[3].body,
            std::string(R"({"digest":")") + sha256_hex(package) + R"(","publication_id":")" + kNewId + R"("})");
}

TEST_F(PublishFixture, ATokenRunningOutBetweenStepsIsRefreshedAndTheStepRepeatedOnce) {
  // The back end stops taking the first token at the package upload.
  const std::string folder = std::string(kUserA) + "/" + kNewId;
  // Both uploads judge the token, not just the first. Since the thumbnail appears once in the
  // expected list, the new token must have been kept for the steps after the repeated one.
  for (const char* object : {"rulka-public/PATH/project.astevarulka", "rulka-thumbnails/PATH/thumbnail.png"}) {
    std::string path = std::string("/storage/v1/object/") + object;
    path.replace(path.find("PATH"), 4, folder);
    server.on("POST", path, [](const testing::SeenRequest& seen, httplib::Response& res) {
      // Only the token from the fixture is refused, so the same route fails on the first try and
      // succeeds once the session has been refreshed.
      res.status = seen.header("Authorization") == "Bearer tok-access" ? 401 : 200;
      res.set_content("{}", "application/json");
    });
  }
  server.reply_json("POST", "/auth/v1/token", 200, testing::session_json("tok-new", "refresh-2", 3600, kUserA));
  ASSERT_TRUE(publish_project(client, draft, {1, 2, 3}, {}, cancel));
  EXPECT_EQ(server.request_lines(),
            (std::vector<std::string>{"POST /rest/v1/rpc/rulka_library_reserve",
                                      "POST /storage/v1/object/rulka-public/" + folder + "/project.astevarulka",
                                      "POST /auth/v1/token",
                                      "POST /storage/v1/object/rulka-public/" + folder + "/project.astevarulka",
                                      "POST /storage/v1/object/rulka-thumbnails/" + folder + "/thumbnail.png",
                                      "POST /rest/v1/rpc/rulka_library_finalize"}));
  // Index 3 is the repeated package upload, after reserve (0), the refused upload (1) and the
  // refresh (2). The repeat has to carry the full body again, not what was left of the first
  // attempt.
  EXPECT_EQ(server.requests()[3].body, std::string("\x01\x02\x03", 3));
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer tok-new");

  // Refused again after the refresh: the publish ends, its reservation taken back.
  server.on("POST", "/storage/v1/object/rulka-public/" + folder + "/project.astevarulka",
            [](const auto&, httplib::Response& res) {
              // Every token is refused now, so refreshing cannot help. The client must stop after
              // one refresh and one repeat instead of going round in a loop.
              res.status = 401;
              res.set_content(R"({"message":"token refused"})", "application/json");
            });
  // The first publish left six requests behind; cutting them off leaves only those of the second.
  const std::size_t before = server.requests().size();
  EXPECT_EQ(publish_project(client, draft, {1, 2, 3}, {}, cancel).error(), LibraryError::Auth);
  std::vector<std::string> lines = server.request_lines();
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
  EXPECT_EQ(lines, (std::vector<std::string>{"POST /rest/v1/rpc/rulka_library_reserve",
                                             "POST /storage/v1/object/rulka-public/" + folder + "/project.astevarulka",
                                             "POST /auth/v1/token",
                                             "POST /storage/v1/object/rulka-public/" + folder + "/project.astevarulka",
                                             "POST /rest/v1/rpc/rulka_library_remove"}));
  // The removal that follows the refusal succeeds, yet the upload's message is still the one kept.
  EXPECT_EQ(client.last_refusal.message, "token refused");
}

TEST_F(PublishFixture, AnUploadThatMayOutlastTheTokenRefreshesItFirst) {
  // 200 s left: not due for a short call, but a 4 MiB upload at the back
  // end's slowest rate may take longer.
  client.session->expires_in = 200;
  // 4 MiB is 4,194,304 bytes, which fits into 200 seconds only above roughly 20,972 bytes per
  // second.
  server.reply_json("POST", "/auth/v1/token", 200, testing::session_json("tok-new", "refresh-2", 3600, kUserA));
  ASSERT_TRUE(publish_project(client, draft, std::vector<std::uint8_t>(4 << 20, 7), {}, cancel));
  const auto lines = server.request_lines();
  // Five requests are the usual four plus a single refresh. The assertion also guards the indexing
  // below, which would read past the end of a shorter list.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "POST /rest/v1/rpc/rulka_library_reserve");
  // The refresh sits after reserve and before the package: the short call went out with the old
  // token, and the need was worked out for the upload itself.
  EXPECT_EQ(lines[1], "POST /auth/v1/token");
  // Index 2 is the package upload. It already carries the new token, so no refused attempt was
  // spent on finding out.
  EXPECT_EQ(server.requests()[2].header("Authorization"), "Bearer tok-new");
}

TEST_F(PublishFixture, AFailedPublishTakesItsReservationBack) {
  const std::string folder = std::string(kUserA) + "/" + kNewId;
  // The third step fails, when the reservation and the uploaded package already exist. A 507
  // without a Retry-After header counts as Quota.
  server.on("POST", "/storage/v1/object/rulka-thumbnails/" + folder + "/thumbnail.png",
            [](const auto&, httplib::Response& res) {
              res.status = 507;
              res.set_content(R"({"error":"quota","message":"storage quota"})", "application/json");
            });
  EXPECT_EQ(publish_project(client, draft, {1, 2, 3}, {}, cancel).error(), LibraryError::Quota);
  const auto seen = server.requests();
  // Calling back() on an empty list is undefined, so the test stops here if nothing was sent.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().path, "/rest/v1/rpc/rulka_library_remove");
  EXPECT_EQ(seen.back().body, std::string(R"({"publication_id":")") + kNewId + "\"}");
  // What the user is told is the upload's refusal, not the removal's answer.
  EXPECT_EQ(client.last_refusal.message, "storage quota");
  EXPECT_EQ(client.last_refusal.status, 507);
}

TEST_F(PublishFixture, DeletesOnlyTheCallersSupersededVersions) {
  const std::string id2 = "22222222-2222-4222-8222-222222222222";
  const std::string id3 = "33333333-3333-4333-8333-333333333333";
  const std::string id4 = "44444444-4444-4444-8444-444444444444";
  // Five records come back and only the first may go. The last one has the caller's id and the
  // right document, but its package path lies in the other user's folder, which is enough to leave
  // it alone.
  const std::string finalize_reply =
      "[" + record_json(kOldId, kUserA, kDocument) + "," +  // superseded: deleted
      record_json(id2, kUserB, kDocument) + "," +           // another owner
      record_json(id3, kUserA, kOtherDocument) + "," +      // another document
      record_json(kNewId, kUserA, kDocument) + "," +        // the new one itself
      record_json(id4, kUserA, kDocument, 0, "", std::string(kUserB) + "/" + id4 + "/project.astevarulka") + "]";
  server.reply_json("POST", "/rest/v1/rpc/rulka_library_finalize", 200, finalize_reply);
  ASSERT_TRUE(publish_project(client, draft, {1}, {2}, cancel));
  const auto seen = server.requests();
  std::vector<std::string> after;
  // Indexes 0 to 3 are the publish itself; what follows is the clean-up.
  for (std::size_t i = 4; i < seen.size(); ++i)
    after.push_back(seen[i].method + " " + seen[i].path + " " + seen[i].body);
  const std::string folder = std::string(kUserA) + "/" + kOldId;
  // One superseded version takes four requests in this order: withdraw, package file, thumbnail
  // file, remove. Remove comes last, so it is not sent until both file deletions have been
  // answered.
  EXPECT_EQ(after, (std::vector<std::string>{
                       std::string("POST /rest/v1/rpc/rulka_library_withdraw {\"publication_id\":\"") + kOldId + "\"}",
                       "DELETE /storage/v1/object/rulka-public {\"prefixes\":[\"" + folder + "/project.astevarulka\"]}",
                       "DELETE /storage/v1/object/rulka-thumbnails {\"prefixes\":[\"" + folder + "/thumbnail.png\"]}",
                       std::string("POST /rest/v1/rpc/rulka_library_remove {\"publication_id\":\"") + kOldId + "\"}"}));
}

TEST_F(PublishFixture, AFinalizeWhoseAnswerWasLostIsSentAgain) {
  // The back end publishes, and the connection breaks before its answer
  // is through; the same finalize then gets the answer.
  int finalizes = 0;
  server.on("POST", "/rest/v1/rpc/rulka_library_finalize", [&](const testing::SeenRequest&, httplib::Response& res) {
    if (++finalizes == 1) {
      // The reply declares two bytes, and the provider returns false without writing them, so the
      // connection ends before the body is complete.
      res.set_content_provider(2, "application/json",
                               [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      return;
    }
    // Only the second answer names an old version, so the deletion checked below proves that this
    // answer was the one used.
    res.set_content("[" + record_json(kOldId, kUserA, kDocument) + "]", "application/json");
  });
  ASSERT_TRUE(publish_project(client, draft, {1}, {2}, cancel));
  const auto lines = server.request_lines();
  // Nine requests: reserve, two uploads, finalize twice, and the four that delete the old version.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[3], "POST /rest/v1/rpc/rulka_library_finalize");
  EXPECT_EQ(lines[4], "POST /rest/v1/rpc/rulka_library_finalize");
  // The repeat is byte for byte the same, so it names the same publication and digest; no second
  // reservation is made for it.
  EXPECT_EQ(server.requests()[4].body, server.requests()[3].body);
  EXPECT_EQ(lines[5], "POST /rest/v1/rpc/rulka_library_withdraw");  // the superseded version goes
  // A back end that is not reached at all is still a failure.
  finalizes = 0;
  // A 500 on each finalize maps to Network, and the publish then ends as a failure, however the
  // step is repeated.
  server.reply_json("POST", "/rest/v1/rpc/rulka_library_finalize", 500, "{}");
  EXPECT_EQ(publish_project(client, draft, {1}, {2}, cancel).error(), LibraryError::Network);
}

TEST_F(PublishFixture, LimitsAreCheckedBeforeAnythingIsSent) {
  // One byte over the limit is enough. The error is the same Quota that a refusal by the server
  // would give, so callers handle both alike.
  EXPECT_EQ(publish_project(client, draft, std::vector<std::uint8_t>(kPackageLimit + 1), {}, cancel).error(),
            LibraryError::Quota);
  // The thumbnail has a limit of its own, tested with an empty package so that the package limit
  // cannot be the cause.
  EXPECT_EQ(publish_project(client, draft, {}, std::vector<std::uint8_t>(kThumbnailLimit + 1), cancel).error(),
            LibraryError::Quota);
  EXPECT_TRUE(server.requests().empty());
  // Without a session the publish fails with Auth before any request is made.
  client.session.reset();
  EXPECT_EQ(publish_project(client, draft, {}, {}, cancel).error(), LibraryError::Auth);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(PublishFixture, BadReserveOrFinalizeRepliesAreInvalid) {
  server.reply_json("POST", "/rest/v1/rpc/rulka_library_reserve", 200, "{\"id\":1}");
  EXPECT_EQ(publish_project(client, draft, {}, {}, cancel).error(), LibraryError::Invalid);
  // Reserve has to work again, or the second publish would stop there and never reach the finalize
  // reply under test.
  server.reply_json("POST", "/rest/v1/rpc/rulka_library_reserve", 200, std::string("\"") + kNewId + "\"");
  // Finalize must answer with a list; an object is refused even though the status is 200.
  server.reply_json("POST", "/rest/v1/rpc/rulka_library_finalize", 200, "{}");
  EXPECT_EQ(publish_project(client, draft, {}, {}, cancel).error(), LibraryError::Invalid);
}

TEST_F(PublishFixture, CancelDuringThePackageUploadLeavesNoFinalize) {
  // The observer runs on the server's side while the publish blocks this thread. Sharing ownership
  // keeps the flag alive for as long as the server holds the observer.
  std::shared_ptr<CancelFlag> flag = std::make_shared<CancelFlag>(false);
  // The server takes its time over the body; the test cancels once part of it arrived.
  server.observe_upload_chunks([flag](std::size_t received) {
    // 512 << 10 is 524,288 bytes, an eighth of the 4 MiB package, so the flag is set while most of
    // the body is still to come.
    if (received > (512 << 10)) flag->store(true);
    // The pause for each chunk slows the reading, so that the client is still sending when the
    // flag changes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  });
  const auto start = std::chrono::steady_clock::now();
  const auto result = publish_project(client, draft, std::vector<std::uint8_t>(4 << 20, 7), {}, *flag);
  EXPECT_EQ(result.error(), LibraryError::Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Only finalize is ruled out. Other requests, such as one that takes the reservation back, may
  // appear.
  for (const auto& line : server.request_lines()) EXPECT_NE(line, "POST /rest/v1/rpc/rulka_library_finalize");
}

TEST_F(PublishFixture, DeleteStopsAtTheFirstFailure) {
  // The package deletion is the second of four steps. Its 403 becomes Permission, and neither the
  // thumbnail deletion nor the remove follows.
  server.reply_json("DELETE", "/storage/v1/object/rulka-public", 403, "{}");
  const auto record = deserialize_record(*format::parse_json(record_json(kOldId, kUserA, kDocument)));
  ASSERT_TRUE(record);
  EXPECT_EQ(delete_publication(client, *record, cancel).error(), LibraryError::Permission);
  EXPECT_EQ(server.request_lines(), (std::vector<std::string>{"POST /rest/v1/rpc/rulka_library_withdraw",
                                                              "DELETE /storage/v1/object/rulka-public"}));
}

TEST_F(PublishFixture, ListCaps) {
  std::string page = "[";
  // A page may hold 24 records. With 25 the whole reply is refused rather than cut down to size.
  for (int i = 0; i < 25; ++i) page += (i ? "," : "") + record_json(kOldId, kUserA, kDocument);
  server.reply_json("POST", "/rest/v1/rpc/rulka_library_list", 200, page + "]");
  EXPECT_EQ(list_publications(client, "x", 0, cancel).error(), LibraryError::Invalid);
  page = "[";
  // All 24 records share one id and are all returned, so duplicates are neither merged nor
  // refused.
  for (int i = 0; i < 24; ++i) page += (i ? "," : "") + record_json(kOldId, kUserA, kDocument);
  server.reply_json("POST", "/rest/v1/rpc/rulka_library_list", 200, page + "]");
  EXPECT_EQ(list_publications(client, "x", 0, cancel)->size(), 24u);
  // These cover a reply that is no list, in two forms, and a list whose item is not a record; one
  // bad item spoils the page.
  for (const char* bad : {"null", "{}", "[1]"}) {
    server.reply_json("POST", "/rest/v1/rpc/rulka_library_list", 200, bad);
    EXPECT_EQ(list_publications(client, "x", 0, cancel).error(), LibraryError::Invalid) << bad;
  }
  EXPECT_EQ(server.requests().back().body, R"({"page_number":0,"search_text":"x"})");
}

TEST_F(PublishFixture, DownloadPathsAndChecks) {
  const std::vector<std::uint8_t> package = {9, 8, 7, 6};
  const std::string path = std::string(kUserA) + "/" + kOldId + "/project.astevarulka";
  server.on("GET", "/storage/v1/object/public/rulka-public/" + path, [&](const auto&, httplib::Response& res) {
    res.set_content(std::string(package.begin(), package.end()), "application/octet-stream");
  });
  // Builds a record that claims a given size and digest, which need not match what the server
  // sends. With no path given, the record points at the route scripted above.
  auto make = [&](std::uint64_t size, const std::string& digest, const std::string& package_path = "") {
    return *deserialize_record(*format::parse_json(record_json(kOldId, kUserA, kDocument, size, digest, package_path)));
  };
  const std::string digest = sha256_hex(package);
  EXPECT_EQ(*download_library_file(client, make(4, digest), false, cancel), package);
  // The client is signed in, yet the token stays out of a public download.
  EXPECT_FALSE(server.requests().back().has_header("Authorization"));
  // The digest is right and the size is one too high, so the size is checked in its own right.
  EXPECT_EQ(download_library_file(client, make(5, digest), false, cancel).error(), LibraryError::Invalid);
  std::string upper = digest;
  // The cast to unsigned char matters because toupper is undefined for negative values. The same
  // digest in capitals is refused: only the lower-case form counts.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(download_library_file(client, make(4, upper), false, cancel).error(), LibraryError::Invalid);
  const auto before = server.requests().size();
  // The paths fail by having two or four segments instead of three, a "..", an underscore, a space
  // or a non-ASCII letter. Size and digest are correct, which leaves the path as the cause.
  for (const std::string bad : {"a/project", "a/b/c/d", "a/../b", "a/b_c/d", "a/b c/d", "a/\xc3\xa9/d"})
    EXPECT_EQ(download_library_file(client, make(4, digest, bad), false, cancel).error(), LibraryError::Invalid) << bad;
  // The request count has not moved, so a bad path is refused before anything is sent.
  EXPECT_EQ(server.requests().size(), before);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library
