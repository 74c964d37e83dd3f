#pragma once
// Settings of the library back end: a JSON file, then environment variables
// RULKA_LIBRARY_SERVER_<KEY> (upper case) over it. Secrets (provider client
// secrets) are only ever read, never written to a log.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

namespace rulka::library_server {

struct ProviderSettings {
  std::string client_id;
  std::string client_secret;
  std::string authorize_url;  // the provider's page the browser is sent to
  std::string token_url;      // where the provider's code is traded
  std::string userinfo_url;   // answers the signed-in account's "id" or "sub"
  std::string scope;
};

struct ServerSettings {
  std::string address = "127.0.0.1";
  std::uint16_t port = 47811;  // 0: any free port
  std::string cert_file;
  std::string key_file;
  // Where the server is reached from outside, for the providers' callback;
  // empty gives https://<address>:<port>.
  std::string public_url;

  std::string db_socket_dir = "/var/run/postgresql";
  std::uint16_t db_port = 5432;
  std::string db_name = "rulka_library";
  std::string db_owner;  // runs the migrations; empty: the database's default user
  std::string db_api_user = "rulka_api";
  std::string db_auth_user = "rulka_auth";  // sign-in runs as this role, on its own connections
  // A hot standby of the database for anonymous lists and public downloads:
  // a libpq connection string ("host=... port=..."); the database and role
  // are db_name and db_api_user unless it names others. Empty: none. It is
  // used only while it has replayed everything the primary wrote up to
  // db_replica_max_lag_ms ago, and never when it cannot be reached.
  std::string db_replica;
  std::uint32_t db_replica_max_lag_ms = 1000;

  std::string publishable_key = "sb_publishable_rulka-local-development-key-000";
  std::uint32_t access_seconds = 3600;
  std::uint32_t refresh_seconds = 30 * 24 * 3600;
  std::uint32_t max_publications = 200;
  std::uint64_t max_stored_bytes = 500ull << 20;

  std::uint32_t threads = 16;  // workers, and database connections of the request role
  // File bodies moving between the database and a spool file at once. A
  // slot is held only while bytes move, never while a client is slow.
  std::uint32_t transfer_slots = 4;
  std::uint32_t io_timeout_seconds = 5;       // a body read or written makes progress at least this often
  std::uint32_t header_timeout_seconds = 10;  // handshake and headers of a request; also the grace of a body
  std::uint32_t keep_alive_seconds = 15;      // an idle connection waits this long for its next request
  std::uint32_t min_bytes_per_second = 8192;  // bodies, both ways, after the grace; 0: no rate rule
  std::uint32_t max_connections = 1024;
  std::uint32_t max_connections_per_address = 32;  // 0: no cap (behind a proxy that caps)
  std::uint32_t max_connections_per_prefix = 256;  // per /24 (IPv4) or /64 (IPv6); 0: no cap
  std::string spool_dir;                           // bodies in transit; empty: $TMPDIR or /tmp
  std::uint64_t spool_bytes = 2ull << 30;          // bytes all spool files may hold at once
  std::uint32_t maintenance_seconds = 3600;        // how often abandoned reservations are expired

  // Package and thumbnail bytes in a bucket of an S3-compatible store rather
  // than in the database; an empty endpoint keeps them in the database. The
  // secret is read from s3_secret_file, or from RULKA_LIBRARY_SERVER_S3_SECRET
  // in the environment, never from the settings file.
  std::string s3_endpoint;  // "https://s3.eu-central-1.amazonaws.com", "http://127.0.0.1:9000"
  std::string s3_bucket;
  std::string s3_region = "us-east-1";
  std::string s3_key_id;
  std::string s3_secret_file;
  std::string s3_secret;

  // Authorize redirects straight back with a code of a test account. Only
  // allowed while listening on a loopback address.
  bool dev_sign_in = false;
  std::map<std::string, ProviderSettings> providers;  // "google", "github"
  std::string provider_ca_file = "/etc/ssl/certs/ca-certificates.crt";
};

// Reads `file` (when given) and the environment over the defaults. The
// error names the bad key.
std::expected<ServerSettings, std::string> load_server_settings(const std::optional<std::string>& file);
std::expected<ServerSettings, std::string> parse_server_settings(std::string_view json, ServerSettings base = {});

// Whether `address` is an IPv4 or IPv6 loopback address.
bool is_loopback_address(std::string_view address);

// Problems that stop a start: the development sign-in off loopback, a key
// of the wrong shape, missing certificate settings.
std::optional<std::string> check_server_settings(const ServerSettings& settings);

}  // namespace rulka::library_server
