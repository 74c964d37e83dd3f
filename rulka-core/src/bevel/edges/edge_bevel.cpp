/*
 * Bevels selected edges by choosing a builder from the shape the selection makes. After the input
 * checks, the work runs on the mesh and amount handed over by the unit size helper. Complete face
 * boundaries are tried first, then edges without common vertices, closed loops, edges meeting in
 * one corner and finally mixed selections. When the chosen builder gives nothing, the selection is
 * tried once more as the outline of a face region. The input mesh is left as it was, and whether
 * it was closed is passed on to the candidate checks.
 */
#include "rulka/core/bevel/edge_bevel.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bevel/unit_size.hpp"
#include "mesh/work_steps.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/bevel/bevel_band.hpp"
#include "rulka/core/bevel/bevel_geometry_helpers.hpp"
#include "rulka/core/bevel/edge_loop_bevel.hpp"
#include "rulka/core/bevel/face_bevel.hpp"
#include "rulka/core/bevel/piecewise_edge_bevel.hpp"
#include "rulka/core/bevel/self_intersection.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/shared_mesh_helpers.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/mesh/winding.hpp"
#include "rulka/core/modeling/subdivide_faces.hpp"

namespace rulka {
namespace {

IdSet collect_face_ids(std::span<const Face> faces) {
  IdSet ids;
  ids.reserve(faces.size());
  for (const Face& face : faces) ids.insert(face.id);
  return ids;
}

// Picks the faces that can be subdivided further; results with another number of corners are left
// out.
IdSet quad_result_faces(const Mesh& mesh, const IdSet& ids) {
  IdSet quads;
  for (const Face& face : mesh.faces) {
    if (face.vertex_ids.size() == 4 && ids.contains(face.id)) quads.insert(face.id);
  }
  return quads;
}

std::vector<Vertex> dedupe_vertices_by_id(std::vector<Vertex> vertices) {
  IdSet seen;
  // Insertion fails for an id already seen, so the first vertex with each id stays and the order
  // is kept.
  std::erase_if(vertices, [&](const Vertex& vertex) { return !seen.insert(vertex.id).second; });
  return vertices;
}

// Every edge use by exactly two face sides; no faces counts as closed.
bool mesh_is_closed(const Mesh& mesh) {
  for (const auto& [key, uses] : count_edge_face_uses(mesh.faces)) {
    // Both an open border, used once, and an edge shared by three faces make the mesh count as not
    // closed.
    if (uses != 2) return false;
  }
  return true;
}

// Disjoint edges that neither the band nor the piecewise builder took: one
// band per edge in ascending key order, each step checked.
std::optional<BevelResult> bevel_edges_one_by_one(const Mesh& mesh, const EdgeKeySet& keys, float amount,
                                                  std::uint8_t segments, bool require_closed) {
  Mesh working = clone_mesh(mesh);
  IdSet result_faces;
  std::vector<EdgeKey> order(keys.begin(), keys.end());
  // Each band is cut into the mesh left by the one before, so the order can affect the result;
  // sorting makes it independent of how the set is iterated.
  std::sort(order.begin(), order.end());
  for (std::size_t k = 0; k < order.size(); ++k) {
    detail::stage_step(static_cast<float>(k) / static_cast<float>(order.size()));
    const EdgeKey& key = order[k];
    const auto edges = edge_keys_of_edges(working.edges);
    // An earlier band may have replaced this edge. The whole attempt is then given up rather than
    // returning a mesh with only some edges bevelled.
    if (std::find(edges.begin(), edges.end(), key) == edges.end()) return std::nullopt;
    auto step = build_bevel_band(working, EdgeKeySet{key}, amount, segments);
    if (!step || step->result_faces.empty() || !check_bevel_candidate(step->mesh, require_closed)) return std::nullopt;
    working = std::move(step->mesh);
    result_faces.insert(step->result_faces.begin(), step->result_faces.end());
  }
  // A later band can replace faces that an earlier one reported, so ids no longer in the mesh are
  // dropped.
  retain_ids_in_set(result_faces, collect_face_ids(working.faces));
  return finish_bevel_candidate(BevelResult{std::move(working), std::move(result_faces)}, require_closed);
}

std::optional<BevelResult> subdivide_result_quads(BevelResult result, std::uint64_t steps, bool require_closed) {
  // The incoming mesh counts as the first step: 1 step subdivides nothing and 3 steps make up to
  // two passes.
  for (std::uint64_t pass = 1; pass < steps; ++pass) {
    const IdSet quads = quad_result_faces(result.mesh, result.result_faces);
    auto divided = subdivide_faces(result.mesh, quads);
    // Running out of quads isn't an error; the mesh reached so far is still finished and returned.
    if (!divided || divided->element_ids.empty()) break;
    result.mesh = std::move(divided->mesh);
    // The next pass looks for quads among the faces this subdivision returned.
    result.result_faces = std::move(divided->element_ids);
  }
  return finish_bevel_candidate(std::move(result), require_closed);
}

}  // namespace

// Finds a set of faces whose outline is the selected edges. Faces are joined across unselected
// sides into pieces, and the smallest pieces are taken until every selected edge is covered. On a
// cube with the four top edges selected, the pieces are the top face and the other five faces; the
// top face is taken and the other piece is skipped, as its sides are already covered.
std::optional<IdSet> faces_bounded_by_edges(const Mesh& mesh, const EdgeKeySet& keys) {
  const std::size_t count = mesh.faces.size();
  std::vector<std::size_t> parent(count);
  for (std::size_t f = 0; f < count; ++f) parent[f] = f;
  // Finds the face that stands for a piece, shortening the parent links on the way so later
  // searches are quicker.
  const auto root = [&](std::size_t f) {
    while (parent[f] != f) f = parent[f] = parent[parent[f]];
    return f;
  };
  EdgeKeyMap<std::size_t> first_face;
  for (std::size_t f = 0; f < count; ++f) {
    if (mesh.faces[f].vertex_ids.size() < 3) continue;
    for (const EdgeKey& key : next_face_edge_key(mesh.faces[f].vertex_ids)) {
      if (keys.contains(key)) continue;
      // The first face seen on an edge is remembered and each later one is joined to it, which
      // also links three or more faces on one edge.
      const auto [at, inserted] = first_face.try_emplace(key, f);
      if (!inserted) parent[root(f)] = root(at->second);
    }
  }
  // Per piece, by its first face: its faces and the selected sides it uses.
  std::vector<std::vector<std::size_t>> pieces(count);
  std::vector<std::vector<EdgeKey>> piece_sides(count);
  for (std::size_t f = 0; f < count; ++f) {
    if (mesh.faces[f].vertex_ids.size() < 3) continue;
    const std::size_t r = root(f);
    pieces[r].push_back(f);
    for (const EdgeKey& key : next_face_edge_key(mesh.faces[f].vertex_ids)) {
      if (keys.contains(key)) piece_sides[r].push_back(key);
    }
  }
  std::vector<std::size_t> order;
  for (std::size_t r = 0; r < count; ++r) {
    if (piece_sides[r].empty()) continue;
    std::vector<EdgeKey> sides = piece_sides[r];
    std::sort(sides.begin(), sides.end());
    // A selected side found twice in one piece has that piece on both sides, so it can't be part
    // of its outline.
    if (std::adjacent_find(sides.begin(), sides.end()) == sides.end()) order.push_back(r);
  }
  // Smaller pieces go first; equal sizes keep the order of their root faces, so ties are settled
  // the same way each time.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return pieces[a].size() < pieces[b].size(); });
  EdgeKeySet covered;
  IdSet region;
  for (const std::size_t r : order) {
    const auto& sides = piece_sides[r];
    // Taking a piece on the other side of a covered edge would put that edge inside the region
    // instead of on its outline.
    if (std::any_of(sides.begin(), sides.end(), [&](const EdgeKey& key) { return covered.contains(key); })) continue;
    covered.insert(sides.begin(), sides.end());
    for (const std::size_t f : pieces[r]) region.insert(mesh.faces[f].id);
  }
  // The covered edges are a subset of the keys, so equal sizes mean that none is left out. An edge
  // that no usable face has makes this fail.
  if (covered.size() != keys.size()) return std::nullopt;
  return region;
}

// Cuts off the corner that all the given edges share. Each edge gets one new vertex near the
// corner, the faces between two selected edges swap the corner for two of these, and a cap fills
// the opening. Every edge must contain the corner, since its far end is taken to be the first id
// that differs from it.
std::optional<BevelResult> truncate_shared_corner(const Mesh& mesh, std::span<const Edge> edges, const Uuid& corner,
                                                  float amount, std::uint8_t segments, bool require_closed) {
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  const auto corner_at = positions.find(corner);
  if (corner_at == positions.end()) return std::nullopt;
  const Vector3 c = corner_at->second;

  EdgeKeySet selected_keys;
  IdMap<Vertex> corner_map;  // far end -> new vertex on its edge
  for (const Edge& edge : edges) {
    if (edge.vertex_ids.size() == 2) selected_keys.insert(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]));
    const auto far_id =
        std::find_if(edge.vertex_ids.begin(), edge.vertex_ids.end(), [&](const Uuid& id) { return id != corner; });
    if (far_id == edge.vertex_ids.end()) return std::nullopt;
    const auto far = positions.find(*far_id);
    if (far == positions.end()) return std::nullopt;
    const Vector3 o = far->second;
    const float d = std::sqrt(dot(o - c, o - c));
    // An amount of 1 on an edge of length 2 is held to 0.9. An edge too short to give a direction
    // keeps its new vertex on the corner.
    const Vector3 q = d <= 1e-4f ? c : c + (o - c) * (std::min(amount, 0.45f * d) / d);
    // Made once per edge, so the faces on both sides use the same id and stay joined.
    corner_map[*far_id] = Vertex{new_uuid(), q};
  }

  std::vector<Face> faces;
  faces.reserve(mesh.faces.size() + 1);
  std::vector<Vertex> new_vertices;
  IdSet result_faces;
  std::optional<Uuid> cap_material;
  bool cap_material_found = false;
  std::size_t reshaped = 0;
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    const auto at = std::find(face.vertex_ids.begin(), face.vertex_ids.end(), corner);
    if (n < 3 || at == face.vertex_ids.end()) {
      faces.push_back(face);
      continue;
    }
    const auto i = static_cast<std::size_t>(at - face.vertex_ids.begin());
    const std::size_t ip = (i + n - 1) % n, in = (i + 1) % n;
    const Uuid& prev = face.vertex_ids[ip];
    const Uuid& next = face.vertex_ids[in];
    const bool prev_selected = selected_keys.contains(make_edge_key(prev, corner));
    const bool next_selected = selected_keys.contains(make_edge_key(corner, next));
    // A face with neither side selected keeps the corner, which then also stays among the mesh's
    // vertices.
    if (!prev_selected && !next_selected) {
      faces.push_back(face);
      continue;
    }
    // With just one side selected, the corner would have to be cut on one side of the face and
    // kept on the other, so the selection is refused.
    if (prev_selected != next_selected) return std::nullopt;
    const auto prev_new = corner_map.find(prev);
    const auto next_new = corner_map.find(next);
    if (prev_new == corner_map.end() || next_new == corner_map.end()) return std::nullopt;
    const auto prev_at = positions.find(prev);
    const auto next_at = positions.find(next);
    if (prev_at == positions.end() || next_at == positions.end()) return std::nullopt;
    const std::vector<Vector2> uvs = face_corner_uvs(face);
    Face shaped = face;
    shaped.vertex_ids.clear();
    shaped.uvs.clear();
    for (std::size_t k = 0; k < n; ++k) {
      // The previous side's vertex goes in before the next side's to keep the winding: a, C, b, d
      // becomes a, near a, near b, b, d.
      if (k == i) {
        shaped.vertex_ids.push_back(prev_new->second.id);
        shaped.uvs.push_back(bevel_side_uv(c, prev_at->second, prev_new->second.position, uvs[i], uvs[ip]));
        shaped.vertex_ids.push_back(next_new->second.id);
        shaped.uvs.push_back(bevel_side_uv(c, next_at->second, next_new->second.position, uvs[i], uvs[in]));
      } else {
        shaped.vertex_ids.push_back(face.vertex_ids[k]);
        shaped.uvs.push_back(uvs[k]);
      }
    }
    result_faces.insert(face.id);
    new_vertices.push_back(prev_new->second);
    new_vertices.push_back(next_new->second);
    // The cap takes the first material met among the reshaped faces, in mesh order.
    if (!cap_material_found && face.material_id) {
      cap_material = face.material_id;
      cap_material_found = true;
    }
    ++reshaped;
    faces.push_back(std::move(shaped));
  }
  // Around a closed corner, as many reshaped faces as there are cut edges leave an opening with
  // that many sides, so two or fewer leave no polygon to cap.
  if (reshaped <= 2) return std::nullopt;

  // Neighbouring faces both add the vertex on their common edge; the cap must have it once.
  new_vertices = dedupe_vertices_by_id(std::move(new_vertices));
  auto ordered = order_vertices_by_angle(new_vertices);
  if (!ordered) return std::nullopt;
  Face cap = new_face_polygon_uvs(std::move(*ordered));
  cap.material_id = cap_material;
  result_faces.insert(cap.id);
  faces.push_back(std::move(cap));

  IdSet used;
  // Gathered after the cap is added, so the result holds the vertices that its faces use and the
  // corner goes once no face names it.
  for (const Face& face : faces) used.insert(face.vertex_ids.begin(), face.vertex_ids.end());
  Mesh result = clone_mesh(mesh);
  result.vertices = collect_used_vertices(used, mesh.vertices, new_vertices);
  result.faces = std::move(faces);
  // The copied edges still refer to the corner, so they are brought in line after the new faces
  // are in place. The winding is settled next, as the cap was ordered by angle without regard to
  // which way it faces.
  sync_mesh_edges(result);
  orient_face_winding_in_place(result);
  if (!check_bevel_candidate(result, require_closed)) return std::nullopt;
  // More segments here mean repeated subdivision of the result quads, not a profile built in one
  // go.
  return subdivide_result_quads(BevelResult{std::move(result), std::move(result_faces)},
                                std::clamp<std::uint64_t>(segments, 1, 8), require_closed);
}

