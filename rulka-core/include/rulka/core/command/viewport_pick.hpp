#pragma once
// What the viewport found under the pointer, as the selection operations
// read it.
#include <cstdint>

#include "rulka/base/uuid.hpp"
#include "rulka/core/document/selection.hpp"

namespace rulka {

// For an object pick the element id carries nothing.
struct ViewportPick {
  // Numbered as the selection modes they select in.
  enum class Kind : std::uint8_t { object = 0, vertex = 1, edge = 2, face = 3, nothing = 255 };
  Kind kind = Kind::nothing;
  Uuid object_id;
  Uuid element_id;
  friend constexpr bool operator==(const ViewportPick&, const ViewportPick&) = default;
};

// The kind a mode selects: vertex, edge, face (face and paint), nothing
// (camera) or object (the rest).
constexpr ViewportPick::Kind pick_kind_for_mode(SelectionMode mode) {
  switch (mode) {
    case SelectionMode::vertex: return ViewportPick::Kind::vertex;
    case SelectionMode::edge: return ViewportPick::Kind::edge;
    case SelectionMode::face:
    case SelectionMode::paint: return ViewportPick::Kind::face;
    case SelectionMode::camera: return ViewportPick::Kind::nothing;
    default: return ViewportPick::Kind::object;
  }
}

}  // namespace rulka
