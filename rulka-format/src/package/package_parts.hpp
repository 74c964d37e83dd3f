#pragma once
// What building a package makes before it is written: the mesh blobs and the
// manifest as a value tree. Saving merges these into an earlier package
// without printing and parsing the fresh manifest again.
#include <expected>
#include <span>
#include <string_view>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/json_value.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/format/container.hpp"
#include "rulka/format/package_error.hpp"

namespace rulka::format {

struct PackageParts {
  PackageEntries blobs;  // "geometry/...armesh" -> blob
  JsonValue manifest;    // the whole manifest, objects with empty meshes
};

// `mesh_overrides` stands in for the model's mesh of the objects it names.
std::expected<PackageParts, PackageError> build_package_parts(const ProjectModel& model,
                                                              const IdMap<Mesh>& mesh_overrides);

// The bytes of an entry as text.
inline std::string_view entry_text(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Compact manifest text as entry bytes.
Bytes manifest_entry_bytes(const JsonValue& manifest);

PackageError invalid_manifest(std::string message);

}  // namespace rulka::format
