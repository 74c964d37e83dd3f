/*
 * Joins profile vertices that lie on the same spot where exactly two selected edges meet.
 * Coincident pairs are found first, the second id of each is mapped to the first, and only then
 * are the faces rewritten and the mapped vertices removed. A failure can come after some faces
 * have already been rewritten, so on an empty result the caller must not go on using the face
 * lists.
 */
#include "rulka/core/bevel/chain_corner_merge.hpp"

#include <algorithm>

#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka {
namespace {

// Replaces mapped corners and collapses the repeats that makes.
bool rewrite_face(Face& face, const IdMap<Uuid>& replacement) {
  const std::vector<Vector2> uvs = face_corner_uvs(face);
  std::vector<Uuid> ids;
  std::vector<Vector2> new_uvs;
  for (std::size_t i = 0; i < face.vertex_ids.size(); ++i) {
    const auto mapped = replacement.find(face.vertex_ids[i]);
    const Uuid& id = mapped == replacement.end() ? face.vertex_ids[i] : mapped->second;
    // Mapping c to b turns a, b, c, d into a, b, d; the UV of the first of the repeated corners is
    // the one kept.
    if (!ids.empty() && ids.back() == id) continue;
    ids.push_back(id);
    new_uvs.push_back(i < uvs.size() ? uvs[i] : Vector2{});
  }
  if (ids.size() < 2) return false;
  // The loop compares a corner only with the one before it, so a repeat across the closing side is
  // removed here.
  if (ids.front() == ids.back()) {
    ids.pop_back();
    new_uvs.pop_back();
  }
  // The face is still unchanged at this point, and the false result makes the whole merge fail.
  if (ids.size() < 3) return false;
  face.vertex_ids = std::move(ids);
  face.uvs = std::move(new_uvs);
  return true;
}

// Removes every vertex whose id `replacement` maps, keeping the order.
void remove_merged_vertices(std::vector<Vertex>& new_vertices, const IdMap<Uuid>& replacement) {
  if (new_vertices.empty() || replacement.empty()) return;
  std::erase_if(new_vertices, [&](const Vertex& vertex) { return replacement.contains(vertex.id); });
}

}  // namespace

std::optional<ChainCornerMerge> merge_chain_corner_profiles(
    const EdgeKeySet& selected, const IdMap<std::vector<Uuid>>& profiles_by_vertex, const IdMap<Vertex>& vertex_lookup,
    std::vector<Face>& rebuilt_faces, std::vector<Face>& band_faces, std::vector<Vertex>& new_vertices) {
  // Selected edges per vertex, counted once up front.
  IdMap<std::size_t> edge_count;
  for (const EdgeKey& key : selected) {
    ++edge_count[key.first];
    // A key with the same vertex at both ends counts once.
    if (key.second != key.first) ++edge_count[key.second];
  }
  ChainCornerMerge merge;
  IdMap<Uuid> replacement;
  for (const auto& [vertex, profile_ids] : profiles_by_vertex) {
    const auto count = edge_count.find(vertex);
    if (count == edge_count.end() || count->second != 2) continue;
    std::vector<std::vector<Uuid>> groups;
    std::vector<Vector3> group_positions;
    for (const Uuid& id : profile_ids) {
      const auto found = vertex_lookup.find(id);
      if (found == vertex_lookup.end()) return std::nullopt;
      const Vector3 p = found->second.position;
      bool placed = false;
      for (std::size_t g = 0; g < groups.size() && !placed; ++g) {
        const Vector3 d = p - group_positions[g];
        // Within 1e-4 of the group's first member, since the distance is squared. Later members
        // don't shift that reference position.
        if (dot(d, d) <= 1e-8f) {
          groups[g].push_back(id);
          placed = true;
        }
      }
      if (!placed) {
        groups.push_back({id});
        group_positions.push_back(p);
      }
    }
    // Six ids on three spots, two on each, qualify. A single spot with one or three ids leaves the
    // vertex out altogether.
    const bool pairs = groups.size() >= 2 &&
                       std::all_of(groups.begin(), groups.end(), [](const auto& group) { return group.size() == 2; });
    if (!pairs) continue;
    merge.merged_corners.insert(vertex);
    for (const auto& group : groups) {
      // One id listed twice makes a pair that needs no mapping, yet its corner still counts as
      // merged.
      if (group[0] != group[1]) replacement[group[1]] = group[0];
    }
  }
  if (replacement.empty()) return merge;
  for (Face& face : rebuilt_faces) {
    if (!rewrite_face(face, replacement)) return std::nullopt;
  }
  for (Face& face : band_faces) {
    if (!rewrite_face(face, replacement)) return std::nullopt;
  }
  remove_merged_vertices(new_vertices, replacement);
  merge.rewritten = true;
  return merge;
}

}  // namespace rulka
