#pragma once
// Stored form of the symmetry setting: {"axes": ["x", "z"]}. Axes are
// written x, y, z in that order; a reader folds repeated axes into one.
#include <expected>
#include <span>
#include <string_view>

#include "rulka/core/document/project_model.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format {

void emit_symmetry(JsonEmitter& out, const SymmetryState& symmetry);

// Object or one-element array; "axes" defaults to no axes.
std::expected<SymmetryState, JsonError> deserialize_symmetry_state(JsonReader& reader);

}  // namespace rulka::format
