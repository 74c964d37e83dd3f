/*
 * Grows an edge or face selection across neighbouring faces, working on the integer tables from
 * build_mesh_adjacency and reporting the result as ids. The edge search floods outward from its
 * seeds through opposite quad sides, while the face search walks from both faces of each selected
 * neighbouring pair and keeps the largest result. Each builds the adjacency once, after its early
 * exit.
 */
#include "rulka/core/topology/edge_rings.hpp"

#include <vector>

#include "rulka/core/topology/mesh_adjacency.hpp"
#include "rulka/core/topology/walks.hpp"

namespace rulka {

namespace {}  // namespace

IdSet find_edge_ring(const Mesh& mesh, const IdSet& edge_ids) {
  IdSet ring;
  if (edge_ids.empty()) return ring;
  const MeshAdjacency a = build_mesh_adjacency(mesh);
  std::vector<std::uint8_t> visited(a.key_first.size(), 0);
  std::vector<std::uint32_t> queue;
  for (std::uint32_t e = 0; e < mesh.edges.size(); ++e) {
    if (a.edge_key[e] == MeshAdjacency::kNone || !edge_ids.contains(mesh.edges[e].id)) continue;
    ring.insert(mesh.edges[e].id);
    if (!visited[a.edge_key[e]]) {
      visited[a.edge_key[e]] = 1;
      queue.push_back(a.edge_key[e]);
    }
  }
  // Breadth-first across quads; every key is queued once, so closed rings end.
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const std::uint32_t key = queue[q];
    for (const std::uint32_t f : a.key_faces.row(key)) {
      if (a.face_corner_count[f] != 4) continue;
      const auto sides = a.face_sides.row(f);
      std::size_t s = 0;
      while (s < 4 && sides[s] != key) ++s;
      if (s == 4) continue;
      // Sides are stored in corner order, so two steps on is the facing side: from side 3, (3 + 2)
      // % 4 gives side 1.
      const std::uint32_t opposite = sides[(s + 2) % 4];
      const std::uint32_t edge = a.key_edge[opposite];
      // A side without an edge record stops the spread here, since its key is not queued.
      if (edge == MeshAdjacency::kNone) continue;
      ring.insert(a.edge_ids[edge]);
      if (!visited[opposite]) {
        visited[opposite] = 1;
        queue.push_back(opposite);
      }
    }
  }
  return ring;
}

IdSet find_face_loop(const Mesh& mesh, const IdSet& face_ids) {
  std::vector<std::uint32_t> selected;
  for (std::uint32_t f = 0; f < mesh.faces.size(); ++f) {
    if (face_ids.contains(mesh.faces[f].id)) selected.push_back(f);
  }
  IdSet best = face_ids;
  if (selected.size() < 2) return best;
  const MeshAdjacency a = build_mesh_adjacency(mesh);
  for (const std::uint32_t first : selected) {
    for (const std::uint32_t key : a.face_sides.row(first)) {
      for (const std::uint32_t second : a.key_faces.row(key)) {
        if (second == first || !face_ids.contains(a.face_ids[second])) continue;
        IdSet candidate{a.face_ids[first], a.face_ids[second]};
        std::uint32_t entry = key;
        candidate.merge(walk_face_ring(a, first, entry));
        // Set back so that the second walk also starts from the shared side, whatever the first
        // did to entry.
        entry = key;
        candidate.merge(walk_face_ring(a, second, entry));
        // Only a strictly larger candidate wins, so ties keep the earlier one and the result never
        // has fewer ids than the input.
        if (candidate.size() > best.size()) best = std::move(candidate);
      }
    }
  }
  return best;
}

}  // namespace rulka
