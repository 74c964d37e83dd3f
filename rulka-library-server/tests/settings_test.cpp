#include "rulka/library_server/settings.hpp"

#include <gtest/gtest.h>

namespace rulka::library_server {
namespace RULKA_UNITY_ID {

TEST(ServerSettings, FileAndChecks) {
  auto s = parse_server_settings(R"({"address":"127.0.0.1","port":0,"dev_sign_in":true,"threads":4,
    "providers":{"github":{"client_id":"id","client_secret":"s","authorize_url":"http://a/x","token_url":"http://a/t",
    "userinfo_url":"http://a/u"}}})");
  ASSERT_TRUE(s) << s.error();
  EXPECT_TRUE(s->dev_sign_in);
  EXPECT_EQ(s->providers.at("github").client_secret, "s");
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
  s->publishable_key = "pk_live";
  EXPECT_TRUE(check_server_settings(*s));
}

TEST(ServerSettings, Loopback) {
  for (const char* a : {"127.0.0.1", "127.5.6.7", "::1"}) EXPECT_TRUE(is_loopback_address(a)) << a;
  for (const char* a : {"0.0.0.0", "10.0.0.1", "::", "localhost", ""}) EXPECT_FALSE(is_loopback_address(a)) << a;
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server
