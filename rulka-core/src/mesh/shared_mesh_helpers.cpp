/*
 * Turns index tuples into ids or edges, thins polylines, trims id sets, and gathers face normals
 * and vertex angles. The index helpers check bounds and return an error instead of a partial
 * result. The normal collection has no error to return: a face it can't use is left out.
 */
#include "rulka/core/mesh/shared_mesh_helpers.hpp"

#include <cmath>

#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {

namespace {

// A fresh edge from the pair's first vertex to its second, crease 0.
std::expected<Edge, IndexError> make_edge_between_vertices(std::span<const Vertex> vertices,
                                                           std::array<std::size_t, 2> pair) {
  if (pair[0] >= vertices.size() || pair[1] >= vertices.size()) return std::unexpected(IndexError::out_of_range);
  return Edge{new_uuid(), {vertices[pair[0]].id, vertices[pair[1]].id}, 0.0f};
}

}  // namespace

std::expected<std::vector<Edge>, IndexError> make_box_edges(std::span<const Vertex> vertices,
                                                            std::span<const std::array<std::size_t, 2>> pairs) {
  std::vector<Edge> edges;
  edges.reserve(pairs.size());
  for (const auto& pair : pairs) {
    auto edge = make_edge_between_vertices(vertices, pair);
    // One bad pair discards the edges already built.
    if (!edge) return std::unexpected(edge.error());
    edges.push_back(std::move(*edge));
  }
  return edges;
}

namespace {

// Shared by the triangle and quad mappings: N fixes the tuple length and `id_of` reads the id from
// an item, so the bounds check stands in one place.
template <std::size_t N, class Item, class IdOf>
std::expected<std::array<Uuid, N>, IndexError> map_indices(std::array<std::size_t, N> indices,
                                                           std::span<const Item> items, IdOf id_of) {
  std::array<Uuid, N> out{};
  for (std::size_t k = 0; k < N; ++k) {
    if (indices[k] >= items.size()) return std::unexpected(IndexError::out_of_range);
    out[k] = id_of(items[indices[k]]);
  }
  return out;
}

}  // namespace

std::expected<std::array<Uuid, 3>, IndexError> map_triangle_indices_to_ids(std::array<std::size_t, 3> triangle,
                                                                           std::span<const Uuid> ids) {
  return map_indices<3>(triangle, ids, [](const Uuid& id) { return id; });
}

std::expected<std::array<Uuid, 3>, IndexError> map_triangle_indices_to_ids_vec(std::array<std::size_t, 3> triangle,
                                                                               std::vector<Uuid> ids) {
  return map_triangle_indices_to_ids(triangle, ids);
}

std::expected<std::array<Uuid, 4>, IndexError> map_quad_indices_to_vertex_ids(std::array<std::size_t, 4> quad,
                                                                              std::span<const Vertex> vertices) {
  return map_indices<4>(quad, vertices, [](const Vertex& vertex) { return vertex.id; });
}

void dedup_polyline_points(std::vector<Vector3>& points) {
  if (points.size() < 2) return;
  // The square of the 32-bit 1e-4, one step below the 32-bit 1e-8.
  const float limit = 1e-4f * 1e-4f;
  // The first point stays, and points[0..kept) is the finished part. `kept` never exceeds i, so
  // compacting in place overwrites no point still to be read.
  std::size_t kept = 1;
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Measured from the last kept point, not the previous one, so small steps add up: of x = 0,
    // 0.00006 and 0.00012 the middle one goes and the third stays.
    const Vector3 d = points[i] - points[kept - 1];
    if (dot(d, d) <= limit) continue;
    points[kept++] = points[i];
  }
  points.resize(kept);
}

// Intersects in place; an empty `keep` empties `ids`.
void retain_ids_in_set(IdSet& ids, const IdSet& keep) {
  std::erase_if(ids, [&](const Uuid& id) { return !keep.contains(id); });
}

void collect_face_normals(std::span<const Face> faces, const IdMap<Vector3>& positions, IdMap<Vector3>& normals) {
  std::vector<Vector3> corners;
  for (const Face& face : faces) {
    corners.clear();
    bool resolved = true;
    for (const Uuid& id : face.vertex_ids) {
      const auto it = positions.find(id);
      if (it == positions.end()) {
        // One missing corner rules out the whole face, since a normal from the remaining corners
        // would describe a different polygon.
        resolved = false;
        break;
      }
      corners.push_back(it->second);
    }
    if (!resolved) continue;
    // The map is not cleared first, so a face skipped here keeps an entry it already had; with
    // repeated face ids the last usable face wins.
    if (const auto normal = polygon_unit_normal(corners)) normals.insert_or_assign(face.id, *normal);
  }
}

std::vector<VertexAngle> vertex_angles_around_centre(std::span<const Vertex> vertices, Vector3 centre, Vector3 u,
                                                     Vector3 v) {
  std::vector<VertexAngle> out;
  out.reserve(vertices.size());
  for (const Vertex& vertex : vertices) {
    const Vector3 d = vertex.position - centre;
    // The angle runs from u towards v in radians: with u along x and v along y, a vertex straight
    // along y from the centre gets half of pi. The axes should be perpendicular and equally long,
    // or the angles are distorted. Results stay in vertex order, not sorted by angle.
    out.push_back({vertex.id, std::atan2(dot(d, v), dot(d, u))});
  }
  return out;
}

}  // namespace rulka
