/*
 * Turns package bytes into a project model: the container is parsed, the manifest read and its
 * format checked, and mesh blobs are decoded into the manifest's objects before the model is made
 * from it. A failure in any of these ends the load with a PackageError; the tidying of the
 * finished model reports none.
 */
#include <utility>

#include "package/package_parts.hpp"
#include "rulka/core/animation/animation_editing.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/format/manifest.hpp"
#include "rulka/format/mesh_blob.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/record.hpp"

namespace rulka::format {

std::expected<ProjectModel, PackageError> load_package(std::span<const std::uint8_t> bytes) {
  auto entries = parse_container(bytes);
  if (!entries) return std::unexpected(PackageError{PackageError::Container{std::move(entries.error())}});
  const auto manifest_entry = entries->find(kManifestEntry);
  if (manifest_entry == entries->end()) return std::unexpected(PackageError{PackageError::MissingManifest{}});
  auto manifest = read_manifest(entry_text(manifest_entry->second));
  if (!manifest) return std::unexpected(invalid_manifest(json_error_text(manifest.error())));
  if (auto supported = check_manifest_format(*manifest); !supported) return std::unexpected(supported.error());

  // Only the canonical upper-case id text finds a blob; objects the table
  // does not name keep the mesh the manifest holds.
  PaintCellBudget paint_budget;
  for (SceneObject& object : manifest->model.state.scene.objects) {
    const auto path = manifest->mesh_paths_by_object_id.find(to_upper_uuid_string(object.id));
    if (path == manifest->mesh_paths_by_object_id.end()) continue;
    const auto blob = entries->find(path->second);
    // An object without a path is passed over, but a path without an entry fails the whole load.
    if (blob == entries->end()) return std::unexpected(PackageError{PackageError::MissingMesh{path->second}});
    // Objects naming the same path each decode the blob into a mesh of their own, with one budget
    // carried across them all.
    auto mesh = decode_mesh_blob(blob->second, paint_budget);
    if (!mesh) return std::unexpected(std::move(mesh.error()));
    object.mesh = std::move(*mesh);
  }

  ProjectModel model = project_model_from_manifest(std::move(*manifest));
  for (SceneObject& object : model.objects) {
    // The workspace is matched to the final mesh before its active map is applied to the faces.
    sync_uv_workspace(object.uv_workspace, object.mesh);
    apply_active_uv_map_to_faces(object.uv_workspace, object.mesh);
  }
  model.animation = normalize_animation_library(std::move(model.animation));
  if (model.reference_image) model.reference_image = clamp_reference_image_overlay(std::move(*model.reference_image));
  model.render_settings = sanitize_render_settings(model.render_settings);
  return model;
}

}  // namespace rulka::format
