#pragma once
// Every length the bevel compares against (the shortest side it keeps, the
// areas and distances below which it treats points as one) is set for a
// model whose size (below) is 2 to 4 units. A model of any other size is
// bevelled as that model scaled by a power of two into that range, which
// changes no digit of any position, so that a part of a millimetre and a
// building a kilometre long bevel alike, the amount scaled in step.
#include <cstdint>
#include <optional>
#include <vector>

#include "mesh/index_tables.hpp"
#include "rulka/core/bevel/bevel_geometry.hpp"

namespace rulka::detail {

// The size of each piece of the mesh, one that turning it leaves alone so
// that a model bevels alike at every orientation, and near the largest side
// of the piece's bounds when it stands square to the axes: twice the
// largest distance of its vertices from its surface's centroid, times
// 1/sqrt(3) when its surface spreads alike in every direction (a box of
// equal sides) rising to 1 as it lies flat or along a line (a torus, a
// rod), by the least and largest spread of its surface's covariance. Being
// weighed by area, not by vertex, it does not hang on how finely a face is
// divided.
// `piece_of[v]` is vertex v's piece (kNoIndex: in none); a face is in the
// piece of its first vertex.
std::vector<float> bevel_piece_spans(const Mesh& mesh, const IdIndexTable& vertex_index,
                                     const std::vector<std::uint32_t>& piece_of, std::size_t pieces);

// The size above of the whole mesh; 0 without vertices.
float bevel_span_size(const Mesh& mesh);

// The power of two that brings that size to 2 or more and below 4; 1 for a
// mesh already there or without extent.
float bevel_unit_factor(const Mesh& mesh);

// The power of two that brings `size` to 2 or more and below 4; 1 for a
// size already there, 0 or not finite.
float bevel_unit_factor_for(float size);

// The mesh with every position times `factor`.
Mesh scaled_bevel_input(const Mesh& mesh, float factor);

// `build(mesh, amount)` on the mesh at its unit size, its result brought
// back to the model's size.
template <class Build>
std::optional<BevelResult> bevel_at_unit_size(const Mesh& mesh, float amount, Build&& build) {
  const float factor = bevel_unit_factor(mesh);
  if (factor == 1.0f) return build(mesh, amount);
  auto result = build(scaled_bevel_input(mesh, factor), amount * factor);
  if (result) {
    for (Vertex& vertex : result->mesh.vertices) vertex.position = vertex.position * (1.0f / factor);
  }
  return result;
}

}  // namespace rulka::detail
