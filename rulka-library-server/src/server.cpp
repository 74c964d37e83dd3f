#include "rulka/library_server/server.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <array>
#include <nlohmann/json.hpp>
#include <regex>
#include <semaphore>

#include "rulka/base/codec.hpp"
#include "rulka/base/random.hpp"
#include "rulka/library_server/database.hpp"

namespace rulka::library_server {
namespace {

using httplib::Request;
using httplib::Response;

constexpr std::size_t kJsonBodyLimit = 1 << 20;
constexpr std::size_t kFileLimit = 20 << 20;
// A refused body up to this size is read and dropped before the answer: a
// client still sending when the connection closes gets a reset instead of the
// answer (a thumbnail just over its 256 KiB limit did, on a busy machine).
constexpr std::size_t kDrainLimit = 1 << 20;
constexpr std::chrono::milliseconds kPoolWait{10000};
constexpr std::chrono::milliseconds kTransferWait{10000};

std::string random_token() {
  std::array<std::uint8_t, 32> bytes{};
  fill_random_bytes(bytes);
  return base64url_encode(bytes);
}

// Tokens, codes and states are stored and looked up only by SHA-256.
std::string token_hash(std::string_view token) {
  const auto digest = sha256(token);
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

bool is_base64url(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

bool is_pkce_verifier(std::string_view text) {
  return text.size() >= 43 && text.size() <= 128 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                  c == '_' || c == '~';
         });
}

// The only redirect addresses a code is ever sent to: the program's
// loopback listener.
bool is_client_redirect(const std::string& redirect) {
  static const std::regex pattern(R"(^http://127\.0\.0\.1:([0-9]{1,5})/rulka-auth/[0-9a-f]{32}$)");
  std::smatch match;
  if (!std::regex_match(redirect, match, pattern)) return false;
  const int port = std::stoi(match[1].str());
  return port >= 1 && port <= 65535;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += '&';
    for (const std::string* part : {&key, &value}) {
      for (char c : *part) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '*') {
          out += c;
        } else {
          out += '%';
          out += kHex[u >> 4];
          out += kHex[u & 15];
        }
      }
      if (part == &key) out += '=';
    }
  }
  return out;
}

// The declared body length; nullopt when absent or not a plain number.
std::optional<std::uint64_t> content_length(const Request& req) {
  if (!req.has_header("Content-Length")) return std::nullopt;
  const std::string text = req.get_header_value("Content-Length");
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoull(text);
}

using Json = nlohmann::json;

