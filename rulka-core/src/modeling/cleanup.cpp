/*
 * Cleans a mesh in a fixed order: weld coincident vertices, remove degenerate faces, remove pairs
 * of faces that cover the same vertices in opposite directions, then make the winding consistent.
 * Welding has to come first because the pairs are found by comparing vertex ids, and faces on
 * separate but coincident vertices would not match. The result carries counts of what changed, or
 * is empty when there was nothing to do.
 */
#include "rulka/core/modeling/cleanup.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "mesh/index_tables.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_filters.hpp"
#include "rulka/core/mesh/winding.hpp"
#include "rulka/core/modeling/degenerate_faces.hpp"
#include "rulka/core/modeling/weld.hpp"

namespace rulka {

namespace {

// Whether the rotation of `cycle` starting at `a` is smaller than the one
// starting at `b`.
bool rotation_less(std::span<const Uuid> cycle, std::size_t a, std::size_t b) {
  const std::size_t n = cycle.size();
  for (std::size_t k = 0; k < n; ++k) {
    const Uuid& x = cycle[(a + k) % n];
    const Uuid& y = cycle[(b + k) % n];
    // The first difference decides; reaching the end means both rotations are the same sequence.
    if (x != y) return x < y;
  }
  return false;
}

std::vector<Uuid> rotated(std::span<const Uuid> cycle, std::size_t start) {
  std::vector<Uuid> out;
  out.reserve(cycle.size());
  for (std::size_t k = 0; k < cycle.size(); ++k) out.push_back(cycle[(start + k) % cycle.size()]);
  return out;
}

// Faces over one cycle of vertices, by direction, in face order.
struct CycleGroup {
  // Forward faces read as the group's key in their own direction, reverse faces only when read
  // backwards.
  std::vector<Uuid> forward;
  std::vector<Uuid> reverse;
};

struct CycleHash {
  // Drawn once per hasher and copied with it, so equal cycles hash alike within one map.
  std::uint64_t seed = detail::table_seed();
  std::size_t operator()(const std::vector<Uuid>& cycle) const noexcept {
    std::uint64_t h = seed ^ cycle.size();
    for (const Uuid& id : cycle) {
      std::uint64_t lo = 0;
      std::uint64_t hi = 0;
      std::memcpy(&lo, id.bytes.data(), 8);
      std::memcpy(&hi, id.bytes.data() + 8, 8);
      // Chained mixing makes the hash depend on order, which works because the keys are already in
      // their smallest rotation.
      h = detail::mix64(h ^ lo);
      h = detail::mix64(h ^ hi);
    }
    return static_cast<std::size_t>(h);
  }
};

// The faces to remove as opposite pairs.
IdSet opposite_face_pairs(std::span<const Face> faces) {
  std::unordered_map<std::vector<Uuid>, CycleGroup, CycleHash> groups;
  groups.reserve(faces.size());
  std::vector<Uuid> reversed;
  for (const Face& face : faces) {
    // A two-corner cycle reads the same both ways, so it has no opposite.
    if (face.vertex_ids.size() <= 2) continue;
    std::vector<Uuid> forward_key = min_cyclic_rotation(face.vertex_ids);
    reversed.assign(face.vertex_ids.rbegin(), face.vertex_ids.rend());
    std::vector<Uuid> reverse_key = min_cyclic_rotation(reversed);
    // Both directions share the smaller key. Face A, B, C files under ABC as forward; face A, C, B
    // reads backwards as ABC and joins the same group as reverse.
    if (reverse_key < forward_key) {
      groups[std::move(reverse_key)].reverse.push_back(face.id);
    } else {
      groups[std::move(forward_key)].forward.push_back(face.id);
    }
  }
  IdSet duplicates;
  for (const auto& [key, group] : groups) {
    // Faces cancel one for one: two forward and one reverse lose one each, and one forward face
    // stays.
    const std::size_t k = std::min(group.forward.size(), group.reverse.size());
    for (std::size_t i = 0; i < k; ++i) {
      duplicates.insert(group.forward[i]);
      duplicates.insert(group.reverse[i]);
    }
  }
  return duplicates;
}

}  // namespace

std::vector<Uuid> min_cyclic_rotation(std::span<const Uuid> cycle) {
  if (cycle.empty()) return {};
  // Only rotations starting at the smallest id can win; with distinct ids,
  // as in every sound face, there is one.
  const Uuid smallest = *std::min_element(cycle.begin(), cycle.end());
  // The size serves as "none yet", since it is no valid start.
  std::size_t best = cycle.size();
  for (std::size_t start = 0; start < cycle.size(); ++start) {
    if (cycle[start] != smallest) continue;
    if (best == cycle.size() || rotation_less(cycle, start, best)) best = start;
  }
  return rotated(cycle, best);
}

std::optional<CleanupResult> cleanup_mesh_geometry(const Mesh& mesh) {
  CleanupResult result{mesh, 0, 0, 0};
  Mesh& out = result.mesh;
  if (auto welded = weld_coincident_vertices_mesh(out, {}, 1e-4f)) out = std::move(*welded);
  if (auto repaired = remove_degenerate_faces(out)) out = std::move(repaired->mesh);

  const IdSet duplicates = opposite_face_pairs(out.faces);
  if (!duplicates.empty()) {
    remove_faces_in_set(out.faces, duplicates);
    // Without this the edge list could still hold edges that only the removed faces used.
    sync_mesh_edges(out);
  }
  result.reversed_faces = orient_face_winding_in_place(out);

  // Guards the unsigned subtraction, which would wrap to a huge count if the number had grown.
  const auto drop = [](std::size_t before, std::size_t after) -> std::uint64_t {
    return before > after ? before - after : 0;
  };
  result.removed_vertices = drop(mesh.vertices.size(), out.vertices.size());
  result.removed_faces = drop(mesh.faces.size(), out.faces.size());
  if (duplicates.empty() && result.removed_vertices == 0 && result.removed_faces == 0 && result.reversed_faces == 0) {
    return std::nullopt;
  }
  return result;
}

}  // namespace rulka
