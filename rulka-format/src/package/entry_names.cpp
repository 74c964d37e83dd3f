/*
 * Judges package entry names by their bytes: which are refused, which a save carries over, and how
 * a long one is shortened for display.
 */
#include <string>
#include <string_view>

#include "package/checksums.hpp"
#include "package/package_parts.hpp"

namespace rulka::format {

bool is_unsafe_entry_name(std::string_view path) {
  if (path.size() > kLongestEntryName || path.ends_with('/')) return true;
  std::size_t segment = 0;  // where the present segment starts
  // The loop runs one step past the last byte so that the end closes the final segment: "" and
  // "a//b" both give an empty part and are refused.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      const std::string_view part = path.substr(segment, i - segment);
      if (part.empty() || part == ".") return true;
      segment = i + 1;
      continue;
    }
    const auto byte = static_cast<unsigned char>(path[i]);
    if (byte < 0x20 || byte == 0x7F || byte == '\\') return true;
    // The C1 controls, U+0080 to U+009F.
    if (byte == 0xC2 && i + 1 < path.size() && static_cast<unsigned char>(path[i + 1]) < 0xA0) return true;
  }
  return false;
}

bool kept_by_a_save(std::string_view name) { return !names_checksums(name) && !is_unsafe_entry_name(name); }

std::string shown_entry_name(std::string_view path) {
  constexpr std::size_t kShown = 64;
  if (path.size() <= kShown) return std::string(path);
  // A two-byte character at bytes 63 and 64 moves the cut from 64 back to 63.
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  return std::string(path.substr(0, cut)) + "... (" + std::to_string(path.size()) + " bytes)";
}

}  // namespace rulka::format
