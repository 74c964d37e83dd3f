// The database roles the server runs as, each with no more than its work
// needs: requests cannot make sessions, sign-in cannot touch publications.
#include <gtest/gtest.h>

#include "rulka/base/codec.hpp"
#include "rulka/library/auth.hpp"
#include "server_fixture.hpp"

namespace rulka::library_server::testing {
namespace RULKA_UNITY_ID {

// Reaches the test's own database directly under a named role, past the HTTP server, so that a
// refusal comes from the database's own grants.
class Roles : public ServerTest {
 protected:
  DbConnection as(const char* role) {
    auto c = DbConnection::open(cluster->socket, cluster->port, database->name(), role);
    if (!c) throw std::runtime_error(c.error());
    return std::move(*c);
  }
  // Gives the 32 raw digest bytes, not hex, because they go into bytes_param.
  static std::string hash(std::string_view text) {
    const auto digest = sha256(text);
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
  }
};

TEST_F(Roles, RequestRoleCannotMakeSessions) {
  // A real sign-in through the server comes first, so the user id in the calls below belongs to an
  // existing user.
  auto alice = signed_in_client("alice");
  const std::string user = to_string(alice.session->user.id);
  auto api = as("rulka_api");
  const std::string redirect = "http://127.0.0.1:5555/rulka-auth/0123456789abcdef0123456789abcdef";
  const std::string verifier(64, 'a');
  // None of the sign-in procedures runs for the request role.
  const struct {
    const char* sql;
    std::vector<DbParam> params;
  } refused[] = {
      {"SELECT api.create_code($1::uuid, $2, $3, $4)",
       {text_param(user), bytes_param(hash("code")), text_param(library::code_challenge(verifier)),
        text_param(redirect)}},
      {"SELECT api.exchange_code($1, $2, $3, $4)",
       {bytes_param(hash("code")), text_param(verifier), bytes_param(hash("a")), bytes_param(hash("r"))}},
      {"SELECT api.refresh($1, $2, $3)", {bytes_param(hash("x")), bytes_param(hash("a")), bytes_param(hash("r"))}},
      {"SELECT api.ensure_user('development', 'mallory')", {}},
      {"SELECT api.create_state($1, 'google', 'c', 'r')", {bytes_param(hash("s"))}},
      {"SELECT api.take_state($1)", {bytes_param(hash("s"))}},
      {"SELECT count(*) FROM library.auth_codes", {}},
      {"INSERT INTO library.tokens (family, user_id, access_hash, refresh_hash, access_expires_at, "
       "refresh_expires_at) VALUES (gen_random_uuid(), $1::uuid, '\\x01', '\\x02', now(), now())",
       {text_param(user)}},
  };
  for (const auto& r : refused) {
    auto result = api.call(r.sql, r.params);
    ASSERT_FALSE(result) << r.sql;
    // 42501 is PostgreSQL's code for insufficient privilege. Without this check a misspelt
    // procedure or a bad argument would pass for a refusal too.
    EXPECT_NE(result.error().message.find("42501"), std::string::npos) << r.sql << ": " << result.error().message;
  }
  // Its staging table takes rows, and gives nothing back.
  EXPECT_TRUE(api.call("INSERT INTO intake.incoming (data) VALUES ('\\x00')", {}));
  EXPECT_FALSE(api.call("SELECT count(*) FROM intake.incoming", {}));
  // The same insert as above passes with data alone; naming the xact column as well is what gets
  // it refused.
  EXPECT_FALSE(api.call("INSERT INTO intake.incoming (xact, data) VALUES ('1', '\\x00')", {}));

  // The sign-in role signs in, and only that.
  auto auth = as("rulka_auth");
  EXPECT_FALSE(auth.call("SELECT api.list(NULL, '{\"search_text\":\"\",\"page_number\":0}')", {}));
  EXPECT_FALSE(auth.call("SELECT api.remove(NULL, '{}')", {}));
  EXPECT_FALSE(auth.call("SELECT count(*) FROM library.publications", {}));
  // The exchange hashes the verifier itself: the challenge is not enough.
  const auto code = [&](const std::string& name) {
    // Each code is stored under the hash of its name, bound to the one challenge and redirect, so
    // the tries differ only in name and proof.
    const DbParam p[] = {text_param(user), bytes_param(hash(name)), text_param(library::code_challenge(verifier)),
                         text_param(redirect)};
    EXPECT_TRUE(auth.call("SELECT api.create_code($1::uuid, $2, $3, $4)", p));
  };
  const auto exchange = [&](const std::string& name, const std::string& proof) {
    const DbParam p[] = {bytes_param(hash(name)), text_param(proof), bytes_param(hash(name + "a")),
                         bytes_param(hash(name + "r"))};
    // value() throws if the call itself fails. An empty result below therefore means that the
    // procedure ran and issued nothing, not that the role was kept from running it.
    return auth.call("SELECT api.exchange_code($1, $2, $3, $4)", p).value();
  };
  // Each refused proof gets a code of its own, so no refusal can come from an earlier try having
  // used the code up.
  code("first");
  EXPECT_FALSE(exchange("first", library::code_challenge(verifier)));
  code("second");
  // The proof has the right length and alphabet here, and only its content is wrong.
  EXPECT_FALSE(exchange("second", std::string(64, 'b')));
  code("third");
  const auto issued = exchange("third", verifier);
  ASSERT_TRUE(issued);
  // The reply names the user the code was made for, which ties the issued session to that account.
  EXPECT_NE(issued->find(user), std::string::npos);
  EXPECT_FALSE(exchange("third", verifier));  // used up
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server::testing
