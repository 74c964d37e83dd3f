// The sign-in listener's request parser and the URL parser on arbitrary
// bytes. An accepted code is only ever letters, digits, "_" and "-", 1 to
// 512 of them; a parsed URL prints as a URL that parses to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rulka/library/redirect_listener.hpp"
#include "rulka/library/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rulka::library;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto code = parse_redirect_request(text, "/rulka-auth/0123456789abcdef0123456789abcdef")) {
    if (code->empty() || code->size() > kMaxAuthCodeLength) std::abort();
    for (char c : *code) {
      const bool ok =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
      if (!ok) std::abort();
    }
  }
  if (auto url = parse_url(text)) {
    const std::string printed = serialize_url(*url);
    const auto again = parse_url(printed);
    if (!again || serialize_url(*again) != printed) std::abort();
  }
  return 0;
}
