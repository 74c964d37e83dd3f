/*
 * Builds a package from a ProjectModel. build_package_parts splits each object into a manifest
 * record and an encoded mesh blob, tied together by a path made from the object's id.
 * build_package then prints the manifest, adds it to the blobs as one more entry and writes the
 * container. The first mesh that fails to encode, or a failing container, ends the build with its
 * error.
 */
#include <utility>

#include "package/package_parts.hpp"
#include "text/text_repair.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/format/json.hpp"
#include "rulka/format/manifest.hpp"
#include "rulka/format/mesh_blob.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/record.hpp"

namespace rulka::format {
namespace {

constexpr std::string_view kBlobFolder = "geometry/";
constexpr std::string_view kBlobExtension = ".armesh";

// The object as the manifest stores it, its mesh moved out for the blob.
SceneObject stored_copy(const SceneObject& object, const Mesh* override_mesh, Mesh& mesh_out) {
  // Copied member by member so that the mesh isn't copied along with the rest; a new member of
  // SceneObject is not saved until it is added here.
  SceneObject copy;
  copy.id = object.id;
  copy.name = object.name;
  copy.components = object.components;
  copy.layer_id = object.layer_id;
  copy.transform = object.transform;
  copy.pivot = object.pivot;
  copy.parent_id = object.parent_id;
  copy.children_ids = object.children_ids;
  copy.is_visible = object.is_visible;
  copy.hidden_face_ids = object.hidden_face_ids;
  copy.subdivision_level = object.subdivision_level;
  copy.quick_palette_material_ids = object.quick_palette_material_ids;
  copy.is_quick_palette_locked = object.is_quick_palette_locked;
  copy.uv_workspace = object.uv_workspace;
  // A copy in either case, so the uv steps below leave the model and the overrides as they were.
  mesh_out = override_mesh != nullptr ? *override_mesh : object.mesh;
  // The blob's corner uvs and the stored workspace must agree.
  sync_uv_workspace(copy.uv_workspace, mesh_out);
  apply_active_uv_map_to_faces(copy.uv_workspace, mesh_out);
  // The id of this empty mesh is the placeholder under which checksums.hpp files the blob's sum,
  // so it has to be drawn anew for each save.
  copy.mesh = new_empty_mesh();
  return copy;
}

}  // namespace

std::string mesh_blob_path(const Uuid& object_id) {
  std::string path(kBlobFolder);
  path += to_upper_uuid_string(object_id);
  path += kBlobExtension;
  return path;
}

bool is_mesh_blob_path(std::string_view path) {
  // The strict comparison asks for at least one character between folder and extension:
  // "geometry/.armesh" has 9 + 7 = 16 and is refused. What stands between them is not checked to
  // be an id.
  return path.size() > kBlobFolder.size() + kBlobExtension.size() && path.starts_with(kBlobFolder) &&
         path.ends_with(kBlobExtension);
}

PackageError invalid_manifest(std::string message) {
  return PackageError{PackageError::InvalidManifest{std::move(message)}};
}

Bytes manifest_entry_bytes(const JsonValue& manifest) {
  const std::string text = print_json(manifest);
  return Bytes(text.begin(), text.end());
}

// An override replaces the mesh of the object with that id; one whose id matches no object is
// ignored.
std::expected<PackageParts, PackageError> build_package_parts(const ProjectModel& model,
                                                              const IdMap<Mesh>& mesh_overrides) {
  PackageParts parts;
  Manifest manifest;
  manifest.version = manifest_version_for(model.objects);
  ManifestState& state = manifest.model.state;
  state.reference_image = model.reference_image;
  state.render_settings = model.render_settings;
  state.metadata = ManifestMetadata{model.id, model.title, model.metadata};
  state.scene.layers = model.layers;
  state.scene.animation = model.animation;
  state.scene.materials = model.materials;
  state.project_unit = model.project_unit;
  state.symmetry = model.symmetry;

  state.scene.objects.reserve(model.objects.size());
  for (const SceneObject& object : model.objects) {
    const auto found = mesh_overrides.find(object.id);
    Mesh mesh;
    // stored_copy also fills `mesh`, so encoding has to come after this statement.
    state.scene.objects.push_back(
        stored_copy(object, found == mesh_overrides.end() ? nullptr : &found->second, mesh));
    auto blob = encode_mesh_blob(mesh);
    if (!blob) return std::unexpected(std::move(blob.error()));
    std::string path = mesh_blob_path(object.id);
    // The path is copied here because the next line moves it away. Should two objects share an id,
    // the later one wins in both maps, which keeps path and blob in step.
    manifest.mesh_paths_by_object_id.insert_or_assign(to_upper_uuid_string(object.id), path);
    parts.blobs.insert_or_assign(std::move(path), std::move(*blob));
  }
  parts.manifest = serialize_manifest_value(manifest);
  // Done on the finished tree, before printing, because names and titles may hold bytes that are
  // not valid UTF-8, which JSON text must be.
  replace_invalid_utf8(parts.manifest);
  return parts;
}

std::expected<Bytes, PackageError> build_package(const ProjectModel& model) {
  auto parts = build_package_parts(model, {});
  if (!parts) return std::unexpected(std::move(parts.error()));
  // A reference, not a copy: the manifest joins the blobs in the same map.
  PackageEntries& entries = parts->blobs;
  entries.insert_or_assign(std::string(kManifestEntry), manifest_entry_bytes(parts->manifest));
  auto bytes = write_container(entries);
  if (!bytes) return std::unexpected(PackageError{PackageError::Container{std::move(bytes.error())}});
  return std::move(*bytes);
}

}  // namespace rulka::format
