#pragma once
// Sign-in with the authorization-code flow and PKCE (RFC 7636) through the
// system browser, and the session refresh shortly before expiry.
#include <expected>
#include <string>
#include <string_view>

#include "rulka/library/client.hpp"

namespace rulka::library {

struct SignInStart {
  std::string authorize_url;
  std::string code_verifier;  // kept by the caller until the exchange
};

inline constexpr std::uint64_t kRefreshMarginSeconds = 60;

// base64url (no padding) of SHA-256 of the verifier: 43 characters.
std::string code_challenge(std::string_view verifier);

// NotConfigured for a provider other than "google"/"github" or a bad
// redirect address; sends nothing.
std::expected<SignInStart, LibraryError> begin_sign_in(const LibraryClient& client, std::string_view provider,
                                                       std::string_view redirect_to);

// Trades the code for a session. On failure the client keeps the session it
// had; a 400/422 or unreadable reply is Auth.
std::expected<void, LibraryError> exchange_auth_code(LibraryClient& client, std::string_view code,
                                                     std::string_view verifier, const CancelFlag& cancel);

// Renews the session once its elapsed seconds + 60 reach expires_in. The
// session is dropped only when the back end refuses the refresh (Auth,
// Permission, Invalid, or a reply that is not a session); a network failure
// or a cancel keeps it, so a blip does not sign the user out.
std::expected<void, LibraryError> refresh_session(LibraryClient& client, const CancelFlag& cancel);
// The same for a step that may take `ahead` seconds: refreshed when the
// session would be due before the step ends.
std::expected<void, LibraryError> refresh_session_ahead(LibraryClient& client, std::uint64_t ahead,
                                                        const CancelFlag& cancel);
// Refreshes whether due or not: after the back end refused the access token
// (401) of a session it has not seen expire yet.
std::expected<void, LibraryError> renew_session(LibraryClient& client, const CancelFlag& cancel);

}  // namespace rulka::library
