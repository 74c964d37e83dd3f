#pragma once
// The part of the WHATWG URL Standard the library needs: absolute URLs of
// the special schemes "http" and "https" (others do not parse), with the
// host lower-cased, IPv4 hosts in their dotted form, the default port
// dropped and the path's dot segments resolved; and the
// application/x-www-form-urlencoded query serializer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rulka::library {

struct Url {
  std::string scheme;  // "http" or "https"
  std::string username;
  std::optional<std::string> password;
  std::string host;                   // lower case; IPv4 dotted; IPv6 in brackets
  std::optional<std::uint16_t> port;  // absent for the scheme's default
  std::string path;                   // begins with "/"
  std::optional<std::string> query;   // without "?"
  std::optional<std::string> fragment;
};

std::optional<Url> parse_url(std::string_view text);
std::string serialize_url(const Url& url);

// Pairs joined with "&"; A-Z a-z 0-9 * - . _ kept, space as "+", every
// other byte as "%XX" (upper-case hex).
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace rulka::library
