#pragma once
// Small point, id and index helpers shared by the bevels, the boolean cuts,
// the box builder and the hole filling. Index helpers check their indices and
// report a bad one as an error value instead of stopping.
#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// An index that does not lie in the list it indexes (a caller defect).
enum class IndexError { out_of_range };

// One edge per pair, in the order of the pairs (the box builder's twelve).
std::expected<std::vector<Edge>, IndexError> make_box_edges(std::span<const Vertex> vertices,
                                                            std::span<const std::array<std::size_t, 2>> pairs);

std::expected<std::array<Uuid, 3>, IndexError> map_triangle_indices_to_ids(std::array<std::size_t, 3> triangle,
                                                                           std::span<const Uuid> ids);
std::expected<std::array<Uuid, 3>, IndexError> map_triangle_indices_to_ids_vec(std::array<std::size_t, 3> triangle,
                                                                               std::vector<Uuid> ids);
std::expected<std::array<Uuid, 4>, IndexError> map_quad_indices_to_vertex_ids(std::array<std::size_t, 4> quad,
                                                                              std::span<const Vertex> vertices);

// Drops each point within 1e-4 of the last kept one (squared distance at
// most 1e-4f * 1e-4f). A closing point equal to the first stays.
void dedup_polyline_points(std::vector<Vector3>& points);

// Keeps in `ids` only the ids `keep` also holds.
void retain_ids_in_set(IdSet& ids, const IdSet& keep);

// face id -> unit normal for each face whose corners all resolve and that
// has a normal; existing entries are replaced.
void collect_face_normals(std::span<const Face> faces, const IdMap<Vector3>& positions, IdMap<Vector3>& normals);

struct VertexAngle {
  Uuid vertex_id;
  float angle = 0;  // radians, -pi..pi
  friend bool operator==(const VertexAngle&, const VertexAngle&) = default;
};

// atan2((p - centre) . v, (p - centre) . u) per vertex, in input order.
std::vector<VertexAngle> vertex_angles_around_centre(std::span<const Vertex> vertices, Vector3 centre, Vector3 u,
                                                     Vector3 v);

}  // namespace rulka
