/*
 * Signs a user in through the browser with PKCE, keeps the resulting session alive and ends it.
 * Starting a sign-in sends nothing: it yields an authorize URL carrying a hash, and the secret
 * verifier behind that hash. The code that comes back to the loopback redirect must be exchanged
 * together with that same verifier. Exchange and renewal store the tokens and their arrival time
 * in the client as a pair, since expiry is computed from both.
 */
#include "rulka/library/auth.hpp"

#include <array>

#include "rulka/base/random.hpp"
#include "rulka/library/url.hpp"

namespace rulka::library {
namespace {

// Dropping the 4 hyphens of the 36-character form leaves 32 digits, so two ids make the
// 64-character verifier, within PKCE's 43 to 128.
std::string simple_uuid_text(const Uuid& id) {
  std::string text = to_string(id);
  std::erase(text, '-');
  return text;
}

Uuid random_uuid() {
  std::array<std::uint8_t, 16> bytes{};
  fill_random_bytes(bytes);
  return uuid_v4_from_bytes(bytes);
}

// 64 lower-case hex digits: two random version-4 UUIDs, simple form.
std::string make_code_verifier() { return simple_uuid_text(random_uuid()) + simple_uuid_text(random_uuid()); }

}  // namespace

// Hashes the verifier's characters, not the bytes its hex digits stand for, because the exchange
// later sends that same text.
std::string code_challenge(std::string_view verifier) {
  const auto digest = sha256_digest(as_bytes(verifier));
  return base64url_encode(digest);
}

namespace {

// Whether `redirect` is an http URL on host exactly 127.0.0.1 with an
// explicit, non-default port.
bool is_loopback_redirect(std::string_view redirect) {
  const auto url = parse_url(redirect);
  return url && url->scheme == "http" && url->host == "127.0.0.1" && url->port.has_value();
}

}  // namespace

std::expected<SignInStart, LibraryError> begin_sign_in(const LibraryClient& client, std::string_view provider,
                                                       std::string_view redirect_to) {
  if (provider != "google" && provider != "github") return std::unexpected(LibraryError::NotConfigured);
  if (!is_loopback_redirect(redirect_to)) return std::unexpected(LibraryError::NotConfigured);
  SignInStart start;
  start.code_verifier = make_code_verifier();
  auto url = parse_url(client.config.url + "/auth/v1/authorize");
  if (!url) return std::unexpected(LibraryError::NotConfigured);
  url->query = form_urlencode({{"provider", std::string(provider)},
                               {"redirect_to", std::string(redirect_to)},
                               {"code_challenge", code_challenge(start.code_verifier)},
                               {"code_challenge_method", "s256"}});
  url->fragment.reset();
  start.authorize_url = serialize_url(*url);
  return start;
}

std::expected<void, LibraryError> exchange_auth_code(LibraryClient& client, std::string_view code,
                                                     std::string_view verifier, const CancelFlag& cancel) {
  JsonObject body;
  body["auth_code"] = std::string(code);
  body["code_verifier"] = std::string(verifier);
  auto reply = call_library_json(client, "POST", "/auth/v1/token?grant_type=pkce", JsonValue(std::move(body)), cancel);
  // A code turned down as invalid is a failed sign-in to the caller; other errors pass through.
  // Until a session has been read in full, the client keeps whatever session it had.
  if (!reply) return std::unexpected(reply.error() == LibraryError::Invalid ? LibraryError::Auth : reply.error());
  auto session = deserialize_session(*reply);
  if (!session) return std::unexpected(LibraryError::Auth);
  client.session = std::move(*session);
  client.session_obtained_at = client.clock();
  return {};
}

namespace {

// Whether the session, if any, is due for a refresh within `ahead` seconds.
bool session_due(const LibraryClient& client, std::uint64_t ahead) {
  if (!client.session) return false;
  const auto now = client.clock();
  std::uint64_t elapsed = 0;
  // A clock reading before the arrival time counts as zero elapsed; cast to unsigned, a negative
  // difference would become huge.
  if (now > client.session_obtained_at)
    elapsed = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(now - client.session_obtained_at).count());
  // With expires_in 3600 and ahead 600, the session is due once elapsed plus the margin reaches
  // 3000. Adding on the left avoids unsigned underflow for short lifetimes.
  return elapsed + kRefreshMarginSeconds + ahead >= client.session->expires_in;
}

}  // namespace

std::expected<void, LibraryError> renew_session(LibraryClient& client, const CancelFlag& cancel) {
  if (!client.session) return std::unexpected(LibraryError::Auth);
  JsonObject body;
  body["refresh_token"] = client.session->refresh_token;
  auto reply =
      call_library_json(client, "POST", "/auth/v1/token?grant_type=refresh_token", JsonValue(std::move(body)), cancel);
  if (!reply) {
    // Only a refusal drops the session; after a network failure, a busy answer or a cancel the
    // tokens stay for another try.
    if (is_refusal(reply.error())) client.session.reset();
    return std::unexpected(reply.error());
  }
  auto session = deserialize_session(*reply);
  if (!session) {
    client.session.reset();
    return std::unexpected(LibraryError::Auth);
  }
  client.session = std::move(*session);
  client.session_obtained_at = client.clock();
  return {};
}

std::expected<void, LibraryError> refresh_session_ahead(LibraryClient& client, std::uint64_t ahead,
                                                        const CancelFlag& cancel) {
  if (!client.session) return std::unexpected(LibraryError::Auth);
  if (!session_due(client, ahead)) return {};
  return renew_session(client, cancel);
}

std::expected<void, LibraryError> refresh_session(LibraryClient& client, const CancelFlag& cancel) {
  return refresh_session_ahead(client, 0, cancel);
}

std::expected<void, LibraryError> sign_out(LibraryClient& client, const CancelFlag& cancel) {
  if (!client.session) return {};
  // Built before the reset, because the bearer header is taken from the session.
  auto request = build_library_request(client, "POST", "/auth/v1/logout");
  // The tokens go whatever the back end answers: this program is signed out.
  client.session.reset();
  auto revoked = send_capped(client, request, kJsonReplyCap, cancel);
  // A session the back end no longer knows (revoked, or long expired) is ended.
  if (!revoked && revoked.error() != LibraryError::Auth) return std::unexpected(revoked.error());
  return {};
}

}  // namespace rulka::library
