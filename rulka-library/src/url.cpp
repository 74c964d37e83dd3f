/*
 * Parses http and https URLs into parts in the manner of the WHATWG URL rules, writes them back as
 * text, and encodes form pairs. Parsing runs from the front: trimming, scheme, authority with
 * user, host and port, and then fragment and query are cut off before the path is resolved. Parts
 * are normalised and percent-encoded as they are stored, so different spellings of one address end
 * up equal. Serialising joins the parts without encoding, so a Url filled in by hand must already
 * hold encoded text.
 */
#include "rulka/library/url.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace rulka::library {
namespace {

// The cast is needed where char is signed: bytes from 0x80 up would be negative and pass as
// controls.
bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Changes ASCII letters alone and does not depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// One IPv4 part: decimal, "0x" hexadecimal or "0" octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    // "010" gives 8 and "08" fails at the digit check, while a lone "0" is too short for this
    // branch and stays decimal.
    base = 8;
    part.remove_prefix(1);
  }
  // Reached by a bare "0x", which counts as zero; an empty part has already failed above.
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : part) {
    unsigned digit;
    if (is_digit(c))
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
    // Checked after each digit, so the 64-bit value cannot wrap however long the text is.
    if (value > 0xFFFFFFFFull * 256) return std::nullopt;  // far past any valid address
  }
  return value;
}

// Decides whether a host has to be an IPv4 address. "example.7" does, so parse_ipv4 then refuses
// it instead of it passing as a name; "7.example" does not. One trailing dot is ignored.
bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  // Catches parts such as "09", which parse_ipv4_number refuses as octal: the host must then fail,
  // not count as a name.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

// The WHATWG IPv4 parser: nullopt for a failure, else the dotted form.
std::optional<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    const auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  // Just the last part may exceed 255, because it fills all the bytes the earlier parts leave.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  std::uint64_t limit = 1;
  // With n parts the last one spans 5 - n bytes: for "127.1" the limit is 256 to the power of 3,
  // for a single number 256 to the power of 4.
  for (std::size_t i = 0; i < 5 - numbers.size(); ++i) limit *= 256;
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out.push_back('.');
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

std::optional<std::string> parse_host(std::string_view input) {
  if (input.empty()) return std::nullopt;
  if (input.front() == '[') {
    // IPv6: kept as written (lower-cased) after a character check; the
    // library only ever asks whether a host is exactly 127.0.0.1.
    if (input.back() != ']' || input.size() < 3) return std::nullopt;
    std::string out;
    for (char c : input.substr(1, input.size() - 2)) {
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return std::nullopt;
      out.push_back(lower(c));
    }
    return "[" + out + "]";
  }
  // Percent-decoding and IDNA are left out: a host with "%" or a non-ASCII
  // byte does not parse here.
  std::string host;
  for (char c : input) {
    const auto u = static_cast<unsigned char>(c);
    // The port is split off before this, so a colon still here means malformed text such as
    // "a:b:80".
    if (u >= 0x80 || u <= 0x20 || c == '%' || c == '#' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
        c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|' || u == 0x7F)
      return std::nullopt;
    host.push_back(lower(c));
  }
  if (ends_in_number(host)) return parse_ipv4(host);
  return host;
}

// The percent-encoded spelling of a dot counts as a dot, here and in is_double_dot.
bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool is_double_dot(std::string_view s) {
  if (s.size() == 2) return s == "..";
  std::string l;
  for (char c : s) l.push_back(lower(c));
  return l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Encodes one byte if `encode` picks it, a space becoming "%20". None of the sets below contains
// "%", so escapes already in the text stay as they are and are not encoded twice.
void percent_encode_into(std::string& out, char c, bool (*encode)(unsigned char)) {
  const auto u = static_cast<unsigned char>(c);
  if (encode(u)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[u >> 4]);
    out.push_back(kHex[u & 0xF]);
  } else {
    out.push_back(c);
  }
}

bool path_encode(unsigned char u) {
  return u < 0x20 || u >= 0x7F || u == ' ' || u == '"' || u == '#' || u == '<' || u == '>' || u == '?' || u == '`' ||
         u == '{' || u == '}';
}
// "?" is not in this set because a query may contain it; the path set has it, since there it would
// start the query.
bool query_encode(unsigned char u) {
  return u < 0x20 || u >= 0x7F || u == ' ' || u == '"' || u == '#' || u == '<' || u == '>' || u == '\'';
}
bool fragment_encode(unsigned char u) {
  return u < 0x20 || u >= 0x7F || u == ' ' || u == '"' || u == '<' || u == '>' || u == '`';
}
// Adds the delimiters of the authority to the path set, so a stored name or password cannot end
// its part early when the URL is parsed again.
bool userinfo_encode(unsigned char u) {
  return path_encode(u) || u == '/' || u == ':' || u == ';' || u == '=' || u == '@' || u == '[' || u == '\\' ||
         u == ']' || u == '^' || u == '|';
}

}  // namespace

