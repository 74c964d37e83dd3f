#pragma once
// Bevelling the boundary of a selected face region: every boundary edge
// becomes a band of profile quads, the faces on both sides pull back from it,
// and the corners where bands meet are closed by strips, corner patches or
// fans before the result is assembled, repaired and checked.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/bevel/bevel_geometry.hpp"

namespace rulka {

// One face side on a region-boundary edge and the new vertices replacing its
// ends in that face.
struct FaceSideRecord {
  std::optional<Uuid> material;
  Uuid a;
  Uuid b;
  Uuid a_offset;
  Uuid b_offset;
  Uuid face;
};

// The working state of one face bevel run.
struct FaceBevelPlan {
  IdMap<Vector3> input_positions;
  IdSet selected;
  BevelGeometry geometry;  // positions start as the input positions
  EdgeKeyMap<std::vector<FaceSideRecord>> side_table;
  std::vector<EdgeKey> edge_order;         // side-table keys, first record first
  IdMap<std::vector<Uuid>> corner_copies;  // input vertex -> its new vertices
  std::vector<Uuid> vertex_order;          // corner-copy keys, first copy first
  IdMap<std::uint64_t> boundary_degree;    // boundary edges ending at a vertex
  // input vertex -> profiles of the band ends there, each running from the
  // selected face's side (the corner patch arcs).
  IdMap<std::vector<std::vector<Vertex>>> profile_table;
};

// Sides to bevel of a face region: every side touching the region that is
// open or borders a face outside it, and, unless `interior_off` or without
// normals, inner sides whose faces meet with |na . nb| < 0.5. Keys are added
// to `result`.
void filter_bevel_face_groups(const EdgeKeyMap<IdSet>& groups, const IdSet& region, bool interior_off,
                              const IdMap<Vector3>& normals, EdgeKeySet& result);

// A band of profile quads along each boundary edge (a single quad back to
// the edge for an open one); segments 0 counts as 1, more than 8 as 8.
void build_face_bevel_bands(FaceBevelPlan& plan, std::uint8_t segments);

// Closes each corner: a fan for open-edge corners, strips between two band
// ends, a corner patch for three, else a fan around the chained profile
// sides. Corners that cannot be closed stay open.
void close_face_bevel_corners(FaceBevelPlan& plan);

// The first record (keys in edge order) whose a or b is the vertex.
const FaceSideRecord* first_side_record_at_vertex(const EdgeKeyMap<std::vector<FaceSideRecord>>& side_table,
                                                  std::span<const EdgeKey> edge_order, const Uuid& vertex);

// The bevelled region, or nothing (see the refusals in the source). The
// result faces are the new band, corner and fill faces.
std::optional<BevelResult> bevel_faces(const Mesh& mesh, const IdSet& selected, float amount, std::uint8_t segments,
                                       bool limit_by_faces);

}  // namespace rulka
