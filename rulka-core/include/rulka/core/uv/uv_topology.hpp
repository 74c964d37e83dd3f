#pragma once
// Which faces of one UV map belong together: edge-to-face maps, coordinate
// discontinuities, seam-and-discontinuity boundaries, islands, and clearing
// seams with stitching. Everything orders ids by their bytes, so results do
// not depend on hashing.
#include <cstddef>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"

namespace rulka {

using UvFaceCoordinates = std::map<Uuid, std::vector<Vector2>>;

// A connected group of faces; the seed is its smallest face id.
struct UvIsland {
  Uuid seed_face_id;
  std::set<Uuid> face_ids;
  friend bool operator==(const UvIsland&, const UvIsland&) = default;
};

// One face's use of an edge key, with the corners that hold the key's first
// and second vertex (first occurrence in corner order) and their coordinates.
struct UvEdgeUse {
  Uuid face_id;
  std::size_t first_corner = 0;
  std::size_t second_corner = 0;
  Vector2 first_uv{};
  Vector2 second_uv{};
  friend bool operator==(const UvEdgeUse&, const UvEdgeUse&) = default;
};

// Edge key to the ids of the faces using it, in mesh order, once per use
// (faces with fewer than two corners have no edges).
std::map<UvEdgeKey, std::vector<Uuid>> build_edge_face_map(std::span<const Face> faces);

// Edges whose later face sides disagree with the first side by more than 1e-4
// at either end. Faces outside `face_ids` (when given) and faces without
// complete coordinates take no part.
std::set<UvEdgeKey> find_uv_discontinuity_edges(std::span<const Face> faces, const UvFaceCoordinates& coordinates,
                                                const std::set<Uuid>* face_ids = nullptr);

// Marked seams plus the discontinuities over all faces.
std::set<UvEdgeKey> collect_uv_boundary_edges(const Mesh& mesh, const UvMap& map);

// Islands of the faces in `face_ids` (all faces when absent), split at the
// marked seams and, with `split_at_discontinuities`, at coordinate
// discontinuities. Ascending by seed id.
std::vector<UvIsland> compute_uv_islands(const Mesh& mesh, const UvMap& map, const std::set<Uuid>* face_ids,
                                         bool split_at_discontinuities);

// Removes the seam marks of `keys` and stitches the two sides of every key
// whose coordinates disagree (the smaller island moves onto the larger).
// True when a mark was removed or a coordinate moved.
bool clear_uv_seams(UvMap& map, const std::set<UvEdgeKey>& keys, const Mesh& mesh);

}  // namespace rulka
