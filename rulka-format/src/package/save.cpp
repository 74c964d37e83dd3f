#include <algorithm>
#include <initializer_list>
#include <utility>

#include "package/package_parts.hpp"
#include "rulka/format/json.hpp"
#include "rulka/format/mesh_blob.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/record.hpp"

namespace rulka::format {
namespace {

JsonObject* as_object(JsonValue& value) { return std::get_if<JsonObject>(&value.value); }
const JsonObject* as_object(const JsonValue* value) {
  return value != nullptr ? std::get_if<JsonObject>(&value->value) : nullptr;
}

const JsonValue* member(const JsonObject* object, std::string_view key) {
  if (object == nullptr) return nullptr;
  const auto found = object->find(key);
  return found == object->end() ? nullptr : &found->second;
}

// The object below `key`, made when missing. A level holding anything but
// an object (null included) cannot take members and becomes an empty object;
// every member a loadable manifest needs there is copied in afterwards.
JsonObject& enter(JsonObject& parent, std::string_view key) {
  JsonValue& slot = parent[std::string(key)];
  if (as_object(slot) == nullptr) slot = JsonValue(JsonObject{});
  return std::get<JsonObject>(slot.value);
}

// Sets `key` of `target` to the fresh manifest's value there (moved out of
// it), or to null when the fresh manifest has none.
void take(JsonObject& target, JsonObject* source, std::string_view key) {
  JsonValue value;
  if (source != nullptr) {
    if (auto found = source->find(key); found != source->end()) value = std::move(found->second);
  }
  target.insert_or_assign(std::string(key), std::move(value));
}

JsonObject* fresh_level(JsonObject* parent, std::string_view key) {
  if (parent == nullptr) return nullptr;
  auto found = parent->find(key);
  return found == parent->end() ? nullptr : as_object(found->second);
}

// A version that is not a non-negative JSON integer counts as 1.
std::uint64_t version_of(const JsonValue* value) {
  if (value != nullptr) {
    if (const auto* n = std::get_if<std::uint64_t>(&value->value)) return *n;
  }
  return 1;
}

// Old blobs whose table key is another spelling of an object id: loading
// looks only for the upper-case form, so those objects came up with the
// manifest's empty mesh while their geometry still sits in the package.
IdMap<Mesh> unfound_meshes(const ProjectModel& model, const JsonObject* old_table, const PackageEntries& old_entries) {
  IdMap<Mesh> meshes;
  if (old_table == nullptr) return meshes;
  IdMap<std::string> paths;
  for (const auto& [key, value] : *old_table) {
    const auto* path = std::get_if<std::string>(&value.value);
    const std::optional<Uuid> id = parse_uuid(key);
    if (path == nullptr || !id || key == to_upper_uuid_string(*id)) continue;
    if (old_entries.contains(*path)) paths.try_emplace(*id, *path);  // the first spelling in key order
  }
  if (paths.empty()) return meshes;
  PaintCellBudget budget;
  for (const SceneObject& object : model.objects) {
    const Mesh& mesh = object.mesh;
    if (!mesh.vertices.empty() || !mesh.edges.empty() || !mesh.faces.empty()) continue;  // edited since
    if (old_table->contains(to_upper_uuid_string(object.id))) continue;
    const auto path = paths.find(object.id);
    if (path == paths.end()) continue;
    // A blob that does not decode stays where it is rather than making the
    // saved package unreadable.
    if (auto decoded = decode_mesh_blob(old_entries.at(path->second), budget)) {
      meshes.insert_or_assign(object.id, std::move(*decoded));
    }
  }
  return meshes;
}

// The fresh manifest's project members into the earlier manifest; every
// other member of the earlier one stays.
void merge_manifest(JsonObject& root, JsonObject& fresh) {
  root.insert_or_assign("version", JsonValue(std::max(version_of(member(&root, "version")),
                                                      version_of(member(&fresh, "version")))));
  JsonObject* fresh_state = fresh_level(fresh_level(&fresh, "model"), "state");
  JsonObject& state = enter(enter(root, "model"), "state");

  JsonObject* fresh_metadata = fresh_level(fresh_state, "metadata");
  JsonObject& metadata = enter(state, "metadata");
  for (std::string_view key : {"author", "summary", "tags", "createdAt", "modifiedAt", "id", "title"}) {
    take(metadata, fresh_metadata, key);
  }

  JsonObject* fresh_scene = fresh_level(fresh_state, "scene");
  JsonObject& scene = enter(state, "scene");
  for (std::string_view key : {"objects", "materials", "layers"}) take(scene, fresh_scene, key);
  JsonObject* fresh_animation = fresh_level(fresh_scene, "animation");
  JsonObject& animation = enter(scene, "animation");
  for (std::string_view key : {"schemaVersion", "clips"}) take(animation, fresh_animation, key);

  for (std::string_view key : {"projectUnit", "symmetry", "renderSettings", "referenceImage"}) {
    take(state, fresh_state, key);
  }
}

}  // namespace

std::expected<Bytes, PackageError> save_package(const ProjectModel& model,
                                                std::optional<std::span<const std::uint8_t>> earlier) {
  if (!earlier) return build_package(model);

  // The earlier package is read first so that geometry loading could not
  // find goes into the fresh blobs; its errors still come after the build's.
  auto old_entries = parse_container(*earlier);
  const Bytes* old_manifest_bytes = nullptr;
  std::optional<std::expected<JsonValue, JsonError>> old_manifest;
  if (old_entries) {
    if (auto found = old_entries->find(kManifestEntry); found != old_entries->end()) {
      old_manifest_bytes = &found->second;
      old_manifest = parse_json(entry_text(*old_manifest_bytes));
    }
  }
  IdMap<Mesh> recovered;
  if (old_manifest && *old_manifest) {
    const JsonObject* old_table = as_object(member(as_object(&**old_manifest), "meshPathsByObjectID"));
    recovered = unfound_meshes(model, old_table, *old_entries);
    // The earlier blobs go before the fresh ones are made, so that a large
    // project is not held three times over. Only this program's own blobs
    // named by the earlier table are removed; whatever else the table names
    // (a thumbnail, the manifest) stays.
    if (old_table != nullptr) {
      for (const auto& [key, value] : *old_table) {
        const auto* path = std::get_if<std::string>(&value.value);
        if (path != nullptr && is_mesh_blob_path(*path)) old_entries->erase(*path);
      }
    }
  }

  auto fresh = build_package_parts(model, recovered);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  if (!old_entries) return std::unexpected(PackageError{PackageError::Container{std::move(old_entries.error())}});
  if (old_manifest_bytes == nullptr) return std::unexpected(PackageError{PackageError::MissingManifest{}});
  if (!*old_manifest) return std::unexpected(invalid_manifest(json_error_text(old_manifest->error())));

  JsonValue merged = std::move(**old_manifest);
  JsonObject* fresh_root = as_object(fresh->manifest);
  // A manifest that is no object at all has no members to keep: the fresh
  // one stands in for it, so the result is always a complete manifest.
  if (as_object(merged) == nullptr) merged = fresh->manifest;
  JsonObject& root = std::get<JsonObject>(merged.value);
  merge_manifest(root, *fresh_root);

  take(root, fresh_root, "meshPathsByObjectID");

  for (auto& [path, blob] : fresh->blobs) old_entries->insert_or_assign(path, std::move(blob));
  old_entries->insert_or_assign(std::string(kManifestEntry), manifest_entry_bytes(merged));
  auto bytes = write_container(*old_entries);
  if (!bytes) return std::unexpected(PackageError{PackageError::Container{std::move(bytes.error())}});
  return std::move(*bytes);
}

}  // namespace rulka::format
