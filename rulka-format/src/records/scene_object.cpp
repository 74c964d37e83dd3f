/*
 * Reads and writes whole scene objects, alone or as lists. Writing goes through
 * emit_scene_object_with, which has one small lambda per field and calls them in one of two
 * orders, depending on whether the emitter produces the stored form. Reading goes through
 * read_record with a field table whose indexes are cast to ObjectField. A single AtlasTexelBudget
 * is handed by reference to each UV workspace read in a list, so the objects of that list draw on
 * one shared budget.
 */
#include "rulka/format/records/scene_object.hpp"

#include <algorithm>
#include <array>

#include "records/read_helpers.hpp"
#include "records/storable.hpp"
#include "rulka/format/records/scene_components.hpp"
#include "rulka/format/schema/geometry_records.hpp"

namespace rulka::format {
namespace {

using R = FieldRule;

// Values are positions in kObjectFields, so both lists must keep the same order: "transform" is
// entry 4 and kTransform is 4. A field inserted in just one of them would send every later value
// to the wrong case.
enum ObjectField : std::size_t {
  kComponents,
  kLayerId,
  kId,
  kName,
  kTransform,
  kPivot,
  kMesh,
  kParentId,
  kChildrenIds,
  kIsVisible,
  kHiddenFaceIds,
  kSubdivisionLevel,
  kQuickPaletteMaterialIds,
  kIsQuickPaletteLocked,
  kUvWorkspace,
};

constexpr std::array kObjectFields{
    FieldSpec{"components", R::Defaulted},
    FieldSpec{"layerID", R::Defaulted},
    FieldSpec{"id"},
    FieldSpec{"name"},
    FieldSpec{"transform"},
    FieldSpec{"pivot", R::Defaulted},
    FieldSpec{"mesh", R::Defaulted},
    FieldSpec{"parentID", R::Defaulted},
    FieldSpec{"childrenIDs", R::Defaulted},
    FieldSpec{"isVisible", R::Defaulted},
    FieldSpec{"hiddenFaceIDs", R::Defaulted},
    FieldSpec{"subdivisionLevel", R::Defaulted},
    FieldSpec{"quickPaletteMaterialIDs", R::Defaulted},
    FieldSpec{"isQuickPaletteLocked", R::Defaulted},
    FieldSpec{"uvWorkspace", R::Defaulted},
};
constexpr RecordShape kSceneObject{"struct SceneObject", "struct SceneObject with 15 elements", kObjectFields};

constexpr std::uint8_t kMaxSubdivisionLevel = 3;

// Transform is a required member, so its fallbacks are the neutral ones: 0 for position and
// rotation, 1 for scale. In stored form a scale of (NaN, 2, 2) becomes (1, 2, 2); a fallback of 0
// would flatten the object.
Transform storable_transform(const JsonEmitter& out, const Transform& t) {
  return Transform{
      storable(out, t.position, Vector3{}),
      EulerRotation{storable(out, t.rotation.x, 0), storable(out, t.rotation.y, 0), storable(out, t.rotation.z, 0)},
      storable(out, t.scale, Vector3{1, 1, 1}),
  };
}

// Reads a wide integer first, so that a number too large for a byte is clamped instead of
// wrapping. 7 becomes 3 and -1 becomes 0, each leaving a RepairedValue note; 2 passes without one.
// Text that is not such an integer is still an error.
std::expected<std::uint8_t, JsonError> read_subdivision_level(JsonReader& reader) {
  auto level = read_i64(reader);
  if (!level) return std::unexpected(level.error());
  const std::int64_t clamped = std::clamp<std::int64_t>(*level, 0, kMaxSubdivisionLevel);
  if (clamped != *level) reader.note(ReadNote::Kind::RepairedValue, "struct SceneObject", "subdivisionLevel");
  return static_cast<std::uint8_t>(clamped);
}

void serialize_subdivision_level_field(JsonEmitter& out, std::string_view key, std::uint8_t level) {
  serialize_u64_field(out, key, level);
}

// Null when the object has no quick palette.
void serialize_quick_palette_ids_field(JsonEmitter& out, std::string_view key,
                                       const std::optional<std::vector<Uuid>>& ids) {
  // An empty list and a missing one differ: the first is written as a list, the second as null,
  // and read_optional keeps them apart on the way back.
  if (ids) {
    serialize_id_list_field(out, key, *ids);
  } else {
    out.key(key);
    out.null_value();
  }
}

}  // namespace

void emit_scene_object(JsonEmitter& out, const SceneObject& object) {
  emit_scene_object_with(out, object, object.mesh, object.uv_workspace);
}

// Takes the mesh and workspace from the arguments and ignores the object's own, so a caller can
// write replacements without copying the object.
void emit_scene_object_with(JsonEmitter& out, const SceneObject& object, const Mesh& mesh,
                            const UvWorkspace& workspace) {
  out.begin_object();
  const auto components = [&] {
    // Leaves the key out when there are no components, which reads back as an empty optional.
    if (!object.components) return;
    out.key("components");
    emit_scene_components(out, *object.components);
  };
  const auto layer = [&] { serialize_optional_id_field(out, "layerID", object.layer_id); };
  const auto id = [&] { serialize_id_field(out, "id", object.id); };
  const auto name = [&] { serialize_text_field(out, "name", object.name); };
  const auto transform = [&] {
    serialize_transform_field(out, "transform", storable_transform(out, object.transform));
  };
  const auto pivot = [&] { serialize_storable_vector3_field(out, "pivot", object.pivot, Vector3{}); };
  const auto mesh_field = [&] {
    // The order of the tests saves work: outside the stored form the mesh is not scanned at all,
    // and a finite mesh is written without a copy. Only a stored mesh with a non-finite float pays
    // for finite_mesh.
    if (!out.stored_form() || mesh_is_finite(mesh)) {
      serialize_mesh_field(out, "mesh", mesh);
    } else {
      serialize_mesh_field(out, "mesh", finite_mesh(mesh));
    }
  };
  const auto parent = [&] { serialize_optional_id_field(out, "parentID", object.parent_id); };
  const auto children = [&] { serialize_id_list_field(out, "childrenIDs", object.children_ids); };
  const auto visible = [&] { serialize_bool_field(out, "isVisible", object.is_visible); };
  const auto hidden = [&] { serialize_id_set_field(out, "hiddenFaceIDs", object.hidden_face_ids); };
  const auto level = [&] { serialize_subdivision_level_field(out, "subdivisionLevel", object.subdivision_level); };
  const auto palette = [&] {
    serialize_quick_palette_ids_field(out, "quickPaletteMaterialIDs", object.quick_palette_material_ids);
  };
  const auto locked = [&] { serialize_bool_field(out, "isQuickPaletteLocked", object.is_quick_palette_locked); };
  const auto uv = [&] { serialize_uv_workspace_field(out, "uvWorkspace", workspace); };
  if (out.stored_form()) {
    // In key order, as the stored form sorts them: the object's text (its
    // UV maps, as large as its mesh) then goes out as it is written instead
    // of waiting in memory to be sorted when the object closes.
    out.keys_in_order();
    // Sorted by the JSON keys, not by the lambda names: "isQuickPaletteLocked" precedes
    // "isVisible", and level() comes late because its key is "subdivisionLevel". A new field has
    // to be slotted in by its key here and also added to the other branch.
    children();
    components();
    hidden();
    id();
    locked();
    visible();
    layer();
    mesh_field();
    name();
    parent();
    pivot();
    palette();
    level();
    transform();
    uv();
  } else {
    // Follows the order of kObjectFields.
    components();
    layer();
    id();
    name();
    transform();
    pivot();
    mesh_field();
    parent();
    children();
    visible();
    hidden();
    level();
    palette();
    locked();
    uv();
  }
  out.end_object();
}

void serialize_scene_object_list_field(JsonEmitter& out, std::string_view key, std::span<const SceneObject> objects) {
  out.key(key);
  out.begin_array();
  for (const SceneObject& object : objects) emit_scene_object(out, object);
  out.end_array();
}

// The budget belongs to the caller and is passed on to deserialize_uv_workspace, so use by earlier
// objects carries over into this one.
std::expected<SceneObject, JsonError> deserialize_scene_object(JsonReader& reader, AtlasTexelBudget& budget) {
  SceneObject object;  // visible, unlocked, level 0, empty workspace
  auto given =
      read_record(reader, kSceneObject, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
        switch (static_cast<ObjectField>(field)) {
          case kComponents: return store(object.components, deserialize_optional_scene_components(r));
          case kLayerId: return store(object.layer_id, deserialize_optional_uuid(r));
          case kId: return store(object.id, read_uuid(r));
          case kName: return store(object.name, read_text(r));
          case kTransform: return store(object.transform, deserialize_transform(r));
          case kPivot: return store(object.pivot, deserialize_vector3(r));
          case kMesh: return store(object.mesh, deserialize_mesh(r));
          case kParentId: return store(object.parent_id, deserialize_optional_uuid(r));
          case kChildrenIds: return store(object.children_ids, visit_uuid_seq(r));
          case kIsVisible: return store(object.is_visible, read_bool(r));
          case kHiddenFaceIds: return store(object.hidden_face_ids, visit_uuid_set(r));
          case kSubdivisionLevel: return store(object.subdivision_level, read_subdivision_level(r));
          case kQuickPaletteMaterialIds:
            return store(object.quick_palette_material_ids, read_optional(r, visit_uuid_seq));
          case kIsQuickPaletteLocked: return store(object.is_quick_palette_locked, read_bool(r));
          case kUvWorkspace: return store(object.uv_workspace, deserialize_uv_workspace(r, budget));
        }
        // Each enumerator returns from the switch, so this is reached only by an index outside
        // ObjectField; skipping the value keeps the reader in step.
        return r.skip_value();
      });
  if (!given) return std::unexpected(given.error());
  // A missing mesh is replaced by new_empty_mesh() rather than left as the default member. The
  // test uses the record of given fields, so a mesh that was present but empty is kept as read.
  if (!field_given(*given, kMesh)) object.mesh = new_empty_mesh();
  return object;
}

// Starts a fresh budget for this one object. Calling it in a loop would give each object its own,
// unlike visit_scene_object_seq.
std::expected<SceneObject, JsonError> deserialize_scene_object(JsonReader& reader) {
  AtlasTexelBudget budget;
  return deserialize_scene_object(reader, budget);
}

std::expected<std::vector<SceneObject>, JsonError> visit_scene_object_seq(JsonReader& reader,
                                                                          AtlasTexelBudget& budget) {
  return read_list<SceneObject>(reader, [&](JsonReader& r) { return deserialize_scene_object(r, budget); });
}

std::expected<std::vector<SceneObject>, JsonError> visit_scene_object_seq(JsonReader& reader) {
  AtlasTexelBudget budget;
  return visit_scene_object_seq(reader, budget);
}

}  // namespace rulka::format
