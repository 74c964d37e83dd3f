#pragma once
// Edge regeneration with the old edges read from elsewhere.
#include <array>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "mesh/index_tables.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The same edges as `mesh.edges = old_edges; sync_mesh_edges(mesh);`, without
// copying the old edges that no side keeps. For an edit that builds a new
// mesh from a source whose edges it would otherwise copy first.
void sync_mesh_edges_from(Mesh& mesh, std::span<const Edge> old_edges);

// The same edges as sync_mesh_edges_from(mesh, renamed), where renamed lists
// old edge i with its ends replaced by *ends[i][0] and *ends[i][1] and leaves
// out every edge with a null end: for an edit that renames vertices (a weld)
// without building the renamed edges first.
void sync_mesh_edges_from_renamed(Mesh& mesh, std::span<const Edge> old_edges,
                                  std::span<const std::array<const Uuid*, 2>> ends);

// The same edges as sync_mesh_edges_from_renamed for an edit that numbered
// its result itself: face f's corners are the vertex list positions
// corners[first[f] .. first[f + 1]) (those the face lists, the vertex ids
// unique), and old edge i's renamed ends are the positions old_ends[i] (an
// end of kNoIndex lends nothing). Nothing is hashed. With `kept`, each new
// edge's old edge (its list position, kNoIndex for a fresh one) goes there;
// with `side_edges`, the new edge of each side (the side from corner c at c,
// kNoIndex for the corner of a face of fewer than two).
void sync_mesh_edges_numbered(Mesh& mesh, std::span<const std::uint32_t> first, std::span<const std::uint32_t> corners,
                              std::span<const Edge> old_edges, std::span<const std::array<std::uint32_t, 2>> old_ends,
                              std::vector<std::uint32_t>* kept = nullptr,
                              std::vector<std::uint32_t>* side_edges = nullptr);

// sync_mesh_edges_numbered where old edge i is known only by its id,
// old_ids[i], and has crease 0.
void sync_mesh_edges_numbered_ids(Mesh& mesh, std::span<const std::uint32_t> first,
                                  std::span<const std::uint32_t> corners, std::span<const Uuid> old_ids,
                                  std::span<const std::array<std::uint32_t, 2>> old_ends,
                                  std::vector<std::uint32_t>* kept = nullptr,
                                  std::vector<std::uint32_t>* side_edges = nullptr);

// The same mesh as `sync_mesh_edges_from(mesh, old_edges);
// orient_face_winding_in_place(mesh);` (ids drawn in the same order), with
// the sides numbered once for both steps. With `valid`, whether
// validate_mesh(mesh) then holds goes there, found on the same numbering.
// Returns how many faces turned.
std::size_t sync_edges_and_orient_winding(Mesh& mesh, std::span<const Edge> old_edges, bool* valid = nullptr);

// sync_edges_and_orient_winding(mesh, old_edges, valid) for an edit that
// numbered the corners of its result itself: face f's corners are the
// vertex list positions corners[first[f] .. first[f + 1]), every one
// resolved, the vertex ids are unique and `index` maps each to its position.
// The same mesh, verdict and ids drawn, without hashing a corner again.
// Where old_ends[i][0] is not kNoIndex, old_ends[i] are the positions of old
// edge i's ends, which are then not looked up.
std::size_t sync_edges_and_orient_numbered_winding(Mesh& mesh, std::span<const Edge> old_edges,
                                                   std::span<const std::uint32_t> first,
                                                   std::span<const std::uint32_t> corners,
                                                   const detail::VertexIndex& index, bool& valid,
                                                   std::span<const std::array<std::uint32_t, 2>> old_ends = {});

// orient_face_winding_in_place(mesh) for an edit that numbered its result
// itself: face f's corners are the vertex list positions
// corners[first[f] .. first[f + 1]), every one resolved, the vertex ids are
// unique, the edges are those a regeneration gives, and edge_ends[i] are
// the positions of edge i's ends. The same mesh and ids drawn, without
// hashing a corner or an edge end.
std::size_t orient_numbered_winding_in_place(Mesh& mesh, std::span<const std::uint32_t> first,
                                             std::span<const std::uint32_t> corners,
                                             std::span<const std::array<std::uint32_t, 2>> edge_ends);

// What the repair finds of the sides of the faces it takes (those with a
// normal): how many are used by one face and by three or more, and the
// smallest squared length of any; and the smallest area of those faces from
// `measured_from` on, as their corners run before any turns (half the
// length of the sum of the fan's cross products from the first corner).
struct WindingSides {
  std::size_t open = 0;
  std::size_t crowded = 0;
  float shortest_squared = std::numeric_limits<float>::infinity();
  std::size_t measured_from = std::numeric_limits<std::size_t>::max();
  double smallest_area = std::numeric_limits<double>::infinity();
};

// The area as WindingSides measures it, of the corners at(0) .. at(n - 1):
// differences from the first corner keep their digits far from the origin,
// where sums of products would lose them.
template <class At>
double fan_area(std::size_t n, At&& at) {
  const Vector3 origin = at(0);
  Vector3 twice_area{};
  for (std::size_t k = 0; k < n; ++k) {
    twice_area += cross(at(k) - origin, at(k + 1 == n ? 0 : k + 1) - origin);
  }
  return 0.5 * static_cast<double>(length_of(twice_area));
}

// The same mesh as `if (orient_face_winding_in_place(mesh) == 0)
// sync_mesh_edges(mesh);`, the edges regenerated after the turning from the
// mesh's own, on one numbering of the sides; with `valid` as above, and with
// `sides` what it finds of the sides. Returns how many faces turned.
std::size_t orient_winding_and_sync_edges(Mesh& mesh, bool* valid = nullptr, WindingSides* sides = nullptr);

}  // namespace rulka
