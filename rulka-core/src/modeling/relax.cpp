/*
 * Pulls chosen vertices toward the average of their edge neighbours, then keeps faces from turning
 * over. One walk over the face sides yields both the neighbour sets and the open border, whose
 * vertices stay put. Normals taken from the source positions are compared with normals after the
 * move, and a face that now points the other way has its winding reversed. Edges are synced again
 * only if a face was reversed.
 */
#include "rulka/core/modeling/relax.hpp"

#include <algorithm>

#include "rulka/core/document/selection.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_filters.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka {

// A face with no entry had an unresolved corner or no usable normal, so the caller must treat a
// missing id as nothing to compare with.
IdMap<Vector3> collect_face_normals(std::span<const Face> faces, const IdSet& face_ids,
                                    const IdMap<Vector3>& positions) {
  IdMap<Vector3> normals;
  for (const Face& face : faces) {
    if (!face_ids.contains(face.id)) continue;
    const auto corners = resolve_face_positions(face, positions);
    if (!corners) continue;
    if (const auto normal = polygon_unit_normal(*corners)) normals[face.id] = *normal;
  }
  return normals;
}

std::optional<MeshEditResult> relax_vertex_positions(const Mesh& mesh, const IdSet& vertex_ids, float strength) {
  // Capping at 1 stops a vertex from overshooting the average. The negated test below also rejects
  // a NaN strength, which a plain s <= 0 would let through.
  const float s = std::min(strength, 1.0f);
  if (!(s > 0.0f) || vertex_ids.empty()) return std::nullopt;
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  IdSet chosen;
  for (const Uuid& id : vertex_ids) {
    if (positions.contains(id)) chosen.insert(id);
  }
  if (chosen.empty()) return std::nullopt;

  EdgeKeyMap<std::uint64_t> uses;
  IdMap<IdSet> neighbours;
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      const Uuid& a = face.vertex_ids[i];
      const Uuid& b = face.vertex_ids[(i + 1) % n];
      ++uses[make_edge_key(a, b)];
      // Sets hold each neighbour once, so a side shared by two faces doesn't weigh double in the
      // average.
      if (chosen.contains(a)) neighbours[a].insert(b);
      if (chosen.contains(b)) neighbours[b].insert(a);
    }
  }
  IdSet boundary;
  for (const auto& [key, count] : uses) {
    // A side walked exactly once lies on an open border. Both its ends are pinned so that relaxing
    // doesn't shrink the outline.
    if (count == 1) {
      boundary.insert(key.first);
      boundary.insert(key.second);
    }
  }
  IdSet touching;
  collect_faces_touching_vertices(mesh.faces, chosen, touching);
  const IdMap<Vector3> normals_before = collect_face_normals(mesh.faces, touching, positions);

  // Every new position reads source positions only, so the visiting order
  // does not matter.
  IdMap<Vector3> moved;
  for (const Uuid& id : chosen) {
    if (boundary.contains(id)) continue;
    const auto around = neighbours.find(id);
    if (around == neighbours.end()) continue;
    Vector3 sum{};
    std::uint64_t count = 0;
    // Float addition depends on order, so summing in sorted id order gives the same result
    // whatever the set's iteration order.
    for (const Uuid& other : sorted_ids(around->second)) {
      const auto it = positions.find(other);
      if (it == positions.end()) continue;
      sum += it->second;
      ++count;
    }
    if (count == 0) continue;
    const Vector3 p = positions.at(id);
    const Vector3 average = sum / static_cast<float>(std::min<std::uint64_t>(count, 65535));
    // With p at x = 0, average at x = 4 and s = 0.5, q lands at x = 2.
    const Vector3 q = p + (average - p) * s;
    // The limit is on squared length, so moves of about 0.0001 or less are dropped.
    if (fused_length_squared(q - p) > 1e-8f) moved[id] = q;
  }
  if (moved.empty()) return std::nullopt;

  MeshEditResult result{clone_mesh(mesh), {}};
  for (Vertex& vertex : result.mesh.vertices) {
    const auto it = moved.find(vertex.id);
    if (it != moved.end()) vertex.position = it->second;
  }
  const IdMap<Vector3> after = index_vertex_positions(result.mesh.vertices);
  bool reversed = false;
  for (Face& face : result.mesh.faces) {
    const auto before = normals_before.find(face.id);
    if (before == normals_before.end()) continue;
    const auto corners = resolve_face_positions(face, after);
    if (!corners) continue;
    const auto normal = polygon_unit_normal(*corners);
    // The small negative margin leaves a face alone when its normal has turned by about a right
    // angle. UVs are reversed with the corners so each stays paired with its vertex.
    if (normal && fused_dot(*normal, before->second) < -1e-4f) {
      std::ranges::reverse(face.vertex_ids);
      std::ranges::reverse(face.uvs);
      reversed = true;
    }
  }
  if (reversed) sync_mesh_edges(result.mesh);
  for (const auto& [id, position] : moved) result.element_ids.insert(id);
  return result;
}

}  // namespace rulka
