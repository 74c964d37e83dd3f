/*
 * Walks a mesh through its adjacency tables, either edge to edge along a loop or face to face
 * across opposite sides of quads. Both walks go one way only and move the caller's state forward
 * as they go, so on return it describes where the walk stopped. Each stops on meeting something it
 * has already visited, which bounds it on closed loops.
 */
#include "rulka/core/topology/walks.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "rulka/base/float.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {
namespace {

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// How straight `key` continues the direction `d` from vertex `v`.
float continuation_score(const MeshAdjacency& a, Vector3 d, std::uint32_t key, std::uint32_t v) {
  constexpr float kNever = -std::numeric_limits<float>::infinity();
  if (!a.key_touches(key, v)) return kNever;
  const std::uint32_t w = a.other_end(key, v);
  if (!a.has_position[w]) return kNever;
  const Vector3 out = a.positions[w] - a.positions[v];
  // Written as a negated comparison so that a NaN length is rejected along with edges too short to
  // have a direction.
  if (!(fused_length_squared(out) > 1e-6f)) return kNever;
  return fused_dot(d, unit_or_zero(out));
}

// The pool must not be empty. Without a usable incoming direction from p to v there is nothing to
// compare, and the first key is taken.
std::uint32_t straightest(const MeshAdjacency& a, const std::vector<std::uint32_t>& pool, std::uint32_t p,
                          std::uint32_t v) {
  if (!a.has_any_position || !a.has_position[p] || !a.has_position[v]) return pool.front();
  const Vector3 incoming = a.positions[v] - a.positions[p];
  if (!(fused_length_squared(incoming) > 1e-6f)) return pool.front();
  const Vector3 d = unit_or_zero(incoming);
  std::uint32_t best = pool.front();
  float best_score = continuation_score(a, d, best, v);
  for (std::size_t i = 1; i < pool.size(); ++i) {
    const float score = continuation_score(a, d, pool[i], v);
    // Equal scores go to the later key.
    if (total_order_compare(score, best_score) >= 0) {
      best = pool[i];
      best_score = score;
    }
  }
  return best;
}

}  // namespace

// Returns edge indices in walking order without the starting edge. An out-of-range start gives an
// empty list and leaves walk unchanged.
std::vector<std::uint32_t> walk_edge_loop_edges(const MeshAdjacency& a, EdgeWalk& walk) {
  std::vector<std::uint32_t> walked;
  if (walk.key >= a.key_first.size() || walk.current_vertex >= a.vertex_ids.size() ||
      walk.previous_vertex >= a.vertex_ids.size()) {
    return walked;
  }
  std::unordered_set<std::uint32_t> visited{walk.key};
  std::vector<std::uint32_t> candidates, sides, filtered;
  while (true) {
    const std::uint32_t k = walk.key;
    const std::uint32_t v = walk.current_vertex;
    candidates.clear();
    for (const std::uint32_t key : a.vertex_keys.row(v)) {
      if (key != k) candidates.push_back(key);
    }
    if (candidates.empty()) break;
    // Sides of the current edge's faces at v: at a vertex where four quads
    // meet, the two edges beside the current one; what remains goes across.
    sides.clear();
    for (const std::uint32_t f : a.key_faces.row(k)) {
      for (const std::uint32_t side : a.face_sides.row(f)) {
        if (side != k && a.key_touches(side, v)) sides.push_back(side);
      }
    }
    filtered.clear();
    for (const std::uint32_t key : candidates) {
      if (!contains(sides, key)) filtered.push_back(key);
    }
    std::uint32_t next;
    // With four edges at v inside a quad grid, three are candidates, two are sides, and one is
    // left. Otherwise straightness decides, among all candidates if every one was a side.
    if (filtered.size() == 1) {
      next = filtered.front();
    } else {
      next = straightest(a, filtered.empty() ? candidates : filtered, walk.previous_vertex, v);
    }
    const std::uint32_t edge = a.key_edge[next];
    // Both stops come before walk is updated, so it keeps the last edge accepted. The starting key
    // is in visited from the outset, so a closed loop ends without listing it again.
    if (edge == MeshAdjacency::kNone) break;
    if (!visited.insert(next).second) break;
    walked.push_back(edge);
    walk.previous_vertex = v;
    walk.current_vertex = a.other_end(next, v);
    walk.key = next;
  }
  return walked;
}

IdSet walk_edge_loop(const MeshAdjacency& adjacency, EdgeWalk& walk) {
  IdSet ids;
  for (const std::uint32_t edge : walk_edge_loop_edges(adjacency, walk)) ids.insert(adjacency.edge_ids[edge]);
  return ids;
}

// The start face is always in the ring if its index is valid, and entry_key must be one of its
// sides for the walk to go further.
IdSet walk_face_ring(const MeshAdjacency& a, std::uint32_t start_face, std::uint32_t& entry_key) {
  IdSet ring;
  if (start_face >= a.face_ids.size()) return ring;
  std::uint32_t current = start_face;
  std::uint32_t previous = MeshAdjacency::kNone;
  while (true) {
    ring.insert(a.face_ids[current]);
    // A face without four corners has no opposite side: it joins the ring but ends it.
    if (a.face_corner_count[current] != 4) break;
    const auto sides = a.face_sides.row(current);
    const auto entry = std::find(sides.begin(), sides.end(), entry_key);
    if (entry == sides.end()) break;
    const std::size_t j = static_cast<std::size_t>(entry - sides.begin());
    // The opposite side is two places on, wrapping round: entering by side 3 leaves by side 1.
    const std::uint32_t exit_key = sides[(j + 2) % 4];
    std::uint32_t next = MeshAdjacency::kNone;
    for (const std::uint32_t f : a.key_faces.row(exit_key)) {
      // Skipping the previous face as well stops the walk from turning straight back where two
      // quads share more than one side.
      if (f != current && f != previous) {
        next = f;
        break;
      }
    }
    if (next == MeshAdjacency::kNone || ring.contains(a.face_ids[next])) break;
    // Updated only once a next face is accepted, so at the end it is the side by which the last
    // face was entered.
    entry_key = exit_key;
    previous = current;
    current = next;
  }
  return ring;
}

}  // namespace rulka
