/*
 * Reads and writes the symmetry state as an object with one "axes" array of axis names. Both
 * directions share kAxisNames, and the reader inserts the axes into the state one at a time.
 */
#include "rulka/format/records/symmetry.hpp"

#include <array>

#include "records/read_helpers.hpp"

namespace rulka::format {
namespace {

// Order pairs each name with a SymmetryAxis value, so it must follow that enum.
constexpr std::array<std::string_view, 3> kAxisNames{"x", "y", "z"};

constexpr std::array kSymmetryFields{FieldSpec{"axes", FieldRule::Defaulted}};
constexpr RecordShape kSymmetryState{"struct SymmetryState", "struct SymmetryState with 1 element", kSymmetryFields};

void serialize_symmetry_axes_field(JsonEmitter& out, std::string_view key, const SymmetryAxisSet& axes) {
  out.key(key);
  out.begin_array();
  for (SymmetryAxis axis : axes.members()) out.string_value(name_of(axis, kAxisNames));
  out.end_array();
}

}  // namespace

void emit_symmetry(JsonEmitter& out, const SymmetryState& symmetry) {
  out.begin_object();
  serialize_symmetry_axes_field(out, "axes", symmetry.axes);
  out.end_object();
}

namespace {

std::expected<SymmetryAxis, JsonError> deserialize_symmetry_axis(JsonReader& reader) {
  return read_named<SymmetryAxis>(reader, kAxisNames);
}

}  // namespace

std::expected<SymmetryState, JsonError> deserialize_symmetry_state(JsonReader& reader) {
  SymmetryState state;
  // There is one field, so the index is ignored. A missing "axes" leaves the set as the default
  // state has it.
  auto result = read_record(reader, kSymmetryState, [&](std::size_t, JsonReader& r) {
    return read_seq(r, [&](JsonReader& element) -> std::expected<void, JsonError> {
      auto axis = deserialize_symmetry_axis(element);
      // An unknown name fails the whole read, and the axes inserted so far are dropped with the
      // local state.
      if (!axis) return std::unexpected(axis.error());
      state.axes.insert(*axis);
      return {};
    });
  });
  if (!result) return std::unexpected(result.error());
  return state;
}

}  // namespace rulka::format
