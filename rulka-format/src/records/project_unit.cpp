/*
 * Reads and writes a unit of length as its lower-case JSON name, with one name table serving both
 * directions so that what is written can be read back.
 */
#include "rulka/format/records/project_unit.hpp"

#include <array>

#include "records/read_helpers.hpp"

namespace rulka::format {
namespace {

// The position in the table is the enum value: value 2 is written as "meters", and "meters" reads
// back as 2.
constexpr std::array<std::string_view, 4> kNames{"millimeters", "centimeters", "meters", "inches"};

}  // namespace

std::span<const std::string_view> project_unit_names() { return kNames; }

void emit_project_unit(JsonEmitter& out, ProjectUnit unit) { out.string_value(name_of(unit, kNames)); }

JsonValue serialize_project_unit_value(ProjectUnit unit) {
  return build_json_value([&](JsonEmitter& out) { emit_project_unit(out, unit); });
}

std::expected<ProjectUnit, JsonError> deserialize_project_unit(JsonReader& reader) {
  return read_named<ProjectUnit>(reader, kNames);
}

std::expected<std::optional<ProjectUnit>, JsonError> deserialize_optional_project_unit(JsonReader& reader) {
  return read_optional(reader, deserialize_project_unit);
}

}  // namespace rulka::format
