/*
 * Covers the path from configuration text to a started sign-in. Text is parsed, environment
 * variables may replace the address and key, create_library_client checks the result, and
 * begin_sign_in builds the authorize address and the PKCE verifier from that client. The URL
 * parser, form encoding and SHA-256 are tested by themselves, mostly as tables of input and
 * expected result. The environment test changes process-wide state and removes its variables when
 * it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "rulka/library/auth.hpp"
#include "rulka/library/client.hpp"
#include "rulka/library/url.hpp"

namespace rulka::library {
namespace RULKA_UNITY_ID {

TEST(LibraryConfig, JsonFormsTable) {
  // Two forms are read. In an object the address and key are required, unknown keys are skipped, a
  // repeated key refuses the text, and providers may be left out but must hold strings. An array
  // goes by position and takes two or three values, so one and four both fail. White space may
  // follow the value, other text may not.
  const struct {
    const char* text;
    bool reads;
  } cases[] = {
      {R"({"url":"https://x","publishable_key":"k","providers":["google"]})", true},
      {R"({"url":"https://x","publishable_key":"k"})", true},
      {R"({"url":"https://x","publishable_key":"k","other":[1,{"a":2}]})", true},
      {R"({"url":"https://x"})", false},
      {R"({"url":"https://x","publishable_key":"k","url":"https://y"})", false},
      {R"({"url":"https://x","publishable_key":"k","providers":[1]})", false},
      {R"(["https://x","k"])", true},
      {R"(["https://x","k",["github"]])", true},
      {R"(["https://x"])", false},
      {R"(["https://x","k",[],4])", false},
      {R"({"url":"https://x","publishable_key":"k"}  )", true},
      {R"({"url":"https://x","publishable_key":"k"} x)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_library_config(c.text).has_value(), c.reads) << c.text;
  EXPECT_TRUE(parse_library_config(R"({"url":"https://x","publishable_key":"k"})")->providers.empty());
  // Order is kept and the unknown name "x" stays in the list: the parser checks types, not whether
  // a provider exists.
  EXPECT_EQ(parse_library_config(R"(["https://x","k",["github","x","google"]])")->providers,
            (std::vector<std::string>{"github", "x", "google"}));
}

TEST(LibraryConfig, BuiltInTextReadsAndEnvironmentOverrides) {
  const auto builtin = parse_library_config(builtin_library_config_text());
  ASSERT_TRUE(builtin);
  EXPECT_TRUE(builtin->publishable_key.starts_with(library_key_prefix()));
  // Removed first, since the shell that runs the tests may have set them and the built-in values
  // are expected here.
  unsetenv("RULKA_SUPABASE_URL");
  unsetenv("RULKA_SUPABASE_PUBLISHABLE_KEY");
  EXPECT_EQ(load_library_config()->url, builtin->url);
  // A variable set to nothing counts as not set.
  setenv("RULKA_SUPABASE_URL", "", 1);
  EXPECT_EQ(load_library_config()->url, builtin->url);
  // The value is taken as it is, spaces included; nothing trims it at this stage.
  setenv("RULKA_SUPABASE_URL", " https://elsewhere.example ", 1);
  EXPECT_EQ(load_library_config()->url, " https://elsewhere.example ");
  // The byte 0xff can't occur in UTF-8, so the variable is ignored and the built-in address stays.
  setenv("RULKA_SUPABASE_URL", "https://bad\xff", 1);
  EXPECT_EQ(load_library_config()->url, builtin->url);
  // The address variable still holds the unreadable value, which shows that each variable is
  // judged separately: the key changes while the address falls back.
  setenv("RULKA_SUPABASE_PUBLISHABLE_KEY", "sb_publishable_other", 1);
  EXPECT_EQ(load_library_config()->publishable_key, "sb_publishable_other");
  EXPECT_EQ(load_library_config()->providers, builtin->providers);
  unsetenv("RULKA_SUPABASE_URL");
  unsetenv("RULKA_SUPABASE_PUBLISHABLE_KEY");
}

TEST(LibraryConfig, ClientCreationChecksUrlAndKey) {
  const std::string key = std::string(library_key_prefix()) + "abc";
  // A client needs https and a bare host with an optional port. A path, user name, query or
  // fragment refuses it. Slashes at the end are the exception and are dropped, which leaves
  // nothing of "///" to parse.
  const struct {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://lib.example.com", true},
      {"https://lib.example.com///", true},
      {"https://lib.example.com:8443", true},
      {"https://lib.example.com/api", false},
      {"http://lib.example.com", false},
      {"https://user@lib.example.com", false},
      {"https://lib.example.com?x=1", false},
      {"https://lib.example.com#f", false},
      {"///", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    Config config{c.url, key, {}, {}};
    EXPECT_EQ(create_library_client(config).has_value(), c.ok) << c.url;
  }
  // The stored address has lost its slashes, so request paths that begin with one can be appended
  // to it directly.
  EXPECT_EQ(create_library_client(Config{"https://x.example///", key, {}, {}})->config.url, "https://x.example");
  // The key is checked by its prefix alone: the bare prefix passes, one character less fails, and
  // the prefix further inside the text does not count.
  EXPECT_TRUE(create_library_client(Config{"https://x.example", std::string(library_key_prefix()), {}, {}}));
  const std::string prefix(library_key_prefix());
  EXPECT_EQ(create_library_client(Config{"https://x.example", prefix.substr(0, prefix.size() - 1), {}, {}}).error(),
            LibraryError::NotConfigured);
  EXPECT_FALSE(create_library_client(Config{"https://x.example", "pk_" + prefix, {}, {}}));
}

TEST(LibraryConfig, ErrorMessageIds) {
  EXPECT_EQ(library_error_message_id(LibraryError::NotConfigured), "library-not-configured");
  EXPECT_EQ(library_error_message_id(LibraryError::Quota), "library-quota-error");
  EXPECT_EQ(library_error_message_id(LibraryError::Cancelled), "library-cancelled");
  EXPECT_EQ(library_error_message_id(LibraryError::OutOfSpace), "library-out-of-space-error");
}

TEST(LibraryConfig, Sha256) {
  // The well-known test vector for "abc", written in lowercase hex.
  EXPECT_EQ(sha256_hex(as_bytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(LibraryUrl, ParserTable) {
  // The parser brings addresses to one form: the host is lowercased, default ports (443 for https,
  // 80 for http) vanish, dot segments are resolved, and short or hex IPv4 such as 127.1 or
  // 0x7f.0.0.1 becomes 127.0.0.1. An octet of 256 and a port of 65536 are just out of range. Plain
  // http parses here; the demand for https belongs to client creation.
  const struct {
    const char* in;
    const char* out;  // nullptr: does not parse
  } cases[] = {
      {"https://Example.COM", "https://example.com/"},
      {"https://example.com:443/x", "https://example.com/x"},
      {"http://127.1:5000/a/../b", "http://127.0.0.1:5000/b"},
      {"http://0x7f.0.0.1:9/", "http://127.0.0.1:9/"},
      {"http://127.0.0.1:49152/rulka-auth/x?y=1 2", "http://127.0.0.1:49152/rulka-auth/x?y=1%202"},
      {"http://[::1]:80/", "http://[::1]/"},
      {"http://256.0.0.1/", nullptr},
      {"http://127.0.0.1:65536/", nullptr},
      {"ftp://x/", nullptr},
      {"http://a b/", nullptr},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.in);
    if (!c.out) {
      EXPECT_FALSE(url) << c.in;
    } else {
      // Has to stop the test on failure, because the next line dereferences the result.
      ASSERT_TRUE(url) << c.in;
      EXPECT_EQ(serialize_url(*url), c.out);
    }
  }
  // Space becomes +, while * - . _ stay. The tilde is escaped, unlike in ordinary URL escaping,
  // and é gives the two escapes of its UTF-8 bytes C3 A9.
  EXPECT_EQ(form_urlencode({{"a b", "x/y*-._~é"}}), "a+b=x%2Fy*-._%7E%C3%A9");
}

TEST(LibrarySignIn, RedirectAddressesTable) {
  const struct {
    const char* redirect;
    bool ok;
  } cases[] = {
      {"http://localhost:49152/x", false},
      {"http://[::1]:49152/x", false},
      {"https://127.0.0.1:49152/x", false},
      {"http://127.0.0.1/x", false},
      {"http://127.0.0.1:80/x", false},
      {"http://127.0.0.1:/x", false},
      {"http://127.0.0.1:49152/own/path?q=1&r", true},
  };
  auto client = create_library_client(Config{"https://lib.example", "sb_publishable_x", {}, {}});
  ASSERT_TRUE(client);
  for (const auto& c : cases) {
    auto start = begin_sign_in(*client, "google", c.redirect);
    EXPECT_EQ(start.has_value(), c.ok) << c.redirect;
    if (!c.ok) {
      EXPECT_EQ(start.error(), LibraryError::NotConfigured);
    }
  }
  // Provider names are compared exactly, so the capital in "Google" refuses it. The client's own
  // provider list is empty here, yet google and github pass, so the check does not consult that
  // list.
  EXPECT_FALSE(begin_sign_in(*client, "Google", "http://127.0.0.1:49152/x"));
  EXPECT_FALSE(begin_sign_in(*client, "gitlab", "http://127.0.0.1:49152/x"));
  EXPECT_TRUE(begin_sign_in(*client, "github", "http://127.0.0.1:49152/x"));
}

TEST(LibrarySignIn, AuthorizeUrlAndPkceShapes) {
  auto client = create_library_client(Config{"https://lib.example/", "sb_publishable_x", {}, {}});
  ASSERT_TRUE(client);
  const std::string redirect = "http://127.0.0.1:49152/own/path?q=1&r";
  const auto start = begin_sign_in(*client, "google", redirect);
  ASSERT_TRUE(start);
  const auto& v = start->code_verifier;
  // The verifier has the shape of two random UUIDs written without dashes, 32 hex digits each. The
  // version digit 4 stands at index 12 of a UUID, hence at 12 and at 32 + 12 = 44.
  ASSERT_EQ(v.size(), 64u);
  EXPECT_EQ(v.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(v[12], '4');
  EXPECT_EQ(v[44], '4');
  const std::string challenge = code_challenge(v);
  // A SHA-256 digest has 256 bits and base64url carries 6 per character, so 43 characters are
  // needed when no padding is written.
  EXPECT_EQ(challenge.size(), 43u);
  EXPECT_EQ(challenge.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  // Encoding the pair with an empty name gives "=" and the escaped value; substr(1) drops the "=".
  // Escaping matters because the redirect has its own ? and &, which would otherwise split the
  // outer query. The slash at the end of the configured address must not appear twice.
  EXPECT_EQ(start->authorize_url, "https://lib.example/auth/v1/authorize?provider=google&redirect_to=" +
                                      form_urlencode({{"", redirect}}).substr(1) + "&code_challenge=" + challenge +
                                      "&code_challenge_method=s256");
  // RFC 7636 appendix B.
  EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library
