#pragma once
// The closed set of changes to a document's project model. Every command
// expresses its change as one `DocumentEdit` and commits it to the history
// (rulka/core/edit/commit.hpp); the history keeps each change as a forward
// edit and its inverse. Edits are plain values that own their payload.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/animation.hpp"
#include "rulka/core/document/document_limits.hpp"
#include "rulka/core/document/material.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/project_metadata.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/reference_image.hpp"
#include "rulka/core/document/render_settings.hpp"
#include "rulka/core/document/scene_components.hpp"
#include "rulka/core/document/scene_content.hpp"
#include "rulka/core/document/scene_layer.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/document/transform.hpp"
#include "rulka/core/document/uv_workspace.hpp"

namespace rulka {

// The failure of applying, preparing, inverting or committing an edit: the
// object the edit names and the document lacks (for a create, the id that is
// already taken), or, for a commit only, the document limit the edit would
// pass (the id is then the zero id).
struct EditError {
  Uuid object_id;
  std::optional<DocumentLimitExceeded> beyond_limit;

  EditError() = default;
  explicit EditError(const Uuid& id) : object_id(id) {}
  explicit EditError(const DocumentLimitExceeded& exceeded) : beyond_limit(exceeded) {}
  friend bool operator==(const EditError&, const EditError&) = default;
};

// "object <id> does not exist", or "the document would hold 4239872 faces,
// more than 4194304".
std::string edit_error_text(const EditError& error);

// Entry records of the list kinds. Where two entries name one object, the
// later one wins.
struct ObjectLayerAssignment {
  std::optional<Uuid> layer_id;
  Uuid object_id;
  friend bool operator==(const ObjectLayerAssignment&, const ObjectLayerAssignment&) = default;
};

struct ObjectHierarchyLinks {
  std::vector<Uuid> children_ids;
  Uuid object_id;
  std::optional<Uuid> parent_id;
  friend bool operator==(const ObjectHierarchyLinks&, const ObjectHierarchyLinks&) = default;
};

// `index` is the position in the object list; insertions are made in
// ascending index order, so indices taken from an earlier list restore it.
struct ObjectInsertion {
  SceneObject object;
  std::uint64_t index = 0;
  friend bool operator==(const ObjectInsertion&, const ObjectInsertion&) = default;
};

struct ObjectUvState {
  Mesh mesh;
  UvWorkspace uv_workspace;
  Uuid object_id;
  friend bool operator==(const ObjectUvState&, const ObjectUvState&) = default;
};

struct ObjectTransformEntry {
  Uuid object_id;
  Transform transform{};
  friend bool operator==(const ObjectTransformEntry&, const ObjectTransformEntry&) = default;
};

struct VertexPositionEntry {
  Uuid object_id;
  Uuid vertex_id;
  Vector3 position{};  // object space
  friend bool operator==(const VertexPositionEntry&, const VertexPositionEntry&) = default;
};

struct ObjectMeshEntry {
  Mesh mesh;
  Uuid object_id;
  friend bool operator==(const ObjectMeshEntry&, const ObjectMeshEntry&) = default;
};

struct ObjectMeshPlacement {
  Mesh mesh;
  Uuid object_id;
  Transform transform{};
  Vector3 pivot{};
  friend bool operator==(const ObjectMeshPlacement&, const ObjectMeshPlacement&) = default;
};

struct SubdivisionLevelEntry {
  Uuid object_id;
  std::uint8_t level = 0;  // applied as min(level, 3)
  friend bool operator==(const SubdivisionLevelEntry&, const SubdivisionLevelEntry&) = default;
};

struct ObjectVisibilityEntry {
  bool visible = true;
  Uuid object_id;
  friend bool operator==(const ObjectVisibilityEntry&, const ObjectVisibilityEntry&) = default;
};

struct HiddenFacesEntry {
  IdSet hidden_face_ids;
  Uuid object_id;
  friend bool operator==(const HiddenFacesEntry&, const HiddenFacesEntry&) = default;
};

struct DocumentEdit;

// The 28 kinds, in the order of their numbers (DocumentEditKind).
namespace edit {

struct SetObjectComponents {
  std::optional<SceneComponents> components;  // absent: the object has none
  Uuid object_id;
  friend bool operator==(const SetObjectComponents&, const SetObjectComponents&) = default;
};
struct SetProjectIdentity {
  Uuid document_id;
  friend bool operator==(const SetProjectIdentity&, const SetProjectIdentity&) = default;
};
struct SetProjectMetadata {
  std::string title;
  ProjectMetadata metadata;
  friend bool operator==(const SetProjectMetadata&, const SetProjectMetadata&) = default;
};
// Replaces the scene content; the commit then installs `selection`.
struct MergeProject {
  SceneContent content;
  SelectionState selection;
  friend bool operator==(const MergeProject&, const MergeProject&) = default;
};
struct RestoreSceneContent {
  SceneContent content;
  friend bool operator==(const RestoreSceneContent&, const RestoreSceneContent&) = default;
};
// An empty list installs the default layer.
struct SetSceneLayers {
  std::vector<SceneLayer> layers;
  friend bool operator==(const SetSceneLayers&, const SetSceneLayers&) = default;
};
struct SetObjectLayers {
  std::vector<ObjectLayerAssignment> entries;
  friend bool operator==(const SetObjectLayers&, const SetObjectLayers&) = default;
};
// Installs the links exactly; no hierarchy repair follows.
struct SetHierarchy {
  std::vector<ObjectHierarchyLinks> entries;
  friend bool operator==(const SetHierarchy&, const SetHierarchy&) = default;
};
// Creates `objects`, then installs `materials`.
struct ImportSvg {
  std::vector<ObjectInsertion> objects;
  std::vector<Material> materials;
  friend bool operator==(const ImportSvg&, const ImportSvg&) = default;
};
// Installed normalised; staged transform overrides are dropped.
struct SetAnimation {
  AnimationLibrary library;
  friend bool operator==(const SetAnimation&, const SetAnimation&) = default;
};
struct SetProjectUnit {
  ProjectUnit unit = ProjectUnit::centimeters;
  friend bool operator==(const SetProjectUnit&, const SetProjectUnit&) = default;
};
// Placement values are clamped when installed.
struct SetReferenceImage {
  std::optional<ReferenceImageOverlay> overlay;
  friend bool operator==(const SetReferenceImage&, const SetReferenceImage&) = default;
};
// Installed sanitised.
struct SetRenderSettings {
  RenderSettingsWire settings;
  friend bool operator==(const SetRenderSettings&, const SetRenderSettings&) = default;
};
struct SetObjectUv {
  std::vector<ObjectUvState> entries;
  friend bool operator==(const SetObjectUv&, const SetObjectUv&) = default;
};
// The active material is kept when the new list has it, else becomes the
// first material (none for an empty list).
struct SetMaterials {
  std::vector<Material> materials;
  friend bool operator==(const SetMaterials&, const SetMaterials&) = default;
};
struct SetObjectTransform {
  Uuid object_id;
  Transform transform{};
  friend bool operator==(const SetObjectTransform&, const SetObjectTransform&) = default;
};
struct SetObjectTransforms {
  std::vector<ObjectTransformEntry> entries;
  friend bool operator==(const SetObjectTransforms&, const SetObjectTransforms&) = default;
};
struct SetVertexPositions {
  std::vector<VertexPositionEntry> entries;
  friend bool operator==(const SetVertexPositions&, const SetVertexPositions&) = default;
};
// The history may turn this into SetObjectUv when UV workspaces must follow.
struct SetObjectMeshes {
  std::vector<ObjectMeshEntry> entries;
  friend bool operator==(const SetObjectMeshes&, const SetObjectMeshes&) = default;
};
struct SetMeshesAndTransforms {
  std::vector<ObjectMeshPlacement> entries;
  friend bool operator==(const SetMeshesAndTransforms&, const SetMeshesAndTransforms&) = default;
};
struct SetSubdivisionLevels {
  std::vector<SubdivisionLevelEntry> entries;
  friend bool operator==(const SetSubdivisionLevels&, const SetSubdivisionLevels&) = default;
};
struct SetObjectVisibilities {
  std::vector<ObjectVisibilityEntry> entries;
  friend bool operator==(const SetObjectVisibilities&, const SetObjectVisibilities&) = default;
};
struct SetHiddenFaces {
  std::vector<HiddenFacesEntry> entries;
  friend bool operator==(const SetHiddenFaces&, const SetHiddenFaces&) = default;
};
// Inserts in ascending index order and repairs the hierarchy.
struct CreateObjects {
  std::vector<ObjectInsertion> objects;
  friend bool operator==(const CreateObjects&, const CreateObjects&) = default;
};
// Removes the objects and repairs the hierarchy.
struct DeleteObjects {
  std::vector<Uuid> object_ids;
  friend bool operator==(const DeleteObjects&, const DeleteObjects&) = default;
};
// Members applied in order, all or nothing.
struct Batch {
  std::vector<DocumentEdit> edits;
  friend bool operator==(const Batch&, const Batch&);
};
struct RenameObject {
  std::string name;
  Uuid object_id;
  friend bool operator==(const RenameObject&, const RenameObject&) = default;
};
struct SetObjectVisibility {
  bool visible = true;
  Uuid object_id;
  friend bool operator==(const SetObjectVisibility&, const SetObjectVisibility&) = default;
};

}  // namespace edit

enum class DocumentEditKind : std::uint8_t {
  set_object_components = 0,
  set_project_identity = 1,
  set_project_metadata = 2,
  merge_project = 3,
  restore_scene_content = 4,
  set_scene_layers = 5,
  set_object_layers = 6,
  set_hierarchy = 7,
  import_svg = 8,
  set_animation = 9,
  set_project_unit = 10,
  set_reference_image = 11,
  set_render_settings = 12,
  set_object_uv = 13,
  set_materials = 14,
  set_object_transform = 15,
  set_object_transforms = 16,
  set_vertex_positions = 17,
  set_object_meshes = 18,
  set_meshes_and_transforms = 19,
  set_subdivision_levels = 20,
  set_object_visibilities = 21,
  set_hidden_faces = 22,
  create_objects = 23,
  delete_objects = 24,
  batch = 25,
  rename_object = 26,
  set_object_visibility = 27,
};
inline constexpr std::size_t kDocumentEditKindCount = 28;

struct DocumentEdit {
  using Variant =
      std::variant<edit::SetObjectComponents, edit::SetProjectIdentity, edit::SetProjectMetadata, edit::MergeProject,
                   edit::RestoreSceneContent, edit::SetSceneLayers, edit::SetObjectLayers, edit::SetHierarchy,
                   edit::ImportSvg, edit::SetAnimation, edit::SetProjectUnit, edit::SetReferenceImage,
                   edit::SetRenderSettings, edit::SetObjectUv, edit::SetMaterials, edit::SetObjectTransform,
                   edit::SetObjectTransforms, edit::SetVertexPositions, edit::SetObjectMeshes,
                   edit::SetMeshesAndTransforms, edit::SetSubdivisionLevels, edit::SetObjectVisibilities,
                   edit::SetHiddenFaces, edit::CreateObjects, edit::DeleteObjects, edit::Batch, edit::RenameObject,
                   edit::SetObjectVisibility>;
  Variant value;

