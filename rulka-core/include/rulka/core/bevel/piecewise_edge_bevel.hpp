#pragma once
// Edges chamfered one after the other with the band builder, each on the
// previous result. An edge an earlier band split is found again as the pieces
// lying on its segment and chamfered piece by piece along it.
#include <cstdint>
#include <optional>
#include <span>

#include "rulka/core/bevel/bevel_geometry.hpp"

namespace rulka {

// The final mesh with every band face made on the way; nothing when no piece
// could be chamfered or an edge names a vertex the mesh lacks. A piece the
// band builder refuses is skipped.
std::optional<BevelResult> bevel_edges_piecewise(const Mesh& mesh, std::span<const Edge> edges, float amount,
                                                 std::uint8_t segments);

}  // namespace rulka
