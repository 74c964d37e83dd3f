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

// A mesh with no vertices, edges or faces: stored without a blob.
inline bool is_empty(const Mesh& mesh) { return mesh.vertices.empty() && mesh.edges.empty() && mesh.faces.empty(); }

}  // namespace rulka::format