// A JSON text as a tree, or nullopt; bodies are never trusted to parse.
std::optional<Json> parse_json(std::string_view text) {
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

const Json* member(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

const std::string* string_member(const Json& value, const char* key) {
  const auto* m = member(value, key);
  return m && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

void reply_error(Response& res, int status) {
  res.status = status;
  const char* code = status == 400   ? "bad_request"
                     : status == 401 ? "unauthorized"
                     : status == 403 ? "forbidden"
                     : status == 404 ? "not_found"
                     : status == 409 ? "conflict"
                     : status == 413 ? "payload_too_large"
                     : status == 422 ? "unprocessable"
                     : status == 507 ? "quota"
                                     : "server_error";
  res.set_content(std::string("{\"error\":\"") + code + "\"}", "application/json");
}

void reply_json(Response& res, const std::optional<std::string>& json) {
  if (!json) {
    res.status = 204;
    return;
  }
  res.status = 200;
  res.set_content(*json, "application/json");
}

// One provider page fetch: origin and path of a URL.
std::pair<std::string, std::string> split_url(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const auto path = url.find('/', scheme + 3);
  if (path == std::string::npos) return {url, "/"};
  return {url.substr(0, path), url.substr(path)};
}

}  // namespace

struct LibraryServer::Impl {
  ServerSettings settings;
  LogSink log;
  std::unique_ptr<DbPool> pool;
  std::unique_ptr<httplib::SSLServer> http;
  std::unique_ptr<std::counting_semaphore<1024>> transfers;
  int port = 0;

  DbResult call(const char* sql, std::vector<DbParam> params, bool binary = false) {
    auto lease = pool->acquire(kPoolWait);
    if (!lease) return std::unexpected(DbError{503, "no database connection free"});
    auto result = (*lease)->call(sql, params, binary);
    if (!result && result.error().status >= 500 && log) log("database: " + result.error().message);
    return result;
  }

  bool apikey_ok(const Request& req) const { return req.get_header_value("apikey") == settings.publishable_key; }

  // nullopt: no token (anonymous); the hash of a bearer token; or 401.
  std::expected<std::optional<std::string>, int> bearer(const Request& req) const {
    if (!req.has_header("Authorization")) return std::optional<std::string>();
    const std::string value = req.get_header_value("Authorization");
    if (!value.starts_with("Bearer ") || value.size() <= 7 || value.size() > 7 + 512) return std::unexpected(401);
    return std::optional<std::string>(token_hash(std::string_view(value).substr(7)));
  }

  static DbParam token_param(const std::optional<std::string>& hash) {
    return hash ? bytes_param(*hash) : null_param();
  }

  void issue_code(Response& res, const std::string& user, const std::string& challenge, const std::string& redirect) {
    const std::string code = random_token();
    auto stored = call("SELECT api.create_code($1::uuid, $2, $3, $4)",
                       {text_param(user), bytes_param(token_hash(code)), text_param(challenge), text_param(redirect)});
    if (!stored) return reply_error(res, stored.error().status);
    res.status = 302;
    res.set_header("Location", redirect + "?code=" + code);
    res.set_header("Cache-Control", "no-store");
  }

  void authorize(const Request& req, Response& res) {
    const std::string provider = req.get_param_value("provider");
    const std::string redirect = req.get_param_value("redirect_to");
    const std::string challenge = req.get_param_value("code_challenge");
    std::string method = req.get_param_value("code_challenge_method");
    std::transform(method.begin(), method.end(), method.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    if ((provider != "google" && provider != "github") || !is_client_redirect(redirect) || challenge.size() != 43 ||
        !is_base64url(challenge) || method != "s256")
      return reply_error(res, 400);
    if (settings.dev_sign_in) {
      std::string account = req.has_param("account") ? req.get_param_value("account") : "developer";
      static const std::regex account_pattern("^[a-z0-9-]{1,64}$");
      if (!std::regex_match(account, account_pattern)) return reply_error(res, 400);
      auto user = call("SELECT api.ensure_user('development', $1)", {text_param(account)});
      if (!user || !*user) return reply_error(res, user ? 500 : user.error().status);
      return issue_code(res, **user, challenge, redirect);
    }
    const auto it = settings.providers.find(provider);
    if (it == settings.providers.end()) return reply_error(res, 400);
    const std::string state = random_token();
    auto stored = call("SELECT api.create_state($1, $2, $3, $4)", {bytes_param(token_hash(state)), text_param(provider),
                                                                   text_param(challenge), text_param(redirect)});
    if (!stored) return reply_error(res, stored.error().status);
    const auto& p = it->second;
    res.status = 302;
    res.set_header("Location", p.authorize_url + (p.authorize_url.find('?') == std::string::npos ? "?" : "&") +
                                   form_encode({{"client_id", p.client_id},
                                                {"redirect_uri", callback_url()},
                                                {"response_type", "code"},
                                                {"scope", p.scope},
                                                {"state", state}}));
    res.set_header("Cache-Control", "no-store");
  }

  std::string callback_url() const {
    const std::string base =
        settings.public_url.empty() ? "https://" + settings.address + ":" + std::to_string(port) : settings.public_url;
    return base + "/auth/v1/callback";
  }

  // The provider's account id for one of its codes, or nothing.
  std::optional<std::string> provider_subject(const ProviderSettings& p, const std::string& code) {
    const auto [token_origin, token_path] = split_url(p.token_url);
    const auto [info_origin, info_path] = split_url(p.userinfo_url);
    if (token_origin.empty() || info_origin.empty()) return std::nullopt;
    const auto configure = [this](httplib::Client& client) {
      client.set_connection_timeout(8, 0);
      client.set_read_timeout(10, 0);
      client.set_write_timeout(10, 0);
      client.set_follow_location(false);
      client.enable_server_certificate_verification(true);
      client.set_ca_cert_path(settings.provider_ca_file.c_str());
    };
    httplib::Client token_client(token_origin);
    configure(token_client);
    const std::string form = form_encode({{"grant_type", "authorization_code"},
                                          {"code", code},
                                          {"redirect_uri", callback_url()},
                                          {"client_id", p.client_id},
                                          {"client_secret", p.client_secret}});
    auto token_reply = token_client.Post(token_path, httplib::Headers{{"Accept", "application/json"}}, form,
                                         "application/x-www-form-urlencoded");
    if (!token_reply || token_reply->status != 200 || token_reply->body.size() > kJsonBodyLimit) return std::nullopt;
    auto token_json = parse_json(token_reply->body);
    if (!token_json) return std::nullopt;
    const auto* access = string_member(*token_json, "access_token");
    if (!access) return std::nullopt;
    httplib::Client info_client(info_origin);
    configure(info_client);
    auto info = info_client.Get(
        info_path, httplib::Headers{{"Accept", "application/json"}, {"Authorization", "Bearer " + *access}});
    if (!info || info->status != 200 || info->body.size() > kJsonBodyLimit) return std::nullopt;
    auto info_json = parse_json(info->body);
    if (!info_json) return std::nullopt;
    if (const auto* sub = string_member(*info_json, "sub"); sub && !sub->empty()) return *sub;
    if (const auto* id = member(*info_json, "id")) {
      if (id->is_number_unsigned()) return std::to_string(id->get<std::uint64_t>());
      if (id->is_string() && !id->get<std::string>().empty()) return id->get<std::string>();
    }
    return std::nullopt;
  }

  void callback(const Request& req, Response& res) {
    const std::string state = req.get_param_value("state");
    if (state.empty() || state.size() > 512) return reply_error(res, 400);
    auto taken = call("SELECT api.take_state($1)", {bytes_param(token_hash(state))});
    if (!taken) return reply_error(res, taken.error().status);
    if (!*taken) return reply_error(res, 400);
    auto saved = parse_json(**taken);
    const std::string* provider = saved ? string_member(*saved, "provider") : nullptr;
    const std::string* challenge = saved ? string_member(*saved, "challenge") : nullptr;
    const std::string* redirect = saved ? string_member(*saved, "redirect_to") : nullptr;
    if (!provider || !challenge || !redirect) return reply_error(res, 500);
    const auto refuse = [&](const char* error) {
      res.status = 302;
      res.set_header("Location", *redirect + "?error=" + error);
    };
    const auto it = settings.providers.find(*provider);
    const std::string code = req.get_param_value("code");
    if (it == settings.providers.end() || req.has_param("error") || code.empty() || code.size() > 2048)
      return refuse("access_denied");
    const auto subject = provider_subject(it->second, code);
    if (!subject) return refuse("server_error");
    auto user = call("SELECT api.ensure_user($1, $2)", {text_param(*provider), text_param(*subject)});
    if (!user || !*user) return refuse("server_error");
    issue_code(res, **user, *challenge, *redirect);
  }

  void token(const Request& req, Response& res) {
    if (!apikey_ok(req)) return reply_error(res, 401);
    const std::string grant = req.get_param_value("grant_type");
    auto body = parse_json(req.body);
    if (!body) return reply_error(res, 400);
    const std::string access = random_token();
    const std::string refresh = random_token();
    DbResult issued;
    if (grant == "pkce") {
      const auto* code = string_member(*body, "auth_code");
      const auto* verifier = string_member(*body, "code_verifier");
      if (!code || !verifier || code->empty() || code->size() > 512 || !is_pkce_verifier(*verifier))
        return reply_error(res, 400);
      const std::string challenge = base64url_encode(sha256(*verifier));
      issued = call("SELECT api.exchange_code($1, $2, $3, $4)",
                    {bytes_param(token_hash(*code)), text_param(challenge), bytes_param(token_hash(access)),
                     bytes_param(token_hash(refresh))});
    } else if (grant == "refresh_token") {
      const auto* old = string_member(*body, "refresh_token");
      if (!old || old->empty() || old->size() > 512) return reply_error(res, 400);
      issued = call("SELECT api.refresh($1, $2, $3)",
                    {bytes_param(token_hash(*old)), bytes_param(token_hash(access)), bytes_param(token_hash(refresh))});
    } else {
      return reply_error(res, 400);
    }
    if (!issued) return reply_error(res, issued.error().status);
    if (!*issued) return reply_error(res, 400);  // refused grant
    auto grant_json = parse_json(**issued);
    const auto* user = grant_json ? string_member(*grant_json, "user_id") : nullptr;
    const auto* expires = grant_json ? member(*grant_json, "expires_in") : nullptr;
    if (!user || !expires || !expires->is_number_unsigned()) return reply_error(res, 500);
    const Json session = {{"access_token", access},
                          {"token_type", "bearer"},
                          {"expires_in", expires->get<std::uint64_t>()},
                          {"refresh_token", refresh},
                          {"user", {{"id", *user}}}};
    const std::string out = session.dump();
    res.set_header("Cache-Control", "no-store");
    res.status = 200;
    res.set_content(out, "application/json");
  }

  void rpc(const Request& req, Response& res) {
    if (!apikey_ok(req)) return reply_error(res, 401);
    auto token = bearer(req);
    if (!token) return reply_error(res, token.error());
    static const std::map<std::string, const char*, std::less<>> procedures = {
        {"rulka_library_list", "SELECT api.list($1, $2::jsonb)"},
        {"rulka_library_reserve", "SELECT api.reserve($1, $2::jsonb)"},
        {"rulka_library_finalize", "SELECT api.finalize($1, $2::jsonb)"},
        {"rulka_library_withdraw", "SELECT api.withdraw($1, $2::jsonb)"},
        {"rulka_library_remove", "SELECT api.remove($1, $2::jsonb)"},
    };
    const auto it = procedures.find(req.matches[1].str());
    if (it == procedures.end()) return reply_error(res, 404);
    auto result = call(it->second, {token_param(*token), text_param(req.body)});
    if (!result) return reply_error(res, result.error().status);
    reply_json(res, *result);
  }

  // Answers a refused upload without reading its body; a small body is
  // drained first so that closing does not reset the connection under the
  // answer.
  void refuse_upload(const Request& req, Response& res, const httplib::ContentReader& reader, int status) {
    const auto length = content_length(req);
    if (length && *length <= kDrainLimit) reader([](const char*, size_t) { return true; });
    reply_error(res, status);
    res.set_header("Connection", "close");
  }

  void upload(const Request& req, Response& res, const httplib::ContentReader& reader) {
    if (!apikey_ok(req)) return refuse_upload(req, res, reader, 401);
    auto token = bearer(req);
    if (!token) return refuse_upload(req, res, reader, token.error());
    const auto declared = content_length(req);
    if (!declared || req.has_header("Transfer-Encoding")) return refuse_upload(req, res, reader, 411);
    const std::uint64_t length = *declared;
    const std::string bucket = req.matches[1].str();
    const std::string name = req.matches[2].str();
    // Checked before a byte of the body is read: caller, reservation, size, quota.
    auto allowed =
        call("SELECT api.check_upload($1, $2, $3, $4::bigint)",
             {token_param(*token), text_param(bucket), text_param(name), text_param(std::to_string(length))});
    if (!allowed) return refuse_upload(req, res, reader, allowed.error().status);
    if (!transfers->try_acquire_for(kTransferWait)) return refuse_upload(req, res, reader, 503);
    std::string body;
    body.reserve(length);
    const bool read = reader([&](const char* data, size_t size) {
      if (body.size() + size > length) return false;
      body.append(data, size);
      return true;
    });
    if (!read || body.size() != length) {
      transfers->release();
      return reply_error(res, 400);
    }
    auto stored = call("SELECT api.upload($1, $2, $3, $4)",
                       {token_param(*token), text_param(bucket), text_param(name), bytes_param(std::move(body))});
    transfers->release();
    if (!stored) return reply_error(res, stored.error().status);
    reply_json(res, *stored);
  }

  void storage_delete(const Request& req, Response& res) {
    if (!apikey_ok(req)) return reply_error(res, 401);
    auto token = bearer(req);
    if (!token) return reply_error(res, token.error());
    auto result = call("SELECT api.storage_delete($1, $2, $3::jsonb)",
                       {token_param(*token), text_param(req.matches[1].str()), text_param(req.body)});
    if (!result) return reply_error(res, result.error().status);
    reply_json(res, *result);
  }

  void download(const Request& req, Response& res) {
    if (!apikey_ok(req)) return reply_error(res, 401);
    const std::string bucket = req.matches[1].str();
    if (bucket != "rulka-public" && bucket != "rulka-thumbnails") return reply_error(res, 404);
    if (!transfers->try_acquire_for(kTransferWait)) return reply_error(res, 503);
    auto data = call("SELECT api.storage_get($1, $2)", {text_param(bucket), text_param(req.matches[2].str())}, true);
    transfers->release();
    if (!data) return reply_error(res, data.error().status);
    if (!*data) return reply_error(res, 404);
    res.status = 200;
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(std::move(**data), bucket == "rulka-public" ? "application/octet-stream" : "image/png");
  }

  void install_routes() {
    http->set_pre_routing_handler([](const Request& req, Response& res) {
      // Bodies over their route's limit are refused before they are read.
      const bool file_upload = req.method == "POST" && req.path.starts_with("/storage/v1/object/");
      const std::uint64_t limit = file_upload ? kFileLimit : kJsonBodyLimit;
      if (req.has_header("Transfer-Encoding") || (req.has_header("Content-Length") && !content_length(req)) ||
          content_length(req).value_or(0) > limit) {
        reply_error(res, 413);
        res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    http->Get("/auth/v1/authorize", [this](const Request& req, Response& res) { authorize(req, res); });
    http->Get("/auth/v1/callback", [this](const Request& req, Response& res) { callback(req, res); });
    http->Post("/auth/v1/token", [this](const Request& req, Response& res) { token(req, res); });
    http->Post(R"(/rest/v1/rpc/([a-z_]+))", [this](const Request& req, Response& res) { rpc(req, res); });
    http->Post(
        R"(/storage/v1/object/([a-z-]+)/(.+))",
        [this](const Request& req, Response& res, const httplib::ContentReader& reader) { upload(req, res, reader); });
    http->Delete(R"(/storage/v1/object/([a-z-]+))",
                 [this](const Request& req, Response& res) { storage_delete(req, res); });
    http->Get(R"(/storage/v1/object/public/([a-z-]+)/(.+))",
              [this](const Request& req, Response& res) { download(req, res); });
    http->set_logger([this](const Request& req, const Response& res) {
      if (log) log(req.method + " " + req.path + " " + std::to_string(res.status));
    });
  }
};

std::expected<std::unique_ptr<LibraryServer>, std::string> LibraryServer::create(const ServerSettings& settings,
                                                                                 LogSink log) {
  if (auto problem = check_server_settings(settings)) return std::unexpected(*problem);
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  impl->log = std::move(log);
  {
    auto owner = DbConnection::open(settings.db_socket_dir, settings.db_port, settings.db_name, settings.db_owner);
    if (!owner) return std::unexpected(owner.error());
    if (auto failure = run_migrations(*owner, built_in_migrations())) return std::unexpected(*failure);
    auto configured = owner->call("SELECT library.configure($1::integer, $2::integer, $3::integer, $4::bigint)",
                                  std::vector<DbParam>{text_param(std::to_string(settings.access_seconds)),
                                                       text_param(std::to_string(settings.refresh_seconds)),
                                                       text_param(std::to_string(settings.max_publications)),
                                                       text_param(std::to_string(settings.max_stored_bytes))});
    if (!configured) return std::unexpected("configuring the database: " + configured.error().message);
  }
  std::vector<DbConnection> connections;
  for (std::uint32_t i = 0; i < settings.threads; ++i) {
    auto c = DbConnection::open(settings.db_socket_dir, settings.db_port, settings.db_name, settings.db_api_user);
    if (!c) return std::unexpected(c.error());
    connections.push_back(std::move(*c));
  }
  impl->pool = std::make_unique<DbPool>(std::move(connections));
  impl->transfers =
      std::make_unique<std::counting_semaphore<1024>>(std::min<std::ptrdiff_t>(settings.transfer_slots, 1024));
  impl->http = std::make_unique<httplib::SSLServer>(settings.cert_file.c_str(), settings.key_file.c_str());
  if (!impl->http->is_valid()) return std::unexpected("the certificate or key could not be loaded");
  const std::uint32_t threads = settings.threads;
  impl->http->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  impl->http->set_read_timeout(settings.io_timeout_seconds, 0);
  impl->http->set_write_timeout(settings.io_timeout_seconds, 0);
  impl->http->set_keep_alive_timeout(settings.io_timeout_seconds);
  impl->http->set_keep_alive_max_count(100);
  impl->http->set_payload_max_length(kFileLimit + kDrainLimit);
  // Headers and body go out in separate writes: without this, delayed
  // acknowledgements add 40 ms to every answer.
  impl->http->set_tcp_nodelay(true);
  impl->install_routes();
  // The library listens with a backlog of 5; a burst of clients would see
  // their connects dropped and retried seconds later. The listening socket
  // is noted here and given a deeper queue once bound.
  int listening = -1;
  impl->http->set_socket_options([&listening](int fd) {
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = fd;
  });
  if (settings.port == 0) {
    impl->port = impl->http->bind_to_any_port(settings.address);
  } else {
    impl->port = impl->http->bind_to_port(settings.address, settings.port) ? settings.port : -1;
  }
  if (impl->port <= 0)
    return std::unexpected("cannot listen on " + settings.address + ":" + std::to_string(settings.port));
  if (listening >= 0) ::listen(listening, 512);
  impl->http->set_socket_options([](int fd) {
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  return std::unique_ptr<LibraryServer>(new LibraryServer(std::move(impl)));
}

LibraryServer::LibraryServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LibraryServer::~LibraryServer() { stop(); }

int LibraryServer::port() const { return impl_->port; }
bool LibraryServer::serve() { return impl_->http->listen_after_bind(); }
bool LibraryServer::running() const { return impl_->http->is_running(); }
void LibraryServer::stop() {
  if (impl_ && impl_->http) impl_->http->stop();
}

}  // namespace rulka::library_server
