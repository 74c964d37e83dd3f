/*
 * Builds the entry path a mesh blob is stored under from its object's id, tells such paths from
 * other entries, and wraps a message as the manifest's refusal.
 */
#include <utility>

#include "package/package_parts.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format {
namespace {

constexpr std::string_view kBlobFolder = "geometry/";
constexpr std::string_view kBlobExtension = ".armesh";

}  // namespace

std::string mesh_blob_path(const Uuid& object_id) {
  std::string path(kBlobFolder);
  path += to_upper_uuid_string(object_id);
  path += kBlobExtension;
  return path;
}

bool is_mesh_blob_path(std::string_view path) {
  // Strictly longer, so "geometry/.armesh" (16 characters, 9 + 7) is no blob path; the name
  // between need not be an id.
  return path.size() > kBlobFolder.size() + kBlobExtension.size() && path.starts_with(kBlobFolder) &&
         path.ends_with(kBlobExtension);
}

PackageError invalid_manifest(std::string message) {
  return PackageError{PackageError::InvalidManifest{std::move(message)}};
}

}  // namespace rulka::format
