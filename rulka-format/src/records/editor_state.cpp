/*
 * Turns the editor state (camera, grid, selection and active tool) into a JSON value and back, and
 * notes members it does not know. Writing goes through a JsonEmitter wrapped by build_json_value,
 * while reading works on a finished JsonValue with read_record_value. The field tables serve both
 * the readers, whose case numbers are table positions, and the search for unknown keys. Reading
 * starts from default_editor_state, so missing members marked Defaulted keep its values, except
 * inside a stored selection.
 */
#include "rulka/format/records/editor_state.hpp"

#include <algorithm>
#include <array>

#include "records/read_helpers.hpp"
#include "records/storable.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/format/records/record_value.hpp"
#include "rulka/format/schema/geometry_records.hpp"

namespace rulka::format {
namespace {

using R = FieldRule;

// Position equals the number of the ComponentSelectionMode enumerator: value_named casts the index
// it finds straight to the enum. New names must go where their enumerator stands.
constexpr std::array<std::string_view, 7> kModeNames{"object", "vertex", "edge", "face", "paint", "camera", "scene"};
constexpr std::array<std::string_view, 2> kProjectionNames{"perspective", "isometric"};

// Indexed by command id: the command identifiers, except five UV tools that
// project files spell with "Uv".
const std::array<std::string_view, kCommandIdCount> kToolNames = [] {
  // Filled from get_command_identifier for each id, so a new command gets its name without an edit
  // here. The array holds views only, so the identifier text has to outlive it.
  std::array<std::string_view, kCommandIdCount> names{};
  for (std::size_t id = 0; id < names.size(); ++id) names[id] = get_command_identifier(static_cast<CommandId>(id));
  // These have to follow the loop, which would otherwise overwrite them. The same table is used
  // for writing and reading activeTool, so both directions use the "Uv" spelling.
  names[static_cast<std::size_t>(CommandId::rotate_uv_90)] = "rotateUv90";
  names[static_cast<std::size_t>(CommandId::reset_uv)] = "resetUv";
  names[static_cast<std::size_t>(CommandId::fit_uv_to_face)] = "fitUvToFace";
  names[static_cast<std::size_t>(CommandId::copy_uv)] = "copyUv";
  names[static_cast<std::size_t>(CommandId::paste_uv)] = "pasteUv";
  return names;
}();

// Every part may be missing; deserialize_editor_state_value then leaves that part as
// default_editor_state gave it.
constexpr std::array kEditorFields{FieldSpec{"camera", R::Defaulted}, FieldSpec{"grid", R::Defaulted},
                                   FieldSpec{"selection", R::Defaulted}, FieldSpec{"activeTool", R::Defaulted}};
constexpr RecordShape kEditorState{"struct EditorState", "struct EditorState with 4 elements", kEditorFields};

// The positions are the case numbers in deserialize_camera_state_value, and
// note_unknown_editor_state_keys takes the known camera members from here as well. A new field
// added here needs its own case, or the default branch would store it as the orthographic scale.
constexpr std::array kCameraFields{
    FieldSpec{"projection", R::Defaulted}, FieldSpec{"target", R::Defaulted},
    FieldSpec{"distance", R::Defaulted},   FieldSpec{"yaw", R::Defaulted},
    FieldSpec{"pitch", R::Defaulted},      FieldSpec{"orthographicScale", R::Defaulted},
};
constexpr RecordShape kCameraState{"struct CameraState", "struct CameraState with 6 elements", kCameraFields};

constexpr std::array kGridFields{FieldSpec{"subdivisions", R::Defaulted},
                                 FieldSpec{"rotationSnapDegrees", R::Defaulted}, FieldSpec{"isVisible", R::Defaulted}};
constexpr RecordShape kGridState{"struct GridState", "struct GridState with 3 elements", kGridFields};

// The third entry is a second spelling accepted for the same field, so "objectIDs" and "objectIds"
// both lead to case 1. mode has neither a second spelling nor the Defaulted mark.
constexpr std::array kSelectionFields{
    FieldSpec{"mode"},
    FieldSpec{"objectIds", R::Defaulted, "objectIDs"},
    FieldSpec{"activeObjectId", R::Defaulted, "activeObjectID"},
    FieldSpec{"vertexIds", R::Defaulted, "vertexIDs"},
    FieldSpec{"activeVertexId", R::Defaulted, "activeVertexID"},
    FieldSpec{"edgeIds", R::Defaulted, "edgeIDs"},
    FieldSpec{"activeEdgeId", R::Defaulted, "activeEdgeID"},
    FieldSpec{"faceIds", R::Defaulted, "faceIDs"},
    FieldSpec{"activeFaceId", R::Defaulted, "activeFaceID"},
};
constexpr RecordShape kSelectionState{"struct SelectionState", "struct SelectionState with 9 elements",
                                      kSelectionFields};

// Finds the value's name in the list and casts its index to the enum. That is right only while the
// enumerators count up from 0 without gaps, in the order of the names. A value that value_enum
// refuses comes back as its error.
template <class Enum>
std::expected<Enum, JsonError> value_named(const JsonValue& value, std::span<const std::string_view> names) {
  auto index = value_enum(value, names);
  if (!index) return std::unexpected(index.error());
  return static_cast<Enum>(*index);
}

void emit_camera(JsonEmitter& out, const CameraState& camera) {
  const CameraState defaults;
  out.begin_object();
  serialize_text_field(out, "projection", name_of(camera.projection, kProjectionNames));
  serialize_vector3_field(out, "target", storable(out, camera.target, defaults.target));
  serialize_f32_field(out, "distance", storable(out, camera.distance, defaults.distance));
  serialize_f32_field(out, "yaw", storable(out, camera.yaw, defaults.yaw));
  serialize_f32_field(out, "pitch", storable(out, camera.pitch, defaults.pitch));
  serialize_f32_field(out, "orthographicScale", storable(out, camera.orthographic_scale, defaults.orthographic_scale));
  out.end_object();
}

void emit_grid(JsonEmitter& out, const GridState& grid) {
  const GridState defaults;
  out.begin_object();
  // An unsigned integer has no infinity or NaN, so unlike the snap angle below it needs no
  // storable.
  serialize_u32_field(out, "subdivisions", grid.subdivisions);
  serialize_f32_field(out, "rotationSnapDegrees",
                      storable(out, grid.rotation_snap_degrees, defaults.rotation_snap_degrees));
  serialize_bool_field(out, "isVisible", grid.is_visible);
  out.end_object();
}

// Writes the first spelling of each key, so a selection read with "objectIDs" is written back with
// "objectIds". The names must stay equal to the first column of kSelectionFields, or the reader
// would not find them.
void emit_selection(JsonEmitter& out, const SelectionState& selection) {
  out.begin_object();
  serialize_text_field(out, "mode", name_of(selection.mode, kModeNames));
  serialize_id_set_field(out, "objectIds", selection.object_ids);
  serialize_optional_id_field(out, "activeObjectId", selection.active_object_id);
  serialize_id_set_field(out, "vertexIds", selection.vertex_ids);
  serialize_optional_id_field(out, "activeVertexId", selection.active_vertex_id);
  serialize_id_set_field(out, "edgeIds", selection.edge_ids);
  serialize_optional_id_field(out, "activeEdgeId", selection.active_edge_id);
  serialize_id_set_field(out, "faceIds", selection.face_ids);
  serialize_optional_id_field(out, "activeFaceId", selection.active_face_id);
  out.end_object();
}

}  // namespace

// The index of a name in the returned span is its command id. The span points into the static
// table, so callers need not copy it.
std::span<const std::string_view> rulka_tool_names() { return kToolNames; }

namespace {

void emit_editor_state(JsonEmitter& out, const EditorState& state) {
  out.begin_object();
  // key only announces the member; the emit call straight after it must write exactly one value,
  // here a whole object.
  out.key("camera");
  emit_camera(out, state.camera);
  out.key("grid");
  emit_grid(out, state.grid);
  out.key("selection");
  emit_selection(out, state.selection);
  serialize_text_field(out, "activeTool", name_of(state.active_tool, kToolNames));
  out.end_object();
}

}  // namespace

// Runs the emitter code to build a JsonValue, so the layout of the state is described in one
// place, emit_editor_state.
JsonValue serialize_editor_state_value(const EditorState& state) {
  return build_json_value([&](JsonEmitter& out) { emit_editor_state(out, state); });
}

namespace {

std::expected<CameraState, JsonError> deserialize_camera_state_value(const JsonValue& value) {
  // A stored camera with only "yaw" takes its yaw from the text and everything else from the
  // default editor state. Members overwrite this copy as they are read.
  CameraState camera = default_editor_state().camera;
  auto result = read_record_value(
      value, kCameraState, [&](std::size_t field, const JsonValue& v) -> std::expected<void, JsonError> {
        switch (field) {
          case 0: return store(camera.projection, value_named<CameraProjection>(v, kProjectionNames));
          case 1: return store(camera.target, vector3_from_value(v));
          case 2: return store(camera.distance, value_f32(v));
          case 3: return store(camera.yaw, value_f32(v));
          case 4: return store(camera.pitch, value_f32(v));
          default: return store(camera.orthographic_scale, value_f32(v));
        }
      });
  if (!result) return std::unexpected(result.error());
  return camera;
}

std::expected<GridState, JsonError> deserialize_grid_state_value(const JsonValue& value) {
  // Same approach as for the camera: the default grid first, then the stored members on top.
  GridState grid = default_editor_state().grid;
  auto result = read_record_value(value, kGridState,
                                  [&](std::size_t field, const JsonValue& v) -> std::expected<void, JsonError> {
                                    switch (field) {
                                      case 0: return store(grid.subdivisions, value_u32(v));
                                      case 1: return store(grid.rotation_snap_degrees, value_f32(v));
                                      default: return store(grid.is_visible, value_bool(v));
                                    }
                                  });
  if (!result) return std::unexpected(result.error());
  return grid;
}

}  // namespace

std::expected<SelectionState, JsonError> deserialize_selection_state_value(const JsonValue& value) {
  // Starts from a new SelectionState, not from the selection in default_editor_state. A state
  // without a selection member keeps the default one, but a stored selection with only a mode has
  // the rest as SelectionState initialises it.
  SelectionState selection;
  auto result = read_record_value(
      value, kSelectionState, [&](std::size_t field, const JsonValue& v) -> std::expected<void, JsonError> {
        switch (field) {
          case 0: return store(selection.mode, value_named<ComponentSelectionMode>(v, kModeNames));
          // Id lists are read as sets and the active id on its own; nothing here checks that the
          // active id is among the ids listed.
          case 1: return store(selection.object_ids, value_uuid_set(v));
          case 2: return store(selection.active_object_id, value_optional_uuid(v));
          case 3: return store(selection.vertex_ids, value_uuid_set(v));
          case 4: return store(selection.active_vertex_id, value_optional_uuid(v));
          case 5: return store(selection.edge_ids, value_uuid_set(v));
          case 6: return store(selection.active_edge_id, value_optional_uuid(v));
          case 7: return store(selection.face_ids, value_uuid_set(v));
          default: return store(selection.active_face_id, value_optional_uuid(v));
        }
      });
  if (!result) return std::unexpected(result.error());
  return selection;
}

namespace {

// Used only to spot unknown members of the camera target; reading the vector itself is done by
// vector3_from_value.
constexpr std::array kTargetFields{FieldSpec{"x"}, FieldSpec{"y"}, FieldSpec{"z"}};
constexpr RecordShape kTarget{"struct Vector3", "struct Vector3 with 3 elements", kTargetFields};

// The members of `value`, when it is an object, that `shape` does not know.
const JsonObject* note_unknown_keys(const JsonValue& value, const RecordShape& shape, std::vector<ReadNote>& notes,
                                    std::size_t& dropped) {
  const auto* object = std::get_if<JsonObject>(&value.value);
  // Anything but an object has no members to note. The null result also tells the caller that
  // there is nothing to descend into.
  if (object == nullptr) return nullptr;
  for (const auto& [key, member] : *object) {
    // A member counts as known under either spelling. The test for an empty alternate_key keeps
    // fields without a second spelling from matching a member whose key is empty.
    const bool known = std::ranges::any_of(shape.fields, [&](const FieldSpec& field) {
      return field.key == key || (!field.alternate_key.empty() && field.alternate_key == key);
    });
    // A note does not stop the walk or the read. notes and dropped are handed on together, so all
    // records share one list and one counter.
    if (!known) add_read_note(notes, dropped, ReadNote::Kind::SkippedKey, shape.type_text, key);
  }
  return object;
}

}  // namespace

// Looks inside camera, its target, grid and selection, but does not judge the top-level members
// themselves. For a camera of {"zoom": 1, "target": {"w": 0}} it adds two notes: "zoom" under
// struct CameraState and "w" under struct Vector3.
void note_unknown_editor_state_keys(const JsonObject& members, std::vector<ReadNote>& notes, std::size_t& dropped) {
  if (const auto camera = members.find("camera"); camera != members.end()) {
    // The target is nested one level deeper, so it can be examined only when the camera really is
    // an object.
    if (const JsonObject* fields = note_unknown_keys(camera->second, kCameraState, notes, dropped)) {
      if (const auto target = fields->find("target"); target != fields->end()) {
        note_unknown_keys(target->second, kTarget, notes, dropped);
      }
    }
  }
  if (const auto grid = members.find("grid"); grid != members.end()) {
    note_unknown_keys(grid->second, kGridState, notes, dropped);
  }
  if (const auto selection = members.find("selection"); selection != members.end()) {
    note_unknown_keys(selection->second, kSelectionState, notes, dropped);
  }
}

std::expected<EditorState, JsonError> deserialize_editor_state_value(const JsonValue& value) {
  // The base for whatever is missing. A part that is present is replaced whole by its own reader's
  // result, which has already filled its gaps, so no merging is needed here.
  EditorState state = default_editor_state();
  auto result = read_record_value(value, kEditorState,
                                  [&](std::size_t field, const JsonValue& v) -> std::expected<void, JsonError> {
                                    switch (field) {
                                      case 0: return store(state.camera, deserialize_camera_state_value(v));
                                      case 1: return store(state.grid, deserialize_grid_state_value(v));
                                      case 2: return store(state.selection, deserialize_selection_state_value(v));
                                      // Looks the name up in kToolNames, where the index is the
                                      // command id. An error here fails the whole editor state; it
                                      // does not fall back to the default tool.
                                      default: return store(state.active_tool, value_named<CommandId>(v, kToolNames));
                                    }
                                  });
  if (!result) return std::unexpected(result.error());
  return state;
}

}  // namespace rulka::format
