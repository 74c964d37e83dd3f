#pragma once
// An index-based view of one mesh's connectivity for the walks over it.
// Built once per command in time linear in the mesh; every query after that
// is an array access. Nothing here depends on the iteration order of a hash
// container: rows list their members in mesh order.
//
// Notation: a vertex slot numbers a distinct vertex id (the mesh's vertices
// first, in order, then ids that only edges or faces name); a key numbers a
// distinct unordered pair of slots that is an edge with two vertex ids or a
// face side; face and edge numbers are positions in the mesh's lists.
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Rows of indices in one flat array (compressed rows).
struct IndexRows {
  std::vector<std::uint32_t> offsets{0};  // row r is items[offsets[r] .. offsets[r + 1])
  std::vector<std::uint32_t> items;
  std::span<const std::uint32_t> row(std::size_t r) const {
    return {items.data() + offsets[r], items.data() + offsets[r + 1]};
  }
};

struct MeshAdjacency {
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  // Per vertex slot.
  std::vector<Uuid> vertex_ids;
  std::vector<Vector3> positions;          // of the last vertex with the id
  std::vector<std::uint8_t> has_position;  // 0 for ids no vertex carries
  bool has_any_position = false;           // the mesh has vertices at all
  // Per key: its ends, the one with the smaller id first, and its edge (the
  // last two-id edge with that key), or kNone for a side without edge.
  std::vector<std::uint32_t> key_first;
  std::vector<std::uint32_t> key_second;
  std::vector<std::uint32_t> key_edge;
  // Key -> faces (of two or more corners) having that side, each face once,
  // in face order.
  IndexRows key_faces;
  // Vertex slot -> keys of the two-id edges at that vertex, each once.
  IndexRows vertex_keys;
  // Face -> its side keys in corner order (none below two corners).
  IndexRows face_sides;
  std::vector<std::uint32_t> face_corner_count;
  std::vector<Uuid> face_ids;
  // Per edge: its key and its two ends in its own order (kNone unless the
  // edge has exactly two vertex ids).
  std::vector<std::uint32_t> edge_key;
  std::vector<std::uint32_t> edge_first;
  std::vector<std::uint32_t> edge_second;
  std::vector<Uuid> edge_ids;

  // The other end of `key` from `vertex` (the smaller end when `vertex` is
  // its larger end, else the larger end).
  std::uint32_t other_end(std::uint32_t key, std::uint32_t vertex) const {
    return key_first[key] == vertex ? key_second[key] : key_first[key];
  }
  bool key_touches(std::uint32_t key, std::uint32_t vertex) const {
    return key_first[key] == vertex || key_second[key] == vertex;
  }
};

MeshAdjacency build_mesh_adjacency(const Mesh& mesh);

}  // namespace rulka
