#pragma once
// Mesh records. Faces are the source of truth for topology: each lists its
// corner vertex ids counter-clockwise seen from outside, and the edge list is
// derived from the face cycles (see rulka/core/mesh/edges.hpp).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"

namespace rulka {

struct Vertex {
  Uuid id;
  Vector3 position{};  // object space
  friend bool operator==(const Vertex&, const Vertex&) = default;
};

struct Edge {
  Uuid id;
  std::vector<Uuid> vertex_ids;  // exactly two in a well-formed mesh
  float crease = 0;              // 0 smooth .. 1 sharp in the subdivision preview
  friend bool operator==(const Edge&, const Edge&) = default;
};

// Paint cells of one face, row by row: the cell of row r and column c is
// cells[r * columns + c]; a missing entry or an empty cell is unpainted.
// `subdivisions` is never below `columns` or `rows`.
struct StoredGrid {
  std::uint64_t subdivisions = 1;
  std::uint64_t columns = 1;
  std::uint64_t rows = 1;
  std::vector<std::optional<Uuid>> cells;
  friend bool operator==(const StoredGrid&, const StoredGrid&) = default;
};

struct Face {
  Uuid id;
  std::vector<Uuid> vertex_ids;     // corners, counter-clockwise from outside
  std::optional<Uuid> material_id;  // none: the object's default material
  std::vector<Vector2> uvs;         // empty or one per corner
  std::optional<StoredGrid> paint_grid;
  friend bool operator==(const Face&, const Face&) = default;
};

struct Mesh {
  Uuid id;
  std::vector<Vertex> vertices;
  std::vector<Edge> edges;  // derived from `faces`
  std::vector<Face> faces;
  friend bool operator==(const Mesh&, const Mesh&) = default;
};

// The direction-free identity of an edge: its two vertex ids, smaller first
// (ids ordered as big-endian 128-bit numbers). (a, a) is a valid key.
struct EdgeKey {
  Uuid first;
  Uuid second;
  friend constexpr bool operator==(const EdgeKey&, const EdgeKey&) = default;
  friend constexpr auto operator<=>(const EdgeKey&, const EdgeKey&) = default;
};

constexpr EdgeKey make_edge_key(const Uuid& a, const Uuid& b) { return b < a ? EdgeKey{b, a} : EdgeKey{a, b}; }

// Keyed like IdHash: iteration order of EdgeKey containers is arbitrary.
struct EdgeKeyHash {
  EdgeKeyHash() : key_(process_hash_key()) {}
  std::size_t operator()(const EdgeKey& key) const noexcept {
    return static_cast<std::size_t>(id_hash_detail::hash_id_pair(key.first, key.second, key_));
  }

 private:
  HashKey key_;
};

using EdgeKeySet = std::unordered_set<EdgeKey, EdgeKeyHash>;
template <class V>
using EdgeKeyMap = std::unordered_map<EdgeKey, V, EdgeKeyHash>;

// A mesh with a fresh id and no elements.
Mesh new_empty_mesh();

// A deep copy with the same ids (meshes are plain values; this names the copy
// the history and the commands take).
inline Mesh clone_mesh(const Mesh& mesh) { return mesh; }

// The material painted in the cell under face-local grid coordinates (u, v),
// each 0..1 across the grid; none for an unpainted cell and for any
// degenerate or out-of-range input (never reads outside `cells`).
std::optional<Uuid> paint_grid_cell_at(const StoredGrid& grid, float u, float v);

}  // namespace rulka
