#pragma once
// Stored form of a material. "id", "name" and "color" are required; "family"
// defaults to "matte", "roughness" to 0.55 and the other numbers to 0.
// Numbers and colour channels are kept as read, without clamping. All nine
// keys are always written.
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "rulka/core/document/material.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format {

// "matte", "plastic", "metal", "glass", "wax", "emission": in value order.
std::span<const std::string_view> material_family_names();
std::string_view material_family_name(MaterialFamily family);

void emit_material(JsonEmitter& out, const Material& material);
void serialize_material_list_field(JsonEmitter& out, std::string_view key, std::span<const Material> materials);

std::expected<Material, JsonError> deserialize_material(JsonReader& reader);
std::expected<std::vector<Material>, JsonError> visit_material_seq(JsonReader& reader);

}  // namespace rulka::format
