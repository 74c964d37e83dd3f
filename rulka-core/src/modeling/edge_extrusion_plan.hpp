#pragma once
// What extruding a set of boundary edges moves, shared by the edge
// extrusion and the extrude handle's direction.
#include <optional>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::modeling_detail {

struct EdgeExtrusionPlan {
  std::vector<const Edge*> selected;  // mesh order
  IdMap<Vector3> edge_directions;     // unit, per selected edge id
  std::vector<Uuid> moved_vertices;   // first appearance over `selected`
  IdMap<Vector3> vertex_directions;   // unit, per entry of moved_vertices
};

// Nothing when the edges are not all open or no edge gets a direction.
// `moved_vertices` may be empty when every vertex sum cancels.
std::optional<EdgeExtrusionPlan> plan_edge_extrusion(const Mesh& mesh, const IdSet& edge_ids);

}  // namespace rulka::modeling_detail
