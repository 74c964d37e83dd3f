#pragma once
// Edge keys and face coordinates the UV map commands gather.
#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The keys of the selected two-ended edges, in edge order.
std::vector<EdgeKey> selected_edge_keys(std::span<const Edge> edges, const IdSet& selected_edge_ids);

// In ascending key order, the keys with exactly one listed face inside the
// set: the boundary of a face region.
std::vector<EdgeKey> region_boundary_edge_keys(const std::map<EdgeKey, std::vector<Uuid>>& edge_faces,
                                               const std::set<Uuid>& face_ids);

// One (UV at the key's first end, UV at its second end) per face side.
using SideUvs = std::pair<Vector2, Vector2>;
// Whether a later side's UVs differ from the first side's at either end by
// more than 1e-4 (squared above 1e-8).
bool uv_sides_disagree(std::span<const SideUvs> sides);
// In ascending key order, the keys whose sides disagree.
std::vector<EdgeKey> uv_discontinuous_edge_keys(const std::map<EdgeKey, std::vector<SideUvs>>& side_uvs);

// Each face's id with its coordinates for a new or synced UV map: its own
// UVs when one per corner, else the map default layout.
std::vector<std::pair<Uuid, std::vector<Vector2>>> uv_map_face_coordinates(std::span<const Face> faces);

}  // namespace rulka
