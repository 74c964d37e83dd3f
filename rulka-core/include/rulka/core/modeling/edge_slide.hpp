#pragma once
// Edge Slide: selected edge chains and loops travel across the surface
// towards a neighbouring loop, each vertex along one of its rail edges.
#include <cstddef>
#include <expected>
#include <string_view>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/project_model.hpp"

namespace rulka {

enum class EdgeSlideError {
  factor_too_small,  // |factor| at most 1e-4 after clamping, or not a number
  no_edges,          // no selected edge with two vertex ids
  nothing_slid,      // no selected chain or loop could slide
};

// The fixed text of each error.
std::string_view edge_slide_error_text(EdgeSlideError error);

struct EdgeSlideResult {
  Mesh mesh;       // same ids; positions changed, turned-over faces re-wound
  IdSet edge_ids;  // the selected edges whose chain or loop slid
  // Chains or loops left where they were: branching, no usable rail on the
  // chosen side, a degenerate direction, or a move that would collapse a
  // face next to them. The others slide all the same.
  std::size_t skipped_groups = 0;
};

// Slides every connected group of selected edges (a simple chain or loop) by
// `factor`, clamped to [-0.999, 0.999]: each vertex moves |factor| of the way
// along its rail, the neighbouring edge on the left of the walking direction
// (seen from outside) for a positive factor and on the right for a negative
// one. With symmetry axes, the mirror image of each moved vertex (the first
// vertex within 1e-4 of it, in mesh order) gets the mirrored move. Faces
// that turn over are re-wound (corners and UVs), and then edges regenerated.
//
// A group that cannot slide is left alone and counted in `skipped_groups`;
// the call fails only when nothing slides at all.
std::expected<EdgeSlideResult, EdgeSlideError> slide_edges(const Mesh& mesh, const IdSet& edge_ids, float factor,
                                                           const SymmetryAxisSet& symmetry_axes);

}  // namespace rulka
