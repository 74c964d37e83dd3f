#pragma once
// Stored form of the project unit: its name, "millimeters", "centimeters",
// "meters" or "inches", exactly (no other spellings or abbreviations).
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "rulka/core/document/project_model.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format {

// In value order.
std::span<const std::string_view> project_unit_names();

void emit_project_unit(JsonEmitter& out, ProjectUnit unit);
JsonValue serialize_project_unit_value(ProjectUnit unit);

std::expected<ProjectUnit, JsonError> deserialize_project_unit(JsonReader& reader);
// Null gives none.
std::expected<std::optional<ProjectUnit>, JsonError> deserialize_optional_project_unit(JsonReader& reader);

}  // namespace rulka::format
