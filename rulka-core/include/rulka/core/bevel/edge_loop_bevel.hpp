#pragma once
// Bevel of selected edges forming closed loops through a quad-like surface:
// each edge becomes a band between offset copies of it in its two faces, and
// the points made at each loop vertex are closed with a fan.
#include <cstdint>
#include <optional>

#include "rulka/core/bevel/bevel_geometry.hpp"

namespace rulka {

// In profile mode the bands get `segments` strips along a rounded profile; in
// subdivision mode one strip whose quads are then subdivided segments - 1
// times. Nothing when a face carries two selected sides, a face touching a
// loop vertex carries none, a selected edge does not have exactly two faces,
// an offset corner would not move, or the assembly refuses. The amount is
// lowered for the whole run to 0.45 of the shortest selected edge and of the
// sides next to them.
std::optional<BevelResult> bevel_edge_loops(const Mesh& mesh, const EdgeKeySet& selected, float amount,
                                            std::uint8_t segments, bool profile_mode);

}  // namespace rulka
