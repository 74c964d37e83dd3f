/*
 * Runs the library's HTTPS service: sign-in through OAuth with PKCE, the library's procedures, and
 * files kept in the database or in an S3 bucket. For a request, plan must come first, as it sets
 * the route that admit and handle go by; admit checks an upload before its body is read. Handlers
 * hash the caller's token and pass it to SQL procedures, which decide what that caller may do.
 * LibraryServer::create readies database, pools and store before the HTTP server; serve runs it
 * beside the maintenance and standby threads, and the shared stopping flag ends those.
 */
#include "rulka/library_server/server.hpp"

#include <httplib.h>

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <semaphore>
#include <thread>

#include "https_server.hpp"
#include "object_store.hpp"
#include "rulka/base/codec.hpp"
#include "rulka/base/random.hpp"
#include "rulka/library_server/checks.hpp"
#include "rulka/library_server/database.hpp"
#include "rulka/library_server/replica.hpp"

namespace rulka::library_server {
namespace {

// 1 MiB. It bounds JSON request bodies and the replies taken from sign-in providers alike.
constexpr std::uint64_t kJsonBodyLimit = 1 << 20;
// 20 MiB, for an upload of either kind; a thumbnail is held to its own 256 KiB once its body is in
// the spool file.
constexpr std::uint64_t kFileLimit = 20 << 20;
constexpr std::uint64_t kThumbnailLimit = 256 << 10;
// Downloads are read from the database in pieces of this size.
constexpr std::uint64_t kReadPiece = 256 << 10;
// How long a request waits for a transfer slot before it is answered with 503.
constexpr std::chrono::milliseconds kTransferWait{10000};
// Sign-in needs few connections of its own: its calls are short.
constexpr std::uint32_t kAuthConnections = 2;

// These are bucket names of this server's own routes. In the S3 bucket of the settings they are
// merely the first part of an object's key.
constexpr const char* kPackageBucket = "rulka-public";
constexpr const char* kThumbnailBucket = "rulka-thumbnails";

// Kept in HttpRequest::route between plan and handle; kNoRoute falls through to a 404.
enum Route { kNoRoute, kAuthorize, kCallback, kToken, kLogout, kRpc, kUpload, kStorageDelete, kDownload };

// The maintenance takes keys of objects to remove from the bucket this many at a time.
constexpr int kStoreBatch = 100;

// 32 random bytes as text. issue_code appends such a token to an address without encoding it, so
// the alphabet must not need escaping.
std::string random_token() {
  std::array<std::uint8_t, 32> bytes{};
  fill_random_bytes(bytes);
  return base64url_encode(bytes);
}

// Tokens, codes and states are stored and looked up only by SHA-256.
std::string token_hash(std::string_view token) {
  // The result is 32 raw bytes, not hex, so it has to go to SQL through bytes_param.
  const auto digest = sha256(token);
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// An empty text passes; the caller checks the length.
bool is_base64url(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// PKCE's own rule for a verifier: 43 to 128 characters, with "." and "~" allowed beyond the
// base64url alphabet.
bool is_pkce_verifier(std::string_view text) {
  return text.size() >= 43 && text.size() <= 128 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                  c == '_' || c == '~';
         });
}

// A bucket name as routes take it: lower-case letters and "-".
bool is_bucket_name(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

// Labels the request with its route and fills `matches`: the procedure name,
// or the bucket and object name.
int route_of(HttpRequest& req) {
  const std::string& p = req.path;
  const auto& m = req.method;
  if (m == "GET" && p == "/auth/v1/authorize") return kAuthorize;
  if (m == "GET" && p == "/auth/v1/callback") return kCallback;
  if (m == "POST" && p == "/auth/v1/token") return kToken;
  if (m == "POST" && p == "/auth/v1/logout") return kLogout;
  if (m == "POST" && p.starts_with("/rest/v1/rpc/")) {
    // 13 is the length of "/rest/v1/rpc/".
    const std::string name = p.substr(13);
    if (name.empty() ||
        !std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }))
      return kNoRoute;
    req.matches = {name};
    return kRpc;
  }
  const bool is_public = p.starts_with("/storage/v1/object/public/");
  if (!p.starts_with("/storage/v1/object/")) return kNoRoute;
  // The prefix is 19 characters, or 26 with "public/". A public GET of "rulka-public/a/b" leaves
  // just that; for other methods "public" stays in and is read as the bucket's name.
  const std::string rest = p.substr(is_public && m == "GET" ? 26 : 19);
  const auto slash = rest.find('/');
  // With no slash, npos makes this the whole rest.
  const std::string bucket = rest.substr(0, slash);
  if (!is_bucket_name(bucket)) return kNoRoute;
  // A deletion names the bucket alone in its path; the objects are named in the JSON body.
  if (m == "DELETE" && slash == std::string::npos) {
    req.matches = {bucket};
    return kStorageDelete;
  }
  if (slash == std::string::npos || slash + 1 == rest.size()) return kNoRoute;
  // Only the first slash splits, so an object name such as "a/b" stays whole.
  req.matches = {bucket, rest.substr(slash + 1)};
  if (m == "GET" && is_public) return kDownload;
  if (m == "POST") return kUpload;
  return kNoRoute;
}

// The only redirect addresses a code is ever sent to: the program's
// loopback listener.
bool is_client_redirect(const std::string& redirect) {
  static const std::regex pattern(R"(^http://127\.0\.0\.1:([0-9]{1,5})/rulka-auth/[0-9a-f]{32}$)");
  std::smatch match;
  if (!std::regex_match(redirect, match, pattern)) return false;
  // At most five digits matched, so stoi cannot overflow; the range check then refuses 0 and 65536
  // to 99999.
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
        // Goes through unsigned char because isalnum is undefined for negative values and the
        // shift must give 0 to 15. "/" is 0x2F and becomes "%2F"; a space becomes "%20".
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '*') {
          out += c;
        } else {
          out += '%';
          out += kHex[u >> 4];
          out += kHex[u & 15];
        }
      }
      // The loop runs over both halves of a pair; the address tells which one was just written.
      if (part == &key) out += '=';
    }
  }
  return out;
}

using Json = nlohmann::json;