namespace {

// The edge bevel of a face region's whole boundary is the face bevel of the
// region: its faces inset, their neighbours slid along the sides leaving the
// boundary. Bounded by the faces' own insets first, when that stays free of
// self-intersections.
std::optional<BevelResult> bevel_region_boundary(const Mesh& mesh, const IdSet& region, float amount,
                                                 std::uint8_t segments, bool closed) {
  if (auto limited = finish_bevel_candidate(bevel_faces(mesh, region, amount, segments, true), closed)) {
    if (is_free_of_self_intersections(limited->mesh)) return limited;
  }
  // Reached when the limited bevel fails or cuts through itself. This attempt is accepted on the
  // candidate check alone, without the self-intersection test.
  return finish_bevel_candidate(bevel_faces(mesh, region, amount, segments, false), closed);
}

// The builder the selection's shape asks for.
std::optional<BevelResult> bevel_edges_by_kind(const Mesh& mesh, const IdSet& selected_edge_ids, float amount,
                                               std::uint8_t segments) {
  std::vector<Edge> selected;
  for (const Edge& edge : mesh.edges) {
    if (edge.vertex_ids.size() == 2 && selected_edge_ids.contains(edge.id)) selected.push_back(edge);
  }
  if (selected.empty()) return std::nullopt;
  // A request for 0 segments becomes 1 and one for 20 becomes 8.
  const auto steps = static_cast<std::uint8_t>(std::clamp<int>(segments, 1, 8));

  EdgeKeySet keys;
  for (const Edge& edge : selected) keys.insert(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]));
  const bool closed = mesh_is_closed(mesh);
  const auto accept = [closed](std::optional<BevelResult> candidate) {
    return finish_bevel_candidate(std::move(candidate), closed);
  };

  // Complete face boundaries: the face bevel of those faces.
  EdgeKeySet loop_keys;
  IdSet loop_faces;
  for (const Face& face : mesh.faces) {
    if (face.vertex_ids.size() <= 2) continue;
    const auto sides = next_face_edge_key(face.vertex_ids);
    if (std::all_of(sides.begin(), sides.end(), [&](const EdgeKey& key) { return keys.contains(key); })) {
      loop_keys.insert(sides.begin(), sides.end());
      loop_faces.insert(face.id);
    }
  }
  // The keys must match exactly: one selected edge outside these faces' outlines sends the
  // selection on to the later cases.
  if (!loop_faces.empty() && loop_keys == keys) return bevel_region_boundary(mesh, loop_faces, amount, steps, closed);

  IdMap<std::size_t> vertex_uses;
  for (const Edge& edge : selected) {
    for (const Uuid& id : edge.vertex_ids) ++vertex_uses[id];
  }

  // Each edge has two ends, so twice as many vertices as edges means no two edges touch, as with 3
  // edges and 6 vertices.
  if (vertex_uses.size() == 2 * selected.size()) {
    if (auto band = accept(build_bevel_band(mesh, keys, amount, steps))) return band;
    // For a single edge, going one by one would only call the same band builder again.
    if (selected.size() == 1) return std::nullopt;
    if (auto piecewise = accept(bevel_edges_piecewise(mesh, selected, amount, steps))) return piecewise;
    return bevel_edges_one_by_one(mesh, keys, amount, steps, closed);
  }

  // When each vertex has exactly two selected edges, the selection is made of closed loops. There
  // may be several: two separate triangles give 6 edges and 6 vertices.
  const bool every_vertex_twice =
      std::all_of(vertex_uses.begin(), vertex_uses.end(), [](const auto& entry) { return entry.second == 2; });
  if (selected.size() > 2 && vertex_uses.size() == selected.size() && every_vertex_twice) {
    if (auto profile = accept(bevel_edge_loops(mesh, keys, amount, steps, true))) return profile;
    return accept(bevel_edge_loops(mesh, keys, amount, steps, false));
  }

  if (selected.size() > 2) {
    // A vertex common to all edges must be an end of the first one, so only its two ends are
    // tried. With more than two edges this is a star around one corner, and its result is returned
    // without trying the builders below.
    for (const Uuid& candidate : selected.front().vertex_ids) {
      const auto holds = [&](const Edge& edge) {
        return std::find(edge.vertex_ids.begin(), edge.vertex_ids.end(), candidate) != edge.vertex_ids.end();
      };
      if (std::all_of(selected.begin(), selected.end(), holds)) {
        return truncate_shared_corner(mesh, selected, candidate, amount, steps, closed);
      }
    }
  }

  // What remains is mixed, such as an open chain of two edges: one band over the whole selection
  // is tried before the piecewise builder.
  if (auto band = accept(build_bevel_band(mesh, keys, amount, steps))) return band;
  return accept(bevel_edges_piecewise(mesh, selected, amount, steps));
}

