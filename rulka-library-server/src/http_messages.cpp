#include "https_server.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace rulka::library_server {

// ------------------------------------------------------ requests and replies

const std::string* HttpRequest::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers)
    if (name == lower_name) return &value;
  return nullptr;
}

bool HttpRequest::has_param(std::string_view name) const {
  return std::any_of(query.begin(), query.end(), [&](const auto& p) { return p.first == name; });
}

std::string HttpRequest::param(std::string_view name) const {
  for (const auto& [key, value] : query)
    if (key == name) return value;
  return {};
}

void HttpResponse::set_content(std::string content, std::string_view type) {
  body = std::move(content);
  headers.emplace_back("Content-Type", std::string(type));
}

HttpResponse error_response(int status, bool close) {
  const char* code = status == 400   ? "bad_request"
                     : status == 401 ? "unauthorized"
                     : status == 403 ? "forbidden"
                     : status == 404 ? "not_found"
                     : status == 408 ? "timeout"
                     : status == 409 ? "conflict"
                     : status == 411 ? "length_required"
                     : status == 413 ? "payload_too_large"
                     : status == 422 ? "unprocessable"
                     : status == 431 ? "headers_too_large"
                     : status == 503 ? "unavailable"
                     : status == 507 ? "quota"
                                     : "server_error";
  HttpResponse response;
  response.status = status;
  response.close = close;
  if (status == 503) response.headers.emplace_back("Retry-After", "2");
  response.set_content(std::string("{\"error\":\"") + code + "\"}", "application/json");
  return response;
}

HttpResponse out_of_space_response(bool close) {
  HttpResponse response;
  response.status = 507;
  response.close = close;
  response.headers.emplace_back("Retry-After", "60");
  response.set_content("{\"error\":\"out_of_space\"}", "application/json");
  return response;
}

// --------------------------------------------------------- the request head

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes; nothing for a broken escape or a control character in
// the result (a NUL would cut the text short further on).
std::optional<std::string> decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      c = ' ';
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    out.push_back(c);
  }
  return out;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
  });
}

void to_lower_case(std::string& text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
}

// Whether the head holds a control character other than a tab or the line
// ends, or a DEL.
bool has_stray_control(std::string_view head) {
  for (char c : head) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7f) return true;
  }
  return false;
}

// Takes the text after the "?" of a request target; adds its decoded pairs
// to the request's query in order, and gives false for a broken one.
bool parse_query(std::string_view query, HttpRequest& request) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    auto key = decode(pair.substr(0, eq), true);
    auto value = decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
    if (!key || !value) return false;
    request.query.emplace_back(std::move(*key), std::move(*value));
  }
  return true;
}

// Takes the request line; sets the method and gives the target and the
// HTTP version (views into `line`), or false when the line is malformed.
bool split_request_line(std::string_view line, HttpRequest& request, std::string_view& target,
                        std::string_view& version) {
  const auto first = line.find(' ');
  const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) return false;
  request.method = std::string(line.substr(0, first));
  target = line.substr(first + 1, second - first - 1);
  version = line.substr(second + 1);
  if (!is_token(request.method) || target.empty() || target[0] != '/') return false;
  return version == "HTTP/1.1" || version == "HTTP/1.0";
}

// Takes the request target; sets the decoded path and query, or gives false
// for a broken one.
bool parse_target(std::string_view target, HttpRequest& request) {
  const auto question = target.find('?');
  auto path = decode(target.substr(0, question), false);
  if (!path) return false;
  request.path = std::move(*path);
  return question == std::string_view::npos || parse_query(target.substr(question + 1), request);
}

// Takes one header line (not empty) of a request of `version`; adds it to
// the request's headers with its name in lower case, takes the declared
// length and what the line says of keeping the connection, or gives false.
bool parse_header_field(std::string_view field, std::string_view version, HttpRequest& request, bool& keep_alive) {
  const auto colon = field.find(':');
  if (colon == std::string_view::npos) return false;
  std::string name(field.substr(0, colon));
  if (!is_token(name)) return false;  // also refuses folded lines, which start with a space
  to_lower_case(name);
  std::string_view value = field.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.find_first_of("\r\n") != std::string_view::npos) return false;
  if (name == "content-length") {
    if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    const std::uint64_t length = std::stoull(std::string(value));
    if (request.content_length && *request.content_length != length) return false;
    request.content_length = length;
  }
  if (name == "connection") {
    std::string lower(value);
    to_lower_case(lower);
    if (lower.find("close") != std::string::npos) keep_alive = false;
    if (lower.find("keep-alive") != std::string::npos && version == "HTTP/1.0") keep_alive = true;
  }
  request.headers.emplace_back(std::move(name), std::string(value));
  return true;
}

}  // namespace

int parse_request_head(std::string_view head, HttpRequest& request, bool& keep_alive) {
  if (has_stray_control(head)) return 400;
  std::size_t line_end = head.find("\r\n");
  std::string_view target;
  std::string_view version;
  if (!split_request_line(head.substr(0, line_end), request, target, version)) return 400;
  keep_alive = version == "HTTP/1.1";
  if (!parse_target(target, request)) return 400;
  while (line_end != std::string_view::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string_view field =
        head.substr(start, line_end == std::string_view::npos ? head.npos : line_end - start);
    if (field.empty()) continue;
    if (!parse_header_field(field, version, request, keep_alive)) return 400;
  }
  return 0;
}

}  // namespace rulka::library_server
