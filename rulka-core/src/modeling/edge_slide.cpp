/*
 * Slides groups of connected edges along the face sides next to them, by a signed fraction of each
 * side's length. slide_edges gathers the selected edges, lists the faces and rail candidates at
 * each of their vertices, and has each connected group planned on its own, so a group that cannot
 * slide does not stop the others. The plans are then applied together with their mirror images,
 * and a plan that would collapse a face is dropped and the rest applied afresh. The input mesh is
 * only read; the new positions and any reversed faces go into a clone.
 */
#include "rulka/core/modeling/edge_slide.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "geometry/near_point_grid.hpp"
#include "rulka/core/geometry/axis_combinations.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/topology/regions.hpp"
#include "vertex_slots.hpp"

// Working form: vertices are indices into the vertex list (the later of two
// vertices with one id), faces are runs of those indices. Only the selected
// vertices get per-vertex lists (their faces and rail candidates), so the
// cost is one pass over the face corners plus the size of the selection.

namespace rulka {

namespace {

using modeling_detail::FaceCorners;
using modeling_detail::kNoIndex;
using modeling_detail::VertexSlots;

// Compared with squared lengths, so 1e-6 here means that a vector of length 0.001 or less counts
// as having no direction.
constexpr float kDirectionTolerance = 1e-6f;

// Kept per vertex index. An entry may stay without faces or candidates, and plan_group then turns
// its group down.
struct SelectedVertex {
  std::vector<std::uint32_t> faces;       // faces having it as a corner, face order, each once
  std::vector<std::uint32_t> candidates;  // rail ends, first met first, each once
};

// One group's planned move: vertex index and new position.
struct GroupMove {
  std::vector<std::pair<std::uint32_t, Vector3>> moves;
  // Reported to the caller only if the plan is still active at the end.
  std::vector<Uuid> edge_ids;
};

// Gives nothing when the face has an unresolved corner or its polygon has no normal. The resolved
// test has to come first, because a corner without a slot is kNoIndex and cannot index the vertex
// list. `overrides` and `moved` are indexed by vertex like the mesh list; with `moved` left empty
// the normal is that of the unmoved face.
std::optional<Vector3> face_normal(const FaceCorners& corners, std::size_t face, std::span<const Vertex> vertices,
                                   std::span<const Vector3> overrides = {}, std::span<const std::uint8_t> moved = {}) {
  if (!corners.resolved[face]) return std::nullopt;
  std::vector<Vector3> points;
  for (const std::uint32_t v : corners.of(face)) {
    points.push_back(!moved.empty() && moved[v] ? overrides[v] : vertices[v].position);
  }
  return polygon_unit_normal(points);
}

// The walk order of a group of edges (ids as given), or nothing when the
// group is not one simple chain or loop.
struct Walk {
  // Each vertex once; a loop does not repeat its start at the end.
  std::vector<Uuid> vertices;
  bool loop = false;
};

// Builds neighbour lists from the edges and follows them from one end to the other. Edges A-B and
// B-C give A and C one neighbour and B two, hence a chain A, B, C with two ends; adding C-A leaves
// no ends, hence a loop. `edges` must not be empty, as the first edge supplies the default start.
std::optional<Walk> walk_group(std::span<const Edge* const> edges) {
  IdMap<std::vector<Uuid>> neighbours;
  std::vector<Uuid> order;  // first appearance, for a stable scan
  const auto link = [&](const Uuid& a, const Uuid& b) {
    auto [it, fresh] = neighbours.try_emplace(a);
    if (fresh) order.push_back(a);
    // A neighbour is listed once, so two edges between the same two vertices do not pass for a
    // branch or a loop.
    if (std::ranges::find(it->second, b) == it->second.end()) it->second.push_back(b);
  };
  for (const Edge* edge : edges) {
    link(edge->vertex_ids[0], edge->vertex_ids[1]);
    link(edge->vertex_ids[1], edge->vertex_ids[0]);
  }
  std::size_t ends = 0;
  for (const Uuid& id : order) {
    const std::size_t count = neighbours[id].size();
    // Three or more neighbours mean a branch, where there is no single direction to walk.
    if (count == 0 || count > 2) return std::nullopt;
    if (count == 1) ++ends;
  }
  // Four ends would mean separate chains, and an edge that joins a vertex to itself can leave just
  // one.
  if (ends != 0 && ends != 2) return std::nullopt;
  Walk walk;
  walk.loop = ends == 0;
  // The start also fixes the walking direction, and with it the side that a positive factor slides
  // to. Taking the first vertex, or for a chain the first end, in edge order keeps that choice
  // repeatable.
  Uuid start = edges.front()->vertex_ids[0];
  if (!walk.loop) {
    bool found = false;
    for (const Edge* edge : edges) {
      for (const Uuid& id : edge->vertex_ids) {
        if (!found && neighbours[id].size() == 1) {
          start = id;
          found = true;
        }
      }
    }
  }
  IdSet visited;
  walk.vertices.push_back(start);
  visited.insert(start);
  Uuid previous = start;
  Uuid current = neighbours[start].front();
  while (true) {
    // On a loop the last vertex has only visited neighbours, so the walk stops there without
    // stepping onto the start again.
    if (!visited.insert(current).second) break;
    walk.vertices.push_back(current);
    std::optional<Uuid> next;
    for (const Uuid& candidate : neighbours[current]) {
      if (candidate != previous && !visited.contains(candidate)) {
        next = candidate;
        break;
      }
    }
    if (!next) break;
    previous = current;
    current = *next;
  }
  // Neighbour counts alone cannot tell one loop from two: two separate triangles have no ends
  // either, but the walk reaches 3 of their 6 vertices.
  if (walk.vertices.size() != order.size()) return std::nullopt;
  const Uuid& last = walk.vertices.back();
  if (walk.loop) {
    if (std::ranges::find(neighbours[last], start) == neighbours[last].end()) return std::nullopt;
  } else if (neighbours[last].size() != 1) {
    return std::nullopt;
  }
  return walk;
}

// Holds references to locals of slide_edges, so it must not outlive that call. The factor is the
// clamped one, with its sign.
struct SlideContext {
  const Mesh& mesh;
  const VertexSlots& slots;
  const FaceCorners& corners;
  const std::unordered_map<std::uint32_t, SelectedVertex>& selected;
  float factor;
};

// The group's moves, or nothing when it cannot slide.
std::optional<GroupMove> plan_group(const SlideContext& context, std::span<const Edge* const> edges) {
  // A group moves as a whole or not at all: the first vertex without a usable rail ends the plan,
  // since moving only some of the vertices would tear the chain out of line.
  const auto walk = walk_group(edges);
  if (!walk) return std::nullopt;
  const std::size_t m = walk->vertices.size();
  std::vector<std::uint32_t> indices(m);
  for (std::size_t i = 0; i < m; ++i) {
    indices[i] = context.slots.find(walk->vertices[i]);
    if (indices[i] == kNoIndex) return std::nullopt;  // a vertex without a position cannot move
  }
  const auto position = [&](std::uint32_t v) { return context.mesh.vertices[v].position; };
  GroupMove plan;
  for (std::size_t i = 0; i < m; ++i) {
    const Vector3 p = position(indices[i]);
    // The tangent runs from the previous to the next vertex, or along the only adjoining edge at
    // the end of a chain. In a loop of 4, vertex 0 uses vertices 1 and 3; adding m before
    // subtracting 1 keeps the unsigned index from wrapping.
    Vector3 tangent;
    if (walk->loop) {
      tangent = position(indices[(i + 1) % m]) - position(indices[(i + m - 1) % m]);
    } else if (i == 0) {
      tangent = position(indices[1]) - p;
    } else if (i + 1 == m) {
      tangent = p - position(indices[i - 1]);
    } else {
      tangent = position(indices[i + 1]) - position(indices[i - 1]);
    }
    const auto entry = context.selected.find(indices[i]);
    if (entry == context.selected.end()) return std::nullopt;
    Vector3 normal_sum{};
    for (const std::uint32_t face : entry->second.faces) {
      if (const auto n = face_normal(context.corners, face, context.mesh.vertices)) normal_sum += *n;
    }
    // A vertex with no surface direction cannot choose a side; only its own
    // group stays put.
    if (fused_length_squared(normal_sum) <= kDirectionTolerance) return std::nullopt;
    // Happens for instance where the vertices before and after this one lie at the same place.
    if (fused_length_squared(tangent) <= kDirectionTolerance) return std::nullopt;
    // With the normal (0,0,1) and the tangent (1,0,0) the side is (0,1,0), so a positive factor
    // looks for rails towards +y and a negative one towards -y.
    const Vector3 side_raw = cross(unit_or_zero(normal_sum), tangent);
    if (fused_length_squared(side_raw) <= kDirectionTolerance) return std::nullopt;
    const Vector3 side = unit_or_zero(side_raw);
    std::optional<std::uint32_t> best;
    float best_score = 0;
    for (const std::uint32_t c : entry->second.candidates) {
      const Vector3 towards = position(c) - p;
      // A rail this short has no direction to score.
      if (fused_length_squared(towards) <= kDirectionTolerance) continue;
      const float score = fused_dot(unit_or_zero(towards), side);
      // A positive factor wants the rail most along the side, a negative one the rail most against
      // it. The strict comparison lets the candidate met first win a tie.
      const bool better = !best || (context.factor > 0 ? score > best_score : score < best_score);
      if (better) {
        best = c;
        best_score = score;
      }
    }
    if (!best) return std::nullopt;
    // The best rail can still point the wrong way, as when a positive factor finds only rails with
    // a score of -1. The negated test also turns down a NaN score.
    if (!((context.factor > 0 ? best_score : -best_score) > 1e-4f)) return std::nullopt;
    // The sign has already picked the rail, so only the size counts here: a factor of -0.25 on a
    // rail of length 2 moves the vertex 0.5 towards its end.
    plan.moves.emplace_back(indices[i], p + (position(*best) - p) * std::fabs(context.factor));
  }
  for (const Edge* edge : edges) plan.edge_ids.push_back(edge->id);
  return plan;
}

// The first vertex (list order) within 1e-4 of a point.
class NearVertexGrid {
 public:
  // Keeps a span, not a copy, so the vertex list must stay in place as long as the grid is used.
  explicit NearVertexGrid(std::span<const Vertex> vertices)
      : vertices_(vertices), grid_(cell_width(vertices), kReach, vertices.size()) {
    for (std::uint32_t i = 0; i < vertices.size(); ++i) grid_.add(vertices[i].position, i);
  }

