/*
 * Checks how the library client's request layer turns statuses, refusal texts, waits, size caps,
 * stalled links, cancelling and certificates into a result or a LibraryError. The tests go in by
 * two ways: call_library_json sends a JSON value and returns the parsed reply, while
 * build_library_request with send_capped returns the raw body up to a cap. A call also updates
 * last_refusal on the client, which is why the tests read it before making the next call. Routes
 * are scripted before the call that uses them, and the handlers run beside the test, so counters
 * they share with it are atomic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "rulka/library/auth.hpp"
#include "rulka/library/client.hpp"
#include "rulka/localization/localizer.hpp"
#include "support/fixtures.hpp"
#include "support/scripted_server.hpp"
#include "support/test_ca.hpp"

namespace rulka::library {
namespace RULKA_UNITY_ID {

using testing::ScriptedServer;

// The client starts without a session, so its requests carry no Authorization header until sign_in
// is called.
LibraryClient client_for(const ScriptedServer& server) {
  auto client = create_library_client(server.config());
  EXPECT_TRUE(client);
  return std::move(*client);
}

// Fills in the session without asking the server, so no extra request is recorded. The lifetime of
// 3600 seconds starts at the client's own clock.
void sign_in(LibraryClient& client, const std::string& access = "tok-access") {
  client.session = Session{access, "tok-refresh", 3600, User{*parse_uuid(testing::kUserA)}};
  client.session_obtained_at = client.clock();
}

TEST(LibraryRequests, StatusKindsTable) {
  ScriptedServer server;
  // Each status gets two routes, such as /s503 and /s503later, so that the effect of Retry-After
  // can be compared for the same status. The handlers copy the status because the loop variable is
  // gone by the time they run.
  for (int status : {200, 204, 302, 400, 401, 403, 404, 408, 409, 413, 422, 429, 500, 503, 507}) {
    server.on("POST", "/s" + std::to_string(status), [status](const auto&, httplib::Response& res) {
      res.status = status;
      if (status == 302) res.set_header("Location", "https://127.0.0.1:1/elsewhere");
      // A 204 reply has no body by definition.
      if (status != 204) res.set_content("[1]", "application/json");
    });
    // The same status saying when to try again.
    server.on("POST", "/s" + std::to_string(status) + "later", [status](const auto&, httplib::Response& res) {
      res.status = status;
      res.set_header("Retry-After", "60");
      if (status != 204) res.set_content("[1]", "application/json");
    });
  }
  auto client = client_for(server);
  CancelFlag cancel{false};
  // An empty error means that the call must succeed. Retry-After changes the outcome: 503 goes
  // from Network to Busy, 429 from Quota to Busy, and 507 from Quota to OutOfSpace.
  const struct {
    int status;
    std::optional<LibraryError> error;
    bool retry_after = false;
  } cases[] = {{200, {}},
               {204, {}},
               {302, LibraryError::Network},
               {400, LibraryError::Invalid},
               {401, LibraryError::Auth},
               {403, LibraryError::Permission},
               {404, LibraryError::Network},
               {409, LibraryError::Quota},
               {413, LibraryError::Quota},
               {422, LibraryError::Invalid},
               {429, LibraryError::Quota},
               {500, LibraryError::Network},
               {507, LibraryError::Quota},
               {503, LibraryError::Network},
               {408, LibraryError::TooSlow},
               {503, LibraryError::Busy, true},
               {429, LibraryError::Busy, true},
               {507, LibraryError::OutOfSpace, true}};
  for (const auto& c : cases) {
    // The call is not marked as repeatable, so the 60 seconds announced by the "later" routes are
    // reported and not waited out.
    const auto reply = call_library_json(
        client, "POST", "/s" + std::to_string(c.status) + (c.retry_after ? "later" : ""), JsonValue{}, cancel);
    if (c.error) {
      ASSERT_FALSE(reply) << c.status;
      EXPECT_EQ(reply.error(), *c.error) << c.status;
    } else {
      ASSERT_TRUE(reply) << c.status;
      // A 204 yields a default JsonValue, while the other successes yield the parsed list, whose 1
      // is held as an unsigned number.
      EXPECT_EQ(*reply, c.status == 204 ? JsonValue{} : JsonValue(JsonArray{JsonValue(std::uint64_t{1})}));
    }
  }
  // The redirect was not followed.
  for (const auto& line : server.request_lines()) EXPECT_NE(line, "GET /elsewhere");
}

TEST(LibraryRequests, TheServersWordsAndItsWaitAreKept) {
  ScriptedServer server;
  // The message is the JSON "message" field, or the text itself for plain text; JSON without that
  // field gives an empty message, not the raw body. In /text the line break with its tab and the
  // control byte each become one space, and the trailing spaces go. Longer texts are cut to 200
  // characters plus "...": /long keeps 150 + 50. A byte that is not valid UTF-8 becomes U+FFFD.
  const struct {
    const char* path;
    int status;
    std::string body;
    const char* type;
    std::string message;
  } cases[] = {
      {"/json", 422, R"({"error":"bad_request","message":"thumbnail: IDAT: invalid literal/lengths set"})",
       "application/json", "thumbnail: IDAT: invalid literal/lengths set"},
      {"/text", 400, "line one\r\n\tline\x01two  ", "text/plain", "line one line two"},
      {"/bare", 403, R"({"error":"forbidden"})", "application/json", ""},
      // Bounded, and never half a character.
      {"/long", 400, std::string(150, 'a') + std::string(100, 'e') + "\xc3\xa9", "text/plain",
       std::string(150, 'a') + std::string(50, 'e') + "..."},
      {"/huge", 400, std::string(1 << 20, 'x'), "text/plain", std::string(200, 'x') + "..."},
      {"/broken", 400, "bad \xff byte", "text/plain", "bad \xef\xbf\xbd byte"},
  };
  for (const auto& c : cases) {
    // Capturing by reference works because the table outlives all the calls below.
    server.on("POST", c.path, [&c](const auto&, httplib::Response& res) {
      res.status = c.status;
      res.set_content(c.body, c.type);
    });
  }
  auto client = client_for(server);
  CancelFlag cancel{false};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(call_library_json(client, "POST", c.path, JsonValue{}, cancel));
    EXPECT_EQ(client.last_refusal.status, c.status);
    EXPECT_EQ(client.last_refusal.message, c.message);
    // None of these replies had a Retry-After header, so there is no wait to report.
    EXPECT_FALSE(client.last_refusal.retry_after_seconds);
  }
  // A success clears it.
  server.reply_json("POST", "/fine", 200, "[]");
  EXPECT_TRUE(call_library_json(client, "POST", "/fine", JsonValue{}, cancel));
  EXPECT_EQ(client.last_refusal, ServerRefusal{});
}

TEST(LibraryRequests, ABusyAnswerIsWaitedOutOnceWhereRepeatingIsHarmless) {
  ScriptedServer server;
  // The handlers count on the server's side while the test reads and resets the number, hence the
  // atomic.
  std::atomic<int> asked{0};
  server.on("POST", "/busy", [&](const auto&, httplib::Response& res) {
    // Only the first request after a reset is refused; the next one succeeds. A repeat therefore
    // shows both in the result and in the count.
    if (asked++ == 0) {
      res.status = 503;
      res.set_header("Retry-After", "1");
      res.set_content(R"({"error":"unavailable","message":"too many at once"})", "application/json");
      return;
    }
    res.set_content("[]", "application/json");
  });
  server.on("POST", "/always", [&](const auto&, httplib::Response& res) {
    ++asked;
    res.status = 503;
    res.set_header("Retry-After", "1");
  });
  auto client = client_for(server);
  CancelFlag cancel{false};
  // Not repeatable: told once, and the wait is kept for the user.
  auto reply = call_library_json(client, "POST", "/busy", JsonValue{}, cancel);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), LibraryError::Busy);
  EXPECT_EQ(client.last_refusal.retry_after_seconds, 1u);
  EXPECT_EQ(client.last_refusal.message, "too many at once");
  EXPECT_EQ(asked.load(), 1);
  // Repeatable: sent once more after the wait.
  asked = 0;
  EXPECT_TRUE(call_library_json(client, "POST", "/busy", JsonValue{}, cancel, true));
  EXPECT_EQ(asked.load(), 2);
  asked = 0;
  reply = call_library_json(client, "POST", "/always", JsonValue{}, cancel, true);
  EXPECT_EQ(reply.error(), LibraryError::Busy);
  // The second busy answer is final: one request and one repeat, however long the server goes on
  // refusing.
  EXPECT_EQ(asked.load(), 2);
}

TEST(LibraryRequests, AnUploadIsJudgedByWhatTheServerTookNotByWhatTheSocketHeld) {
  // A link slower than the socket's buffers can hold a second of: the
  // server takes the body at 512 KiB/s while the program's socket took
  // much of it at once, and then hands nothing new to it for longer than
  // the stall limit while it drains.
  ScriptedServer server;
  server.reply_json("POST", "/up", 200, "{}");
  // At 512 KiB per second the 3 MiB body below takes about six seconds, far beyond the stall limit
  // of 700 ms. The upload can pass only if the limit applies to a lack of progress and not to the
  // whole transfer.
  constexpr std::size_t kRate = 512 << 10;
  const auto start = std::make_shared<std::chrono::steady_clock::time_point>();
  server.observe_upload_chunks([start](std::size_t received) {
    // A zero time point means that no chunk has come yet, so the clock starts with the body and
    // not with the test.
    if (*start == std::chrono::steady_clock::time_point{}) *start = std::chrono::steady_clock::now();
    // Each chunk waits until the moment its byte count is due: 1 MiB is due 1,048,576 * 1,000,000
    // / 524,288 = 2,000,000 microseconds after the start. Sleeping until a fixed time keeps small
    // delays from adding up. The product passes 32 bits, so it relies on a 64-bit size_t.
    std::this_thread::sleep_until(*start + std::chrono::microseconds(received * 1000000 / kRate));
    return true;
  });
  auto client = client_for(server);
  client.stall_limit = std::chrono::milliseconds(700);
  CancelFlag cancel{false};
  auto request = build_library_request(client, "POST", "/up");
  request.body.assign(3 << 20, 7);
  request.time_limit = TimeLimit::WithoutProgress;
  const auto sent = send_capped(client, request, kUploadReplyCap, cancel);
  ASSERT_TRUE(sent) << static_cast<int>(sent.error());
  ASSERT_FALSE(server.requests().empty());
  // The whole body must have arrived; a successful reply alone would not show that.
  EXPECT_EQ(server.requests().back().body.size(), std::size_t{3} << 20);

  // A server that stops taking it altogether: the link is too slow, not
  // the library unreachable.
  server.observe_upload_chunks([](std::size_t received) {
    // After 1 MiB the server reads nothing for three seconds, more than four times the stall
    // limit, so the client has to give up first.
    if (received < (1 << 20)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    return false;
  });
  // The same request object is sent again, body and time limit included; only the server's
  // behaviour has changed.
  const auto stalled = send_capped(client, request, kUploadReplyCap, cancel);
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error(), LibraryError::TooSlow);
  // The message says the link is slower than the library's minimum and
  // names it, rather than that the library could not be reached.
  const std::string said = tr(Localizer::create(), library_error_message_id(stalled.error()));
  EXPECT_NE(said.find("too slow"), std::string::npos) << said;
  char rate[32];
  // Writes the rate with a thousands separator, as the message does. The %03u keeps leading zeros:
  // 20005 becomes "20,005" and not "20,5".
  std::snprintf(rate, sizeof rate, "%u,%03u bytes", kLibraryMinimumBytesPerSecond / 1000,
                kLibraryMinimumBytesPerSecond % 1000);
  EXPECT_NE(said.find(rate), std::string::npos) << said;
  EXPECT_EQ(said.find("reached"), std::string::npos) << said;
}

TEST(LibraryRequests, CapsDeclaredAndStreamed) {
  ScriptedServer server;
  const std::size_t cap = 1000;
  server.on("GET", "/exact",
            [](const auto&, httplib::Response& res) { res.set_content(std::string(1000, 'x'), "a/b"); });
  server.on("GET", "/over",
            [](const auto&, httplib::Response& res) { res.set_content(std::string(1001, 'x'), "a/b"); });
  // Undeclared length: chunked transfer of 1001 bytes.
  server.on("GET", "/streamed", [](const auto&, httplib::Response& res) {
    // The pieces are 300, 300, 300 and 101 bytes, and the call at offset 1001 ends the stream. No
    // length is announced, so the client can only notice the excess by counting.
    res.set_chunked_content_provider("a/b", [](size_t offset, httplib::DataSink& sink) {
      if (offset >= 1001) {
        sink.done();
        return true;
      }
      const std::string piece(std::min<std::size_t>(300, 1001 - offset), 'y');
      sink.write(piece.data(), piece.size());
      return true;
    });
  });
  auto client = client_for(server);
  CancelFlag cancel{false};
  // The cap is inclusive: 1000 bytes pass with a cap of 1000, and 1001 do not.
  EXPECT_EQ(send_capped(client, build_library_request(client, "GET", "/exact"), cap, cancel)->size(), 1000u);
  EXPECT_EQ(send_capped(client, build_library_request(client, "GET", "/over"), cap, cancel).error(),
            LibraryError::Invalid);
  EXPECT_EQ(send_capped(client, build_library_request(client, "GET", "/streamed"), cap, cancel).error(),
            LibraryError::Invalid);
  // The same stream passes once the cap is raised by one byte, so the refusal above came from the
  // size and not from the chunked transfer.
  EXPECT_EQ(send_capped(client, build_library_request(client, "GET", "/streamed"), 1001, cancel)->size(), 1001u);
}

TEST(LibraryRequests, JsonReplyShapes) {
  ScriptedServer server;
  // All three replies have status 200, so the outcome depends on parsing alone. White space after
  // the value is accepted, but a second value or a value that breaks off is Invalid.
  server.reply_json("POST", "/newline", 200, "{\"a\":1}\n");
  server.reply_json("POST", "/two", 200, "{\"a\":1} {\"b\":2}");
  server.reply_json("POST", "/broken", 200, "{\"a\":");
  auto client = client_for(server);
  CancelFlag cancel{false};
  EXPECT_TRUE(call_library_json(client, "POST", "/newline", JsonValue{}, cancel));
  EXPECT_EQ(call_library_json(client, "POST", "/two", JsonValue{}, cancel).error(), LibraryError::Invalid);
  EXPECT_EQ(call_library_json(client, "POST", "/broken", JsonValue{}, cancel).error(), LibraryError::Invalid);
}

TEST(LibraryRequests, HeadersAndBody) {
  ScriptedServer server;
  server.reply_json("POST", "/rest/v1/rpc/x", 200, "null");
  server.on("GET", "/storage/v1/object/public/rulka-public/a/b/c", [](const auto&, auto& res) { res.status = 200; });
  server.on("POST", "/storage/v1/object/rulka-public/a/b/c", [](const auto&, auto& res) { res.status = 200; });
  auto client = client_for(server);
  CancelFlag cancel{false};
  JsonObject body;
  // "zeta" goes in before "alpha", but the body checked below has them sorted, so the order of
  // insertion does not reach the wire.
  body["zeta"] = "z";
  body["alpha"] = std::uint64_t{1};
  ASSERT_TRUE(call_library_json(client, "POST", "/rest/v1/rpc/x", JsonValue(body), cancel));
  // The first request goes out before this and the other three after it; the Authorization checks
  // below depend on that split.
  sign_in(client);
  ASSERT_TRUE(call_library_json(client, "POST", "/rest/v1/rpc/x", JsonValue(body), cancel));
  ASSERT_TRUE(send_capped(client, build_library_request(client, "GET", "/storage/v1/object/public/rulka-public/a/b/c"),
                          10, cancel));
  ASSERT_TRUE(
      send_capped(client, build_library_request(client, "POST", "/storage/v1/object/rulka-public/a/b/c"), 10, cancel));
  const auto seen = server.requests();
  // The checks below index the list, so the test stops here unless exactly four requests came in.
  ASSERT_EQ(seen.size(), 4u);
  // The key goes out with each request, signed in or not, public download included.
  for (const auto& r : seen) EXPECT_EQ(r.header("apikey"), testing::kTestKey);
  EXPECT_FALSE(seen[0].has_header("Authorization"));
  EXPECT_EQ(seen[0].body, R"({"alpha":1,"zeta":"z"})");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer tok-access");
  EXPECT_FALSE(seen[2].has_header("Authorization"));  // public download
  EXPECT_EQ(seen[3].header("Authorization"), "Bearer tok-access");
  for (const auto& r : seen) EXPECT_FALSE(r.has_header("User-Agent"));
}

TEST(LibraryRequests, CancelBeforeSendingSendsNothing) {
  ScriptedServer server;
  auto client = client_for(server);
  // The flag is set before the call. Had the client sent anything, it would show up among the
  // recorded requests, although no route is scripted for it.
  CancelFlag cancel{true};
  EXPECT_EQ(call_library_json(client, "POST", "/x", JsonValue{}, cancel).error(), LibraryError::Cancelled);
  EXPECT_TRUE(server.requests().empty());
}

TEST(LibraryRequests, TrustComesOnlyFromTheGivenRoots) {
  ScriptedServer server;
  // The route would answer 200 to anyone, so the Network errors below come from the connection
  // being refused and not from a reply.
  server.reply_json("POST", "/x", 200, "null");
  CancelFlag cancel{false};
  auto config = server.config();
  // Points the client at a CA other than the one behind the server's certificate.
  config.ca_file = testing::shared_test_ca().other_ca_file();
  auto other = create_library_client(config);
  ASSERT_TRUE(other);
  EXPECT_EQ(call_library_json(*other, "POST", "/x", JsonValue{}, cancel).error(), LibraryError::Network);
  config.ca_file.reset();  // the system's roots do not know the test CA
  auto system = create_library_client(config);
  ASSERT_TRUE(system);
  EXPECT_EQ(call_library_json(*system, "POST", "/x", JsonValue{}, cancel).error(), LibraryError::Network);
  // The name in the certificate must match: "localhost" is in it, another name is not reachable here.
  auto trusted = client_for(server);
  EXPECT_TRUE(call_library_json(trusted, "POST", "/x", JsonValue{}, cancel));
  // Of the three clients only the last got as far as an HTTP request; the other two ended before
  // one was sent.
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library
