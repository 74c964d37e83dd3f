/*
 * Checks the life of a session: made by exchanging a code, renewed shortly before it runs out, and
 * dropped when the back end refuses it. A fake clock that the test moves by hand decides when a
 * refresh is due, so no test waits for real time. The scripted server records the requests, which
 * shows whether a refresh was sent and with what. The last two tests look at listing, which must
 * work even when the refresh before it fails.
 */
#include "rulka/library/auth.hpp"

#include <gtest/gtest.h>

#include "rulka/library/publications.hpp"
#include "support/fixtures.hpp"
#include "support/scripted_server.hpp"

namespace rulka::library {
namespace RULKA_UNITY_ID {

using testing::ScriptedServer;
using namespace std::chrono_literals;

struct FakeClock {
  // Shared with the function handed to the client, so moving this time forward also moves the
  // client's clock.
  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} + 1000h);
  MonotonicClock function() const {
    return [now = now] { return *now; };
  }
};

struct AuthFixture : ::testing::Test {
  ScriptedServer server;
  FakeClock clock;
  // Built in place so that the clock is swapped before any session exists. It uses server and
  // clock, which must stay declared above it.
  LibraryClient client = [this] {
    auto c = create_library_client(server.config());
    c->clock = clock.function();
    return std::move(*c);
  }();
  CancelFlag cancel{false};

  void sign_in(std::uint64_t expires_in) {
    server.reply_json("POST", "/auth/v1/token", 200, testing::session_json("access-1", "refresh-1", expires_in));
    // A failed ASSERT here leaves only this helper, not the test that called it, so later checks
    // would still run.
    ASSERT_TRUE(exchange_auth_code(client, "the-code", "verifier", cancel));
  }
  // Counts exchanges and refreshes alike, since both post to the same path; one sign_in() already
  // makes it 1. Each match adds one as a bool.
  std::size_t token_calls() const {
    std::size_t n = 0;
    for (const auto& line : server.request_lines()) n += line == "POST /auth/v1/token";
    return n;
  }
};

TEST_F(AuthFixture, ExchangeSendsCodeAndVerifier) {
  sign_in(3600);
  ASSERT_TRUE(client.session);
  EXPECT_EQ(client.session->access_token, "access-1");
  const auto seen = server.requests();
  EXPECT_EQ(seen[0].target, "/auth/v1/token?grant_type=pkce");
  EXPECT_EQ(seen[0].body, R"({"auth_code":"the-code","code_verifier":"verifier"})");
}

TEST_F(AuthFixture, FailedExchangeKeepsTheEarlierSession) {
  sign_in(3600);
  // A failed exchange must not sign out a user who already has a session. A server error counts as
  // Network; refusals and replies without a usable session count as Auth, even with status 200.
  const struct {
    int status;
    const char* body;
    LibraryError error;
  } cases[] = {{400, "{}", LibraryError::Auth},
               {422, "{}", LibraryError::Auth},
               {200, "not json", LibraryError::Auth},
               {200, "{\"access_token\":\"x\"}", LibraryError::Auth},
               {500, "{}", LibraryError::Network}};
  for (const auto& c : cases) {
    server.reply_json("POST", "/auth/v1/token", c.status, c.body);
    EXPECT_EQ(exchange_auth_code(client, "c", "v", cancel).error(), c.error) << c.status;
    ASSERT_TRUE(client.session);
    EXPECT_EQ(client.session->access_token, "access-1");
  }
}

