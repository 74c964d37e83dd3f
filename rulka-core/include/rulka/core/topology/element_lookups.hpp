#pragma once
// Per-element position look-ups the mesh algorithms share. Each reads one
// element against the caller's tables and never indexes past a list.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The fan triangle (p0, p_i, p_(i+1)) of a face's corners; nothing without
// p0, when a position is missing, when i + 1 is not a corner, or when the
// triangle is degenerate (|cross|^2 <= 1e-12).
std::optional<std::array<Vector3, 3>> fan_triangle_positions(const std::optional<Vector3>& first_corner,
                                                             const IdMap<Vector3>& positions,
                                                             std::span<const Uuid> corners, std::size_t index);

struct EdgeEndpoints {
  Vector3 first{};
  Vector3 second{};
  float crease = 0;
};
// The positions of the edge's first two ids and its crease; nothing when the
// edge has fewer than two ids or a position is missing.
std::optional<EdgeEndpoints> edge_endpoints_lookup(const Edge& edge, const IdMap<Vector3>& positions);

// The first listed id (in order) with a position strictly within 1e-3 of the
// query's, as a vertex with that position.
std::optional<Vertex> find_coincident_listed_vertex(std::span<const Uuid> listed, const IdMap<Vector3>& positions,
                                                    const Vertex& query);

// Key -> the faces using that side; the list's length is the side's face count.
using EdgeFaceLists = EdgeKeyMap<std::vector<Uuid>>;

// The position of the other end of `key` from `vertex` when `key` is a
// boundary side (exactly one face); nothing otherwise.
std::optional<Vector3> boundary_neighbour_position(const EdgeFaceLists& edge_faces, const Uuid& vertex,
                                                   const IdMap<Vector3>& positions, const EdgeKey& key);

struct NeighbourSharpness {
  Vector3 position{};
  float sharpness = 0;
};
// The other end of `key` from `vertex` with the side's sharpness: 1 on a
// boundary side, else its crease (NaN as none); nothing when not sharp or the
// other end has no position.
std::optional<NeighbourSharpness> crease_neighbour_position(const Uuid& vertex, const IdMap<Vector3>& positions,
                                                            const EdgeFaceLists& edge_faces,
                                                            const EdgeKeyMap<float>& creases, const EdgeKey& key);

}  // namespace rulka