  // Skips vertices whose id `skip` rejects.
  template <class Skip>
  std::optional<std::uint32_t> first_near(Vector3 point, Skip&& skip) const {
    std::optional<std::uint32_t> best;
    grid_.visit_near(point, [&](std::uint32_t i) {
      // The lowest index wins whatever order the grid visits the points in, so a higher one needs
      // no further test.
      if (best && *best < i) return true;
      if (skip(vertices_[i].id)) return false;
      // Written as a negated comparison so that a NaN distance is rejected too.
      if (!(fused_length_squared(vertices_[i].position - point) <= kTolerance * kTolerance)) return false;
      best = i;
      return true;
    });
    return best;
  }

 private:
  static constexpr float kTolerance = 1e-4f;
  // A hair over the tolerance: the float test may pass a pair a rounding
  // beyond it.
  static constexpr double kReach = static_cast<double>(kTolerance) * 1.001;
  // The cell width depends on the largest coordinate. Positions that are not finite are left out,
  // or one infinite value would set the width for the whole mesh.
  static double cell_width(std::span<const Vertex> vertices) {
    float largest = 0;
    for (const Vertex& v : vertices) {
      if (is_finite(v.position))
        largest = std::max({largest, std::fabs(v.position.x), std::fabs(v.position.y), std::fabs(v.position.z)});
    }
    return detail::NearPointGrid::cell_width_for(kReach, largest);
  }
  std::span<const Vertex> vertices_;
  detail::NearPointGrid grid_;
};

// Faces at each selected vertex, and the rail candidates: the corner before
// a selected side's first corner and the one after its second.
void collect_rail_candidates(const Mesh& mesh, const FaceCorners& corners, const IdSet& selected_ids,
                             const EdgeKeySet& selected_keys, const std::vector<std::uint8_t>& is_selected,
                             std::unordered_map<std::uint32_t, SelectedVertex>& selected) {
  // A corner whose id has no slot has no flag to look up, so its id is checked against the
  // selection instead.
  const auto corner_selected = [&](std::uint32_t slot, const Uuid& id) {
    return slot != kNoIndex ? is_selected[slot] != 0 : selected_ids.contains(id);
  };
  for (std::size_t face = 0; face < mesh.faces.size(); ++face) {
    const auto& ids = mesh.faces[face].vertex_ids;
    const auto cycle = corners.of(face);
    const std::size_t n = ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (cycle[i] == kNoIndex || !is_selected[cycle[i]]) continue;
      auto& faces = selected[cycle[i]].faces;
      // Faces come in rising order, so looking at the last entry is enough to list a face once
      // even if it has the vertex at two corners.
      if (faces.empty() || faces.back() != face) faces.push_back(static_cast<std::uint32_t>(face));
    }
    // With fewer than three corners, the corner before or after a side is one of the side's own
    // ends.
    if (n < 3) continue;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      if (!corner_selected(cycle[i], ids[i]) || !corner_selected(cycle[j], ids[j])) continue;
      // Two selected ends do not make a selected side: they may belong to two different selected
      // edges.
      if (!selected_keys.contains(make_edge_key(ids[i], ids[j]))) continue;
      // In a quad a, b, c, d with side a-b selected, a gets d as a candidate and b gets c. A
      // corner that is itself selected is no rail end, and one without a slot has no position to
      // slide towards.
      const auto add = [&](std::size_t at, std::size_t from) {
        if (corner_selected(cycle[from], ids[from]) || cycle[at] == kNoIndex || cycle[from] == kNoIndex) return;
        auto& list = selected[cycle[at]].candidates;
        if (std::ranges::find(list, cycle[from]) == list.end()) list.push_back(cycle[from]);
      };
      add(i, (i + n - 1) % n);
      add(j, (j + 1) % n);
    }
  }
}

