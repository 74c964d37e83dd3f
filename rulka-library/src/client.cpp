/*
 * Turns the library's configuration into a client that still needs its connection.
 * load_library_config parses the built-in text and lets environment variables replace single
 * values; make_checked_client then tests the URL and the key. Parsing yields either a whole
 * configuration or nothing. The same code maps error kinds to message ids and wraps SHA-256.
 */
#include "rulka/library/client.hpp"

#include <cstdlib>
#include <set>

#include "rulka/format/json/reader.hpp"
#include "rulka/library/url.hpp"

namespace rulka::library {
namespace {

// The lead byte gives the number of continuation bytes, and each of those adds six bits to cp.
// Empty text is valid.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // i + extra is the index of the last continuation byte, so a sequence cut short by the end of
    // the text fails before the loop could read past it.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Smallest code point allowed for each count of continuation bytes, which rules out overlong
    // forms: C0 80 decodes to 0, below 0x80, and is refused.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// A variable that is unset, empty or not UTF-8 counts as absent, so the configured value stays.
std::optional<std::string> env_override(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// Appends while reading, so a failure can leave out partly filled; parse_library_config then drops
// the whole config.
bool read_providers(format::JsonReader& reader, std::vector<std::string>& out) {
  if (!reader.begin_array("providers")) return false;
  while (true) {
    auto more = reader.next_element();
    if (!more) return false;
    if (!*more) return true;
    auto text = reader.read_string();
    if (!text) return false;
    out.push_back(std::move(*text));
  }
}

}  // namespace

std::string_view library_error_message_id(LibraryError error) {
  switch (error) {
    case LibraryError::NotConfigured: return "library-not-configured";
    case LibraryError::Network: return "library-network-error";
    case LibraryError::Auth: return "library-auth-error";
    case LibraryError::Permission: return "library-permission-error";
    case LibraryError::Quota: return "library-quota-error";
    case LibraryError::Invalid: return "library-invalid-error";
    case LibraryError::Cancelled: return "library-cancelled";
    case LibraryError::OutOfSpace: return "library-out-of-space-error";
    case LibraryError::Busy: return "library-busy-error";
    case LibraryError::TooSlow: return "library-too-slow-error";
  }
  return "library-network-error";
}

// Invalid also covers local failures such as a reply over its cap, so the status is needed to tell
// that the server itself refused the request.
std::string_view library_failure_message_id(LibraryError error, const ServerRefusal& refusal) {
  if (error == LibraryError::Invalid && (refusal.status == 400 || refusal.status == 422))
    return "library-refused-error";
  return library_error_message_id(error);
}

// Accepts an object with named members or an array in the fixed order url, key, providers.
// Providers may be left out in both forms.
std::optional<Config> parse_library_config(std::string_view text) {
  format::JsonReader reader(text);
  Config config;
  const auto next = reader.peek();
  if (next == format::JsonReader::Next::Object) {
    if (!reader.begin_object("a library configuration")) return std::nullopt;
    std::set<std::string, std::less<>> seen;
    while (true) {
      auto key = reader.next_key();
      if (!key) return std::nullopt;
      if (!*key) break;
      const std::string name(**key);
      // Unknown names are recorded too, so a repeated key fails even when its value would be
      // skipped.
      if (!seen.insert(name).second) return std::nullopt;
      if (name == "url" || name == "publishable_key") {
        auto value = reader.read_string();
        if (!value) return std::nullopt;
        (name == "url" ? config.url : config.publishable_key) = std::move(*value);
      } else if (name == "providers") {
        if (!read_providers(reader, config.providers)) return std::nullopt;
      } else if (!reader.skip_value()) {
        return std::nullopt;
      }
    }
    // Tests presence only; make_checked_client judges the values.
    if (!seen.contains("url") || !seen.contains("publishable_key")) return std::nullopt;
  } else if (next == format::JsonReader::Next::Array) {
    if (!reader.begin_array("a library configuration")) return std::nullopt;
    int index = 0;
    while (true) {
      auto more = reader.next_element();
      if (!more) return std::nullopt;
      if (!*more) break;
      if (index == 0 || index == 1) {
        auto value = reader.read_string();
        if (!value) return std::nullopt;
        (index == 0 ? config.url : config.publishable_key) = std::move(*value);
      } else if (index == 2) {
        if (!read_providers(reader, config.providers)) return std::nullopt;
      } else {
        return std::nullopt;
      }
      ++index;
    }
    // index now equals the number of elements read: an array holding just the url ends with 1 and
    // is refused.
    if (index < 2) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!reader.finish()) return std::nullopt;
  return config;
}

// The built-in text must parse even when the environment replaces its values. The CA file is set
// here from the environment alone.
std::optional<Config> load_library_config() {
  auto config = parse_library_config(builtin_library_config_text());
  if (!config) return std::nullopt;
  if (auto url = env_override("RULKA_SUPABASE_URL")) config->url = std::move(*url);
  if (auto key = env_override("RULKA_SUPABASE_PUBLISHABLE_KEY")) config->publishable_key = std::move(*key);
  if (auto ca = env_override("RULKA_LIBRARY_CA_FILE")) config->ca_file = std::move(*ca);
  return config;
}

Sha256Digest sha256_digest(std::span<const std::uint8_t> bytes) { return sha256(bytes); }

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  const auto digest = sha256(bytes);
  return to_hex(digest);
}

// Checks the configuration; the connection is made by http.cpp.
std::expected<LibraryClient, LibraryError> make_checked_client(Config config);

// Trailing slashes go first because build_library_request appends the request path straight to
// this URL.
std::expected<LibraryClient, LibraryError> make_checked_client(Config config) {
  while (!config.url.empty() && config.url.back() == '/') config.url.pop_back();
  const auto url = parse_url(config.url);
  if (!url || url->scheme != "https" || url->host.empty() || !url->username.empty() || url->password ||
      url->path != "/" || url->query || url->fragment)
    return std::unexpected(LibraryError::NotConfigured);
  if (!config.publishable_key.starts_with(library_key_prefix())) return std::unexpected(LibraryError::NotConfigured);
  // http_client is still unset; create_library_client attaches it, and send_capped answers
  // NotConfigured without it.
  LibraryClient client;
  client.config = std::move(config);
  return client;
}

}  // namespace rulka::library
