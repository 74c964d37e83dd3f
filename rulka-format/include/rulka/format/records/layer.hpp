#pragma once
// Stored form of a scene layer: "id", "name" and "isVisible", all required.
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "rulka/core/document/scene_layer.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format {

void emit_scene_layer(JsonEmitter& out, const SceneLayer& layer);
void serialize_scene_layer_list_field(JsonEmitter& out, std::string_view key, std::span<const SceneLayer> layers);

std::expected<SceneLayer, JsonError> deserialize_scene_layer(JsonReader& reader);
std::expected<std::vector<SceneLayer>, JsonError> visit_scene_layer_seq(JsonReader& reader);

}  // namespace rulka::format
