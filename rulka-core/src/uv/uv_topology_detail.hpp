#pragma once
// Index-based pieces of the UV topology that unwrapping and packing share, so
// one call builds its edge table once.
#include <set>
#include <span>
#include <vector>

#include "face_edge_table.hpp"
#include "rulka/core/uv/uv_topology.hpp"

namespace rulka::uv_detail {

// The ids of the faces, only those in `face_ids` when given: sorted first
// and filled in order, faster than inserting one by one.
std::set<Uuid> face_id_set(std::span<const Face> faces, const std::set<Uuid>* face_ids = nullptr);

// Per face index: its complete coordinates in `coordinates`, else null.
// With `face_ids`, faces outside the set get null too.
std::vector<const std::vector<Vector2>*> complete_face_coordinates(std::span<const Face> faces,
                                                                   const UvFaceCoordinates& coordinates,
                                                                   const std::set<Uuid>* face_ids = nullptr);

// Per key index of `table`: 1 where the sides disagree.
std::vector<char> discontinuous_edge_flags(const FaceEdgeTable& table, std::span<const Face> faces,
                                           std::span<const std::vector<Vector2>* const> coordinates);

// Per key index: 1 for every key of `keys` the table holds.
std::vector<char> edge_flags_of(const FaceEdgeTable& table, const std::set<UvEdgeKey>& keys);

// Per face index: 1 for the faces whose id is in `face_ids` (all when null).
std::vector<char> candidate_faces(const FaceIdIndex& index, const std::set<Uuid>* face_ids);

// Islands of the candidate faces, joined across edges whose flag in `cut` is 0.
std::vector<UvIsland> islands_on_table(const FaceEdgeTable& table, const FaceIdIndex& index,
                                       std::vector<char> candidates, std::span<const char> cut);

// The islands of `compute_uv_islands`, on tables already built.
std::vector<UvIsland> compute_islands(const FaceEdgeTable& table, const FaceIdIndex& index, const Mesh& mesh,
                                      const UvMap& map, const std::set<Uuid>* face_ids, bool split);

}  // namespace rulka::uv_detail
