/*
 * Pulls the selected edges out into new quads. A plan says which vertices get a copy and in which
 * direction; each copy is placed `distance` along it, and one quad joins an edge to its copied
 * edge. Selected edges with a common vertex use the same copy, so their quads stay joined. The
 * mesh edges are synced only after the quads exist, because the result selects the far edges,
 * which are found again by their vertex pair.
 */
#include "rulka/core/modeling/extrude_edges.hpp"

#include <cmath>

#include "modeling/edge_extrusion_plan.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/extrude_directions.hpp"

namespace rulka {

std::optional<MeshEditResult> extrude_edges(const Mesh& mesh, const IdSet& edge_ids, float distance) {
  // A negative distance is accepted and moves the copies against their planned directions.
  if (!std::isfinite(distance) || !(std::fabs(distance) > 1e-6f)) return std::nullopt;
  const auto plan = modeling_detail::plan_edge_extrusion(mesh, edge_ids);
  if (!plan) return std::nullopt;
  IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);

  // The winding normal of the one face along each selected edge.
  EdgeKeyMap<const Edge*> selected_by_key;
  for (const Edge* edge : plan->selected)
    selected_by_key.emplace(make_edge_key(edge->vertex_ids[0], edge->vertex_ids[1]), edge);
  EdgeKeyMap<std::uint32_t> faces_per_key;
  EdgeKeyMap<const Face*> face_of_key;
  for (const Face& face : mesh.faces) {
    if (face.vertex_ids.size() < 2) continue;
    for (const EdgeKey& key : next_face_edge_key(face.vertex_ids)) {
      if (!selected_by_key.contains(key)) continue;
      ++faces_per_key[key];
      face_of_key.emplace(key, &face);
    }
  }
  IdMap<Vector3> edge_face_normals;
  for (const auto& [key, edge] : selected_by_key) {
    const auto count = faces_per_key.find(key);
    // With no face on the edge, or more than one, there is no single normal to match; such an edge
    // gets the centroid test below.
    if (count == faces_per_key.end() || count->second != 1) continue;
    const auto corners = resolve_face_positions(*face_of_key.at(key), positions);
    if (!corners) continue;
    if (const auto normal = polygon_unit_normal(*corners)) edge_face_normals.emplace(edge->id, *normal);
  }

  MeshEditResult result{mesh, {}};
  Mesh& out = result.mesh;
  IdMap<Uuid> copies;
  for (const Uuid& id : plan->moved_vertices) {
    const Vertex copy{new_uuid(), positions.at(id) + plan->vertex_directions.at(id) * distance};
    out.vertices.push_back(copy);
    copies.emplace(id, copy.id);
  }
  // The copies join the lookup here, or the quads' far corners could not be resolved for the
  // winding test.
  for (std::size_t i = mesh.vertices.size(); i < out.vertices.size(); ++i) {
    positions.insert_or_assign(out.vertices[i].id, out.vertices[i].position);
  }

  const Vector3 centroid = mesh_centroid(mesh.vertices);
  EdgeKeySet border_keys;
  std::size_t made = 0;
  for (const Edge* edge : plan->selected) {
    const Uuid& a = edge->vertex_ids[0];
    const Uuid& b = edge->vertex_ids[1];
    const auto ca = copies.find(a);
    const auto cb = copies.find(b);
    if (ca == copies.end() || cb == copies.end()) continue;
    std::vector<Uuid> corners{a, b, cb->second, ca->second};
    if (const auto quad = collect_vertex_positions(corners, positions)) {
      if (const auto n = polygon_unit_normal(*quad)) {
        bool reverse = false;
        if (const auto f = edge_face_normals.find(edge->id); f != edge_face_normals.end()) {
          // A quad normal of (0, 0, 1) against a face normal of (0, 0, -1) gives -1, so the corner
          // order is turned round and the quad faces the way its neighbour does.
          reverse = dot(*n, f->second) < 0;
        } else {
          const Vector3 middle = ((((*quad)[0] + (*quad)[1]) + (*quad)[2]) + (*quad)[3]) * 0.25f;
          reverse = dot(*n, middle - centroid) < 0;
        }
        if (reverse) corners = {ca->second, cb->second, b, a};
      }
    }
    // A quad without a usable normal is still added, in the unreversed order.
    out.faces.push_back(new_face(std::move(corners)));
    border_keys.insert(make_edge_key(ca->second, cb->second));
    ++made;
  }
  if (made == 0) return std::nullopt;
  sync_mesh_edges(out);
  for (const Edge& edge : out.edges) {
    if (edge.vertex_ids.size() == 2 && border_keys.contains(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]))) {
      result.element_ids.insert(edge.id);
    }
  }
  if (result.element_ids.empty()) return std::nullopt;
  return result;
}

}  // namespace rulka
