#pragma once
// Small geometric steps the bevel builders share: the rounded profile between
// two offset points, the shared split vertex of an edge, an outward-wound new
// face, splicing a profile into the face that owns its end-to-end side, the
// first edge record that touches a vertex, and the UV of a point on a side.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// segments + 1 vertices from `start` to `end` (both kept with their ids; for
// fewer than 2 segments just the two). The profile bends around `corner`,
// moved along the unit axis (when |axis| > 1e-4) to the plane halfway between
// the two ends' projections on it.
std::vector<Vertex> bevel_profile_points(const Vertex& start, const Vertex& end, const Vertex& corner, Vector3 axis,
                                         std::uint64_t segments);

// The UV at a new vertex q on a face's side from its corner c (uv_c) toward
// p (uv_p): q's parameter along the side, clamped to it.
Vector2 bevel_side_uv(Vector3 c, Vector3 p, Vector3 q, Vector2 uv_c, Vector2 uv_p);

// One split of an edge: its key, the split vertex and its parameter measured
// from the key's first vertex.
struct EdgeSplitEntry {
  EdgeKey key;
  Uuid vertex;
  float t = 0;
};
// Splits made so far in one bevel run, per edge, in insertion order.
using EdgeSplitCache = EdgeKeyMap<std::vector<EdgeSplitEntry>>;

// The vertex on from -> to at `distance` from `from` (clamped to [0, 0.45 L]).
// A split within 1e-4 in t of an earlier one of the same edge reuses it;
// otherwise a fresh vertex is entered in the cache, `vertex_map` and
// `new_vertices`. Nothing for an edge of 1e-4 or less or a zero offset.
std::optional<Uuid> bevel_edge_offset_point(const Vertex& from, const Vertex& to, float distance, EdgeSplitCache& cache,
                                            IdMap<Vertex>& vertex_map, std::vector<Vertex>& new_vertices);

// A new face (fresh id, no UVs, material or paint) over the ids, reversed
// when its normal points toward `reference`. Nothing for fewer than 3 ids, a
// repeated or unknown id, or corners without a normal.
std::optional<Face> face_wound_away_from_point(std::span<const Uuid> ids, const IdMap<Vertex>& vertex_map,
                                               Vector3 reference);

// Inserts the chain's inner vertices into the first face that has the chain's
// ends as consecutive corners (either order), with UVs interpolated along
// that side. Chains of 2 or fewer vertices change nothing.
void splice_edge_vertices_into_faces(std::span<const Vertex> chain, std::vector<Face>& faces);
// Its step for one face: splices at the face's first side joining the
// chain's ends; false when it has none (or the chain has no inner vertex).
bool splice_chain_into_face(std::span<const Vertex> chain, Face& face);
// Whether some side of the face joins a and b (either order).
bool face_has_side(const Face& face, const Uuid& a, const Uuid& b);

// The first record, keys in list order and records in order, whose first or
// second vertex is `vertex`. Every key must be in `records`.
template <class Record, class First, class Second>
const Record* bevel_record_at_vertex(std::span<const EdgeKey> keys, const EdgeKeyMap<std::vector<Record>>& records,
                                     const Uuid& vertex, First first, Second second) {
  for (const auto& key : keys) {
    for (const auto& record : records.at(key)) {
      if (first(record) == vertex || second(record) == vertex) return &record;
    }
  }
  return nullptr;
}

// bevel_record_at_vertex for every vertex at once: vertex -> the first
// record (keys in list order, records in order) that starts or ends there.
template <class Record, class First, class Second>
IdMap<const Record*> first_bevel_records_by_vertex(std::span<const EdgeKey> keys,
                                                   const EdgeKeyMap<std::vector<Record>>& records, First first,
                                                   Second second) {
  IdMap<const Record*> result;
  for (const auto& key : keys) {
    for (const auto& record : records.at(key)) {
      result.try_emplace(first(record), &record);
      result.try_emplace(second(record), &record);
    }
  }
  return result;
}

}  // namespace rulka
