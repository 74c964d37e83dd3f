/*
 * Runs whole library jobs through run_library_job() against a scripted local server, without a
 * real browser or identity provider. For sign-in, the opener receives the authorize URL, a test
 * browser calls the redirect address with a code, and the job exchanges that code for a session.
 * Other tests cover downloads, signing out, listing and requests that end in an error. The client
 * lives in the fixture, so a session left by one job is seen by the next job in the same test.
 */
#include <gtest/gtest.h>

#include <future>

#include "rulka/core/primitives/new_document.hpp"
#include "rulka/format/json/json.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/library/auth.hpp"
#include "rulka/library/host.hpp"
#include "rulka/library/url.hpp"
#include "support/fixtures.hpp"
#include "support/scripted_server.hpp"

namespace rulka::library {
namespace RULKA_UNITY_ID {

using namespace std::chrono_literals;
using testing::ScriptedServer;

// The query value of `key` in a URL, form-decoded.
std::string query_value(const std::string& url, const std::string& key) {
  // Finds the first place where the key is followed by an equals sign. Looking for code_challenge
  // therefore does not stop at code_challenge_method. A missing key gives an empty string.
  const auto start = url.find(key + "=");
  if (start == std::string::npos) return {};
  std::string raw = url.substr(start + key.size() + 1);
  raw = raw.substr(0, raw.find('&'));
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '+')
      out.push_back(' ');
    else if (raw[i] == '%' && i + 2 < raw.size()) {
      // Takes the two hex digits after the percent sign: in a%2Fb, i is 1, 2F becomes a slash, i
      // moves to 3 and the loop's own step goes on to b. A percent sign without two characters
      // after it is copied as it is.
      out.push_back(static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else
      out.push_back(raw[i]);
  }
  return out;
}

// A stand-in browser: follows the authorize URL straight to the redirect
// address with a code, as the identity provider would after sign-in.
struct TestBrowser {
  std::string code = "the-code";
  std::string opened;
  // Holds the text of the page the browser was shown; get() waits for the request to finish. The
  // opener writes to this object, so it must outlive the job.
  std::future<std::string> page;
  BrowserOpener opener() {
    return [this](const std::string& url) -> std::expected<void, LibraryError> {
      opened = url;
      const std::string redirect = query_value(url, "redirect_to");
      // The request runs on its own thread so that the opener can return to the sign-in job at
      // once. The redirect address and the code are copied, so the task does not read this object
      // while the test does.
      page = std::async(std::launch::async, [redirect, code = code] {
        const auto parsed = parse_url(redirect);
        httplib::Client browser("127.0.0.1", parsed->port.value_or(80));
        auto res = browser.Get(parsed->path + "?code=" + code);
        return res ? res->body : std::string("<no answer>");
      });
      return {};
    };
  }
};

struct JobFixture : ::testing::Test {
  ScriptedServer server;
  // Built from the server's own configuration, so the server must be declared first. The result is
  // not checked: a failure here would break the whole fixture.
  LibraryClient client = std::move(*create_library_client(server.config()));
  SignInTimings fast{5s, 100ms, 2000ms};

