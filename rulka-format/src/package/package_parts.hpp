#pragma once
// Small helpers shared by the package operations.
#include <span>
#include <string>
#include <string_view>

#include "rulka/core/document/mesh.hpp"
#include "rulka/format/container/container.hpp"
#include "rulka/format/package/package_error.hpp"

namespace rulka::format {

// The bytes of an entry as text.
inline std::string_view entry_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline std::span<const std::uint8_t> text_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

PackageError invalid_manifest(std::string message);

// Longer than any path a file system takes, and than any entry this program
// writes by far.
inline constexpr std::size_t kLongestEntryName = 4096;

// An entry name this program never writes and other readers may take for
// another (a backslash, a "." or empty segment, a trailing "/"), or that
// would print controls or fill a screen (a control character, more than
// kLongestEntryName bytes). A load drops such an entry with a warning, and
// no save carries it.
bool is_unsafe_entry_name(std::string_view path);
// Whether a save carries the stored entry over: not the checksums, which
// every save writes afresh, nor one under an unsafe name.
bool kept_by_a_save(std::string_view name);
// The name as a warning shows it: its first bytes when it is long.
std::string shown_entry_name(std::string_view path);

// A mesh with no vertices, edges or faces: stored without a blob.
inline bool is_empty(const Mesh& mesh) { return mesh.vertices.empty() && mesh.edges.empty() && mesh.faces.empty(); }

}  // namespace rulka::format