TEST_F(AuthFixture, RefreshIsDueAt3540SecondsOf3600) {
  sign_in(3600);
  *clock.now += 3539s;
  ASSERT_TRUE(refresh_session(client, cancel));
  // Refresh falls due 60 seconds before the end. At 3539 of 3600 seconds nothing is sent, and the
  // one call is the sign-in; a second later, at 3540, the next call goes out.
  EXPECT_EQ(token_calls(), 1u);
  *clock.now += 1s;
  server.reply_json("POST", "/auth/v1/token", 200, testing::session_json("access-2", "refresh-2", 3600));
  ASSERT_TRUE(refresh_session(client, cancel));
  EXPECT_EQ(token_calls(), 2u);
  EXPECT_EQ(client.session->access_token, "access-2");
  const auto seen = server.requests();
  EXPECT_EQ(seen.back().target, "/auth/v1/token?grant_type=refresh_token");
  EXPECT_EQ(seen.back().body, R"({"refresh_token":"refresh-1"})");
  // The old access token still goes with the refresh, because the new one does not exist yet.
  EXPECT_EQ(seen.back().header("Authorization"), "Bearer access-1");
  // Obtained just now: not due again.
  ASSERT_TRUE(refresh_session(client, cancel));
  EXPECT_EQ(token_calls(), 2u);
}

TEST_F(AuthFixture, ShortLivedSessionsRenewEveryTime) {
  sign_in(60);
  ASSERT_TRUE(refresh_session(client, cancel));
  ASSERT_TRUE(refresh_session(client, cancel));
  // A lifetime of 60 less the margin of 60 leaves 0, so the session is due at once although the
  // clock stands still: one sign-in and two refreshes.
  EXPECT_EQ(token_calls(), 3u);
}

TEST_F(AuthFixture, RefreshFailuresTable) {
  const struct {
    int status;
    const char* body;
    LibraryError error;
    // Refusals and unusable replies end the session, while failures reported as Network keep it so
    // that a later try can succeed.
    bool keeps_session;
  } cases[] = {{401, "{}", LibraryError::Auth, false},          {400, "{}", LibraryError::Invalid, false},
               {200, "not json", LibraryError::Invalid, false}, {200, "{}", LibraryError::Auth, false},
               {500, "{}", LibraryError::Network, true},        {404, "{}", LibraryError::Network, true}};
  for (const auto& c : cases) {
    // Earlier rows may have dropped the session, so each row signs in again. A lifetime of 30 is
    // below the margin, which makes the refresh due immediately.
    sign_in(30);
    server.reply_json("POST", "/auth/v1/token", c.status, c.body);
    EXPECT_EQ(refresh_session(client, cancel).error(), c.error) << c.status << " " << c.body;
    EXPECT_EQ(client.session.has_value(), c.keeps_session) << c.status << " " << c.body;
  }
  client.session.reset();
  // With no session there is nothing to renew, and the answer is Auth.
  EXPECT_EQ(refresh_session(client, cancel).error(), LibraryError::Auth);
}

TEST_F(AuthFixture, CancelledRefreshKeepsTheSession) {
  sign_in(30);
  // Set before the call, on a session whose refresh is due. Cancelling says nothing about the
  // tokens, so they are kept.
  CancelFlag cancelled{true};
  EXPECT_EQ(refresh_session(client, cancelled).error(), LibraryError::Cancelled);
  EXPECT_TRUE(client.session);
}

TEST_F(AuthFixture, ListGoesOnSignedOutWhenTheRefreshIsRefused) {
  sign_in(30);
  server.reply_json("POST", "/auth/v1/token", 401, "{}");
  server.reply_json("POST", "/rest/v1/rpc/rulka_library_list", 200, "[]");
  ASSERT_TRUE(list_publications(client, "", 0, cancel));
  EXPECT_FALSE(client.session);
  // The list is public enough to be asked for without a token, so the refused session does not
  // fail the call.
  EXPECT_FALSE(server.requests().back().has_header("Authorization"));
}

TEST_F(AuthFixture, ListKeepsTheSessionWhenTheRefreshFailsOnTheNetwork) {
  sign_in(30);
  server.reply_json("POST", "/auth/v1/token", 503, "{}");
  server.reply_json("POST", "/rest/v1/rpc/rulka_library_list", 200, "[]");
  ASSERT_TRUE(list_publications(client, "", 0, cancel));
  ASSERT_TRUE(client.session);
  EXPECT_EQ(client.session->access_token, "access-1");
  // The session survives for a later try, but this request goes out without its token, which could
  // not be renewed.
  EXPECT_FALSE(server.requests().back().has_header("Authorization"));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library
