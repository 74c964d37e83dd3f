#pragma once
// Stored form of a scene object's components: camera, light, aim, property
// keys and named extensions.
//
// Writing: "propertyKeys" only when there are keys; "camera", "light" and
// "aim" always, null when absent; "extensions" always ({} when none), one
// member per name. Reading: SceneComponents, SceneCamera and SceneLight have
// no required member (absent members take the struct defaults, so {} and []
// read); an aim requires "targetID"; an extension requires "version" and
// "payload" (null is a present payload); a property key requires "clipID"
// and "frame", and its array form must hold all five elements. A name given
// twice inside "extensions" or "nodeReferences" keeps its later value.
// Values are not compared or clamped.
//
// The file writer stores a non-finite camera or light number as its default.
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "rulka/core/document/scene_components.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format {

void emit_scene_components(JsonEmitter& out, const SceneComponents& components);
void emit_scene_camera(JsonEmitter& out, const SceneCamera& camera);
void emit_scene_light(JsonEmitter& out, const SceneLight& light);
void emit_scene_property_key(JsonEmitter& out, const ScenePropertyKey& key);

std::expected<SceneComponents, JsonError> deserialize_scene_components(JsonReader& reader);
// Null gives none.
std::expected<std::optional<SceneComponents>, JsonError> deserialize_optional_scene_components(JsonReader& reader);
std::expected<SceneCamera, JsonError> deserialize_scene_camera(JsonReader& reader);
std::expected<SceneLight, JsonError> deserialize_scene_light(JsonReader& reader);
std::expected<SceneExtension, JsonError> deserialize_scene_extension(JsonReader& reader);
std::expected<ScenePropertyKey, JsonError> deserialize_scene_property_key(JsonReader& reader);

}  // namespace rulka::format
