/*
 * Finds directions from a query's origin towards neighbouring vertices, flattened to be
 * perpendicular to the query's axis. One shared walk over the edges produces the candidates, and a
 * visitor decides whether to stop at the first or go on to compare them all. A missing object or
 * empty position map yields no candidates.
 */
#include "rulka/core/scene/neighbour_directions.hpp"

#include <cmath>

#include "rulka/core/scene/world_placement.hpp"

namespace rulka {
namespace {

// Calls `visit` with every usable candidate in edge order.
template <class Visit>
void for_each_candidate(const NeighbourDirectionQuery& query, Visit&& visit) {
  if (query.local_positions == nullptr || query.local_positions->empty()) return;
  const auto chain = resolve_parent_chain(query.objects, query.object_id);
  if (!chain) return;
  for (const Edge& edge : query.edges) {
    bool at_anchor = false;
    const Uuid* other = nullptr;
    for (const Uuid& id : edge.vertex_ids) {
      if (id == query.anchor) at_anchor = true;
      if (other == nullptr && id != query.skip) other = &id;
    }
    if (!at_anchor || other == nullptr) continue;
    const auto local = query.local_positions->find(*other);
    if (local == query.local_positions->end()) continue;
    const Vector3 v = chain_point_to_world(*chain, local->second) - query.origin;
    const float along = fused_dot(v, query.axis);
    // Subtracts the part of v along the axis, which is exact only for a unit axis: v = (3, 4, 0)
    // with axis (1, 0, 0) leaves (0, 4, 0).
    const Vector3 c{std::fma(-along, query.axis.x, v.x), std::fma(-along, query.axis.y, v.y),
                    std::fma(-along, query.axis.z, v.z)};
    // An edge nearly parallel to the axis leaves almost nothing here and is passed over.
    if (fused_length_squared(c) > 1e-6f && visit(c)) return;
  }
}

}  // namespace

std::optional<Vector3> first_perpendicular_neighbour_direction(const NeighbourDirectionQuery& query) {
  std::optional<Vector3> first;
  for_each_candidate(query, [&](Vector3 c) {
    first = c;
    return true;
  });
  return first;
}

Vector3 longest_perpendicular_neighbour_direction(const NeighbourDirectionQuery& query, Vector3 start) {
  Vector3 best = start;
  float best_squared = fused_length_squared(start);
  for_each_candidate(query, [&](Vector3 c) {
    const float squared = fused_length_squared(c);
    // The negated test lets a tie replace the earlier choice, so the last of equally long
    // candidates wins, even over the start value.
    if (!(squared < best_squared)) {
      best = c;
      best_squared = squared;
    }
    return false;
  });
  return best;
}

}  // namespace rulka