// Returns nullopt for text that is not an absolute http or https URL; there is no base to resolve
// a relative one against.
std::optional<Url> parse_url(std::string_view text) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines inside
  // are removed.
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  // The views below point into this copy, so it has to outlive them; the Url keeps strings of its
  // own.
  std::string input;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);

  std::string_view rest = input;
  const auto colon = rest.find(':');
  // The test for a colon at 0 also covers empty text before rest[0] is read.
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(rest[0])) return std::nullopt;
  Url url;
  for (char c : rest.substr(0, colon)) {
    if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
    url.scheme.push_back(lower(c));
  }
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  rest.remove_prefix(colon + 1);
  // Special schemes skip any run of slashes and backslashes before the authority.
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);

  std::size_t authority_end = 0;
  // A backslash ends the authority just as a slash does.
  while (authority_end < rest.size() && rest[authority_end] != '/' && rest[authority_end] != '\\' &&
         rest[authority_end] != '?' && rest[authority_end] != '#')
    ++authority_end;
  std::string_view authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority_end);

  // The last "@" separates the host, so "a@b@host" gives the user name "a%40b".
  const auto at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const auto userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    const auto pw = userinfo.find(':');
    for (char c : userinfo.substr(0, pw)) percent_encode_into(url.username, c, userinfo_encode);
    if (pw != std::string_view::npos) {
      std::string password;
      for (char c : userinfo.substr(pw + 1)) percent_encode_into(password, c, userinfo_encode);
      // An empty password is dropped: "u:@h" is stored, and written back, as "u@h".
      if (!password.empty()) url.password = password;
    }
  }
  // Host and port: the port colon is the last one outside brackets.
  std::string_view host_text = authority;
  std::optional<std::string_view> port_text;
  const auto bracket = authority.rfind(']');
  const auto port_colon = authority.rfind(':');
  // A colon before the closing bracket belongs to the IPv6 address: "[::1]" has no port,
  // "[::1]:81" has 81.
  if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
    host_text = authority.substr(0, port_colon);
    port_text = authority.substr(port_colon + 1);
  }
  auto host = parse_host(host_text);
  if (!host) return std::nullopt;
  url.host = *host;
  // "host:" with nothing after the colon is accepted as having no port.
  if (port_text && !port_text->empty()) {
    std::uint32_t port = 0;
    for (char c : *port_text) {
      if (!is_digit(c)) return std::nullopt;
      port = port * 10 + static_cast<std::uint32_t>(c - '0');
      // Tested at each digit, so the value cannot overflow; leading zeros do no harm, and "0081"
      // is 81.
      if (port > 65535) return std::nullopt;
    }
    const std::uint32_t default_port = url.scheme == "https" ? 443 : 80;
    if (port != default_port) url.port = static_cast<std::uint16_t>(port);
  }

  std::string_view path_text = rest;
  // The fragment is cut off first, because a "?" after the "#" belongs to it and starts no query.
  const auto hash = rest.find('#');
  if (hash != std::string_view::npos) {
    std::string fragment;
    for (char c : rest.substr(hash + 1)) percent_encode_into(fragment, c, fragment_encode);
    // A bare "#" stores an empty fragment, not an absent one, and serialize_url writes the "#"
    // again. The query below works the same way.
    url.fragment = fragment;
    path_text = rest.substr(0, hash);
  }
  const auto question = path_text.find('?');
  if (question != std::string_view::npos) {
    std::string query;
    for (char c : path_text.substr(question + 1)) percent_encode_into(query, c, query_encode);
    url.query = query;
    path_text = path_text.substr(0, question);
  }
  // Segments split at "/" and "\", dot segments resolved.
  std::vector<std::string> segments;
  if (!path_text.empty()) {
    // The authority scan stopped at a slash or backslash, or the path would be empty here, so the
    // removed character is one of those two.
    path_text.remove_prefix(1);  // the leading slash of the path
    std::size_t start = 0;
    while (true) {
      std::size_t end = start;
      while (end < path_text.size() && path_text[end] != '/' && path_text[end] != '\\') ++end;
      const auto segment = path_text.substr(start, end - start);
      const bool last = end >= path_text.size();
      if (is_double_dot(segment)) {
        // At the root there is nothing to remove, so extra ".." segments are ignored.
        if (!segments.empty()) segments.pop_back();
        // The empty segment keeps the trailing slash: "/a/b/.." becomes "/a/", while "/a/b/../c"
        // becomes "/a/c".
        if (last) segments.emplace_back();
      } else if (is_single_dot(segment)) {
        if (last) segments.emplace_back();
      } else {
        std::string encoded;
        for (char c : segment) percent_encode_into(encoded, c, path_encode);
        segments.push_back(encoded);
      }
      if (last) break;
      start = end + 1;
    }
  }
  if (segments.empty()) {
    url.path = "/";
  } else {
    for (const auto& s : segments) url.path += "/" + s;
  }
  return url;
}

std::string serialize_url(const Url& url) {
  std::string out = url.scheme + "://";
  // A password alone is enough to need the "@", even with an empty user name.
  if (!url.username.empty() || url.password) {
    out += url.username;
    if (url.password) out += ":" + *url.password;
    out += "@";
  }
  out += url.host;
  if (url.port) out += ":" + std::to_string(*url.port);
  out += url.path;
  if (url.query) out += "?" + *url.query;
  if (url.fragment) out += "#" + *url.fragment;
  return out;
}

// Builds an application/x-www-form-urlencoded body, keeping the order and any repeated names. The
// pair "a b" and "c&d" gives "a+b=c%26d"; an empty list gives an empty string.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto encode = [](std::string& out, std::string_view text) {
    for (char c : text) {
      const auto u = static_cast<unsigned char>(c);
      if (is_alpha(c) || is_digit(c) || c == '*' || c == '-' || c == '.' || c == '_') {
        out.push_back(c);
      } else if (c == ' ') {
        // A space becomes "+", so a literal "+" has to go out as "%2B", which the branch below
        // does.
        out.push_back('+');
      } else {
        out.push_back('%');
        out.push_back(kHex[u >> 4]);
        out.push_back(kHex[u & 0xF]);
      }
    }
  };
  std::string out;
  for (const auto& [name, value] : pairs) {
    // After the first pair `out` holds at least its "=", so this also separates pairs with empty
    // names.
    if (!out.empty()) out.push_back('&');
    encode(out, name);
    out.push_back('=');
    encode(out, value);
  }
  return out;
}

}  // namespace rulka::library
