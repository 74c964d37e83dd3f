/*
 * Flattens a mesh's faces into UV space and, if asked, packs the result. `unwrap_uv_map` finds
 * islands by seams alone, has a `ChartLayouter` flatten them, turns the edges that came apart into
 * seams, and brings each resulting island to unit size before packing. If the packed layout covers
 * too little, it halves the largest chart and packs again on a trial map. The other functions
 * choose an island's largest face, lay one face out in its own plane, and scale coordinates to a
 * unit extent.
 */
#include "rulka/core/uv/uv_unfolding.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "face_edge_table.hpp"
#include "mesh/work_steps.hpp"
#include "rulka/base/float.hpp"
#include "rulka/core/geometry/newell_normal.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/uv/uv_fan_area.hpp"
#include "uv_charts.hpp"
#include "uv_packing_detail.hpp"
#include "uv_topology_detail.hpp"

namespace rulka {
namespace {

float length(Vector3 v) { return std::sqrt(dot(v, v)); }

}  // namespace

// Returns the face with the largest area. Areas within 1e-6 of each other count as a tie, which
// the earlier, smaller id keeps. A face missing from `faces` counts as area 0, and an empty island
// gives a default id.
Uuid pick_unfold_start_face(const std::set<Uuid>& island_faces, const UvFacesById& faces,
                            const UvVertexPositions& positions) {
  std::optional<Uuid> best;
  float best_area = 0;
  for (const Uuid& id : island_faces) {
    const auto it = faces.find(id);
    const float area =
        it == faces.end() ? 0.0f : polygon_fan_area(known_positions_of_ids(it->second->vertex_ids, positions));
    if (!best) {
      best = id;
      best_area = area;
    } else if (!(std::fabs(area - best_area) <= 1e-6f) && total_order_less(best_area, area)) {
      best = id;
      best_area = area;
    }
  }
  return best.value_or(Uuid{});
}

std::optional<std::vector<Vector2>> layout_face_in_plane(std::span<const Uuid> vertex_ids,
                                                         const UvVertexPositions& positions) {
  if (vertex_ids.empty()) return std::nullopt;
  const std::vector<Vector3> p = known_positions_of_ids(vertex_ids, positions);
  if (p.size() != vertex_ids.size()) return std::nullopt;
  const auto n = compute_newell_normal(p);
  if (!n) return std::nullopt;
  std::optional<Vector3> t;
  // The first corner more than 1e-6 from corner 0 sets the u axis; corners lying on top of corner
  // 0 give no direction and are skipped.
  for (std::size_t i = 1; i < p.size() && !t; ++i) {
    const float d = length(p[i] - p[0]);
    if (d > 1e-6f) t = (p[i] - p[0]) / d;
  }
  if (!t) return std::nullopt;
  const Vector3 b_raw = cross(*n, *t);
  const float b_length = length(b_raw);
  if (!(b_length > 1e-6f)) return std::nullopt;
  const Vector3 b = b_raw / b_length;
  std::vector<Vector2> uvs;
  uvs.reserve(p.size());
  // Corner 0 becomes the origin and lengths keep their mesh units. A unit square in the xy plane,
  // counterclockwise from the origin, has normal +z, t = x and b = y, and so gives (0,0), (1,0),
  // (1,1), (0,1).
  for (const Vector3& q : p) uvs.push_back({dot(q - p[0], *t), dot(q - p[0], b)});
  return uvs;
}

void uv_detail::normalize_coordinates(std::span<std::vector<Vector2>* const> faces) {
  float min_u = INFINITY, min_v = INFINITY, max_u = -INFINITY, max_v = -INFINITY;
  bool any = false;
  for (const std::vector<Vector2>* uvs : faces) {
    for (const Vector2& c : *uvs) {
      // One NaN or infinity would spoil the bounds for all faces, so it is left out here; the
      // scaling below still runs over it.
      if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
      min_u = std::min(min_u, c.x), min_v = std::min(min_v, c.y);
      max_u = std::max(max_u, c.x), max_v = std::max(max_v, c.y);
      any = true;
    }
  }
  if (!any) return;
  // One factor for both axes keeps the proportions. With u from 2 to 6 and v from 1 to 3, k is 1/4
  // and (6, 3) becomes (1, 0.5). The floor of 1e-6 avoids dividing by zero when all points
  // coincide.
  const float k = 1.0f / std::max(std::max(max_u - min_u, max_v - min_v), 1e-6f);
  for (std::vector<Vector2>* uvs : faces) {
    for (Vector2& c : *uvs) c = {(c.x - min_u) * k, (c.y - min_v) * k};
  }
}

void normalize_island_uvs(UvFaceCoordinates& coordinates, const std::set<Uuid>& face_ids) {
  std::vector<std::vector<Vector2>*> faces;
  for (const Uuid& id : face_ids) {
    if (const auto it = coordinates.find(id); it != coordinates.end()) faces.push_back(&it->second);
  }
  uv_detail::normalize_coordinates(faces);
}

UvLayoutResult unwrap_uv_map(UvMap& map, const Mesh& mesh, const std::set<Uuid>* face_ids, bool cut_selection_border,
                             const UvPackOptions& pack_options, bool pack_after) {
  using namespace uv_detail;
  sync_uv_map(map, mesh);
  UvLayoutResult result;
  result.face_ids = uv_detail::face_id_set(mesh.faces, face_ids);
  const std::set<Uuid>& working = result.face_ids;

  const FaceEdgeTable table = build_face_edge_table(mesh.faces);
  const FaceIdIndex index = build_face_id_index(mesh.faces);
  std::vector<char> in_working(mesh.faces.size(), 0);
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) in_working[f] = working.contains(mesh.faces[f].id);