  // Only the request is set; the cancel flag and the rest of the job keep their defaults.
  LibraryJob job(LibraryRequest request) {
    LibraryJob j;
    j.request = std::move(request);
    return j;
  }
};

TEST_F(JobFixture, SignInThroughTheLoopbackListener) {
  server.reply_json("POST", "/auth/v1/token", 200, testing::session_json("secret-access", "secret-refresh", 3600));
  TestBrowser browser;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  auto result = run_library_job(client, job(request::SignIn{"google"}), browser.opener(), fast);
  // A refresh the back end refuses, for an error path too.
  server.reply_json("POST", "/auth/v1/token", 401, "{}");
  // Puts the start of the session two hours back, past its lifetime of 3600 seconds, so the
  // refresh is due and really goes to the server.
  client.session_obtained_at -= std::chrono::hours(2);
  const CancelFlag cancel{false};
  const auto refused = refresh_session(client, cancel);
  // Both captures end before anything is asserted. An earlier failed assertion could leave the
  // test with output still captured, and its message would land in the text being searched.
  const std::string printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  // Neither the tokens nor the sign-in code may be printed, on the successful path or on the
  // refused one.
  for (const char* secret : {"secret-access", "secret-refresh", "the-code"})
    EXPECT_EQ(printed.find(secret), std::string::npos) << secret;
  EXPECT_EQ(refused.error(), LibraryError::Auth);
  ASSERT_TRUE(result);
  EXPECT_EQ(std::get<outcome::Status>(*result).message_id, "library-signed-in");
  EXPECT_FALSE(client.session);  // the refused refresh signed it out
  EXPECT_EQ(browser.page.get(), "You are signed in to Asteva: Rulka. You can close this tab and return to the app.");
  // The expected text ends just before the port, which the test browser reads from the URL. The
  // redirect address is percent-encoded because it travels as a query value.
  EXPECT_TRUE(browser.opened.starts_with(server.url() +
                                         "/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2F127.0.0.1%3A"));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);  // the exchange, then the refused refresh
  auto body = format::parse_json(seen[0].body);
  const auto& object = std::get<JsonObject>(body->value);
  EXPECT_EQ(std::get<std::string>(object.at("auth_code").value), "the-code");
  // Ties the two ends of the PKCE exchange together: the challenge in the browser URL must be the
  // one derived from the verifier sent later with the code.
  EXPECT_EQ(code_challenge(std::get<std::string>(object.at("code_verifier").value)),
            query_value(browser.opened, "code_challenge"));
}

TEST_F(JobFixture, FailedExchangeShowsTheErrorPage) {
  server.reply_json("POST", "/auth/v1/token", 400, "{}");
  TestBrowser browser;
  auto result = run_library_job(client, job(request::SignIn{"github"}), browser.opener(), fast);
  EXPECT_EQ(result.error(), LibraryError::Auth);
  // The browser gets its answer after the exchange has been tried, so the page can tell the user
  // that it failed.
  EXPECT_EQ(browser.page.get(), "Sign-in expired or could not be completed. Sign in again.");
  EXPECT_FALSE(client.session);
}

TEST_F(JobFixture, BrowserFailureAndUnknownProvider) {
  const BrowserOpener refusing = [](const std::string&) -> std::expected<void, LibraryError> {
    return std::unexpected(LibraryError::Network);
  };
  // The opener's own error comes back unchanged as the result of the job.
  EXPECT_EQ(run_library_job(client, job(request::SignIn{"google"}), refusing, fast).error(), LibraryError::Network);
  TestBrowser browser;
  // Provider names are matched with their case: google is accepted in the tests above, Google is
  // not.
  EXPECT_EQ(run_library_job(client, job(request::SignIn{"Google"}), browser.opener(), fast).error(),
            LibraryError::NotConfigured);
}

TEST_F(JobFixture, DownloadRunsTheWholeGate) {
  const auto package = *format::save_package(new_document());
  const std::string owner = testing::kUserA;
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  server.on("GET", "/storage/v1/object/public/rulka-public/" + owner + "/" + id + "/project.astevarulka",
            [&](const auto&, httplib::Response& res) {
              res.set_content(std::string(package.begin(), package.end()), "application/octet-stream");
            });
  // The record carries the true size and hash of the package, so the download can pass the
  // comparison with its record.
  const auto record = *deserialize_record(*format::parse_json(
      testing::record_json(id, owner, "6ba7b810-9dad-11d1-80b4-00c04fd430c8", package.size(), sha256_hex(package))));
  auto result = run_library_job(client, job(request::Download{record, true}), {}, fast);
  ASSERT_TRUE(result);
  const auto& downloaded = std::get<outcome::Downloaded>(*result);
  // Copied from the request, so that whoever takes the reply knows what to do with the document.
  EXPECT_TRUE(downloaded.merge);
  EXPECT_EQ(downloaded.package, package);
  EXPECT_EQ(downloaded.document.objects.size(), new_document().objects.size());

  // Bytes that match their record but are no package.
  const std::vector<std::uint8_t> junk = {1, 2, 3};
  // Takes the place of the earlier answer for the same path. The three bytes are the same as in
  // junk.
  server.on("GET", "/storage/v1/object/public/rulka-public/" + owner + "/" + id + "/project.astevarulka",
            [&](const auto&, httplib::Response& res) { res.set_content("\x01\x02\x03", "application/octet-stream"); });
  auto junk_record = record;
  junk_record.byte_size = 3;
  // With size and hash both matching, the refusal has to come from reading the package and not
  // from the comparison with the record.
  junk_record.sha256 = sha256_hex(junk);
  EXPECT_EQ(run_library_job(client, job(request::Download{junk_record, false}), {}, fast).error(),
            LibraryError::Invalid);
}

TEST_F(JobFixture, SimpleRequests) {
  // Signing out ends the session on the back end too, and says so when it
  // could not be told.
  client.session = Session{"a", "r", 3600, User{*parse_uuid(testing::kUserA)}};
  // No logout answer has been scripted yet, so the back end cannot confirm. The session is dropped
  // all the same and only the message differs.
  auto out = run_library_job(client, job(request::SignOut{}), {}, fast);
  EXPECT_EQ(std::get<outcome::Status>(*out).message_id, "library-signed-out-locally");
  EXPECT_FALSE(client.session);
  server.on("POST", "/auth/v1/logout", [](const auto&, httplib::Response& res) { res.status = 204; });
  // The sign-out above cleared the session, so a new one is needed to reach the back end.
  client.session = Session{"a", "r", 3600, User{*parse_uuid(testing::kUserA)}};
  out = run_library_job(client, job(request::SignOut{}), {}, fast);
  EXPECT_EQ(std::get<outcome::Status>(*out).message_id, "library-signed-out");
  EXPECT_FALSE(client.session);
  ASSERT_FALSE(server.requests().empty());
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer a");
  // Signed out already: nothing is sent.
  const std::size_t sent = server.requests().size();
  out = run_library_job(client, job(request::SignOut{}), {}, fast);
  EXPECT_EQ(std::get<outcome::Status>(*out).message_id, "library-signed-out");
  EXPECT_EQ(server.requests().size(), sent);
  // The client is signed out here, yet the error is Invalid and not Auth.
  EXPECT_EQ(run_library_job(client, job(request::Publish{"CC0", false}), {}, fast).error(), LibraryError::Invalid);
  // A Cancel request that is run as a job has no work to do and answers Cancelled.
  EXPECT_EQ(run_library_job(client, job(request::Cancel{}), {}, fast).error(), LibraryError::Cancelled);
  server.reply_json("POST", "/rest/v1/rpc/rulka_library_list", 200, "[]");
  out = run_library_job(client, job(request::List{"chair", 3}), {}, fast);
  // The server's reply is an empty list, so the query and the page number can only have come from
  // the request.
  EXPECT_EQ(std::get<outcome::Page>(*out).query, "chair");
  EXPECT_EQ(std::get<outcome::Page>(*out).page, 3u);
  EXPECT_TRUE(server.requests().empty() == false);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library
