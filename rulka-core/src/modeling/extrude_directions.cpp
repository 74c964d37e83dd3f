/*
 * Finds the directions in which selected boundary edges and their vertices move when extruded.
 * plan_edge_extrusion does the main work: it requires each selected edge to border exactly one
 * face, records the normal and centre of those faces, picks a unit direction per edge, and sums
 * these at the vertices. The two functions at the end each run the whole plan and hand over one of
 * its maps. The plan points into the mesh's edge list, so the mesh must stay unchanged while
 * `selected` is in use.
 */
#include "rulka/core/modeling/extrude_directions.hpp"

#include "modeling/edge_extrusion_plan.hpp"
#include "modeling/face_geometry.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka {
namespace {

// What one face contributes to a selected edge it runs along.
struct FaceSideEntry {
  Vector3 outward_normal;
  Vector3 centroid;
};

// Mesh order rather than set order, which keeps everything derived from it repeatable. Ids that
// match no edge are ignored.
std::vector<const Edge*> selected_edges(const Mesh& mesh, const IdSet& edge_ids) {
  std::vector<const Edge*> selected;
  if (edge_ids.empty()) return selected;
  for (const Edge& edge : mesh.edges) {
    if (edge_ids.contains(edge.id)) selected.push_back(&edge);
  }
  return selected;
}

// Open means that the faces use the side exactly once: a count of 2 is an inner edge, and a side
// missing from the table belongs to no face. One such edge fails the whole selection, and so does
// an empty one.
bool open_edges(const Mesh& mesh, std::span<const Edge* const> selected) {
  if (selected.empty()) return false;
  const EdgeKeyMap<std::uint64_t> uses = count_edge_face_uses(mesh.faces);
  for (const Edge* edge : selected) {
    // An edge without two ends is not a side of any face.
    if (edge->vertex_ids.size() < 2) return false;
    const auto found = uses.find(make_edge_key(edge->vertex_ids[0], edge->vertex_ids[1]));
    if (found == uses.end() || found->second != 1) return false;
  }
  return true;
}

// The axis must have unit length. Taking (1,0,0) out of (1,2,0) leaves (0,2,0).
Vector3 without_component(Vector3 v, Vector3 unit_axis) { return v - unit_axis * dot(v, unit_axis); }

}  // namespace

// Averages the whole vertex list, including vertices that no face uses.
Vector3 mesh_centroid(std::span<const Vertex> vertices) {
  if (vertices.empty()) return {};
  Vector3 sum{};
  for (const Vertex& vertex : vertices) sum += vertex.position;
  return sum / static_cast<float>(vertices.size());
}

std::optional<Vector3> outward_face_normal(const Face& face, const IdMap<Vector3>& positions, Vector3 centroid) {
  const auto corners = resolve_face_positions(face, positions);
  if (!corners) return std::nullopt;
  return modeling_detail::outward_normal_of_corners(*corners, centroid);
}

// False as well when none of the ids matches an edge.
bool all_edges_open(const Mesh& mesh, const IdSet& edge_ids) {
  return open_edges(mesh, selected_edges(mesh, edge_ids));
}

