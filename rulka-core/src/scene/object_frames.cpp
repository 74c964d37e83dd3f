/*
 * Derives world-space axes, positions and face frames by mapping local points through an object's
 * parent chain. Directions are taken as differences of mapped points, so translation cancels out.
 * Results are optional: an unresolved chain or id, or geometry too degenerate to give a direction,
 * ends in an empty value instead of a made-up frame.
 */
#include "rulka/core/scene/object_frames.hpp"

#include <algorithm>

#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka {

std::optional<Axes3> object_world_axes(std::span<const SceneObject> objects, const Uuid& object_id) {
  const auto chain = resolve_parent_chain(objects, object_id);
  if (!chain) return std::nullopt;
  const Vector3 origin = chain_point_to_world(*chain, {0, 0, 0});
  // The mapped unit vector still carries the chain's scale, hence the normalising.
  const auto axis = [&](Vector3 e) { return unit_or_zero(chain_point_to_world(*chain, e) - origin); };
  return unit_axes(axis({1, 0, 0}), axis({0, 1, 0}), axis({0, 0, 1}));
}

std::optional<std::vector<Vector3>> world_positions_of_vertices(std::span<const SceneObject> objects,
                                                                const SceneObject& object,
                                                                std::span<const Uuid> vertex_ids) {
  const auto local = collect_vertex_positions(vertex_ids, index_vertex_positions(object.mesh.vertices));
  // A vertex id without a position fails the whole call, so a returned list is never partial.
  if (!local) return std::nullopt;
  const auto chain = resolve_parent_chain(objects, object.id);
  if (!chain) return std::nullopt;
  std::vector<Vector3> world;
  world.reserve(local->size());
  for (const Vector3& p : *local) world.push_back(chain_point_to_world(*chain, p));
  return world;
}

std::optional<FaceFrame> face_world_frame(std::span<const SceneObject> objects, const Uuid& object_id,
                                          const Uuid& face_id) {
  const auto chain = resolve_parent_chain(objects, object_id);
  if (!chain) return std::nullopt;
  const Mesh& mesh = chain->front()->mesh;
  const Face* face = nullptr;
  for (const Face& f : mesh.faces) {
    if (f.id == face_id) {
      face = &f;
      break;
    }
  }
  if (face == nullptr) return std::nullopt;
  const auto local = resolve_face_positions(*face, index_vertex_positions(mesh.vertices));
  if (!local || local->size() < 3) return std::nullopt;

  std::vector<Vector3> corners;
  corners.reserve(local->size());
  Vector3 sum{};
  for (const Vector3& p : *local) {
    corners.push_back(chain_point_to_world(*chain, p));
    sum += corners.back();
  }
  const Vector3 centroid = sum / static_cast<float>(corners.size());
  Vector3 all{};
  for (const Vertex& vertex : mesh.vertices) all += chain_point_to_world(*chain, vertex.position);
  // The division is sound because at least three corner positions were already resolved from these
  // vertices.
  const Vector3 centre = all / static_cast<float>(mesh.vertices.size());

  const auto normal = polygon_unit_normal(corners);
  if (!normal) return std::nullopt;
  // Turns the normal away from the average of the mesh's vertices, so it does not depend on the
  // face's winding. For a flat mesh the dot product is about zero, and the winding then decides.
  const Vector3 n = fused_dot(*normal, centroid - centre) < 0.0f ? -*normal : *normal;

  Vector3 longest = corners[1] - corners[0];
  float longest_squared = fused_length_squared(longest);
  for (std::size_t i = 1; i < corners.size(); ++i) {
    // The modulo closes the loop: with four corners, i = 3 gives corners[0] - corners[3].
    const Vector3 side = corners[(i + 1) % corners.size()] - corners[i];
    const float squared = fused_length_squared(side);
    // On equal lengths the later side wins, so a perfect square ends with its closing side.
    if (squared >= longest_squared) {
      longest = side;
      longest_squared = squared;
    }
  }
  // Corners need not be coplanar, so the side's part along n is removed to keep the axis
  // perpendicular to the normal.
  const Vector3 axis = unit_or_zero(longest - n * fused_dot(longest, n));
  // Written as a negation so that a NaN length is refused as well.
  if (!(fused_length_squared(axis) > 1e-6f)) return std::nullopt;
  return FaceFrame{centroid, n, axis};
}

std::optional<Vector3> average_extrude_direction(const IdMap<Vector3>& vertex_directions) {
  std::vector<std::pair<Uuid, Vector3>> entries(vertex_directions.begin(), vertex_directions.end());
  // Float addition depends on order; sorting by id makes the sum independent of the map's
  // iteration order.
  std::ranges::sort(entries, {}, &std::pair<Uuid, Vector3>::first);
  Vector3 sum{};
  for (const auto& entry : entries) sum += entry.second;
  // Opposing directions can cancel, and then there is no average to return.
  if (!(fused_length_squared(sum) > 1e-6f)) return std::nullopt;
  return unit_or_zero(sum);
}

}  // namespace rulka
