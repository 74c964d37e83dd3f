#pragma once
// Splitting faces into triangles (the Triangulate command).
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

struct TriangulationResult {
  Mesh mesh;
  IdSet triangle_ids;
};

// The selected faces of four or more corners, all with positions, replaced in
// place by triangles: a quad along its shorter diagonal (corners 0-2 unless
// |p1 - p3| is strictly shorter or the comparison fails), a larger face as a
// fan from corner 0 (no convexity test). Each triangle has a fresh id, its
// corners' UVs (face_corner_uvs), the face's material and a copy of its
// paint grid. The mesh keeps its id and vertices; outer edges keep their ids
// and creases, diagonals are new. Nothing when no face was split. Linear in
// the mesh.
std::optional<TriangulationResult> triangulate_faces(const Mesh& mesh, const IdSet& face_ids);

// The face's corner ids at `indices`, in that order; nothing when an index is
// not below the face's corner count.
std::optional<std::vector<Uuid>> vertex_ids_at_indices(std::span<const std::size_t> indices, const Face& face);

}  // namespace rulka
