#pragma once
// What the viewport found under the pointer, as the selection operations
// read it.
#include <cstdint>

#include "rulka/base/uuid.hpp"

namespace rulka {

// Kinds follow the selection modes: 0 object (the element id carries
// nothing), 1 vertex, 2 edge, 3 face; 255 means nothing was picked.
struct ViewportPick {
  static constexpr std::uint8_t kObject = 0;
  static constexpr std::uint8_t kVertex = 1;
  static constexpr std::uint8_t kEdge = 2;
  static constexpr std::uint8_t kFace = 3;
  static constexpr std::uint8_t kNothing = 255;
  std::uint8_t kind = kNothing;
  Uuid object_id;
  Uuid element_id;
  friend constexpr bool operator==(const ViewportPick&, const ViewportPick&) = default;
};

}  // namespace rulka