std::optional<BevelResult> bevel_edges_at_unit_size(const Mesh& mesh, const IdSet& selected_edge_ids, float amount,
                                                    std::uint8_t segments) {
  if (auto built = bevel_edges_by_kind(mesh, selected_edge_ids, amount, segments)) return built;
  // Closed runs through corners where an unselected edge runs between two
  // selected ones on one side (caps of several faces): the region they bound.
  EdgeKeySet keys;
  for (const Edge& edge : mesh.edges) {
    if (edge.vertex_ids.size() == 2 && selected_edge_ids.contains(edge.id)) {
      keys.insert(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]));
    }
  }
  // Fewer than three distinct edges can't close an outline. Counting keys rather than edges keeps
  // duplicates from reaching three.
  if (keys.size() < 3) return std::nullopt;
  const auto region = faces_bounded_by_edges(mesh, keys);
  if (!region) return std::nullopt;
  // The segment count is still the caller's own here, so it needs the same limit of 1 to 8 that
  // the first attempt applied for itself.
  return bevel_region_boundary(mesh, *region, amount, static_cast<std::uint8_t>(std::clamp<int>(segments, 1, 8)),
                               mesh_is_closed(mesh));
}

}  // namespace

std::optional<BevelResult> bevel_edges(const Mesh& mesh, const IdSet& selected_edge_ids, float amount,
                                       std::uint8_t segments) {
  // Infinite, NaN, zero and negative amounts are turned away before any scaling is done with them.
  if (!std::isfinite(amount) || !(amount > 0.0f) || selected_edge_ids.empty()) return std::nullopt;
  // The selected ids are looked up in the mesh passed to the callback, so that mesh has to carry
  // the same edge ids as the input.
  return detail::bevel_at_unit_size(mesh, amount, [&](const Mesh& at_unit, float unit_amount) {
    return bevel_edges_at_unit_size(at_unit, selected_edge_ids, unit_amount, segments);
  });
}

}  // namespace rulka
