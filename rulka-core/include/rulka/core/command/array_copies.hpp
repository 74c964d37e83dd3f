#pragma once
// The Array tool: evenly spaced copies of the selected objects, or of each
// selected object's selected faces, stepped along an offset or turned about
// a world axis. All copies of one run become children of one new empty
// group object and sit on one new layer, both named from "Array".
#include <cstdint>

#include "rulka/base/vector.hpp"
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

struct ArrayOptions {
  // -1 offset mode; otherwise radial mode about the world origin (0), the
  // centre of the selection (1) or the point in `vector` (2).
  std::int32_t centre_kind = -1;
  Vector3 vector{2, 0, 0};   // the step between instances, or the radial centre
  float angle = 1.5707964f;  // radians between instances (radial mode)
  std::uint8_t axis = 2;     // radial axis: 0 X, 1 Y, 2 Z
  friend bool operator==(const ArrayOptions&, const ArrayOptions&) = default;
};

inline constexpr std::int32_t kArrayOffsetMode = -1;
inline constexpr std::uint32_t kMaxArrayInstances = 128;

// Makes min(count, 128) - 1 copies of every selected object (object mode)
// or of its selected faces (face and paint mode), step k placed k steps
// along the offset or turned by k angles. Copies are selected, the first
// active; the group is not. One undo step removes copies, group and layer.
//
// The copies hang under the group, which sits at the world origin: a source
// with a parent is first carried into world space, so its copies keep their
// place instead of losing the parent's transform.
//
// Success without a change for fewer than two instances, another mode,
// non-finite options, no selected object, no selected face (face modes) or
// no face to copy.
[[nodiscard]] EditOutcome commit_array_copies(Document& document, std::uint32_t count, const ArrayOptions& options);

}  // namespace rulka
