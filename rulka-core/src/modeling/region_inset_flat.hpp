#pragma once
// The region inset on numbered vertices, for callers that number the
// region's corners themselves (the inset edit numbers them through a flat
// table of the whole mesh instead of hashing every corner id twice).
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/region_inset.hpp"

namespace rulka::modeling_detail {

// The region's vertices numbered 0, 1, ... in the order the faces' corners
// first name them. Face f's corners are corner_vertex[face_start[f] ..
// face_start[f + 1]); face_start has one entry more than there are faces.
struct NumberedRegion {
  std::vector<Uuid> vertex_ids;  // per vertex number
  std::vector<Vector3> points;   // per vertex number
  std::vector<std::uint32_t> corner_vertex;
  std::vector<std::uint32_t> face_start;

  void clear() {
    vertex_ids.clear();
    points.clear();
    corner_vertex.clear();
    face_start.clear();
  }
};

// inset_region's result by vertex number: `moved[v]` is vertex v's new
// vertex (ids drawn in number order), `boundary_ends[k]` the numbers of
// boundary edge k's ends.
struct NumberedRegionInset {
  std::vector<Uuid> boundary_loop;
  std::vector<RegionBoundaryEdge> boundary_edges;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> boundary_ends;
  std::vector<Vertex> moved;
  float limit = 0;
};

// inset_region after its numbering step (faces of fewer than 3 corners and
// corners without a position are the numbering's to refuse).
std::optional<NumberedRegionInset> inset_numbered_region(std::span<const Face* const> faces,
                                                         const NumberedRegion& region, float amount);

}  // namespace rulka::modeling_detail