namespace modeling_detail {

Vector3 corner_mean(std::span<const Vector3> corners) {
  if (corners.empty()) return {};
  Vector3 sum{};
  for (const Vector3& p : corners) sum += p;
  return sum / static_cast<float>(corners.size());
}

// Flips the normal when it points towards the centroid: a face centred at (0,0,-1) with the normal
// (0,0,1) and the centroid at the origin gets (0,0,-1). At a dot product of exactly 0 the normal
// stays as the corner order gives it.
std::optional<Vector3> outward_normal_of_corners(std::span<const Vector3> corners, Vector3 centroid) {
  const auto normal = polygon_unit_normal(corners);
  if (!normal) return std::nullopt;
  return dot(*normal, corner_mean(corners) - centroid) < 0 ? -*normal : *normal;
}

std::optional<EdgeExtrusionPlan> plan_edge_extrusion(const Mesh& mesh, const IdSet& edge_ids) {
  EdgeExtrusionPlan plan;
  plan.selected = selected_edges(mesh, edge_ids);
  if (!open_edges(mesh, plan.selected) || mesh.vertices.empty()) return std::nullopt;
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  const Vector3 centroid = mesh_centroid(mesh.vertices);

  // Only faces along a selected edge matter for its candidates.
  EdgeKeyMap<std::vector<FaceSideEntry>> face_table;
  // Each selected edge gets an entry, even if no face fills it, so the later lookup with at()
  // cannot fail.
  for (const Edge* edge : plan.selected)
    face_table.try_emplace(make_edge_key(edge->vertex_ids[0], edge->vertex_ids[1]));
  for (const Face& face : mesh.faces) {
    if (face.vertex_ids.size() < 2) continue;
    std::optional<FaceSideEntry> entry;
    // Kept apart from `entry` so that a face without a normal is tried once, not again for each
    // selected side.
    bool computed = false;
    for (const EdgeKey& key : next_face_edge_key(face.vertex_ids)) {
      const auto found = face_table.find(key);
      if (found == face_table.end()) continue;
      if (!computed) {
        computed = true;
        if (const auto normal = outward_face_normal(face, positions, centroid)) {
          entry = FaceSideEntry{*normal, modeling_detail::corner_mean(*resolve_face_positions(face, positions))};
        }
      }
      if (entry) found->second.push_back(*entry);
    }
  }

  for (const Edge* edge : plan.selected) {
    const auto p = positions.find(edge->vertex_ids[0]);
    const auto q = positions.find(edge->vertex_ids[1]);
    if (p == positions.end() || q == positions.end()) continue;
    const Vector3 along = q->second - p->second;
    // Edges of length 0.001 or less have no reliable direction and get no entry.
    if (!(dot(along, along) > 1e-6f)) continue;
    const Vector3 t = unit_or_zero(along);
    const Vector3 m = (p->second + q->second) * 0.5f;
    const auto& faces = face_table.at(make_edge_key(edge->vertex_ids[0], edge->vertex_ids[1]));
    const Vector3 w = m - centroid;

    // Three choices in turn: away from the face's centre and square to the edge, then the outward
    // normal, then away from the mesh centroid. For a unit square in xy and its edge from (1,0,0)
    // to (1,1,0), the first gives (0.5,0,0), so the edge moves along +x.
    std::optional<Vector3> chosen;
    if (faces.size() == 1) {
      const Vector3 u = without_component(m - faces.front().centroid, t);
      if (dot(u, u) > 1e-6f) chosen = u;
    }
    if (!chosen) {
      Vector3 sum{};
      for (const FaceSideEntry& entry : faces) sum += entry.outward_normal;
      if (dot(sum, sum) > 1e-6f) chosen = sum;
    }
    if (!chosen) {
      const Vector3 square = without_component(w, t);
      if (dot(square, square) > 1e-6f) chosen = square;
    }
    if (!chosen) continue;
    Vector3 direction = unit_or_zero(*chosen);
    // Applies to whichever choice was made: the direction must not point back towards the mesh
    // centroid, unless the edge's middle practically lies on it.
    if (dot(w, w) > 1e-6f && dot(direction, w) < 0) direction = -direction;
    plan.edge_directions.insert_or_assign(edge->id, direction);
  }
  if (plan.edge_directions.empty()) return std::nullopt;

  // Vertex sums in the order the selected edges reach each vertex.
  std::vector<Uuid> order;
  // Edges with the directions (1,0,0) and (0,1,0) that share a vertex sum to (1,1,0) there, so the
  // vertex moves along about (0.707,0.707,0).
  IdMap<Vector3> sums;
  for (const Edge* edge : plan.selected) {
    const auto direction = plan.edge_directions.find(edge->id);
    if (direction == plan.edge_directions.end()) continue;
    for (int end = 0; end < 2; ++end) {
      const auto [it, inserted] = sums.try_emplace(edge->vertex_ids[end]);
      if (inserted) order.push_back(edge->vertex_ids[end]);
      it->second += direction->second;
    }
  }
  for (const Uuid& id : order) {
    const Vector3 sum = sums.at(id);
    // Opposite directions cancel, and such a vertex is left out of both the list and the map,
    // which keeps the two in step.
    if (!(dot(sum, sum) > 1e-6f)) continue;
    plan.moved_vertices.push_back(id);
    plan.vertex_directions.emplace(id, unit_or_zero(sum));
  }
  return plan;
}

}  // namespace modeling_detail

std::optional<IdMap<Vector3>> extrude_edge_directions(const Mesh& mesh, const IdSet& edge_ids) {
  auto plan = modeling_detail::plan_edge_extrusion(mesh, edge_ids);
  if (!plan) return std::nullopt;
  return std::move(plan->edge_directions);
}

std::optional<IdMap<Vector3>> extrude_vertex_directions(const Mesh& mesh, const IdSet& edge_ids) {
  auto plan = modeling_detail::plan_edge_extrusion(mesh, edge_ids);
  // An empty map counts as no result here, whereas the edge directions may exist even if no vertex
  // moves.
  if (!plan || plan->vertex_directions.empty()) return std::nullopt;
  return std::move(plan->vertex_directions);
}

}  // namespace rulka
