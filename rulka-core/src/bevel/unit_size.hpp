#pragma once
// Every length the bevel compares against (the shortest side it keeps, the
// areas and distances below which it treats points as one) is set for a
// model whose bounds are 2 to 4 units across. A model of any other size is
// bevelled as that model scaled by a power of two into that range, which
// changes no digit of any position, so that a part of a millimetre and a
// building a kilometre long bevel alike, the amount scaled in step.
#include <optional>

#include "rulka/core/bevel/bevel_geometry.hpp"

namespace rulka::detail {

// The largest side of the mesh's bounding box; 0 without vertices.
float bevel_bounds_size(const Mesh& mesh);

// The power of two that brings that side to 2 or more and below 4; 1 for a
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
