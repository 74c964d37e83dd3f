/*
 * Builds the server's settings from defaults, an optional JSON file and environment variables,
 * then checks that the result is usable. A single table of keys drives both sources, so a setting
 * listed there can be given in the file or in the environment under the same base name. Loading
 * applies the file first and the environment after it, so the environment wins. Parsing stops at
 * the first bad value and returns its message as the error. The range and consistency check is a
 * separate step which loading does not run, so a caller has to invoke it on the loaded settings.
 */
#include "rulka/library_server/settings.hpp"

#include <arpa/inet.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace rulka::library_server {
namespace {

using Fail = std::unexpected<std::string>;
using Json = nlohmann::json;

// One scalar setting: how to read it from JSON and from an environment text.
struct Key {
  const char* name;
  // Both readers return false for a value of the wrong form or range, and then leave the field as
  // it was; the caller turns false into an error message.
  std::function<bool(ServerSettings&, const Json&)> from_json;
  std::function<bool(ServerSettings&, const std::string&)> from_text;
};

// T is deduced from the member pointer, so the upper limit follows the field's declared type and
// changes with it.
template <typename T>
Key unsigned_key(const char* name, T ServerSettings::*field) {
  const auto set = [field](ServerSettings& s, std::uint64_t v) {
    // The test must come before the cast, which would otherwise wrap silently: in a 16-bit field
    // 70000 would be stored as 4464.
    if (v > std::numeric_limits<T>::max()) return false;
    s.*field = static_cast<T>(v);
    return true;
  };
  // The JSON reader takes only non-negative integers: -1, 1.0 and "80" in quotes are all refused.
  return {name,
          [set](ServerSettings& s, const Json& v) { return v.is_number_unsigned() && set(s, v.get<std::uint64_t>()); },
          [set](ServerSettings& s, const std::string& t) {
            // Nineteen digits reach at most 9999999999999999999, below the 64-bit limit of
            // 18446744073709551615, so stoull cannot throw here. The digit test also refuses signs
            // and spaces, which stoull would accept. Leading zeros count towards the length.
            if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 19) return false;
            return set(s, std::stoull(t));
          }};
}

Key text_key(const char* name, std::string ServerSettings::*field) {
  return {name,
          [field](ServerSettings& s, const Json& v) {
            if (v.is_string()) s.*field = v.get<std::string>();
            return v.is_string();
          },
          [field](ServerSettings& s, const std::string& t) {
            // Any text is accepted, including an empty one, so a variable that is set but empty
            // clears the value from the file.
            s.*field = t;
            return true;
          }};
}

Key bool_key(const char* name, bool ServerSettings::*field) {
  return {name,
          [field](ServerSettings& s, const Json& v) {
            if (v.is_boolean()) s.*field = v.get<bool>();
            return v.is_boolean();
          },
          [field](ServerSettings& s, const std::string& t) {
            // The match is exact, so "TRUE" or "yes" is an error rather than false. The numeric
            // forms work only as text; in JSON the value must be a real boolean.
            if (t != "true" && t != "false" && t != "1" && t != "0") return false;
            s.*field = t == "true" || t == "1";
            return true;
          }};
}