  if (cut_selection_border) {
    for (std::size_t e = 0; e < table.keys.size(); ++e) {
      std::size_t inside = 0;
      for (const std::uint32_t f : table.faces_of_edge(e)) inside += in_working[f] ? 1 : 0;
      // Exactly one working face on the edge means the border of the selection, but also an open
      // border of the mesh itself. An edge between two working faces counts 2 and stays whole.
      if (inside == 1) insert_seam_edge(map, table.keys[e]);
    }
  }

  const UvVertexPositions positions = index_vertex_positions(mesh.vertices);
  // Read after the border was cut, so that the new seams separate islands too.
  const std::vector<char> seams = edge_flags_of(table, map.seam_edges);
  // Jumps in the old coordinates are ignored, as those coordinates are about to be replaced.
  const std::vector<UvIsland> islands = compute_islands(table, index, mesh, map, &working, false);

  // Each island flattened as a whole, cut into charts where it must be.
  ChartLayouter layouter(mesh, table, positions, seams);
  detail::stage_step(0.1f);
  std::size_t faces_done = 0;
  std::vector<std::uint32_t> island_faces;
  for (const UvIsland& island : islands) {
    detail::outer_step(faces_done, mesh.faces.size(), 0.1f, 0.6f);
    faces_done += island.face_ids.size();
    island_faces.clear();
    for (const Uuid& id : island.face_ids) island_faces.push_back(*index.find(id));
    layouter.lay_out(island_faces);
  }
  // A reference to the layouter's own lists: they are moved out below, and read again after each
  // halving.
  auto& laid = layouter.coordinates();
  const std::vector<char> chart_cuts = layouter.cut_edges();

  // Sides that came apart, among the faces laid out.
  std::vector<const std::vector<Vector2>*> laid_of_face(mesh.faces.size(), nullptr);
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const std::uint32_t c = index.canonical[f];
    if (in_working[f] && laid[c] && laid[c]->size() == mesh.faces[f].vertex_ids.size()) laid_of_face[f] = &*laid[c];
  }
  detail::stage_step(0.6f);
  // Must come before the lists are moved into the map, because `laid_of_face` points at them.
  const std::vector<char> cuts = discontinuous_edge_flags(table, mesh.faces, laid_of_face);

  // Seams did not change since the islands were found, so they still hold.
  // Both in id order, and the map holds every face since the sync: one walk.
  auto entry = map.face_coordinates.begin();
  for (const auto& [id, f] : index.sorted) {
    if (!laid[f]) continue;
    while (entry != map.face_coordinates.end() && entry->first < id) ++entry;
    if (entry == map.face_coordinates.end() || entry->first != id) entry = map.face_coordinates.try_emplace(entry, id);
    entry->second = std::move(*laid[f]);
  }
  for (std::size_t e = 0; e < cuts.size(); ++e) {
    // An edge between two charts becomes a seam even if its sides happen to agree.
    if (cuts[e] || chart_cuts[e]) insert_seam_edge(map, table.keys[e]);
  }
  // Found again with the new seams, so that each chart is scaled by itself and not with the island
  // it was cut from.
  for (const UvIsland& island : compute_islands(table, index, mesh, map, &working, false)) {
    normalize_island_uvs(map.face_coordinates, island.face_ids);
  }
  if (pack_after) {
    ProgressStage stage(0.7f, 1.0f);
    result.pack = pack_on_tables(map, mesh, table, index, working, pack_options);
    // A few large islands leave much of the square empty in any order: the
    // largest is halved and all packed again while that covers more. Sized
    // by their own extent instead, the halves would not match the rest.
    double covered = covered_share(map, working);
    if (pack_options.normalize && result.pack && pack_succeeded(*result.pack) && covered < kEnoughCover &&
        layouter.chart_count() <= kMostHalvedLayoutIslands) {
      // Halvings build on each other, and the best layout is kept.
      UvMap trial = map;
      for (int round = 0; round < kMostHalvings; ++round) {
        const std::vector<std::uint32_t> halved = layouter.halve_largest_chart(kFewestHalvedFaces);
        if (halved.empty()) break;
        std::map<std::uint32_t, std::set<Uuid>> charts;
        for (const std::uint32_t f : halved) {
          if (!laid[f]) continue;
          trial.face_coordinates[mesh.faces[f].id] = std::move(*laid[f]);
          charts[layouter.chart_of(f)].insert(mesh.faces[f].id);
        }
        const std::vector<char> new_cuts = layouter.cut_edges();
        for (std::size_t e = 0; e < new_cuts.size(); ++e) {
          if (new_cuts[e]) insert_seam_edge(trial, table.keys[e]);
        }
        // Only the charts just halved are scaled afresh; the others keep the coordinates of the
        // last packing.
        for (const auto& [chart, ids] : charts) normalize_island_uvs(trial.face_coordinates, ids);
        const UvPackStatus status = pack_on_tables(trial, mesh, table, index, working, pack_options);
        // The map still holds the best layout so far, since the trial is copied only after a
        // successful packing.
        if (!pack_succeeded(status)) break;
        const double trial_covered = covered_share(trial, working);
        // The trial goes on from a worse round too. Starting from 0.50, rounds of 0.45 and 0.60
        // leave the map untouched at first and then replace it, provided 0.50 is still below
        // `kEnoughCover`.
        if (trial_covered > covered) {
          map = trial;
          covered = trial_covered;
          result.pack = status;
        }
        if (covered >= kEnoughCover) break;
      }
    }
  }
  return result;
}

}  // namespace rulka
