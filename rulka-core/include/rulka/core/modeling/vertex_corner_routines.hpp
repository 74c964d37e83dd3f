#pragma once
// List builders the mesh edits share: each walks its input once, in order.
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/scene_object.hpp"

namespace rulka {

std::vector<Vertex> first_vertices_of_pairs(std::span<const std::pair<Vertex, Vertex>> pairs);
std::vector<Vertex> second_vertices_of_pairs(std::span<const std::pair<Vertex, Vertex>> pairs);

// A new vertex (fresh id) at each point, even where points coincide.
std::vector<Vertex> vertices_at_positions(std::span<const Vector3> points);

// For each vertex at p: h = anchor + t (p - anchor), pushed onto the sphere of
// radius `radius` about `centre` when the radius exceeds 1e-4 (h = centre when
// it lies there); a new vertex at h is entered in `table`, appended to `list`
// and returned, in input order.
std::vector<Vertex> offset_bevel_vertices(std::span<const Vertex> vertices, Vector3 anchor, float t, float radius,
                                          Vector3 centre, IdMap<Vertex>& table, std::vector<Vertex>& list);

// The UVs of `spliced` vertices spliced into an edge whose ends have UVs a and
// b: index i of [begin, end) at a + (b - a) (i + 1) / (spliced + 1), counts
// saturating at 65535.
std::vector<Vector2> edge_splice_uvs(std::size_t spliced, std::size_t begin, std::size_t end, Vector2 a, Vector2 b);

// atan2(y, x) of each point.
std::vector<float> point_angles(std::span<const Vector2> points);

// Each position placed by the object transform about its pivot: scaled, then
// rotated about X, Y and Z, then moved by the pivot and the position.
std::vector<Vector3> transform_positions(std::span<const Vertex> vertices, const Transform& transform, Vector3 pivot);
// The same, keeping each vertex's id.
std::vector<Vertex> transform_vertices(std::span<const Vertex> vertices, const Transform& transform, Vector3 pivot);

}  // namespace rulka
