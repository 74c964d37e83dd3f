#pragma once
// Small lookups and filters that the edge and face walks of the modelling
// tools stand on. All are pure functions over lists and id-keyed maps.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka {

// --- Shared lookups ---

// Edge key -> edge id over the edges with exactly two vertex ids; the later
// edge wins a shared key.
EdgeKeyMap<Uuid> index_edges_by_vertex_pair(std::span<const Edge> edges);
// Face id -> unit normal, for the faces whose corners all have positions and
// that have a polygon normal.
IdMap<Vector3> face_normals_by_id(std::span<const Face> faces, const IdMap<Vector3>& positions);
// Corner id -> UV, paired up to the shorter list (a repeated id keeps the
// later corner's UV).
IdMap<Vector2> corner_uvs_by_vertex(std::span<const Uuid> vertex_ids, std::span<const Vector2> uvs);
// One entry per id, in order; an id missing from the map gives the zero
// value (callers pass only ids they have just put there).
std::vector<Vector2> lookup_corner_uvs(std::span<const Uuid> vertex_ids, const IdMap<Vector2>& uvs);

// --- Loop cut ---

EdgeKeySet edge_keys_of_pairs(const std::deque<std::pair<Uuid, Uuid>>& pairs);
IdMap<Vector3> positions_by_id_from_pairs(std::span<const Uuid> ids, std::span<const Vector3> positions);
std::optional<std::array<Vector3, 4>> collect_quad_positions(const std::array<std::optional<Vector3>, 4>& corners);

// --- Connect ---

struct SegmentHit {
  Uuid vertex_id;
  float t = 0;
  Vector3 position{};
};
// Vertices within `tolerance` of the segment from `start` along `direction`
// (t = ((V - start) . direction) / divisor in [-h, 1 + h], the squared
// distance to the clamped point at most h^2); t is stored clamped to [0, 1].
std::vector<SegmentHit> vertices_on_segment(std::span<const Vertex> vertices, Vector3 start, Vector3 direction,
                                            float divisor, float tolerance);
// The edges joining consecutive hits.
IdSet edge_ids_along_vertex_chain(std::span<const SegmentHit> hits, const EdgeKeyMap<Uuid>& edge_index);

// --- Edge loop ---

struct AxisPlane {
  int axis = 0;  // 0 x, 1 y, 2 z
  float value = 0;
  friend constexpr bool operator==(const AxisPlane&, const AxisPlane&) = default;
};
// The axis-aligned planes an edge lies in: per axis x, y, z whose two
// coordinates differ by less than 0.001, the plane through their mean.
std::vector<AxisPlane> axis_planes_of_segment(Vector3 a, Vector3 b);
// Copies, in list order, of the two-vertex edges with both ends within 0.001
// of the plane.
std::vector<Edge> edges_in_axis_plane(std::span<const Edge> edges, const IdMap<Vector3>& positions, int axis,
                                      float value);

// --- Hard edges ---

// For each key used by exactly two faces that both have normals: the key's
// edge when the normals' dot product is strictly below `threshold`.
IdSet hard_edge_ids(EdgeKeyMap<std::vector<Uuid>> edge_faces, const IdMap<Vector3>& face_normals, float threshold,
                    const EdgeKeyMap<Uuid>& edge_index);

// --- Loop cut from faces ---

// The edges of keys used more than once.
IdSet shared_edge_ids(EdgeKeyMap<std::uint64_t> counts, const EdgeKeyMap<Uuid>& edge_index);

// --- Solidify ---

// The mapped corner ids in reverse corner order; nothing when one is unmapped.
std::optional<std::vector<Uuid>> reversed_mapped_ids(std::span<const Uuid> vertex_ids, const IdMap<Uuid>& map);
std::vector<Face> clone_faces_in_set(std::span<const Face> faces, const IdSet& face_ids);
// Faces with a side whose key is missing from the counts or not used exactly
// twice; every face with a corner when the counts are empty.
IdSet faces_with_open_side(std::span<const Face> faces, const EdgeKeyMap<std::uint64_t>& counts);

// --- Shrink selection ---

// Faces every side of which is used at least twice (faces of fewer than two
// corners included).
IdSet interior_face_ids(std::span<const Face> faces, const EdgeKeyMap<std::uint64_t>& counts);

}  // namespace rulka