// Built once on first use and shared by the file and environment readers. A new scalar setting
// needs an entry here, or the file parser reports it as unknown and its variable is ignored.
// Providers and s3_secret are left out because they are handled separately.
const std::vector<Key>& keys() {
  static const std::vector<Key> all = {
      text_key("address", &ServerSettings::address),
      unsigned_key("port", &ServerSettings::port),
      text_key("cert_file", &ServerSettings::cert_file),
      text_key("key_file", &ServerSettings::key_file),
      text_key("public_url", &ServerSettings::public_url),
      text_key("db_socket_dir", &ServerSettings::db_socket_dir),
      unsigned_key("db_port", &ServerSettings::db_port),
      text_key("db_name", &ServerSettings::db_name),
      text_key("db_owner", &ServerSettings::db_owner),
      text_key("db_api_user", &ServerSettings::db_api_user),
      text_key("db_auth_user", &ServerSettings::db_auth_user),
      text_key("db_replica", &ServerSettings::db_replica),
      unsigned_key("db_replica_max_lag_ms", &ServerSettings::db_replica_max_lag_ms),
      text_key("publishable_key", &ServerSettings::publishable_key),
      unsigned_key("access_seconds", &ServerSettings::access_seconds),
      unsigned_key("refresh_seconds", &ServerSettings::refresh_seconds),
      unsigned_key("max_publications", &ServerSettings::max_publications),
      unsigned_key("max_stored_bytes", &ServerSettings::max_stored_bytes),
      unsigned_key("threads", &ServerSettings::threads),
      unsigned_key("transfer_slots", &ServerSettings::transfer_slots),
      unsigned_key("io_timeout_seconds", &ServerSettings::io_timeout_seconds),
      unsigned_key("header_timeout_seconds", &ServerSettings::header_timeout_seconds),
      unsigned_key("keep_alive_seconds", &ServerSettings::keep_alive_seconds),
      unsigned_key("min_bytes_per_second", &ServerSettings::min_bytes_per_second),
      unsigned_key("max_connections", &ServerSettings::max_connections),
      unsigned_key("max_connections_per_address", &ServerSettings::max_connections_per_address),
      unsigned_key("max_connections_per_prefix", &ServerSettings::max_connections_per_prefix),
      text_key("spool_dir", &ServerSettings::spool_dir),
      unsigned_key("spool_bytes", &ServerSettings::spool_bytes),
      unsigned_key("maintenance_seconds", &ServerSettings::maintenance_seconds),
      text_key("s3_endpoint", &ServerSettings::s3_endpoint),
      text_key("s3_bucket", &ServerSettings::s3_bucket),
      text_key("s3_region", &ServerSettings::s3_region),
      text_key("s3_key_id", &ServerSettings::s3_key_id),
      text_key("s3_secret_file", &ServerSettings::s3_secret_file),
      bool_key("dev_sign_in", &ServerSettings::dev_sign_in),
      text_key("provider_ca_file", &ServerSettings::provider_ca_file),
  };
  return all;
}

std::expected<ProviderSettings, std::string> read_provider(const std::string& name, const Json& value) {
  if (!value.is_object()) return Fail("providers." + name + " must be an object");
  ProviderSettings p;
  const std::pair<const char*, std::string ProviderSettings::*> fields[] = {
      {"client_id", &ProviderSettings::client_id},         {"client_secret", &ProviderSettings::client_secret},
      {"authorize_url", &ProviderSettings::authorize_url}, {"token_url", &ProviderSettings::token_url},
      {"userinfo_url", &ProviderSettings::userinfo_url},   {"scope", &ProviderSettings::scope}};
  for (const auto& [key, field] : fields) {
    const auto it = value.find(key);
    // An absent field keeps its default; the check after the loop decides whether that is
    // acceptable.
    if (it == value.end()) continue;
    if (!it->is_string()) return Fail("providers." + name + "." + key + " must be a string");
    p.*field = it->get<std::string>();
  }
  // client_secret and scope may stay empty. An absent field and one given as "" are treated alike,
  // provided the default is empty.
  if (p.client_id.empty() || p.authorize_url.empty() || p.token_url.empty() || p.userinfo_url.empty())
    return Fail("providers." + name + " needs client_id, authorize_url, token_url and userinfo_url");
  return p;
}

}  // namespace

// Works on its own copy of base, so an error part way through leaves the caller's settings
// unchanged. Settings the JSON does not name keep their value from base.
std::expected<ServerSettings, std::string> parse_server_settings(std::string_view json, ServerSettings base) {
  // With exceptions turned off, malformed text yields a discarded value, which is tested next.
  const Json root = Json::parse(json, nullptr, false);
  if (root.is_discarded()) return Fail("the settings file is not JSON");
  if (!root.is_object()) return Fail("settings file must hold an object");
  for (const auto& [name, value] : root.items()) {
    if (name == "providers") {
      if (!value.is_object()) return Fail("providers must be an object");
      for (const auto& [provider, entry] : value.items()) {
        if (provider != "google" && provider != "github") return Fail("unknown provider " + provider);
        auto p = read_provider(provider, entry);
        if (!p) return Fail(p.error());
        // Replaces the provider's whole entry; fields are not merged with one already in base.
        base.providers[provider] = std::move(*p);
      }
      continue;
    }
    // Tested before the table lookup so that the message says where the secret belongs, instead of
    // "unknown setting".
    if (name == "s3_secret") return Fail("s3_secret is read from s3_secret_file or the environment, not this file");
    const auto& all = keys();
    const auto it = std::find_if(all.begin(), all.end(), [&](const Key& k) { return name == k.name; });
    if (it == all.end()) return Fail("unknown setting " + name);
    if (!it->from_json(base, value)) return Fail("bad value for " + name);
  }
  return base;
}