// Three arrays indexed by vertex. `target` means something only where `moved` is 1, and `owner` is
// the index of the plan behind the move, or kNoIndex.
struct SlideMoves {
  std::vector<std::uint8_t> moved;
  std::vector<Vector3> target;
  std::vector<std::uint32_t> owner;
};

// The mirror image of each own move, for every enabled combination of
// symmetry axes, goes with the plan that made it.
void mirror_slide_moves(const Mesh& mesh, const VertexSlots& slots, const NearVertexGrid& grid,
                        const std::vector<std::vector<std::uint8_t>>& combinations,
                        const std::vector<std::uint32_t>& own_moves, SlideMoves& moves) {
  std::vector<Vector3>& target = moves.target;
  std::vector<std::uint8_t>& moved = moves.moved;
  std::vector<std::uint32_t>& owner = moves.owner;
  // Vertices with a move of their own are skipped as mirror partners, so an image cannot overwrite
  // what a plan asked for, even on or near a symmetry plane.
  IdSet own_ids;
  for (const std::uint32_t v : own_moves) own_ids.insert(mesh.vertices[v].id);
  for (const std::uint32_t v : own_moves) {
    const Vector3 p = mesh.vertices[v].position;
    const Vector3 q = target[v];
    for (const auto& axes : combinations) {
      // Start and target are reflected alike: across x, a move from (1,0,0) to (1,0.5,0) becomes
      // one from (-1,0,0) to (-1,0.5,0).
      Vector3 mirror = p, mirrored_target = q;
      for (const std::uint8_t axis : axes) {
        float& a = axis == 0 ? mirror.x : axis == 1 ? mirror.y : mirror.z;
        float& b = axis == 0 ? mirrored_target.x : axis == 1 ? mirrored_target.y : mirrored_target.z;
        a = -a;
        b = -b;
      }
      const auto w = grid.first_near(mirror, [&](const Uuid& id) { return own_ids.contains(id); });
      // Where the mesh has no partner vertex the image is left out, and the own move still stands.
      if (!w) continue;
      // The grid may return the earlier of two vertices with one id, while the move arrays use the
      // slot of that id.
      const std::uint32_t slot = slots.find(mesh.vertices[*w].id);
      moved[slot] = 1;
      target[slot] = mirrored_target;
      // Sharing the owner means that a face collapsing on the mirrored side cancels the original
      // plan as well.
      owner[slot] = owner[v];
    }
  }
}

}  // namespace