// A JSON text as a tree, or nullopt; bodies are never trusted to parse.
std::optional<Json> parse_json(std::string_view text) {
  if (!json_body_acceptable(text)) return std::nullopt;
  // With exceptions off, a bad text comes back as a discarded value.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// A request's JSON body as a tree, or the status to answer: its tree takes
// many times the body's size for a text of small values, and is charged to
// the body's memory before it is built.
std::expected<Json, int> parse_request_json(const HttpRequest& req) {
  if (!json_body_acceptable(req.body)) return std::unexpected(400);
  // Without a charge_memory hook nothing is charged. A refused charge is 503 and not 400, since
  // the text itself may be fine.
  if (req.charge_memory && !req.charge_memory(json_tree_bytes(req.body))) return std::unexpected(503);
  auto value = parse_json(req.body);
  if (!value) return std::unexpected(400);
  return std::move(*value);
}

// Null for a missing key and for a value that is no object, so lookups on foreign JSON need no
// exceptions. The pointer leads into `value` and must not outlive it.
const Json* member(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

const std::string* string_member(const Json& value, const char* key) {
  const auto* m = member(value, key);
  return m && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

// The answer to a failed database call: a full disk says to try later.
HttpResponse db_error_response(const DbError& error) {
  if (error.out_of_space) return out_of_space_response();
  HttpResponse response = error_response(error.status);
  // A refusal of the procedures says why in words of their own, which name
  // nothing of the database.
  if (!error.refusal.empty()) {
    // Only the message is replaced, and the other fields of the standard body stay. If that body
    // does not parse, it goes out as it is.
    auto body = parse_json(response.body);
    if (body) {
      (*body)["message"] = error.refusal;
      response.body = body->dump();
    }
  }
  return response;
}

HttpResponse json_reply(const std::optional<std::string>& json) {
  HttpResponse res;
  // An empty result is a success with nothing to say.
  if (!json) {
    res.status = 204;
    return res;
  }
  res.set_content(*json, "application/json");
  return res;
}

HttpResponse redirect_reply(const std::string& location) {
  HttpResponse res;
  res.status = 302;
  res.headers.emplace_back("Location", location);
  // The address carries a one-time code or state, which no cache should keep.
  res.headers.emplace_back("Cache-Control", "no-store");
  return res;
}

// One provider page fetch: origin and path of a URL.
std::pair<std::string, std::string> split_url(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const auto path = url.find('/', scheme + 3);
  if (path == std::string::npos) return {url, "/"};
  return {url.substr(0, path), url.substr(path)};
}

// Runs `work` between BEGIN (as given) and COMMIT; a failure rolls back.
template <typename T>
std::expected<T, DbError> in_transaction(DbConnection& db, const char* begin,
                                         const std::function<std::expected<T, DbError>()>& work) {
  if (auto started = db.call(begin, {}); !started) return std::unexpected(started.error());
  auto result = work();
  if (!result) {
    // On a lost connection there is nobody to send ROLLBACK to; the database drops the open
    // transaction itself.
    if (!result.error().connection_lost) db.call("ROLLBACK", {});
    return result;
  }
  // The commit can fail although the work succeeded, and then the work's result must not be
  // reported. A value that merely describes an error, such as a 404 response, counts as success
  // here and commits.
  if (auto done = db.call("COMMIT", {}); !done) return std::unexpected(done.error());
  return result;
}

// Holds a transfer slot for a scope.
class TransferSlot {
 public:
  // Waits up to kTransferWait and may come away empty-handed, so callers must ask held() before
  // they go on.
  explicit TransferSlot(std::counting_semaphore<1024>& slots) : slots_(slots) {
    held_ = slots_.try_acquire_for(kTransferWait);
  }
  ~TransferSlot() {
    // Releasing a slot that was not taken would raise the count above the configured number.
    if (held_) slots_.release();
  }
  bool held() const { return held_; }

 private:
  std::counting_semaphore<1024>& slots_;
  bool held_ = false;
};

}  // namespace

// The state behind LibraryServer, shared by the request workers and both background threads. The
// HTTP server is given a reference to this object and a pointer to spool_budget, so the object
// must stay at one address. Members are destroyed in reverse order, so `http` goes before the
// budget and the pools declared above it.
struct LibraryServer::Impl : HttpApplication {
  ServerSettings settings;
  LogSink log;
  std::unique_ptr<DbPool> pool;          // the request role
  std::unique_ptr<DbPool> auth_pool;     // the sign-in role
  std::unique_ptr<ReadReplica> replica;  // reads that may be a moment old, when set up
  std::unique_ptr<ObjectStore> store;    // files' bytes, when not in the database
  std::unique_ptr<SpoolBudget> spool_budget;
  std::string spool_folder;
  std::unique_ptr<HttpsServer> http;
  // Limits how many file transfers run at once; taken through TransferSlot.
  std::unique_ptr<std::counting_semaphore<1024>> transfers;
  int port = 0;

  // Guards stopping and removals_waiting, and is the lock both background threads sleep with on
  // maintenance_wake.
  std::mutex maintenance_mutex;
  std::condition_variable maintenance_wake;
  // Goes from false to true and not back, so a stop that comes before serve still counts.
  bool stopping = false;
  bool removals_waiting = false;  // objects to remove from the bucket were queued

  // Runs a read that may see the database a moment ago on the standby while
  // it keeps up, else on the primary. A read the standby could not answer
  // (its connection, a recovery conflict), or that found nothing where a
  // publication made a moment ago may not have arrived yet (`missing`), runs
  // again on the primary.
  template <typename T>
  std::expected<T, DbError> read(Retry retry, const std::function<std::expected<T, DbError>(DbConnection&)>& work,
                                 const std::function<bool(const T&)>& missing = {}) {
    if (replica && replica->fresh()) {
      // Not retried on the standby, because the primary below is the second try.
      auto result = replica->pool().run<T>(Retry::Never, work, std::chrono::milliseconds(100));
      if (result && (!missing || !missing(*result))) return result;
      // Below 500 the request itself was refused, which is an answer and not trouble with the
      // standby.
      if (!result && result.error().status < 500) return result;
      if (!result) {
        note_failure(result.error());
        // A lost connection takes the standby out for later reads as well, not just for this one.
        if (result.error().connection_lost) replica->set_aside();
      }
    }
    // `work` may thus run more than once for one request, so it must start its output afresh each
    // time, as download does.
    return pool->run<T>(retry, work);
  }

  // Wakes the maintenance to remove objects whose rows went.
  void remove_queued_objects_soon() {
    if (!store) return;
    {
      // The flag has to change under the mutex: otherwise the maintenance could test it, miss the
      // wake-up and go to sleep with work waiting.
      std::lock_guard lock(maintenance_mutex);
      removals_waiting = true;
    }
    // Both background threads sleep on this variable. Waking just one could pick watch_replica,
    // which would go back to sleep and leave the removals lying.
    maintenance_wake.notify_all();
  }

  DbResult call(DbPool& on, Retry retry, const char* sql, std::vector<DbParam> params, bool binary = false) {
    auto result = on.call(retry, sql, std::move(params), binary);
    // Lower statuses are refusals meant for the client and stay out of the log.
    if (!result && result.error().status >= 500) note_failure(result.error());
    return result;
  }

  void note_failure(const DbError& error) {
    if (log) log("database: " + error.message);
  }

  // The key is the same for every client; who is calling comes from bearer.
  bool apikey_ok(const HttpRequest& req) const {
    const std::string* key = req.header("apikey");
    return key && *key == settings.publishable_key;
  }

  // nullopt: no token (anonymous); the hash of a bearer token; or 401.
  std::expected<std::optional<std::string>, int> bearer(const HttpRequest& req) const {
    const std::string* value = req.header("authorization");
    if (!value) return std::optional<std::string>();
    // "Bearer " is 7 characters, which leaves 1 to 512 for the token. A malformed header is
    // refused and not treated as anonymous.
    if (!value->starts_with("Bearer ") || value->size() <= 7 || value->size() > 7 + 512) return std::unexpected(401);
    // Nothing here tells whether the token is known or expired: the procedures find that out from
    // its hash.
    return std::optional<std::string>(token_hash(std::string_view(*value).substr(7)));
  }

  // An anonymous caller becomes an SQL null, so a procedure takes the same parameters either way.
  static DbParam token_param(const std::optional<std::string>& hash) {
    return hash ? bytes_param(*hash) : null_param();
  }

  // ---------------------------------------------------------------- sign-in

  HttpResponse issue_code(const std::string& user, const std::string& challenge, const std::string& redirect) {
    const std::string code = random_token();
    // The database gets the code's hash with the challenge and the redirect; the code itself
    // leaves only in the address below. Not retried, since after a lost answer nobody can tell
    // whether it was stored.
    auto stored = call(*auth_pool, Retry::Never, "SELECT api.create_code($1::uuid, $2, $3, $4)",
                       {text_param(user), bytes_param(token_hash(code)), text_param(challenge), text_param(redirect)});
    if (!stored) return db_error_response(stored.error());
    // "?" is right because is_client_redirect accepted this address, and its pattern leaves no
    // room for a query.
    return redirect_reply(redirect + "?code=" + code);
  }

  HttpResponse authorize(const HttpRequest& req) {
    const std::string provider = req.param("provider");
    const std::string redirect = req.param("redirect_to");
    const std::string challenge = req.param("code_challenge");
    std::string method = req.param("code_challenge_method");
    // Lower-cased for the comparison, so "S256" and "s256" both pass.
    std::transform(method.begin(), method.end(), method.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    // A challenge is a SHA-256 in unpadded base64url: 256 bits at 6 a character round up to 43.
    // Neither challenge nor redirect has been stored yet, so a bad one costs no database call.
    if ((provider != "google" && provider != "github") || !is_client_redirect(redirect) || challenge.size() != 43 ||
        !is_base64url(challenge) || method != "s256")
      return error_response(400);
    // The development sign-in skips the provider: the account named in the request, or
    // "developer", gets its code at once.
    if (settings.dev_sign_in) {
      std::string account = req.has_param("account") ? req.param("account") : "developer";
      static const std::regex account_pattern("^[a-z0-9-]{1,64}$");
      if (!std::regex_match(account, account_pattern)) return error_response(400);
      auto user = call(*auth_pool, Retry::Once, "SELECT api.ensure_user('development', $1)", {text_param(account)});
      if (!user) return db_error_response(user.error());
      if (!*user) return error_response(500);
      return issue_code(**user, challenge, redirect);
    }
    const auto it = settings.providers.find(provider);
    // A provider can pass the name check above and still not be configured.
    if (it == settings.providers.end()) return error_response(400);
    // The provider hands back just this state and a code, so the state is what leads callback to
    // the challenge and redirect saved here.
    const std::string state = random_token();
    auto stored =
        call(*auth_pool, Retry::Never, "SELECT api.create_state($1, $2, $3, $4)",
             {bytes_param(token_hash(state)), text_param(provider), text_param(challenge), text_param(redirect)});
    if (!stored) return db_error_response(stored.error());
    const auto& p = it->second;
    // The configured address may already hold a query, which is then continued with "&".
    return redirect_reply(p.authorize_url + (p.authorize_url.find('?') == std::string::npos ? "?" : "&") +
                          form_encode({{"client_id", p.client_id},
                                       {"redirect_uri", callback_url()},
                                       {"response_type", "code"},
                                       {"scope", p.scope},
                                       {"state", state}}));
  }

  std::string callback_url() const {
    // The provider gets this address twice, from authorize and from provider_subject, and OAuth
    // wants both the same, so both must take it from here.
    const std::string base = settings.public_url.empty() ? http->url() : settings.public_url;
    return base + "/auth/v1/callback";
  }

  // The provider's account id for one of its codes, or nothing.
  std::optional<std::string> provider_subject(const ProviderSettings& p, const std::string& code) {
    // Takes two fetches: the code buys an access token, and that token buys the account's data.
    // Whatever goes wrong ends as nullopt, which callback reports as "server_error".
    const auto [token_origin, token_path] = split_url(p.token_url);
    const auto [info_origin, info_path] = split_url(p.userinfo_url);
    if (token_origin.empty() || info_origin.empty()) return std::nullopt;
    const auto configure = [this](httplib::Client& client) {
      // The worker thread waits through both fetches, so these limits bound how long a slow
      // provider can hold it.
      client.set_connection_timeout(8, 0);
      client.set_read_timeout(10, 0);
      client.set_write_timeout(10, 0);
      // Following a redirect could carry the client secret or the access token to another host.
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
    // A text "sub" wins when both fields are there. A numeric "id" of 12345 becomes the text
    // "12345", so the account keeps one subject.
    if (const auto* sub = string_member(*info_json, "sub"); sub && !sub->empty()) return *sub;
    if (const auto* id = member(*info_json, "id")) {
      if (id->is_number_unsigned()) return std::to_string(id->get<std::uint64_t>());
      if (id->is_string() && !id->get<std::string>().empty()) return id->get<std::string>();
    }
    return std::nullopt;
  }

  HttpResponse callback(const HttpRequest& req) {
    const std::string state = req.param("state");
    // Until the saved state is found there is no redirect to answer to, so these early failures
    // are plain error responses; later ones go back to the program through refuse.
    if (state.empty() || state.size() > 512) return error_response(400);
    auto taken = call(*auth_pool, Retry::Never, "SELECT api.take_state($1)", {bytes_param(token_hash(state))});
    if (!taken) return db_error_response(taken.error());
    if (!*taken) return error_response(400);
    auto saved = parse_json(**taken);
    // These pointers lead into `saved`, which has to live until the end of the method.
    const std::string* provider = saved ? string_member(*saved, "provider") : nullptr;
    const std::string* challenge = saved ? string_member(*saved, "challenge") : nullptr;
    const std::string* redirect = saved ? string_member(*saved, "redirect_to") : nullptr;
    if (!provider || !challenge || !redirect) return error_response(500);
    // Sends the browser back to the program's listener with the error, so that the program learns
    // the sign-in failed instead of waiting on.
    const auto refuse = [&](const char* error) {
      HttpResponse res;
      res.status = 302;
      res.headers.emplace_back("Location", *redirect + "?error=" + error);
      return res;
    };
    const auto it = settings.providers.find(*provider);
    // A sign-in declined at the provider comes back with "error" in place of a code; to the
    // program it looks the same as a missing or overlong code.
    const std::string code = req.param("code");
    if (it == settings.providers.end() || req.has_param("error") || code.empty() || code.size() > 2048)
      return refuse("access_denied");
    const auto subject = provider_subject(it->second, code);
    if (!subject) return refuse("server_error");
    // Retried once: the second try asks for the same provider and subject again.
    auto user =
        call(*auth_pool, Retry::Once, "SELECT api.ensure_user($1, $2)", {text_param(*provider), text_param(*subject)});
    if (!user || !*user) return refuse("server_error");
    return issue_code(**user, *challenge, *redirect);
  }

  // Sign-out: the session's whole family of tokens is revoked, so a copy of
  // its refresh token is good for nothing after the user signed out.
  HttpResponse logout(const HttpRequest& req) {
    if (!apikey_ok(req)) return error_response(401);
    auto caller = bearer(req);
    if (!caller) return error_response(caller.error());
    // An anonymous call has no session to end.
    if (!*caller) return error_response(401);
    auto revoked = call(*auth_pool, Retry::Once, "SELECT api.revoke($1)", {bytes_param(**caller)});
    if (!revoked) return db_error_response(revoked.error());
    HttpResponse res;
    res.status = 204;
    return res;
  }

  HttpResponse token(const HttpRequest& req) {
    if (!apikey_ok(req)) return error_response(401);
    const std::string grant = req.param("grant_type");
    auto body = parse_request_json(req);
    if (!body) return error_response(body.error());
    // Both tokens are made before the grant is checked, so that one procedure call can test the
    // old secret and store the new hashes. In clear they exist just in the reply.
    const std::string access = random_token();
    const std::string refresh = random_token();
    DbResult issued;
    if (grant == "pkce") {
      const auto* code = string_member(*body, "auth_code");
      const auto* verifier = string_member(*body, "code_verifier");
      if (!code || !verifier || code->empty() || code->size() > 512 || !is_pkce_verifier(*verifier))
        return error_response(400);
      // The database hashes the verifier and compares it with the code's challenge.
      issued = call(*auth_pool, Retry::Never, "SELECT api.exchange_code($1, $2, $3, $4)",
                    {bytes_param(token_hash(*code)), text_param(*verifier), bytes_param(token_hash(access)),
                     bytes_param(token_hash(refresh))});
    } else if (grant == "refresh_token") {
      const auto* old = string_member(*body, "refresh_token");
      if (!old || old->empty() || old->size() > 512) return error_response(400);
      // Not retried: a first try whose answer was lost may already have replaced the old token.
      issued = call(*auth_pool, Retry::Never, "SELECT api.refresh($1, $2, $3)",
                    {bytes_param(token_hash(*old)), bytes_param(token_hash(access)), bytes_param(token_hash(refresh))});
    } else {
      return error_response(400);
    }
    if (!issued) return db_error_response(issued.error());
    if (!*issued) return error_response(400);  // refused grant
    auto grant_json = parse_json(**issued);
    const auto* user = grant_json ? string_member(*grant_json, "user_id") : nullptr;
    const auto* expires = grant_json ? member(*grant_json, "expires_in") : nullptr;
    // The grant was accepted by now, so an answer without these fields is this side's trouble:
    // 500, not 400.
    if (!user || !expires || !expires->is_number_unsigned()) return error_response(500);
    const Json session = {{"access_token", access},
                          {"token_type", "bearer"},
                          {"expires_in", expires->get<std::uint64_t>()},
                          {"refresh_token", refresh},
                          {"user", {{"id", *user}}}};
    HttpResponse res;
    res.headers.emplace_back("Cache-Control", "no-store");
    res.set_content(session.dump(), "application/json");
    return res;
  }

  // ------------------------------------------------------ procedures, files

  HttpResponse rpc(const HttpRequest& req) {
    if (!apikey_ok(req)) return error_response(401);
    auto token = bearer(req);
    if (!token) return error_response(token.error());
    struct Procedure {
      const char* sql;
      Retry retry;
    };
    // Only the names listed here reach the database. The SQL is fixed and the body travels as a
    // parameter; the Retry beside it says whether a call may be repeated.
    static const std::map<std::string, Procedure, std::less<>> procedures = {
        {"rulka_library_list", {"SELECT api.list($1, $2::jsonb)", Retry::Once}},
        {"rulka_library_reserve", {"SELECT api.reserve($1, $2::jsonb)", Retry::Never}},
        {"rulka_library_finalize", {"SELECT api.finalize($1, $2::jsonb)", Retry::Never}},
        {"rulka_library_withdraw", {"SELECT api.withdraw($1, $2::jsonb)", Retry::Once}},
        {"rulka_library_remove", {"SELECT api.remove($1, $2::jsonb)", Retry::Never}},
    };
    const auto it = procedures.find(req.matches[0]);
    if (it == procedures.end()) return error_response(404);
    // No tree is built here, so no memory is charged for one: the database parses the text itself.
    if (!json_body_acceptable(req.body)) return error_response(400);
    DbResult result;
    if (it->first == "rulka_library_list" && !*token) {
      // Anyone's list may be a moment old. A signed-in list shows the
      // caller's own reservations right after they are made: the primary's.
      result = read<std::optional<std::string>>(Retry::Once, [&](DbConnection& db) {
        const DbParam params[] = {null_param(), text_param(req.body)};
        return db.call(it->second.sql, params);
      });
      // read logs the standby's failures but not the primary's, so those are logged here; the
      // other branch logs inside call.
      if (!result && result.error().status >= 500) note_failure(result.error());
    } else {
      result = call(*pool, it->second.retry, it->second.sql, {token_param(*token), text_param(req.body)});
    }
    if (!result) return db_error_response(result.error());
    // The removal may have queued objects of the bucket.
    if (it->first == "rulka_library_remove") remove_queued_objects_soon();
    return json_reply(*result);
  }

  // Before an upload's body is read: caller, reservation, size, quota.
  std::optional<HttpResponse> check_upload(const HttpRequest& req) {
    if (!apikey_ok(req)) return error_response(401);
    auto token = bearer(req);
    if (!token) return error_response(token.error());
    // Asks with the declared length, so an upload that does not fit is refused before its bytes
    // travel. plan has already answered 411 to one without a length.
    auto allowed = call(*pool, Retry::Once, "SELECT api.check_upload($1, $2, $3, $4::bigint)",
                        {token_param(*token), text_param(req.matches[0]), text_param(req.matches[1]),
                         text_param(std::to_string(req.content_length.value_or(0)))});
    if (!allowed) return db_error_response(allowed.error());
    // Nothing means go on and read the body.
    return std::nullopt;
  }

  // The checks ran before the body was read (admit), and run again in SQL
  // as the body is stored.
  HttpResponse upload(const HttpRequest& req) {
    if (!apikey_ok(req)) return error_response(401);
    const auto token = bearer(req);
    if (!token) return error_response(token.error());
    // plan asks for a spool file on this route, so the bytes are there and not in req.body.
    const SpoolFile& body = *req.spooled;
    const std::string& bucket = req.matches[0];
    if (bucket == kThumbnailBucket) {
      if (body.size() > kThumbnailLimit) return error_response(413);
      // A thumbnail is small enough to check in memory; a package stays in its spool file.
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(body.size()));
      // An empty file is let past this test, so that thumbnail_problem gives the verdict on it.
      if (body.read_at(0, reinterpret_cast<char*>(bytes.data()), bytes.size()) != static_cast<long>(bytes.size()) &&
          !bytes.empty())
        return error_response(500);
      if (const auto problem = thumbnail_problem(bytes)) {
        HttpResponse refused = error_response(400);
        refused.body = Json{{"error", "bad_request"}, {"message", "thumbnail: " + *problem}}.dump();
        return refused;
      }
    }
    // Has to come before the slot is taken: that path takes one of its own, and a request holding
    // two could wait on itself.
    if (store) return upload_to_store(req, *token, body);
    TransferSlot slot(*transfers);
    if (!slot.held()) return error_response(503);
    // Replacing an object with the same bytes again changes nothing: retried.
    auto stored = pool->run<std::optional<std::string>>(Retry::Once, [&](DbConnection& db) {
      return in_transaction<std::optional<std::string>>(db, "BEGIN", [&]() -> DbResult {
        // The copy and the call that takes it over share a transaction, so a failure leaves
        // neither behind. The spool file can be read again from offset 0, which makes the retry
        // possible.
        auto copied = db.copy_bytea_in(
            "COPY intake.incoming (data) FROM STDIN (FORMAT binary)", body.size(),
            [&](std::uint64_t offset, char* out, std::size_t size) { return body.read_at(offset, out, size); });
        if (!copied) return std::unexpected(copied.error());
        const DbParam params[] = {token_param(*token), text_param(bucket), text_param(req.matches[1])};
        return db.call("SELECT api.store_incoming($1, $2, $3)", params);
      });
    });
    if (!stored) {
      if (stored.error().status >= 500) note_failure(stored.error());
      return db_error_response(stored.error());
    }
    return json_reply(*stored);
  }

  // The object goes to the bucket under a fresh key that is queued for
  // removal first; the row that records it takes the key off the queue. So
  // nothing is half-published: a failure or a crash at any step leaves
  // either no row, or the row and its object, and no object for good
  // without a row.
  HttpResponse upload_to_store(const HttpRequest& req, const std::optional<std::string>& token, const SpoolFile& body) {
    const std::string& bucket = req.matches[0];
    const std::string& name = req.matches[1];
    // The digest goes into the signed request headers, so the file is read through once before it
    // is sent.
    const auto digest = sha256_hex(body);
    if (!digest) return error_response(500);
    // 16 random bytes make 32 hex digits at the end of the key. A replacement thus gets a new key
    // and does not overwrite the object that the present row still points to.
    std::array<std::uint8_t, 16> nonce{};
    fill_random_bytes(nonce);
    const std::string key = bucket + "/" + name + "/" + to_hex(nonce);
    const std::string length = std::to_string(body.size());
    auto intent = call(*pool, Retry::Never, "SELECT api.store_intent($1, $2, $3, $4::bigint, $5)",
                       {token_param(token), text_param(bucket), text_param(name), text_param(length), text_param(key)});
    if (!intent) return db_error_response(intent.error());
    {
      // The slot covers the transfer alone and is free again before store_commit runs.
      TransferSlot slot(*transfers);
      if (!slot.held()) return error_response(503);
      if (auto put = store->put(key, body, *digest); !put) {
        if (log) log("object store: " + put.error().message);
        // The client learns only that it may try later; the store's own words go to the log. The
        // key stays queued, so whatever part arrived is removed later.
        return error_response(503);
      }
    }
    auto recorded = call(*pool, Retry::Never, "SELECT api.store_commit($1, $2, $3, $4, $5::bigint, $6)",
                         {token_param(token), text_param(bucket), text_param(name), text_param(key), text_param(length),
                          text_param(*digest)});
    if (!recorded) return db_error_response(recorded.error());
    remove_queued_objects_soon();  // the object this one replaced, if any
    return json_reply(*recorded);
  }

  HttpResponse storage_delete(const HttpRequest& req) {
    if (!apikey_ok(req)) return error_response(401);
    auto token = bearer(req);
    if (!token) return error_response(token.error());
    if (!json_body_acceptable(req.body)) return error_response(400);
    // The names to delete are in the body, which goes to the database as it came.
    auto result = call(*pool, Retry::Once, "SELECT api.storage_delete($1, $2, $3::jsonb)",
                       {token_param(*token), text_param(req.matches[0]), text_param(req.body)});
    if (!result) return db_error_response(result.error());
    remove_queued_objects_soon();
    return json_reply(*result);
  }

  // Where a download's bytes are when they are in the bucket.
  struct StoredObject {
    std::string key;
    std::uint64_t size = 0;
    std::string sha256;
  };

  HttpResponse download(const HttpRequest& req) {
    // Asks for the publishable key but no token: these files are served without a sign-in.
    if (!apikey_ok(req)) return error_response(401);
    const std::string& bucket = req.matches[0];
    const std::string& name = req.matches[1];
    if (bucket != kPackageBucket && bucket != kThumbnailBucket) return error_response(404);
    TransferSlot slot(*transfers);
    if (!slot.held()) return error_response(503);
    // One snapshot for all the pieces, read into a spool file (a thumbnail
    // into memory): the database connection and the slot are free again
    // before the client reads a byte. Public downloads may be a moment old;
    // one the standby has not got yet is looked for on the primary.
    std::optional<StoredObject> in_store;
    auto read = this->read<HttpResponse>(
        Retry::Once,
        [&](DbConnection& db) {
          // This work may run again, on a retry or on the primary, and a location found by an
          // earlier run must not outlast it.
          in_store.reset();
          return in_transaction<HttpResponse>(
              db, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&]() -> std::expected<HttpResponse, DbError> {
                const DbParam where[] = {text_param(bucket), text_param(name)};
                auto found = db.call("SELECT api.storage_object($1, $2)", where);
                if (!found) return std::unexpected(found.error());
                // A 404 is returned as a value and not as a DbError, so that the test given to
                // read below can see it and turn to the primary.
                if (!*found) return error_response(404);
                const auto object = parse_json(**found);
                const auto* size = object ? member(*object, "size") : nullptr;
                if (!size || !size->is_number_unsigned()) return error_response(500);
                const std::uint64_t length = size->get<std::uint64_t>();
                if (const auto* key = string_member(*object, "key")) {
                  const auto* digest = string_member(*object, "sha256");
                  in_store = StoredObject{*key, length, digest ? *digest : ""};
                  // Just the location is read in the transaction. The bytes are fetched
                  // afterwards, so a slow bucket does not hold a database connection.
                  return HttpResponse{};
                }
                HttpResponse res;
                if (bucket == kPackageBucket) {
                  res.file = SpoolFile::create(spool_folder, *spool_budget, length);
                  // Without a spool file the download is put off; a whole package is not taken
                  // into memory instead.
                  if (!res.file) return error_response(503);
                }
                // An object of 600 KiB takes three calls, at offsets 0, 262144 and 524288, the
                // last for the remaining 88 KiB. One of length 0 takes none.
                for (std::uint64_t offset = 0; offset < length; offset += kReadPiece) {
                  const DbParam piece[] = {text_param(bucket), text_param(name), text_param(std::to_string(offset)),
                                           text_param(std::to_string(kReadPiece))};
                  // The final `true` asks for a binary result, so the bytes arrive raw and not as
                  // hex text.
                  auto bytes = db.call("SELECT api.storage_read($1, $2, $3::bigint, $4::integer)", piece, true);
                  if (!bytes) return std::unexpected(bytes.error());
                  if (!*bytes) return error_response(404);
                  if (res.file) {
                    if (!res.file->append((*bytes)->data(), (*bytes)->size()))
                      return res.file->out_of_space() ? out_of_space_response() : error_response(503);
                  } else {
                    res.body += **bytes;
                  }
                }
                return res;
              });
        },
        [](const HttpResponse& res) { return res.status == 404; });
    if (!read) {
      if (read.error().status >= 500) note_failure(read.error());
      return db_error_response(read.error());
    }
    HttpResponse res = std::move(*read);
    // Replaces the empty response that the transaction returned along with the location.
    if (in_store) res = fetch_from_store(*in_store, bucket == kPackageBucket);
    if (res.status != 200) return res;
    // Keeps a browser from guessing another type than the one declared next.
    res.headers.emplace_back("X-Content-Type-Options", "nosniff");
    res.headers.emplace_back("Content-Type", bucket == kPackageBucket ? "application/octet-stream" : "image/png");
    return res;
  }

  // An object's bytes from the bucket into a spool file (or memory), checked
  // against the length and digest its row recorded.
  HttpResponse fetch_from_store(const StoredObject& object, bool to_spool) {
    // A row can point into a bucket although the server was started this time without one.
    if (!store) {
      if (log) log("object store: " + object.key + " is in a bucket, but no object store is set up");
      return error_response(503);
    }
    HttpResponse res;
    if (to_spool) {
      res.file = SpoolFile::create(spool_folder, *spool_budget, object.size);
      if (!res.file) return error_response(503);
    }
    // A failed append returns false, which stops the transfer. get can also fail after the last
    // byte, so `res` is returned only once it reports success.
    auto got = store->get(object.key, object.size, object.sha256, [&](const char* data, std::size_t size) {
      if (res.file) return res.file->append(data, size);
      res.body.append(data, size);
      return true;
    });
    if (!got) {
      if (log) log("object store: " + got.error().message);
      // A mismatch means the stored bytes themselves are wrong and another try would not help,
      // hence 500; otherwise the client may come back later.
      return error_response(got.error().mismatch ? 500 : 503);
    }
    if (!*got) return error_response(404);  // removed since its row was read
    return res;
  }

  // ------------------------------------------------------- the HTTP side

  BodyPlan plan(HttpRequest& req) override {
    // Works from the request's head alone, since the body is read by the plan made here. It has to
    // run first because admit, handle and the `matches` they use depend on it.
    req.route = route_of(req);
    BodyPlan plan;
    plan.limit = kJsonBodyLimit;
    if (req.route == kUpload) {
      // check_upload compares the length before any of the body is read, so an upload must declare
      // one.
      if (!req.content_length) plan.refuse = 411;
      plan.to_spool = true;
      plan.limit = kFileLimit;
      // The body waits until admit has passed the request.
      plan.admit_first = true;
    }
    return plan;
  }

  std::optional<HttpResponse> admit(HttpRequest& req) override {
    // Other requests have small bodies and are checked wholly in handle.
    if (req.route == kUpload) return check_upload(req);
    return std::nullopt;
  }

  HttpResponse handle(HttpRequest& req) override {
    switch (req.route) {
      case kAuthorize: return authorize(req);
      case kCallback: return callback(req);
      case kToken: return token(req);
      case kLogout: return logout(req);
      case kRpc: return rpc(req);
      case kUpload: return upload(req);
      case kStorageDelete: return storage_delete(req);
      case kDownload: return download(req);
      default: return error_response(404);
    }
  }

  // ------------------------------------------------------------ maintenance

  // Expires abandoned reservations now and then every maintenance period,
  // and removes from the bucket the objects whose rows went, whenever a
  // request queued some.
  void maintain() {
    // Due at once, so the first round expires what was abandoned while the server was down and
    // takes up removals left in the queue.
    auto next_expiry = std::chrono::steady_clock::now();
    std::unique_lock lock(maintenance_mutex);
    while (!stopping) {
      const bool expire = std::chrono::steady_clock::now() >= next_expiry;
      // Cleared before the work and under the lock: a removal queued while the round runs sets it
      // again, and the wait below returns straight away.
      removals_waiting = false;
      // The calls below can take long, and request handlers and stop need this mutex in the
      // meantime.
      lock.unlock();
      if (expire) {
        auto expired = call(*pool, Retry::Once, "SELECT api.expire_abandoned()", {});
        if (expired && *expired && **expired != "0" && log) log("expired " + **expired + " abandoned reservation(s)");
      }
      if (store) remove_queued_objects();
      lock.lock();
      // Counted from the end of the round, so a slow one does not make the next due at once.
      if (expire) next_expiry = std::chrono::steady_clock::now() + std::chrono::seconds(settings.maintenance_seconds);
      // Ends on the deadline, a stop or queued removals; the loop's start then tells whether
      // expiry is due.
      maintenance_wake.wait_until(lock, next_expiry, [this] { return stopping || removals_waiting; });
    }
  }

  // Removes the objects whose keys are due on the queue, then their keys.
  // Keys whose objects could not be removed come round again later.
  void remove_queued_objects() {
    for (;;) {
      // Takes batch after batch until the queue has nothing due; an error or an empty answer ends
      // the round too.
      auto taken =
          call(*pool, Retry::Once, "SELECT api.store_take($1::integer)", {text_param(std::to_string(kStoreBatch))});
      const auto keys = taken && *taken ? parse_json(**taken) : std::nullopt;
      if (!keys || !keys->is_array() || keys->empty()) return;
      Json removed = Json::array();
      for (const auto& key : *keys) {
        if (!key.is_string()) continue;
        if (auto done = store->remove(key.get<std::string>()); !done) {
          if (log) log("object store: " + done.error().message);
          // If the store is out of reach the remaining keys would most likely fail as well, each
          // after its own timeout.
          break;
        }
        removed.push_back(key);
      }
      // A key is forgotten only after its object is gone. A crash in between leaves the key, and
      // the repeated removal meets a 404, which counts as done.
      if (!removed.empty())
        call(*pool, Retry::Once, "SELECT api.store_forget($1::jsonb)", {text_param(removed.dump())});
      // With 100 keys taken and the 41st failing, 40 are forgotten and the round ends, because
      // asking again at once could bring the same keys back.
      if (removed.size() < keys->size()) return;
    }
  }

  // Looks at the standby's lag every period while the server runs.
  void watch_replica() {
    std::unique_lock lock(maintenance_mutex);
    while (!stopping) {
      // The check calls both databases and must not keep the mutex from the request handlers.
      lock.unlock();
      replica->check();
      lock.lock();
      // Only stopping ends the wait early; a wake-up meant for removals does not bring the next
      // check forward. The period is a quarter of the allowed lag, within 25 to 1000 ms: 2000 ms
      // gives 500.
      maintenance_wake.wait_for(lock, replica->period(), [this] { return stopping; });
    }
  }
};

namespace {

std::expected<std::unique_ptr<DbPool>, std::string> open_pool(const ServerSettings& settings, const std::string& role,
                                                              std::uint32_t size,
                                                              std::shared_ptr<std::atomic<bool>> disk_full) {
  // All connections are opened up front, and the first that fails ends the start with its message.
  std::vector<DbConnection> connections;
  for (std::uint32_t i = 0; i < size; ++i) {
    auto c = DbConnection::open(settings.db_socket_dir, settings.db_port, settings.db_name, role);
    if (!c) return std::unexpected(c.error());
    connections.push_back(std::move(*c));
  }
  return std::make_unique<DbPool>(std::move(connections), std::move(disk_full));
}

// The bucket of the settings, once it answers to the key. The secret goes
// nowhere but into the requests' signatures.
std::expected<std::unique_ptr<ObjectStore>, std::string> open_store(const ServerSettings& settings) {
  // Filled by position, so the order must match the fields of ObjectStoreSettings.
  ObjectStoreSettings s{settings.s3_endpoint, settings.s3_bucket, settings.s3_region, settings.s3_key_id,
                        settings.s3_secret};
  // A secret in the settings wins over the file. Of the file only the first line counts, without
  // trailing blanks or a carriage return; a missing file reads as empty and is reported below.
  if (s.secret.empty()) {
    std::ifstream in(settings.s3_secret_file, std::ios::binary);
    std::getline(in, s.secret);
    while (!s.secret.empty() && std::isspace(static_cast<unsigned char>(s.secret.back()))) s.secret.pop_back();
    if (s.secret.empty()) return std::unexpected("no S3 secret in " + settings.s3_secret_file);
  }
  auto store = std::make_unique<ObjectStore>(std::move(s));
  // Tested now, so that a wrong bucket or key stops the start and not the first upload.
  if (auto reached = store->check_bucket(); !reached)
    return std::unexpected("the object store does not answer: " + reached.error().message);
  return store;
}

}  // namespace

// Builds the parts in the order they need one another: schema and configuration, the pools that
// call it, standby and bucket, and last the HTTP server that uses them all. A failure on the way
// returns its message, and `impl` takes down what was already built.
std::expected<std::unique_ptr<LibraryServer>, std::string> LibraryServer::create(const ServerSettings& settings,
                                                                                 LogSink log) {
  if (auto problem = check_server_settings(settings)) return std::unexpected(*problem);
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  impl->log = std::move(log);
  {
    // The owner's connection lives in this block alone; requests are served through the API and
    // sign-in roles.
    auto owner = DbConnection::open(settings.db_socket_dir, settings.db_port, settings.db_name, settings.db_owner);
    if (!owner) return std::unexpected(owner.error());
    // Has to precede the pools and library.configure, which rely on the schema being up to date.
    if (auto failure = run_migrations(*owner, built_in_migrations())) return std::unexpected(*failure);
    auto configured = owner->call("SELECT library.configure($1::integer, $2::integer, $3::integer, $4::bigint)",
                                  std::vector<DbParam>{text_param(std::to_string(settings.access_seconds)),
                                                       text_param(std::to_string(settings.refresh_seconds)),
                                                       text_param(std::to_string(settings.max_publications)),
                                                       text_param(std::to_string(settings.max_stored_bytes))});
    if (!configured) return std::unexpected("configuring the database: " + configured.error().message);
  }
  // One flag for both pools, so what either of them notes about a full disk is known to the other.
  const auto disk_full = std::make_shared<std::atomic<bool>>(false);
  // As many connections as the HTTP server has workers below.
  auto pool = open_pool(settings, settings.db_api_user, settings.threads, disk_full);
  if (!pool) return std::unexpected(pool.error());
  impl->pool = std::move(*pool);
  auto auth_pool = open_pool(settings, settings.db_auth_user, kAuthConnections, disk_full);
  if (!auth_pool) return std::unexpected(auth_pool.error());
  impl->auth_pool = std::move(*auth_pool);
  if (!settings.db_replica.empty()) {
    auto replica = ReadReplica::open(settings, impl->log);
    if (!replica) return std::unexpected(replica.error());
    impl->replica = std::move(*replica);
  }
  if (!settings.s3_endpoint.empty()) {
    auto store = open_store(settings);
    if (!store) return std::unexpected(store.error());
    impl->store = std::move(*store);
    if (settings.s3_endpoint.starts_with("http://") && impl->log)
      impl->log("warning: the object store " + settings.s3_endpoint +
                " is plain HTTP: requests are signed, but the files travel unencrypted and could be read on the "
                "way; use https:// unless the store is on this machine or a network of its own");
  }
  // 1024 is the most the semaphore's type is declared for, and a larger starting count would be
  // undefined.
  impl->transfers =
      std::make_unique<std::counting_semaphore<1024>>(std::min<std::ptrdiff_t>(settings.transfer_slots, 1024));
  // One budget covers uploads, through the HTTP server, and downloads, through SpoolFile::create.
  impl->spool_budget = std::make_unique<SpoolBudget>(settings.spool_bytes);
  impl->spool_folder = settings.spool_dir;
  if (impl->spool_folder.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    impl->spool_folder = tmp && *tmp ? tmp : "/tmp";
  }

  HttpsSettings http;
  http.address = settings.address;
  http.port = settings.port;
  http.cert_file = settings.cert_file;
  http.key_file = settings.key_file;
  http.header_timeout = std::chrono::seconds(settings.header_timeout_seconds);
  http.keep_alive_timeout = std::chrono::seconds(settings.keep_alive_seconds);
  http.stall_timeout = std::chrono::seconds(settings.io_timeout_seconds);
  http.min_bytes_per_second = settings.min_bytes_per_second;
  http.max_connections = settings.max_connections;
  http.max_connections_per_address = settings.max_connections_per_address;
  http.max_connections_per_prefix = settings.max_connections_per_prefix;
  http.workers = settings.threads;
  http.spool_folder = impl->spool_folder;
  http.spool_budget = impl->spool_budget.get();
  // Takes the Impl by reference. Moving the unique_ptr into LibraryServer later leaves the Impl
  // itself where it is.
  auto server = HttpsServer::create(std::move(http), *impl, impl->log);
  if (!server) return std::unexpected(server.error());
  impl->http = std::move(*server);
  // Taken from the running HTTP server, not from the settings.
  impl->port = impl->http->port();
  return std::unique_ptr<LibraryServer>(new LibraryServer(std::move(impl)));
}

LibraryServer::LibraryServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// stop merely signals. The threads are joined in serve, so serve must have returned before the
// object is destroyed.
LibraryServer::~LibraryServer() { stop(); }

int LibraryServer::port() const { return impl_->port; }

std::string LibraryServer::url() const { return impl_->http->url(); }

// Blocks until the HTTP server ends, and returns only after both background threads are joined,
// since they work on impl_.
bool LibraryServer::serve() {
  {
    std::lock_guard lock(impl_->maintenance_mutex);
    // A stop that came first is honoured without starting a thread.
    if (impl_->stopping) return true;
  }
  std::thread maintenance([this] { impl_->maintain(); });
  std::thread replica_watch;
  if (impl_->replica) replica_watch = std::thread([this] { impl_->watch_replica(); });
  impl_->http->serve([this] {
    if (impl_->log)
      impl_->log("listening on " + impl_->http->url() +
                 (impl_->settings.dev_sign_in ? " with the development sign-in" : ""));
  });
  {
    std::lock_guard lock(impl_->maintenance_mutex);
    // Set here too, because the HTTP server may return without stop having been called, and the
    // joins below would then wait for good.
    impl_->stopping = true;
  }
  impl_->maintenance_wake.notify_all();
  // Waits for a maintenance round that is under way, the store's requests included.
  maintenance.join();
  if (replica_watch.joinable()) replica_watch.join();
  return true;
}

bool LibraryServer::running() const { return impl_->http->running(); }

// Ends the server from another thread and does not wait for it: ending the HTTP server lets serve
// return and join. A second call changes nothing in the flag.
void LibraryServer::stop() {
  if (!impl_) return;
  {
    std::lock_guard lock(impl_->maintenance_mutex);
    // Set under the mutex, so that neither background thread can miss it between its test and its
    // sleep.
    impl_->stopping = true;
  }
  impl_->maintenance_wake.notify_all();
  if (impl_->http) impl_->http->stop();
}

}  // namespace rulka::library_server
