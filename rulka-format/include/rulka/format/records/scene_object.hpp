#pragma once
// Stored form of a scene object. "id", "name" and "transform" are required;
// absent members read as: no components, layer or parent; pivot (0, 0, 0);
// an empty mesh with a fresh id; no children or hidden faces; visible;
// subdivision level 0 (a stored level is clamped into 0..3); no quick
// palette (null and absent alike; [] is an empty palette); unlocked; an
// empty UV workspace. "components" is written only when present; the other
// optional members are written as null. Hidden faces are written in
// ascending id order.
//
// The file writer stores non-finite transform and pivot numbers as the
// identity's (position and rotation 0, scale 1, pivot 0), and a mesh with
// non-finite positions, uvs or creases with those values at 0.
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "rulka/core/document/scene_object.hpp"
#include "rulka/format/records/record.hpp"
#include "rulka/format/records/uv_workspace.hpp"

namespace rulka::format {

void emit_scene_object(JsonEmitter& out, const SceneObject& object);
// As above with `mesh` and `workspace` in place of the object's own (the
// package writes an empty mesh and the synchronised workspace).
void emit_scene_object_with(JsonEmitter& out, const SceneObject& object, const Mesh& mesh,
                            const UvWorkspace& workspace);
void serialize_scene_object_list_field(JsonEmitter& out, std::string_view key, std::span<const SceneObject> objects);

// `budget` is shared by every object of one document (see AtlasTexelBudget).
std::expected<SceneObject, JsonError> deserialize_scene_object(JsonReader& reader, AtlasTexelBudget& budget);
std::expected<SceneObject, JsonError> deserialize_scene_object(JsonReader& reader);
std::expected<std::vector<SceneObject>, JsonError> visit_scene_object_seq(JsonReader& reader, AtlasTexelBudget& budget);
std::expected<std::vector<SceneObject>, JsonError> visit_scene_object_seq(JsonReader& reader);

}  // namespace rulka::format