std::string_view edge_slide_error_text(EdgeSlideError error) {
  switch (error) {
    case EdgeSlideError::factor_too_small: return "The slide amount is too small.";
    case EdgeSlideError::no_edges: return "No edges to slide are selected.";
    case EdgeSlideError::nothing_slid: return "None of the selected edges can slide that way.";
  }
  return "Edge slide failed.";
}

std::expected<EdgeSlideResult, EdgeSlideError> slide_edges(const Mesh& mesh, const IdSet& edge_ids, float factor,
                                                           const SymmetryAxisSet& symmetry_axes) {
  // Stopping at 0.999 keeps a vertex just short of the rail's end, where it would meet the vertex
  // there.
  const float f = std::clamp(factor, -0.999f, 0.999f);
  if (!(std::fabs(f) > 1e-4f)) return std::unexpected(EdgeSlideError::factor_too_small);
  if (edge_ids.empty()) return std::unexpected(EdgeSlideError::no_edges);
  std::vector<Edge> selected_edges;
  for (const Edge& edge : mesh.edges) {
    // Edges are copied here and later pointed to by edge_by_id, so this list must not grow after
    // that map is filled. walk_group reads both ends, hence the test for exactly two.
    if (edge.vertex_ids.size() == 2 && edge_ids.contains(edge.id)) selected_edges.push_back(edge);
  }
  if (selected_edges.empty()) return std::unexpected(EdgeSlideError::no_edges);

  const VertexSlots slots = modeling_detail::vertex_slots(mesh.vertices);
  const FaceCorners corners(mesh.faces, slots);
  IdSet selected_ids;
  EdgeKeySet selected_keys;
  for (const Edge& edge : selected_edges) {
    selected_ids.insert(edge.vertex_ids[0]);
    selected_ids.insert(edge.vertex_ids[1]);
    selected_keys.insert(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]));
  }
  std::vector<std::uint8_t> is_selected(mesh.vertices.size(), 0);
  std::unordered_map<std::uint32_t, SelectedVertex> selected;
  for (const Uuid& id : selected_ids) {
    const std::uint32_t v = slots.find(id);
    if (v == kNoIndex) continue;
    is_selected[v] = 1;
    // The entry is made even if no face uses the vertex, so the map holds each selected vertex
    // that has a slot.
    selected.try_emplace(v);
  }
  collect_rail_candidates(mesh, corners, selected_ids, selected_keys, is_selected, selected);

  IdMap<const Edge*> edge_by_id;
  for (const Edge& edge : selected_edges) edge_by_id.try_emplace(edge.id, &edge);
  const SlideContext context{mesh, slots, corners, selected, f};
  std::vector<GroupMove> plans;
  // Counts the groups left in place, both those without a plan and those dropped later because of
  // a collapsed face.
  std::size_t skipped = 0;
  for (const auto& group : group_connected_edges(selected_edges)) {
    std::vector<const Edge*> edges;
    for (const Uuid& id : group) edges.push_back(edge_by_id.at(id));
    if (auto plan = plan_group(context, edges)) {
      plans.push_back(std::move(*plan));
    } else {
      ++skipped;
    }
  }

  const auto combinations = enabled_axis_combinations(symmetry_axes);
  std::optional<NearVertexGrid> grid;
  // Built once from the unmoved positions, which the retries below do not change.
  if (!combinations.empty()) grid.emplace(mesh.vertices);
  std::vector<std::uint8_t> active(plans.size(), 1);

  // Applies the active plans and their mirror images; drops every plan that
  // moves a corner of a face the moves would collapse, and tries again.
  while (true) {
    // Each pass starts from empty arrays, because dropping a plan must also take back its mirror
    // images.
    SlideMoves moves{std::vector<std::uint8_t>(mesh.vertices.size(), 0), std::vector<Vector3>(mesh.vertices.size()),
                     std::vector<std::uint32_t>(mesh.vertices.size(), kNoIndex)};
    std::vector<std::uint8_t>& moved = moves.moved;
    std::vector<Vector3>& target = moves.target;
    std::vector<std::uint32_t>& owner = moves.owner;
    std::vector<std::uint32_t> own_moves;  // selected vertices moved, in vertex order below
    for (std::uint32_t g = 0; g < plans.size(); ++g) {
      if (!active[g]) continue;
      for (const auto& [v, position] : plans[g].moves) {
        if (!moved[v]) own_moves.push_back(v);
        moved[v] = 1;
        target[v] = position;
        owner[v] = g;
      }
    }
    if (own_moves.empty()) return std::unexpected(EdgeSlideError::nothing_slid);
    // If two images land on one vertex the later one stays, so a sorted order keeps the outcome
    // independent of the order of the groups.
    std::ranges::sort(own_moves);
    if (grid) mirror_slide_moves(mesh, slots, *grid, combinations, own_moves, moves);
    // Faces next to a moved vertex: collapsed ones cancel their plans, the
    // rest are checked for turning over.
    std::vector<std::uint8_t> dropped(plans.size(), 0);
    bool any_dropped = false;
    std::vector<std::size_t> touched;
    for (std::size_t face = 0; face < mesh.faces.size(); ++face) {
      const auto cycle = corners.of(face);
      if (!std::ranges::any_of(cycle, [&](std::uint32_t v) { return v != kNoIndex && moved[v]; })) continue;
      // No normal at the new positions is what counts as collapsed.
      if (face_normal(corners, face, mesh.vertices, target, moved)) {
        touched.push_back(face);
        continue;
      }
      // Each plan that moves a corner of the face is dropped, so a face squeezed between two
      // sliding groups cancels both.
      for (const std::uint32_t v : cycle) {
        if (v != kNoIndex && moved[v] && owner[v] != kNoIndex) {
          dropped[owner[v]] = 1;
          any_dropped = true;
        }
      }
    }
    if (any_dropped) {
      for (std::size_t g = 0; g < plans.size(); ++g) {
        if (dropped[g] && active[g]) {
          active[g] = 0;
          ++skipped;
        }
      }
      // Owners are always active plans, so each retry switches off at least one and the loop ends,
      // at the latest with no own moves left.
      continue;
    }

    EdgeSlideResult result{clone_mesh(mesh), {}, skipped};
    for (Vertex& vertex : result.mesh.vertices) {
      // Looked up by id, so vertices that share an id end up at the same target.
      const std::uint32_t slot = slots.find(vertex.id);
      if (moved[slot]) vertex.position = target[slot];
    }
    bool reversed = false;
    for (const std::size_t face : touched) {
      const auto before = face_normal(corners, face, mesh.vertices);
      // Without a normal before the move there is nothing to compare, and the corner order stays.
      if (!before) continue;
      const auto after = face_normal(corners, face, mesh.vertices, target, moved);
      // A negative dot product means the face now looks the other way. Corners and uvs are
      // reversed together so that each uv stays with its corner.
      if (after && fused_dot(*after, *before) < -1e-4f) {
        Face& changed = result.mesh.faces[face];
        std::ranges::reverse(changed.vertex_ids);
        std::ranges::reverse(changed.uvs);
        reversed = true;
      }
    }
    if (reversed) sync_mesh_edges(result.mesh);
    // Only edges of the plans themselves are reported, not those moved as mirror images.
    for (std::size_t g = 0; g < plans.size(); ++g) {
      if (active[g]) result.edge_ids.insert(plans[g].edge_ids.begin(), plans[g].edge_ids.end());
    }
    return result;
  }
}

}  // namespace rulka
