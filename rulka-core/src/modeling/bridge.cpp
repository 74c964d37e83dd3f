#include "rulka/core/modeling/bridge.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "rulka/base/float.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/face_filters.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/loop_offset.hpp"
#include "rulka/core/modeling/loop_pairing.hpp"

namespace rulka {
namespace {

bool pairwise_distinct(std::vector<Uuid> ids) {
  std::ranges::sort(ids);
  return std::ranges::adjacent_find(ids) == ids.end();
}

Vector3 mean(std::span<const Vector3> points) {
  Vector3 sum{};
  for (const Vector3& p : points) sum += p;
  return sum / static_cast<float>(points.size());
}

// How a face borders the side from `a` to `b`: +1 when it runs a -> b, -1
// when it runs b -> a, summed over the faces; 0 when none does.
int side_direction(const Mesh& mesh, const Uuid& a, const Uuid& b) {
  int direction = 0;
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Uuid& from = face.vertex_ids[i];
      const Uuid& to = face.vertex_ids[(i + 1) % n];
      if (from == a && to == b) ++direction;
      if (from == b && to == a) --direction;
    }
  }
  return direction;
}

// The positions of the first loop's ids followed by the second's; nothing
// when an id has no position.
std::optional<std::vector<Vector3>> bridge_loop_positions(const IdMap<Vector3>& positions, std::span<const Uuid> first,
                                                          std::span<const Uuid> second) {
  auto out = collect_vertex_positions(first, positions);
  const auto rest = collect_vertex_positions(second, positions);
  if (!out || !rest) return std::nullopt;
  out->insert(out->end(), rest->begin(), rest->end());
  return out;
}

}  // namespace

std::optional<MeshEditResult> bridge_edges(const Mesh& mesh, const IdSet& edge_ids) {
  std::vector<const Edge*> chosen;
  for (const Edge& edge : mesh.edges) {
    if (edge_ids.contains(edge.id)) chosen.push_back(&edge);
  }
  if (chosen.size() != 2 || chosen[0]->vertex_ids.size() != 2 || chosen[1]->vertex_ids.size() != 2) {
    return std::nullopt;
  }
  const Uuid a = chosen[0]->vertex_ids[0], b = chosen[0]->vertex_ids[1];
  const Uuid c = chosen[1]->vertex_ids[0], d = chosen[1]->vertex_ids[1];
  if (!pairwise_distinct({a, b, c, d})) return std::nullopt;
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  Vector3 sum{};
  for (const Vertex& vertex : mesh.vertices) sum += vertex.position;
  const Vector3 centroid = mesh.vertices.empty() ? Vector3{} : sum / static_cast<float>(mesh.vertices.size());

  const std::vector<Uuid> q1{a, b, d, c};
  const std::vector<Uuid> q2{a, b, c, d};
  std::vector<Uuid> corners =
      total_order_less(quad_bridge_cost(q2, positions), quad_bridge_cost(q1, positions)) ? q2 : q1;
  // A side the quad runs along in the same direction as a face beside it
  // would wind the two faces against each other: the faces beside the two
  // sides decide the turn, and only when they say nothing (loose edges) or
  // disagree does the quad look away from the centroid.
  const int agreement = side_direction(mesh, corners[0], corners[1]) + side_direction(mesh, corners[2], corners[3]);
  if (agreement > 0) {
    std::ranges::reverse(corners);
  } else if (agreement == 0) {
    if (const auto points = bridge_loop_positions(positions, corners, {})) {
      if (const auto normal = polygon_unit_normal(*points)) {
        if (dot(*normal, mean(*points) - centroid) < 0) std::ranges::reverse(corners);
      }
    }
  }
  MeshEditResult result{mesh, {}};
  Face face = new_face(std::move(corners));
  result.element_ids.insert(face.id);
  result.mesh.faces.push_back(std::move(face));
  sync_mesh_edges(result.mesh);
  return result;
}

std::optional<MeshEditResult> bridge_face_loops(const Mesh& mesh, const IdSet& face_ids) {
  std::vector<const Face*> chosen;
  for (const Face& face : mesh.faces) {
    if (face_ids.contains(face.id)) chosen.push_back(&face);
  }
  if (chosen.size() != 2) return std::nullopt;
  const Face& first = *chosen[0];
  const Face& second = *chosen[1];
  const std::size_t n = first.vertex_ids.size();
  if (n < 3 || second.vertex_ids.size() != n) return std::nullopt;
  std::vector<Uuid> all = first.vertex_ids;
  all.insert(all.end(), second.vertex_ids.begin(), second.vertex_ids.end());
  if (!pairwise_distinct(std::move(all))) return std::nullopt;

  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  const auto rim = bridge_loop_positions(positions, first.vertex_ids, {});
  if (!rim) return std::nullopt;
  // Quad j runs along the first rim's side j in the first face's direction,
  // taking that face's place on it. A tube wound one way throughout then
  // runs along the second rim against its own order, so the second face's
  // place is taken in its direction only when the rim is matched reversed:
  // the second rim is read backwards, rotated to its offset of least
  // loop_alignment_cost against the first. A forward match of two faces
  // that look the same way (two stubs on one side of a body) would leave
  // every side of the second rim used twice in one direction. A missing
  // position fails the bridge.
  const auto second_points = collect_vertex_positions(second.vertex_ids, positions);
  if (!second_points) return std::nullopt;
  const std::vector<Vector3> reversed_points(second_points->rbegin(), second_points->rend());
  const std::span<const Vector3> directions[] = {reversed_points};
  const LoopMatch match = *best_loop_match(directions, *rim);
  std::vector<Uuid> matched(second.vertex_ids.rbegin(), second.vertex_ids.rend());
  std::ranges::rotate(matched, matched.begin() + static_cast<std::ptrdiff_t>(match.offset));
  const std::optional<Uuid> material = first.material_id ? first.material_id : second.material_id;

  std::vector<Face> quads;
  quads.reserve(n);
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t k = (j + 1) % n;
    Face quad = new_face({first.vertex_ids[j], first.vertex_ids[k], matched[k], matched[j]});
    quad.material_id = material;
    quads.push_back(std::move(quad));
  }
  MeshEditResult result{clone_mesh(mesh), {}};
  remove_faces_in_set(result.mesh.faces, face_ids);
  for (Face& quad : quads) {
    result.element_ids.insert(quad.id);
    result.mesh.faces.push_back(std::move(quad));
  }
  sync_mesh_edges(result.mesh);
  return result;
}

}  // namespace rulka
