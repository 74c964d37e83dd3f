// The back end's request-head parser and its body checks on arbitrary
// bytes. An accepted head has a token for a method, a path and query free of
// control characters, lower-case header names; a JSON body with a NUL is
// never acceptable, nor a thumbnail shorter than a PNG's header and end; the
// estimate of a JSON tree's memory stays within its bounds.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "https_server.hpp"
#include "rulka/library_server/checks.hpp"

namespace {

bool has_control(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rulka::library_server;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  HttpRequest request;
  bool keep_alive = true;
  if (parse_request_head(text, request, keep_alive) == 0) {
    if (request.method.empty() || has_control(request.method)) std::abort();
    if (request.path.empty() || request.path[0] != '/' || has_control(request.path)) std::abort();
    for (const auto& [key, value] : request.query)
      if (has_control(key) || has_control(value)) std::abort();
    for (const auto& [name, value] : request.headers) {
      if (name.empty() || has_control(name)) std::abort();
      for (const char c : name)
        if (c >= 'A' && c <= 'Z') std::abort();
    }
  }
  if (json_body_acceptable(text) && text.find('\0') != std::string_view::npos) std::abort();
  // A tree has its root at least, and no text comes to more than 96 bytes a byte.
  const std::uint64_t tree = json_tree_bytes(text);
  if (tree < 16 || tree > 16 + 96 * std::uint64_t{size}) std::abort();
  if (thumbnail_acceptable(std::span(data, size)) && size < 57) std::abort();
  return 0;
}
