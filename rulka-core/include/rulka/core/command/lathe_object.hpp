#pragma once
// The Lathe tool's create button: the drawn profile revolved into a new
// object.
#include <cstdint>
#include <span>

#include "rulka/base/vector.hpp"
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// Revolves the profile points (radius, height; the first is the bottom end)
// about Y into a new object named from "Lathe", appended after the last
// object, selected and active. The Lathe tool stays active so the next
// profile can be drawn at once. Fewer than two points, or a profile that
// makes no face, is success without a change.
[[nodiscard]] EditOutcome create_lathe_array_object(Document& document, std::span<const Vector2> profile,
                                                    std::uint16_t segments, std::uint8_t profile_subdivisions,
                                                    bool bottom_cap, bool top_cap);

}  // namespace rulka
