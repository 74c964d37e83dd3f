#pragma once
// Stored form of the symmetry setting: {"axes": ["x", "z"]}. Axes are
// written x, y, z in that order; a reader folds repeated axes into one.
#include <expected>
#include <span>
#include <string_view>

#include "rulka/core/document/project_model.hpp"
#include "rulka/format/record.hpp"

namespace rulka::format {

// "x", "y", "z".
std::span<const std::string_view> symmetry_axis_names();

void emit_symmetry(JsonEmitter& out, const SymmetryState& symmetry);
JsonValue serialize_symmetry_value(const SymmetryState& symmetry);
void serialize_symmetry_axes_field(JsonEmitter& out, std::string_view key, const SymmetryAxisSet& axes);

// Object or one-element array; "axes" defaults to no axes.
std::expected<SymmetryState, JsonError> deserialize_symmetry_state(JsonReader& reader);
std::expected<SymmetryAxis, JsonError> deserialize_symmetry_axis(JsonReader& reader);

}  // namespace rulka::format
