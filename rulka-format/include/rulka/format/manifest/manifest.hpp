#pragma once
// "manifest.json": everything of a project but its geometry.
//
//   {"format", "version", "meshPathsByObjectID", "thumbnailPath",
//    "model": {"state": {"referenceImage", "renderSettings", "projectUnit",
//      "symmetry", "metadata": {"id", "title", <ProjectMetadata members>},
//      "scene": {"layers", "animation", "objects", "materials"},
//      "selection", "activeTool", "camera", "grid"}}}
//
// Reading takes the whole text in one pass into a Manifest (every record
// also in its array form, except the metadata). Absent optional members:
// no reference picture; default_render_settings() (a present record is
// passed through sanitized_render_settings); no project unit; no symmetry
// axes; default_layers() (also for null or []); an animation library of
// schema version 2 without clips; no materials. "thumbnailPath" and the
// editor-state members are not read here. Metadata members absent from the
// file come from one new_project_metadata() record.
//
// Writing builds the sorted value tree; the state object also carries the
// default editor state, which the editor-state section replaces.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rulka/core/document/project_model.hpp"
#include "rulka/format/package/package_error.hpp"
#include "rulka/format/records/record.hpp"
#include "rulka/format/records/uv_workspace.hpp"

namespace rulka::format {

inline constexpr std::string_view kPackageFormat = "astevarulka.package";
// Versions from this one on are refused.
inline constexpr std::uint32_t kFirstUnsupportedPackageVersion = 3;
inline constexpr std::string_view kThumbnailPath = "previews/thumbnail.png";

struct ManifestMetadata {
  Uuid id;
  std::string title;
  ProjectMetadata project;  // stored flattened beside "id" and "title"
  friend bool operator==(const ManifestMetadata&, const ManifestMetadata&) = default;
};

struct ManifestScene {
  std::vector<SceneLayer> layers = default_layers();
  AnimationLibrary animation;
  std::vector<SceneObject> objects;
  std::vector<Material> materials;
  friend bool operator==(const ManifestScene&, const ManifestScene&) = default;
};

struct ManifestState {
  std::optional<ReferenceImageOverlay> reference_image;
  RenderSettingsWire render_settings = default_render_settings();
  ManifestMetadata metadata;
  ManifestScene scene;
  std::optional<ProjectUnit> project_unit;
  SymmetryState symmetry;
  friend bool operator==(const ManifestState&, const ManifestState&) = default;
};

struct ManifestModel {
  ManifestState state;
  friend bool operator==(const ManifestModel&, const ManifestModel&) = default;
};

struct Manifest {
  std::string format{kPackageFormat};
  std::uint32_t version = 1;
  ManifestModel model;
  // Upper-case object id text -> container path of the object's mesh blob.
  std::map<std::string, std::string> mesh_paths_by_object_id;
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// ---- reading ------------------------------------------------------------------

// The whole text: one manifest object and nothing but white space after it.
std::expected<Manifest, JsonError> read_manifest(std::string_view text);
// As above, drawing grid padding and unbacked atlas texels from budgets the
// caller shares with the rest of the package.
// What a reading tells beside the manifest: what it repaired or passed over
// (JsonReader::notes), and where in the text the values of the editor-state
// members of "model"."state" stand ([begin, end) byte offsets), which it
// passes over.
struct ManifestReading {
  struct Span {
    std::string key;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  std::vector<ReadNote> notes;
  std::size_t notes_dropped = 0;  // notes beyond JsonReader::kMostReadNotes kinds
  std::vector<Span> editor_state_values;
  // Whether the root, "model" and its "state" were objects (the editor
  // state lives in the last).
  bool state_is_object = false;
};
std::expected<Manifest, JsonError> read_manifest(std::string_view text, PaintCellBudget& paint, AtlasTexelBudget& atlas,
                                                 ManifestReading* reading = nullptr);
std::expected<ManifestMetadata, JsonError> deserialize_manifest_metadata(JsonReader& reader);

// Refuses any format but kPackageFormat and versions from
// kFirstUnsupportedPackageVersion on (PackageError::UnsupportedFormat).
std::expected<void, PackageError> check_manifest_format(const Manifest& manifest);

// ---- writing ------------------------------------------------------------------

// 2 when any object has scene components, else 1.
std::uint32_t manifest_version_for(std::span<const SceneObject> objects);

// The manifest of a project: its records copied as they are (objects keep
// their meshes), the version from manifest_version_for, no mesh paths.
Manifest manifest_for_model(const ProjectModel& model);
// The project a manifest describes; an absent project unit gives meters.
ProjectModel project_model_from_manifest(Manifest manifest);

// "author", "summary", "tags", "createdAt", "modifiedAt" into the object
// being emitted.
void emit_project_metadata_members(JsonEmitter& out, const ProjectMetadata& metadata);
void emit_manifest_metadata(JsonEmitter& out, const ManifestMetadata& metadata);
// The editor-state members of a freshly built package: object mode with
// nothing selected, "move", the default camera and grid.
void emit_default_editor_state_members(JsonEmitter& out);

// Compact text with members in key order.
std::string write_manifest_text(const Manifest& manifest);

}  // namespace rulka::format
