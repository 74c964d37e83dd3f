#pragma once
// Edge regeneration and edge keys. A mesh's edge list is derived from its
// face cycles: one edge per distinct EdgeKey among the face sides, in order of
// first appearance (face order, then corner order).
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Regenerates `mesh.edges` from the faces in place. An edge whose key was
// present before keeps its id and crease (of several, the largest crease, the
// earliest on a tie; NaN creases never replace nor get replaced); new sides
// get a fresh id and crease 0. Vertices, faces and the mesh id are untouched.
// Linear in the number of face corners.
void sync_mesh_edges(Mesh& mesh);

// A new mesh holding exactly the given lists, a fresh mesh id, and edges
// derived from the faces, every edge fresh with crease 0.
Mesh rebuild_mesh_edges(std::vector<Vertex> vertices, std::vector<Face> faces);

// The key of every side of a face, in corner order: side i joins corner i and
// corner i+1 (the last with the first). 0 corners: none; 1 corner: (c0, c0);
// 2 corners: the same key twice.
std::vector<EdgeKey> next_face_edge_key(std::span<const Uuid> corners);

// The key of every edge with exactly two vertex ids, in list order.
std::vector<EdgeKey> edge_keys_of_edges(std::span<const Edge> edges);

// Number of face sides per key, over faces with two or more corners.
EdgeKeyMap<std::uint64_t> count_edge_face_uses(std::span<const Face> faces);

// Edge id per key, over edges with exactly two vertex ids (the first edge of
// a key wins).
EdgeKeyMap<Uuid> edge_ids_by_key(std::span<const Edge> edges);

// Inserts the id of every edge used by exactly one face side.
void collect_open_edge_ids(EdgeKeyMap<std::uint64_t> counts, const EdgeKeyMap<Uuid>& edge_ids, IdSet& out);

// Welding key of a position: each coordinate times `scale`, rounded half away
// from zero, saturated to 64 bits (NaN gives 0).
struct PositionKey {
  std::int64_t x = 0, y = 0, z = 0;
  friend constexpr bool operator==(const PositionKey&, const PositionKey&) = default;
};
struct PositionKeyHash {
  std::size_t operator()(const PositionKey& key) const noexcept;
};
using PositionKeyMap = std::unordered_map<PositionKey, Uuid, PositionKeyHash>;

std::int64_t position_key_component(float coordinate, float scale);
PositionKey position_key(Vector3 position, float scale = 100000.0f);

// Vertex ids for `positions`, read from the last to the first (so the output
// is reversed); a position whose key is new becomes a fresh vertex appended
// to `vertices`. `map` and `vertices` belong to the caller and grow across
// calls.
std::vector<Uuid> vertex_ids_for_positions(std::span<const Vector3> positions, PositionKeyMap& map,
                                           std::vector<Vertex>& vertices);

}  // namespace rulka
