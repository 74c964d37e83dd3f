/*
 * Pins down how server settings are read from JSON and which combinations are accepted. Parsing
 * gives either settings or an error text, while the separate check gives a complaint that tests
 * true, so EXPECT_FALSE on it means the settings passed. Parsing comes first and the check then
 * runs on the resulting struct, which the tests also fill in by hand. No server, database or
 * network is needed.
 */
#include "rulka/library_server/settings.hpp"

#include <gtest/gtest.h>

#include "rulka/library/client.hpp"

namespace rulka::library_server {
namespace RULKA_UNITY_ID {

TEST(ServerSettings, FileAndChecks) {
  auto s = parse_server_settings(R"({"address":"127.0.0.1","port":0,"dev_sign_in":true,"threads":4,
    "max_connections_per_prefix":0,
    "providers":{"github":{"client_id":"id","client_secret":"s","authorize_url":"http://a/x","token_url":"http://a/t",
    "userinfo_url":"http://a/u"}}})");
  ASSERT_TRUE(s) << s.error();
  EXPECT_TRUE(s->dev_sign_in);
  // An explicit 0 must survive parsing and not turn into the default of 256.
  EXPECT_EQ(s->max_connections_per_prefix, 0u);
  EXPECT_EQ(ServerSettings{}.max_connections_per_prefix, 256u);
  EXPECT_EQ(s->providers.at("github").client_secret, "s");
  // An unknown key is an error rather than ignored, so a misspelt setting cannot pass unnoticed.
  EXPECT_FALSE(parse_server_settings(R"({"nope":1})"));
  EXPECT_FALSE(parse_server_settings(R"({"port":70000})"));
  EXPECT_FALSE(parse_server_settings(R"({"providers":{"gitlab":{}}})"));
  s->cert_file = "c";
  s->key_file = "k";
  EXPECT_FALSE(check_server_settings(*s));
  // The development sign-in is refused off loopback.
  s->address = "0.0.0.0";
  EXPECT_TRUE(check_server_settings(*s));
  s->address = "::1";
  EXPECT_FALSE(check_server_settings(*s));
  // Only the key differs from the passing check at ::1, so it alone causes this refusal.
  s->publishable_key = "pk_live";
  EXPECT_TRUE(check_server_settings(*s));
}

TEST(ServerSettings, ObjectStore) {
  // The secret never comes from the settings file.
  const auto in_file = parse_server_settings(R"({"s3_secret":"abc"})");
  ASSERT_FALSE(in_file);
  // The error may name the setting but must not repeat its value, which could end up in a log.
  EXPECT_EQ(in_file.error().find("abc"), std::string::npos);
  struct Case {
    const char* endpoint;
    const char* bucket;
    const char* region;
    const char* key_id;
    const char* secret_file;
    bool good;
  };
  // Each refused row has one bad field, the rest being values that pass in the first two rows. A
  // path such as /prefix is fine, but a bare trailing slash is not.
  const Case cases[] = {
      {"https://s3.example.org", "rulka-objects", "eu-central-1", "AKID", "/run/s3", true},
      {"http://127.0.0.1:9000/prefix", "a.b-c", "us-east-1", "AKID", "/run/s3", true},
      {"ftp://s3.example.org", "rulka-objects", "us-east-1", "AKID", "/run/s3", false},
      {"https://s3.example.org/", "rulka-objects", "us-east-1", "AKID", "/run/s3", false},
      {"https://s3.example.org?x=1", "rulka-objects", "us-east-1", "AKID", "/run/s3", false},
      {"https://s3.example.org", "Rulka_Objects", "us-east-1", "AKID", "/run/s3", false},
      {"https://s3.example.org", "ab", "us-east-1", "AKID", "/run/s3", false},
      {"https://s3.example.org", "rulka-objects", "US East", "AKID", "/run/s3", false},
      {"https://s3.example.org", "rulka-objects", "us-east-1", "", "/run/s3", false},
      {"https://s3.example.org", "rulka-objects", "us-east-1", "AKID", "", false},
  };
  for (const auto& c : cases) {
    ServerSettings s;
    // Set so that a complaint can only come from the store's fields.
    s.cert_file = "c";
    s.key_file = "k";
    s.s3_endpoint = c.endpoint;
    s.s3_bucket = c.bucket;
    s.s3_region = c.region;
    s.s3_key_id = c.key_id;
    s.s3_secret_file = c.secret_file;
    EXPECT_EQ(!check_server_settings(s), c.good) << c.endpoint << " " << c.bucket << " " << c.region;
  }
}

TEST(ServerSettings, TheMinimumRateIsTheOneTheProgramNamesForASlowLink) {
  EXPECT_EQ(ServerSettings{}.min_bytes_per_second, library::kLibraryMinimumBytesPerSecond);
}

TEST(ServerSettings, Loopback) {
  for (const char* a : {"127.0.0.1", "127.5.6.7", "::1"}) EXPECT_TRUE(is_loopback_address(a)) << a;
  // Names are not resolved, so "localhost" counts as not loopback.
  for (const char* a : {"0.0.0.0", "10.0.0.1", "::", "localhost", ""}) EXPECT_FALSE(is_loopback_address(a)) << a;
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server
