#pragma once
// A paint click in the viewport with the face or object scope.
#include <cstdint>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/command/viewport_pick.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// The interface's paint-click scope.
enum class PaintScope : std::uint8_t { brush = 0, face = 1, object = 2 };

// With an active material, a face pick and the face or object scope: the
// picked face (or every face of its object) takes the active material and
// loses its paint, as one undo step, and becomes the paint-mode selection
// (the face active with the face scope; no face with the object scope).
// Anything else changes nothing; an object that is gone fails with its id.
[[nodiscard]] EditOutcome apply_material_at_pick(Document& document, const ViewportPick& pick, PaintScope scope);

}  // namespace rulka
