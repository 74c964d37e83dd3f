/*
 * Finds where UV faces hang together, where their shared edges disagree, and stitches cleared
 * seams shut. Most of the work runs on a table of edge keys and an index of face ids, with cuts
 * and candidates held as flags per key or face index. `compute_islands` merges the seam flags with
 * the disagreeing edges into one cut list, and `islands_on_table` then floods across the edges
 * left uncut. `clear_uv_seams` alone changes a map, so it reads coordinates and islands afresh
 * before each move.
 */
#include "rulka/core/uv/uv_topology.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "rulka/core/topology/uv_edge_keys.hpp"
#include "uv_topology_detail.hpp"

namespace rulka {
namespace uv_detail {

std::set<Uuid> face_id_set(std::span<const Face> faces, const std::set<Uuid>* face_ids) {
  std::vector<Uuid> ids;
  ids.reserve(faces.size());
  for (const Face& face : faces) ids.push_back(face.id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::set<Uuid> result;
  if (!face_ids) {
    for (const Uuid& id : ids) result.insert(result.end(), id);
    return result;
  }
  // Both ranges must be sorted by the same order for this, and a std::set already is. Ids in
  // `face_ids` that no face bears drop out here.
  std::set_intersection(ids.begin(), ids.end(), face_ids->begin(), face_ids->end(),
                        std::inserter(result, result.end()));
  return result;
}

std::vector<const std::vector<Vector2>*> complete_face_coordinates(std::span<const Face> faces,
                                                                   const UvFaceCoordinates& coordinates,
                                                                   const std::set<Uuid>* face_ids) {
  std::vector<const std::vector<Vector2>*> result(faces.size(), nullptr);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    if (face_ids && !face_ids->contains(faces[f].id)) continue;
    const auto it = coordinates.find(faces[f].id);
    // A list whose length differs from the corner count stays null, so callers may index a
    // non-null one by corner without a check. The pointers lead into `coordinates` and hold only
    // while its entries do.
    if (it != coordinates.end() && it->second.size() == faces[f].vertex_ids.size()) result[f] = &it->second;
  }
  return result;
}

std::vector<char> discontinuous_edge_flags(const FaceEdgeTable& table, std::span<const Face> faces,
                                           std::span<const std::vector<Vector2>* const> coordinates) {
  // The sides of every key in mesh and corner order; the shared test decides.
  std::vector<char> flags(table.keys.size(), 0);
  std::vector<SideUvs> list;
  for (std::size_t e = 0; e < table.keys.size(); ++e) {
    const UvEdgeKey& key = table.keys[e];
    list.clear();
    for (std::size_t u = table.edge_start[e]; u < table.edge_start[e + 1]; ++u) {
      const std::uint32_t f = table.edge_faces[u];
      const auto* uvs = coordinates[f];
      if (!uvs) continue;
      // Neighbouring faces may run along an edge in opposite directions. Taking the corners in the
      // key's order puts the same end first on both sides, so like is compared with like.
      const auto [first, second] = oriented_corners(faces[f], table.edge_corners[u], key);
      list.emplace_back((*uvs)[first], (*uvs)[second]);
    }
    flags[e] = uv_sides_disagree(list) ? 1 : 0;
  }
  return flags;
}

std::vector<char> edge_flags_of(const FaceEdgeTable& table, const std::set<UvEdgeKey>& keys) {
  std::vector<char> flags(table.keys.size(), 0);
  for (const UvEdgeKey& key : keys) {
    // Keys that the table does not hold, such as a seam on an edge that no face uses, are passed
    // over.
    if (const auto e = table.find(key)) flags[*e] = 1;
  }
  return flags;
}

std::vector<char> candidate_faces(const FaceIdIndex& index, const std::set<Uuid>* face_ids) {
  std::vector<char> candidates(index.canonical.size(), 0);
  if (!face_ids) {
    for (const auto& [id, face] : index.sorted) candidates[face] = 1;
    return candidates;
  }
  for (const Uuid& id : *face_ids) {
    if (const auto face = index.find(id)) candidates[*face] = 1;
  }
  return candidates;
}

// Takes `candidates` by value because it uses them up as visited marks. Seeds come in id order, so
// the islands do too, and each island's seed is its smallest id: a smaller one would have started
// the island earlier.
std::vector<UvIsland> islands_on_table(const FaceEdgeTable& table, const FaceIdIndex& index,
                                       std::vector<char> candidates, std::span<const char> cut) {
  std::vector<UvIsland> islands;
  std::vector<std::uint32_t> stack;
  std::vector<std::uint32_t> neighbours;  // ranks
  std::vector<std::uint32_t> members;     // ranks
  for (const auto& [seed_id, seed] : index.sorted) {
    if (!candidates[seed]) continue;
    candidates[seed] = 0;
    UvIsland island{seed_id, {}};
    stack.assign(1, seed);
    members.clear();
    while (!stack.empty()) {
      const std::uint32_t face = stack.back();
      stack.pop_back();
      members.push_back(index.rank[face]);
      // Neighbours through every uncut edge of every face bearing this id.
      neighbours.clear();
      for (const std::uint32_t e : table.edges_of_face(face)) {
        if (cut[e]) continue;
        for (const std::uint32_t other : table.faces_of_edge(e)) {
          const std::uint32_t c = index.canonical[other];
          if (candidates[c]) neighbours.push_back(index.rank[c]);
        }
      }
      std::sort(neighbours.begin(), neighbours.end());
      // A face sharing two uncut edges with this one is found twice; without this it would be
      // pushed and listed twice.
      neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
      for (const std::uint32_t rank : neighbours) {
        const std::uint32_t c = index.sorted[rank].second;
        // Cleared when pushed, not when popped, so that another face on the stack cannot push it
        // again.
        candidates[c] = 0;
        stack.push_back(c);
      }
    }
    // In id order, each id goes in at the end: linear instead of n log n.
    std::sort(members.begin(), members.end());
    for (const std::uint32_t rank : members) island.face_ids.insert(island.face_ids.end(), index.sorted[rank].first);
    islands.push_back(std::move(island));
  }
  return islands;
}

std::vector<UvIsland> compute_islands(const FaceEdgeTable& table, const FaceIdIndex& index, const Mesh& mesh,
                                      const UvMap& map, const std::set<Uuid>* face_ids, bool split) {
  std::vector<char> cut = edge_flags_of(table, map.seam_edges);
  if (split) {
    const auto coordinates = complete_face_coordinates(mesh.faces, map.face_coordinates);
    const auto jumps = discontinuous_edge_flags(table, mesh.faces, coordinates);
    // An edge is cut if it is a seam or if its sides disagree. Without `split` only seams separate
    // islands, whatever the coordinates say.
    for (std::size_t e = 0; e < cut.size(); ++e) cut[e] = static_cast<char>(cut[e] | jumps[e]);
  }
  return islands_on_table(table, index, candidate_faces(index, face_ids), cut);
}

}  // namespace uv_detail

using namespace uv_detail;

std::map<UvEdgeKey, std::vector<Uuid>> build_edge_face_map(std::span<const Face> faces) {
  const FaceEdgeTable table = build_face_edge_table(faces);
  std::map<UvEdgeKey, std::vector<Uuid>> result;
  for (std::size_t e = 0; e < table.keys.size(); ++e) {
    std::vector<Uuid> ids;
    for (const std::uint32_t f : table.faces_of_edge(e)) ids.push_back(faces[f].id);
    // The end is only a hint: ascending keys go in without a search, and any other order would
    // still give a correct map.
    result.emplace_hint(result.end(), table.keys[e], std::move(ids));
  }
  return result;
}

std::set<UvEdgeKey> find_uv_discontinuity_edges(std::span<const Face> faces, const UvFaceCoordinates& coordinates,
                                                const std::set<Uuid>* face_ids) {
  const FaceEdgeTable table = build_face_edge_table(faces);
  // Faces outside `face_ids` count as having no coordinates, so an edge between a chosen and an
  // unchosen face is judged by the chosen side alone.
  const auto flags = discontinuous_edge_flags(table, faces, complete_face_coordinates(faces, coordinates, face_ids));
  std::set<UvEdgeKey> result;
  for (std::size_t e = 0; e < flags.size(); ++e) {
    if (flags[e]) result.insert(result.end(), table.keys[e]);
  }
  return result;
}

std::set<UvEdgeKey> collect_uv_boundary_edges(const Mesh& mesh, const UvMap& map) {
  std::set<UvEdgeKey> result = find_uv_discontinuity_edges(mesh.faces, map.face_coordinates);
  result.insert(map.seam_edges.begin(), map.seam_edges.end());
  return result;
}

std::vector<UvIsland> compute_uv_islands(const Mesh& mesh, const UvMap& map, const std::set<Uuid>* face_ids,
                                         bool split_at_discontinuities) {
  const FaceEdgeTable table = build_face_edge_table(mesh.faces);
  const FaceIdIndex index = build_face_id_index(mesh.faces);
  return compute_islands(table, index, mesh, map, face_ids, split_at_discontinuities);
}

namespace {

// Each face's use of key e (first occurrence in corner order), in mesh order,
// for faces with complete coordinates.
std::vector<UvEdgeUse> edge_uses(const FaceEdgeTable& table, std::uint32_t e, const Mesh& mesh, const UvMap& map) {
  std::vector<UvEdgeUse> uses;
  std::uint32_t last_face = UINT32_MAX;
  for (std::size_t u = table.edge_start[e]; u < table.edge_start[e + 1]; ++u) {
    const std::uint32_t f = table.edge_faces[u];
    // A face that runs along the edge twice has its uses side by side in mesh order, so comparing
    // with the last face is enough to keep only the first.
    if (f == last_face) continue;
    last_face = f;
    const Face& face = mesh.faces[f];
    const auto it = map.face_coordinates.find(face.id);
    if (it == map.face_coordinates.end() || it->second.size() != face.vertex_ids.size()) continue;
    const auto [first, second] = oriented_corners(face, table.edge_corners[u], table.keys[e]);
    uses.push_back({face.id, first, second, it->second[first], it->second[second]});
  }
  return uses;
}

// The result points into `uses`, so the list must outlive it.
const UvEdgeUse* use_of(const std::vector<UvEdgeUse>& uses, const Uuid& face) {
  for (const UvEdgeUse& use : uses) {
    if (use.face_id == face) return &use;
  }
  return nullptr;
}

float squared_distance(Vector2 a, Vector2 b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy;
}

const UvIsland* island_of(const std::vector<UvIsland>& islands, const Uuid& face) {
  for (const UvIsland& island : islands) {
    if (island.face_ids.contains(face)) return &island;
  }
  return nullptr;
}

}  // namespace

// Removes the seams first, then for each key moves the other faces' sides onto the side of the
// first face, or that side onto theirs when its island is the smaller. Returns true if a seam was
// erased or any coordinate written.
bool clear_uv_seams(UvMap& map, const std::set<UvEdgeKey>& keys, const Mesh& mesh) {
  bool changed = false;
  // The erase stands left of the ||, so it runs for every key even once `changed` is true.
  for (const UvEdgeKey& key : keys) changed = map.seam_edges.erase(key) > 0 || changed;

  const FaceEdgeTable table = build_face_edge_table(mesh.faces);
  const FaceIdIndex index = build_face_id_index(mesh.faces);
  for (const UvEdgeKey& key : keys) {
    const auto e = table.find(key);
    if (!e) continue;
    // Fixes which faces are paired, the first with each later one. An edge with a single use has
    // no pair and is left alone.
    const std::vector<UvEdgeUse> first_uses = edge_uses(table, *e, mesh, map);
    for (std::size_t j = 1; j < first_uses.size(); ++j) {
      // Read again for each pair, since an earlier move may have shifted either side.
      const std::vector<UvEdgeUse> fresh = edge_uses(table, *e, mesh, map);
      const UvEdgeUse* r0 = use_of(fresh, first_uses[0].face_id);
      const UvEdgeUse* rj = use_of(fresh, first_uses[j].face_id);
      if (!r0 || !rj) continue;
      // Bitwise-equal numbers only: a NaN never matches.
      if (r0->first_uv.x == rj->first_uv.x && r0->first_uv.y == rj->first_uv.y && r0->second_uv.x == rj->second_uv.x &&
          r0->second_uv.y == rj->second_uv.y) {
        continue;
      }
      // Found again for each pair, because the last stitch may have joined two islands that must
      // now move as one.
      const std::vector<UvIsland> islands = compute_islands(table, index, mesh, map, nullptr, true);
      const UvIsland* i0 = island_of(islands, r0->face_id);
      const UvIsland* ij = island_of(islands, rj->face_id);

      const UvEdgeUse* moving = rj;
      const UvEdgeUse* target = r0;
      // One face moves alone when both sides lie in the same island: moving the whole island would
      // carry the target along and never close the gap.
      std::set<Uuid> moving_faces{rj->face_id};
      if (i0 && ij && i0->face_ids != ij->face_ids) {
        // The island with fewer faces moves: with 3 against 5 the first face's island moves, with
        // 4 against 4 the other one.
        if (i0->face_ids.size() < ij->face_ids.size()) {
          moving = r0;
          target = rj;
          moving_faces = i0->face_ids;
        } else {
          moving_faces = ij->face_ids;
        }
      }
      const Vector2 m0 = moving->first_uv, m1 = moving->second_uv;
      const Vector2 t0 = target->first_uv, t1 = target->second_uv;
      const std::size_t first_corner = moving->first_corner, second_corner = moving->second_corner;
      const Uuid moving_face = moving->face_id;

      const float d2 = squared_distance(m0, m1);
      // These are squared lengths, so both edges must be longer than about 1e-4. A shorter one
      // gives no dependable direction or scale, and only its two corners are then set below.
      if (d2 > 1e-8f && squared_distance(t0, t1) > 1e-8f) {
        const Vector2 d = m1 - m0, t = t1 - t0;
        // Together, a and b turn and scale d into t, without mirroring. For d = (1, 0) and t = (0,
        // 2), d2 is 1, a is 0 and b is 2, so the corner at m0 + (1, 0) lands on t0 + (0, 2), which
        // is t1.
        const float a = (d.x * t.x + d.y * t.y) / d2;
        const float b = (d.x * t.y - d.y * t.x) / d2;
        for (const Uuid& id : moving_faces) {
          const auto it = map.face_coordinates.find(id);
          if (it == map.face_coordinates.end()) continue;
          for (Vector2& c : it->second) {
            const float x = c.x - m0.x, y = c.y - m0.y;
            c = {t0.x + a * x - b * y, t0.y + b * x + a * y};
          }
        }
      }
      auto& coordinates = map.face_coordinates[moving_face];
      // Written outright so that rounding in the transform cannot leave the two sides slightly
      // apart, which the exact comparison above would take for a gap. The entry exists, since
      // `edge_uses` returned this face from it.
      coordinates[first_corner] = t0;
      coordinates[second_corner] = t1;
      changed = true;
    }
  }
  return changed;
}

}  // namespace rulka