  // An empty batch, which changes nothing.
  DocumentEdit() : value(std::in_place_type<edit::Batch>) {}
  template <class Kind>
  requires(!std::is_same_v<std::remove_cvref_t<Kind>, DocumentEdit> && std::is_constructible_v<Variant, Kind&&>)
      DocumentEdit(Kind&& kind)
      : value(std::forward<Kind>(kind)) {}

  DocumentEditKind kind() const { return static_cast<DocumentEditKind>(value.index()); }
  template <class Kind>
  bool is() const {
    return std::holds_alternative<Kind>(value);
  }
  template <class Kind>
  const Kind* get_if() const {
    return std::get_if<Kind>(&value);
  }
  template <class Kind>
  Kind* get_if() {
    return std::get_if<Kind>(&value);
  }

  // Exact structural equality: same kind and every payload field equal.
  // Floats compare by value (NaN equals nothing, +0 equals -0), id sets and
  // maps by content, lists and batch members in order.
  friend bool operator==(const DocumentEdit&, const DocumentEdit&) = default;
};

static_assert(std::variant_size_v<DocumentEdit::Variant> == kDocumentEditKindCount);

namespace edit {
inline bool operator==(const Batch& a, const Batch& b) { return a.edits == b.edits; }
}  // namespace edit

inline bool edits_equal(const DocumentEdit& a, const DocumentEdit& b) { return a == b; }
inline bool transforms_equal(const Transform& a, const Transform& b) { return a == b; }

// The kind's name as written in code ("SetObjectTransform"), for messages
// and test output.
std::string_view document_edit_kind_name(DocumentEditKind kind);

}  // namespace rulka