std::expected<ServerSettings, std::string> load_server_settings(const std::optional<std::string>& file) {
  ServerSettings settings;
  if (file) {
    std::ifstream in(*file, std::ios::binary);
    if (!in) return Fail("cannot read " + *file);
    std::stringstream text;
    // An empty file gives an empty string, which then fails as not being JSON.
    text << in.rdbuf();
    auto parsed = parse_server_settings(text.str(), settings);
    if (!parsed) return parsed;
    settings = std::move(*parsed);
  }
  for (const auto& key : keys()) {
    std::string env = "RULKA_LIBRARY_SERVER_";
    // For example, db_port is looked up as RULKA_LIBRARY_SERVER_DB_PORT.
    for (const char* c = key.name; *c; ++c) env.push_back(static_cast<char>(std::toupper(*c)));
    if (const char* value = std::getenv(env.c_str())) {
      // The message names the variable but does not repeat its value.
      if (!key.from_text(settings, value)) return Fail("bad value in " + env);
    }
  }
  // s3_secret_file is not opened here; only its path is kept in the settings.
  if (const char* secret = std::getenv("RULKA_LIBRARY_SERVER_S3_SECRET")) settings.s3_secret = secret;
  return settings;
}

// Takes numeric addresses only, so "localhost" gives false. inet_pton needs a terminated string,
// hence the copy.
bool is_loopback_address(std::string_view address) {
  const std::string text(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

// A returned string is the first problem found; nullopt means that every check passed.
std::optional<std::string> check_server_settings(const ServerSettings& settings) {
  if (settings.dev_sign_in && !is_loopback_address(settings.address))
    return "the development sign-in needs a loopback address (address is " + settings.address + ")";
  if (!settings.publishable_key.starts_with("sb_publishable_"))
    return "publishable_key must start with sb_publishable_";
  if (settings.cert_file.empty() || settings.key_file.empty()) return "cert_file and key_file are needed";
  if (settings.threads == 0 || settings.threads > 256) return "threads must be 1 to 256";
  if (settings.transfer_slots == 0) return "transfer_slots must be at least 1";
  if (settings.io_timeout_seconds == 0 || settings.header_timeout_seconds == 0 || settings.keep_alive_seconds == 0)
    return "io_timeout_seconds, header_timeout_seconds and keep_alive_seconds must be positive";
  if (settings.max_connections == 0) return "max_connections must be at least 1";
  if (settings.maintenance_seconds == 0) return "maintenance_seconds must be positive";
  if (settings.access_seconds == 0 || settings.refresh_seconds == 0) return "token lifetimes must be positive";
  // The lag limit may be zero as long as no replica is set.
  if (!settings.db_replica.empty() && settings.db_replica_max_lag_ms == 0)
    return "db_replica_max_lag_ms must be positive";
  // An empty endpoint skips all the S3 checks, so the other S3 settings may then hold anything.
  if (!settings.s3_endpoint.empty()) {
    if (!settings.s3_endpoint.starts_with("https://") && !settings.s3_endpoint.starts_with("http://"))
      return "s3_endpoint must be an http:// or https:// address";
    if (settings.s3_endpoint.find_first_of("?#", 8) != std::string::npos || settings.s3_endpoint.ends_with("/"))
      return "s3_endpoint must not hold a query or end in /";
    // Bucket names as S3 takes them in a path: lower case, digits, "." and "-".
    const auto& b = settings.s3_bucket;
    if (b.size() < 3 || b.size() > 63 ||
        b.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") != std::string::npos)
      return "s3_bucket must be 3 to 63 lower-case letters, digits, dots or hyphens";
    if (settings.s3_region.empty() ||
        settings.s3_region.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos)
      return "s3_region must be a region name such as us-east-1";
    if (settings.s3_key_id.empty() || settings.s3_key_id.find(':') != std::string::npos)
      return "s3_key_id is needed with s3_endpoint";
    // Either source is enough, and the file's existence is not tested.
    if (settings.s3_secret.empty() && settings.s3_secret_file.empty())
      return "the S3 secret is needed with s3_endpoint: s3_secret_file or RULKA_LIBRARY_SERVER_S3_SECRET";
  }
  return std::nullopt;
}

}  // namespace rulka::library_server
