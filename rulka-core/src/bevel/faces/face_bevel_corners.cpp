// Bands along the boundary edges of a face bevel and the caps at its corners.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "rulka/base/vector.hpp"
#include "rulka/core/bevel/bevel_geometry_helpers.hpp"
#include "rulka/core/bevel/corner_patch.hpp"
#include "rulka/core/bevel/face_bevel.hpp"
#include "rulka/core/bevel/result_assembly.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/topology/loop_chaining.hpp"

namespace rulka {

namespace {

// The bound is on the squared length, so points up to about 1e-4 apart count as one. The relation
// is not transitive: of three points in a row at steps of 0.8e-4, each coincides with its
// neighbour while the outer two do not.
bool coincide(Vector3 a, Vector3 b) { return fused_length_squared(a - b) <= 1e-8f; }

// Keeps each point that coincides with no point kept before it.
std::vector<Vertex> distinct_points(std::span<const Vertex> points) {
  std::vector<Vertex> kept;
  for (const auto& point : points) {
    const bool seen = std::any_of(kept.begin(), kept.end(),
                                  [&](const Vertex& other) { return coincide(other.position, point.position); });
    // The first point met at a place supplies the id and position for that place, so the order of
    // the input decides which id survives.
    if (!seen) kept.push_back(point);
  }
  return kept;
}

// The result points into the caller's storage and is null when nothing coincides, so it must not
// outlive or survive a change of that storage.
const Vertex* first_coinciding(std::span<const Vertex> points, Vector3 position) {
  for (const auto& point : points) {
    if (coincide(point.position, position)) return &point;
  }
  return nullptr;
}

// An empty copy list marks a vertex met for the first time, so the test has to precede the push.
// That keeps each vertex once in vertex_order, which close_face_bevel_corners walks to close one
// corner per entry.
void add_corner_copy(FaceBevelPlan& plan, const Uuid& vertex, const Uuid& copy) {
  auto& copies = plan.corner_copies[vertex];
  if (copies.empty()) plan.vertex_order.push_back(vertex);
  copies.push_back(copy);
}

// Joins two profiles step by step with quads or triangles. Both lists must hold a point, since
// their ends are read at once; q is taken by value because it may be reversed. Points of the
// longer list beyond the shorter one's count get no strip.
void close_with_strips(BevelGeometry& geometry, const std::vector<Vertex>& p, std::vector<Vertex> q,
                       const std::optional<Uuid>& material) {
  const auto distance = [](Vector3 a, Vector3 b) { return std::sqrt(fused_length_squared(a - b)); };
  // Pair the ends the shorter way in sum: one end alone misleads where the
  // slid corners of a fan's faces lie far apart while the far ends meet.
  const float kept = distance(p.front().position, q.front().position) + distance(p.back().position, q.back().position);
  const float crossed =
      distance(p.front().position, q.back().position) + distance(p.back().position, q.front().position);
  if (kept > crossed) std::reverse(q.begin(), q.end());
  const std::size_t count = std::min(p.size(), q.size());
  for (std::size_t i = 0; i + 1 < count; ++i) {
    std::vector<Vertex> pts{p[i]};
    // The corners go round as p[i], p[i + 1], q[i + 1], q[i], and one that coincides with a corner
    // already taken is dropped. Where the profiles meet at p[0] = q[0], the first strip is the
    // triangle p[0], p[1], q[1].
    if (!coincide(p[i + 1].position, p[i].position)) pts.push_back(p[i + 1]);
    if (!coincide(q[i + 1].position, pts[0].position) &&
        (pts.size() < 2 || !coincide(q[i + 1].position, pts[1].position))) {
      pts.push_back(q[i + 1]);
    }
    if (std::none_of(pts.begin(), pts.end(), [&](const Vertex& v) { return coincide(v.position, q[i].position); })) {
      pts.push_back(q[i]);
    }
    if (pts.size() < 3) continue;
    // A strip whose first three corners have no normal is a sliver at any
    // size; a small one that is no sliver stays.
    const std::array<Vector3, 3> at{pts[0].position, pts[1].position, pts[2].position};
    if (!polygon_has_normal_at(3, [&](std::size_t k) { return at[k]; })) continue;
    std::vector<Uuid> ids;
    for (const auto& vertex : pts) ids.push_back(vertex.id);
    Face face = new_face_polygon_uvs(std::move(ids));
    face.material_id = material;
    geometry.faces.push_back(std::move(face));
  }
}

}  // namespace

// An edge with one side record gets a single quad; one with two gets a profile at each end and a
// row of quads between them. The profiles are also stored per vertex, so this must run before
// close_face_bevel_corners. Each edge needs at least one record, and those past the second are not
// read.
void build_face_bevel_bands(FaceBevelPlan& plan, std::uint8_t segments) {
  // Zero counts as one segment and anything above eight as eight, so 0 gives 1 and 20 gives 8.
  const std::uint64_t s = segments == 0 ? 1 : std::min<std::uint64_t>(segments, 8);
  auto& geometry = plan.geometry;
  for (const auto& key : plan.edge_order) {
    const auto& records = plan.side_table.at(key);
    if (records.size() == 1) {
      const auto& r = records.front();
      add_face(geometry, {r.a, r.b, r.b_offset, r.a_offset}, r.material);
      continue;
    }
    const FaceSideRecord r1 = records[0];
    const FaceSideRecord& r2 = records[1];
    // The second face may run along the edge either way. Matching its start against r1.a makes m_a
    // its offset at r1.a and m_b its offset at r1.b; swapped, the profiles would cross from one
    // end of the edge to the other.
    const Uuid m_a = r2.a == r1.a ? r2.a_offset : r2.b_offset;
    const Uuid m_b = r2.a == r1.a ? r2.b_offset : r2.a_offset;
    const bool both_selected = plan.selected.contains(r1.face) && plan.selected.contains(r2.face);
    const Vector3 axis = plan.input_positions.at(r1.b) - plan.input_positions.at(r1.a);
    std::vector<Vertex> rails[2];
    const Uuid starts[2] = {r1.a_offset, r1.b_offset};
    const Uuid ends[2] = {m_a, m_b};
    const Uuid corners[2] = {r1.a, r1.b};
    for (std::size_t rail = 0; rail < 2; ++rail) {
      const Uuid& v = corners[rail];
      const auto degree = plan.boundary_degree.find(v);
      // The edge direction reaches the profile only when both faces are selected or at least three
      // boundary edges meet at the vertex; otherwise a zero axis is passed. A vertex absent from
      // boundary_degree counts as below three.
      const bool along_edge = both_selected || (degree != plan.boundary_degree.end() && degree->second >= 3);
      auto profile = bevel_profile_points({starts[rail], geometry.positions.at(starts[rail])},
                                          {ends[rail], geometry.positions.at(ends[rail])},
                                          {v, plan.input_positions.at(v)}, along_edge ? axis : Vector3{}, s);
      // The profile's two ends stand for offset vertices the geometry already knows, so only the
      // points between them are added and recorded as corner copies.
      for (std::size_t i = 1; i + 1 < profile.size(); ++i) {
        add_vertex(geometry, profile[i]);
        add_corner_copy(plan, v, profile[i].id);
      }
      auto stored = profile;
      // Only the stored copy is turned, so that it starts at the second face's offset when the
      // first is not selected. The rails keep the order from first face to second that the quads
      // below rely on.
      if (!plan.selected.contains(r1.face)) std::reverse(stored.begin(), stored.end());
      plan.profile_table[v].push_back(std::move(stored));
      rails[rail] = std::move(profile);
    }
    const auto& a = rails[0];
    const auto& b = rails[1];
    for (std::size_t j = 0; j + 1 < a.size() && j + 1 < b.size(); ++j) {
      add_face(geometry, {a[j].id, b[j].id, b[j + 1].id, a[j + 1].id}, r1.material);
    }
  }
}

const FaceSideRecord* first_side_record_at_vertex(const EdgeKeyMap<std::vector<FaceSideRecord>>& side_table,
                                                  std::span<const EdgeKey> edge_order, const Uuid& vertex) {
  return bevel_record_at_vertex<FaceSideRecord>(
      edge_order, side_table, vertex, [](const FaceSideRecord& r) { return r.a; },
      [](const FaceSideRecord& r) { return r.b; });
}

namespace {

// For every profile step, the ids of the first distinct points coinciding
// with its two ends (pairs of equal ids or unmatched ends are left out).
std::vector<std::pair<Uuid, Uuid>> collect_corner_edge_pairs(std::span<const std::vector<Vertex>> profiles,
                                                             std::span<const Vertex> points) {
  std::vector<std::pair<Uuid, Uuid>> pairs;
  for (const auto& profile : profiles) {
    for (std::size_t j = 0; j + 1 < profile.size(); ++j) {
      // Ends are matched by position, not id, because profiles meeting at a corner may carry
      // different ids there. Mapping both to one kept id lets their pairs chain into a loop.
      const Vertex* from = first_coinciding(points, profile[j].position);
      const Vertex* to = first_coinciding(points, profile[j + 1].position);
      if (from && to && from->id != to->id) pairs.emplace_back(from->id, to->id);
    }
  }
  return pairs;
}

}  // namespace

// Picks the closing by how many profiles end at the vertex: none, two, three or another number.
// Only vertices in vertex_order are visited, and a corner whose points form no ring or loop gets
// no cap.
void close_face_bevel_corners(FaceBevelPlan& plan) {
  auto& geometry = plan.geometry;
  // One pass over the sides instead of one per corner.
  const auto first_records = first_bevel_records_by_vertex<FaceSideRecord>(
      plan.edge_order, plan.side_table, [](const FaceSideRecord& r) { return r.a; },
      [](const FaceSideRecord& r) { return r.b; });
  for (const auto& v : plan.vertex_order) {
    const auto first_record = first_records.find(v);
    const FaceSideRecord* record = first_record == first_records.end() ? nullptr : first_record->second;
    const std::optional<Uuid> material = record ? record->material : std::nullopt;
    const auto found = plan.profile_table.find(v);
    // Without a profile the vertex's copies are themselves the ring. They only need merging where
    // they coincide and ordering around the vertex's input position.
    if (found == plan.profile_table.end()) {
      std::vector<Vertex> points;
      for (const auto& id : plan.corner_copies.at(v)) points.push_back({id, geometry.positions.at(id)});
      const auto kept = distinct_points(points);
      if (const auto ring = order_points_around_centre(kept, plan.input_positions.at(v))) {
        fan_cap_loop(geometry, *ring, material);
      }
      continue;
    }
    const auto& profiles = found->second;
    if (profiles.size() == 2) {
      close_with_strips(geometry, profiles[0], profiles[1], material);
      continue;
    }
    if (profiles.size() == 3) {
      // A patch is tried only when the three arcs chain. If it is not built, arcs of more than two
      // points go on to the general cap below, while a first arc of just two ends the work on this
      // corner.
      if (const auto chained = chain_corner_arcs(profiles)) {
        if (build_corner_patch(geometry, plan.input_positions.at(v), profiles, material)) continue;
        if ((*chained)[0].size() == 2) continue;
      }
    }
    // Handles a single profile, four or more, and three that took no patch: their points are
    // merged, their steps become id pairs, and the loop those form is capped.
    std::vector<Vertex> all;
    for (const auto& profile : profiles) all.insert(all.end(), profile.begin(), profile.end());
    const auto points = distinct_points(all);
    if (points.size() < 3) continue;
    const auto pairs = collect_corner_edge_pairs(profiles, points);
    if (const auto loop = chain_edge_pairs_into_loop(pairs)) fan_cap_loop(geometry, *loop, material);
  }
}

}  // namespace rulka
