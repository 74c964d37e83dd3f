/*
 * Cuts a tunnel from a source face to the opposite side of a mesh when hollows or inner faces lie
 * on the way. The work runs on a copy: crossed faces are split along the tunnel's side planes,
 * side walls are added where there is material, the far face is opened, and pieces inside the
 * tunnel are removed. The mesh is probed again after the splits and after the walls, because
 * earlier face ids and crossings no longer describe it. Splitting must come before the inside
 * test, which judges a face by its centre. A failed stage returns the input mesh with a failure
 * status.
 */
#include "rulka/core/csg/tunnel_builder.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/csg/cut_ring_faces.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/csg/through_prism.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_filters.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/knife_split.hpp"

namespace rulka {
namespace {

// (1e-4)^2 in single precision, one step below 1e-8f.
constexpr float kEpsilonSquared = 1e-4f * 1e-4f;

// A split of one crossed face along a tunnel side.
struct CrossedFaceSegment {
  Uuid face_id;
  // Index of the side group, which is also the index of the side's first corner.
  std::uint64_t corner = 0;
  // When false, start and end are not usable, and the split depends on the side plane cutting the
  // face.
  bool has_segment = false;
  Vector3 start{}, end{};
};

// Named apart from cut_face_through's own look-up, which a unity build may put beside it.
const Face* tunnel_face(const Mesh& mesh, const Uuid& id) {
  const auto it = std::find_if(mesh.faces.begin(), mesh.faces.end(), [&](const Face& f) { return f.id == id; });
  // The pointer leads into mesh.faces, so adding or removing faces can leave it dangling.
  return it == mesh.faces.end() ? nullptr : &*it;
}

void push_unless_near(std::vector<Vector3>& points, Vector3 p) {
  for (const Vector3& q : points) {
    // Squared lengths are compared, so points up to 1e-4 apart count as the same and the first one
    // stays.
    if (fused_length_squared(p - q) <= kEpsilonSquared) return;
  }
  points.push_back(p);
}

// The distinct values in order, a value within 1e-4 of a kept one dropped,
// then sorted ascending.
std::vector<float> merged_sorted(const std::vector<float>& values) {
  std::vector<float> out;
  for (const float v : values) {
    // Each value is compared with the kept ones in input order, before sorting. From 0, 0.00008,
    // 0.00016 the middle value is dropped and the last stays, because it is only measured against
    // 0.
    if (std::none_of(out.begin(), out.end(), [&](float w) { return std::fabs(v - w) <= 1e-4f; })) out.push_back(v);
  }
  std::stable_sort(out.begin(), out.end(), [](float a, float b) { return total_order_less(a, b); });
  return out;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

Vector3 along(Vector3 s, Vector3 h, float t) { return s + (h - s) * t; }

std::vector<CrossedFaceSegment> plan_crossed_segments(std::span<const SideGroup> groups) {
  std::vector<CrossedFaceSegment> records;
  for (const SideGroup& group : groups) {
    std::vector<Uuid> faces;
    for (const TunnelCrossing& c : group.crossings) {
      // A face can be met by both corner lines of a side, yet it gets a single record for that
      // side.
      if (std::find(faces.begin(), faces.end(), c.face_id) == faces.end()) faces.push_back(c.face_id);
    }
    for (const Uuid& face_id : faces) {
      std::vector<TunnelCrossing> mine;
      for (const TunnelCrossing& c : group.crossings) {
        if (c.face_id == face_id) mine.push_back(c);
      }
      // The next corner's crossings first, each corner's by t.
      std::stable_sort(mine.begin(), mine.end(), [&](const TunnelCrossing& a, const TunnelCrossing& b) {
        const bool a_next = a.corner_index == group.next_corner;
        const bool b_next = b.corner_index == group.next_corner;
        if (a_next != b_next) return a_next;
        return total_order_less(a.t, b.t);
      });
      std::vector<Vector3> points;
      for (const TunnelCrossing& c : mine) push_unless_near(points, c.point);
      CrossedFaceSegment record{face_id, group.corner};
      // The points come from the next corner's line first, so the segment runs across the side
      // from the next corner to this one. A face met at a single point leaves has_segment false.
      if (points.size() >= 2 && fused_length_squared(points.back() - points.front()) > 1e-8f) {
        record.has_segment = true;
        record.start = points.front();
        record.end = points.back();
      }
      records.push_back(record);
    }
  }
  // The order decides which side gets to split a face crossed by several sides, since
  // build_through_tunnel splits a face just once. Sorting by corner and then id makes that choice
  // independent of the order in which the crossings were found.
  std::stable_sort(records.begin(), records.end(), [](const CrossedFaceSegment& a, const CrossedFaceSegment& b) {
    if (a.corner != b.corner) return a.corner < b.corner;
    return a.face_id < b.face_id;
  });
  return records;
}

// Where the side plane (through q0, normal nq) cuts the face, as the
// segment between its extreme points along the planes' common line.
std::optional<std::pair<Vector3, Vector3>> plane_cut_of_face(const Mesh& mesh, const Uuid& face_id, Vector3 q0,
                                                             const std::optional<Vector3>& nq) {
  const Face* face = tunnel_face(mesh, face_id);
  if (face == nullptr || !nq) return std::nullopt;
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  const std::optional<std::vector<Vector3>> corners = resolve_face_positions(*face, positions);
  if (!corners) return std::nullopt;
  const std::optional<Vector3> nf = polygon_unit_normal(*corners);
  if (!nf) return std::nullopt;
  const Vector3 line = cross(*nf, *nq);
  const float line_squared = fused_length_squared(line);
  // The length of the cross product is the sine of the angle between the planes. Nearly parallel
  // planes have no dependable common line, so they give no cut.
  if (!(line_squared > kEpsilonSquared)) return std::nullopt;
  std::vector<Vector3> points;
  const std::size_t n = corners->size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3 a = (*corners)[i];
    const Vector3 b = (*corners)[(i + 1) % n];
    // These are signed distances of the edge's ends from the side plane, as nq has unit length.
    const float da = fused_dot(*nq, a - q0);
    const float db = fused_dot(*nq, b - q0);
    if (std::fabs(da) <= 1e-4f) push_unless_near(points, a);
    if (std::fabs(db) <= 1e-4f) push_unless_near(points, b);
    // Ends on opposite sides of the plane make the product negative. With da = 0.5 and db = -1.5
    // the cut lies at t = 0.5 / 2 = 0.25 along the edge. Ends lying on the plane were already
    // taken as points above, and push_unless_near drops the repeats.
    if (da * db < -kEpsilonSquared) {
      const float t = da / (da - db);
      if (t >= -1e-4f && t <= 1.0001f) push_unless_near(points, a + (b - a) * t);
    }
  }
  // A plane that merely touches one corner yields a single point and no segment.
  if (points.size() < 2) return std::nullopt;
  // A unit direction turns each projection into a position along the common line; the smallest and
  // largest give the ends. The segment therefore spans the face and can reach past the tunnel's
  // own width.
  const Vector3 u = line * (1.0f / std::sqrt(line_squared));
  std::size_t low = 0, high = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (total_order_less(fused_dot(u, points[i]), fused_dot(u, points[low]))) low = i;
    if (!total_order_less(fused_dot(u, points[i]), fused_dot(u, points[high]))) high = i;
  }
  if (!(fused_length_squared(points[high] - points[low]) > kEpsilonSquared)) return std::nullopt;
  return std::pair{points[low], points[high]};
}

// Threads every vertex lying inside a face side into that face, so faces
// that share a split edge share its new vertices.
void repair_t_junctions(Mesh& mesh) {
  // One look-up serves the whole loop, since only the faces' corner lists change and no vertex is
  // moved or added.
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  bool any = false;
  for (Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    if (n < 3) continue;
    const std::vector<Vector2> uv = face_corner_uvs(face);
    std::vector<Uuid> corners;
    std::vector<Vector2> uvs;
    for (std::size_t i = 0; i < n; ++i) {
      const Uuid& a = face.vertex_ids[i];
      const Uuid& b = face.vertex_ids[(i + 1) % n];
      const auto pa = positions.find(a);
      const auto pb = positions.find(b);
      if (pa == positions.end() || pb == positions.end()) continue;
      corners.push_back(a);
      uvs.push_back(uv[i]);
      const Vector3 e = pb->second - pa->second;
      const float e2 = fused_length_squared(e);
      if (!(e2 > kEpsilonSquared)) continue;
      std::vector<VertexOnEdge> on = vertices_on_edge(mesh.vertices, face.vertex_ids, pa->second, e, e2);
      // New corners must follow the direction of the edge, or the outline would double back on
      // itself.
      std::stable_sort(on.begin(), on.end(),
                       [](const VertexOnEdge& x, const VertexOnEdge& y) { return total_order_less(x.t, y.t); });
      for (const VertexOnEdge& v : on) {
        // A vertex already in the new outline is not entered twice.
        if (std::find(corners.begin(), corners.end(), v.vertex_id) != corners.end()) continue;
        corners.push_back(v.vertex_id);
        // The texture coordinate is blended with the same t as the position: from (0, 0) to (1, 0)
        // with t = 0.25 it becomes (0.25, 0).
        uvs.push_back(uv[i] + (uv[(i + 1) % n] - uv[i]) * v.t);
      }
    }
    if (corners.size() != n) {
      face.vertex_ids = std::move(corners);
      face.uvs = std::move(uvs);
      any = true;
    }
  }
  // Changed outlines make the stored edges stale; an untouched mesh skips the rebuild.
  if (any) sync_mesh_edges(mesh);
}

// The pieces of one tunnel side that run through material.
std::vector<std::vector<Vector3>> side_pieces(const SideGroup& group) {
  // Relies on the corner order set by side_groups: source, next source, next hit, hit.
  const Vector3 sj = group.quad[0], sc = group.quad[1], hc = group.quad[2], hj = group.quad[3];
  std::vector<float> raw_j, raw_c;
  for (const TunnelCrossing& c : group.crossings) {
    // Crossings at the very ends would give walls without depth, so they do not count.
    if (!(c.t > 1e-4f && c.t < 0.9999f)) continue;
    if (c.corner_index == group.corner) raw_j.push_back(c.t);
    if (c.corner_index == group.next_corner) raw_c.push_back(c.t);
  }
  const std::vector<float> tj = merged_sorted(raw_j);
  const std::vector<float> tc = merged_sorted(raw_c);
  // With nothing crossed, the side is one quad from the source face to the far face.
  if (tj.empty() && tc.empty()) return {{sj, sc, hc, hj}};
  std::vector<float> both = tj;
  both.insert(both.end(), tc.begin(), tc.end());
  both = merged_sorted(both);
  // The two smallest crossings of both corners together stand in for a corner that has fewer than
  // two of its own.
  const float u0 = both[0];
  const float u1 = both.size() > 1 ? both[1] : both[0];
  const auto range = [&](const std::vector<float>& values) -> std::pair<float, float> {
    if (values.size() >= 2) return {clamp01(values[0]), values[1]};
    if (values.size() == 1) {
      const float x = values[0];
      // A lone crossing is paired with whichever shared value lies farther from it. With 0.3 on
      // this corner and shared values 0.3 and 0.7, the partner is 0.7 and the range becomes 0.3 to
      // 0.7.
      const float y = std::fabs(x - u1) < std::fabs(x - u0) ? u0 : u1;
      return {clamp01(std::min(x, y)), std::max(x, y)};
    }
    return {clamp01(std::min(u0, u1)), std::max(u0, u1)};
  };
  const auto [lo_j, hi_j] = range(tj);
  const auto [lo_c, hi_c] = range(tc);
  const float top_j = clamp01(hi_j), top_c = clamp01(hi_c);
  std::vector<std::vector<Vector3>> pieces;
  // The near piece runs from the source to where the hollow starts, the next one from where it
  // ends to the far face. With a range of 0.3 to 0.7 on both corners, walls cover 0 to 0.3 and 0.7
  // to 1, and the span between stays open.
  if (std::max(lo_j, lo_c) > 1e-4f) pieces.push_back({sj, sc, along(sc, hc, lo_c), along(sj, hj, lo_j)});
  if (1 - std::min(top_j, top_c) > 1e-4f) pieces.push_back({along(sj, hj, top_j), along(sc, hc, top_c), hc, hj});
  return pieces;
}

}  // namespace

// Builds one group per side of the tunnel, joining corner j to the next. With four corners, side 3
// wraps round to corner 0. A crossing belongs to a corner line shared by two neighbouring sides,
// so with three or more corners it appears in both groups.
std::vector<SideGroup> side_groups(const ThroughProbe& probe) {
  const std::size_t n = probe.corner_pairs.size();
  std::vector<SideGroup> groups;
  groups.reserve(n);
  for (std::size_t j = 0; j < n; ++j) {
    SideGroup group;
    group.corner = j;
    group.next_corner = (j + 1) % n;
    for (const TunnelCrossing& c : probe.crossings) {
      if (c.corner_index == group.corner || c.corner_index == group.next_corner) group.crossings.push_back(c);
    }
    const CornerPair& a = probe.corner_pairs[j];
    const CornerPair& b = probe.corner_pairs[group.next_corner];
    // Going along the source edge and back along the hit edge makes a proper outline, which the
    // side's normal and side_pieces both depend on.
    group.quad[0] = a.source;
    group.quad[1] = b.source;
    group.quad[2] = b.hit;
    group.quad[3] = a.hit;
    groups.push_back(std::move(group));
  }
  return groups;
}

// Finds vertices lying strictly inside an edge by projecting them onto it. For an edge from the
// origin to (2, 0, 0), a vertex at (0.5, 0, 0) has t = 1 / 4 = 0.25. It must also be within 1e-4
// of the line, and the face's own corners are left out. Results come in vertex order, so a caller
// that needs them along the edge has to sort by t.
std::vector<VertexOnEdge> vertices_on_edge(std::span<const Vertex> vertices, std::span<const Uuid> face_corners,
                                           Vector3 pa, Vector3 e, float e_length_squared) {
  std::vector<VertexOnEdge> out;
  // A zero-length edge has no inside, and the division below would fail on it.
  if (!(e_length_squared > 0)) return out;
  for (const Vertex& v : vertices) {
    const float t = fused_dot(v.position - pa, e) / e_length_squared;
    if (!(t > 1e-4f && t < 0.9999f)) continue;
    if (!(fused_length_squared(pa + e * t - v.position) <= kEpsilonSquared)) continue;
    if (std::find(face_corners.begin(), face_corners.end(), v.id) != face_corners.end()) continue;
    out.push_back({v.id, t});
  }
  return out;
}

// Tests the mean of the face's corners and not its whole area, so a face that straddles the tunnel
// wall must be split first for the answer to fit all of it. Fewer than three pairs enclose nothing
// and give false.
bool face_inside_tunnel(std::span<const CornerPair> pairs, std::span<const Vector3> face_corners) {
  if (pairs.size() <= 2 || face_corners.empty()) return false;
  Vector3 centre{};
  for (const Vector3& p : face_corners) centre = centre + p;
  centre = centre * (1.0f / static_cast<float>(face_corners.size()));
  std::vector<Vector3> source;
  Vector3 d{};
  for (const CornerPair& pair : pairs) {
    source.push_back(pair.source);
    d = d + (pair.hit - pair.source);
  }
  const std::optional<Vector3> ns = polygon_unit_normal(source);
  if (!ns) return false;
  d = d * (1.0f / static_cast<float>(pairs.size()));
  const float length = fused_length(d);
  if (!(length > 1e-4f)) return false;
  const Vector3 u = d * (1.0f / length);
  // Depth of the centre along the tunnel. With the source at z = 1, the hits at z = 0 and a centre
  // at z = 0.6, t is 0.4, and sliding back by 0.4 puts the point on the source plane for the
  // outline test.
  const float t = fused_dot(centre - source[0], u);
  if (!(t >= -1e-4f && t <= length + 1e-4f)) return false;
  return point_in_face(source, centre - u * t, *ns);
}

// Reuses a vertex within 1e-4 of a point and appends a new one otherwise, so neighbouring walls
// share corners and the surface can close. Vertices added for earlier points are found too, which
// means two close points get the same id.
std::vector<Uuid> vertex_ids_for_points(std::span<const Vector3> points, Mesh& mesh) {
  std::vector<Uuid> ids;
  ids.reserve(points.size());
  for (const Vector3& p : points) {
    const auto it = std::find_if(mesh.vertices.begin(), mesh.vertices.end(), [&](const Vertex& v) {
      return fused_length_squared(v.position - p) <= kEpsilonSquared;
    });
    if (it != mesh.vertices.end()) {
      ids.push_back(it->id);
    } else {
      mesh.vertices.push_back({new_uuid(), p});
      ids.push_back(mesh.vertices.back().id);
    }
  }
  return ids;
}

CutThroughResult build_through_tunnel(const Mesh& mesh, const Uuid& source_face_id) {
  constexpr auto kUnresolved = std::uint8_t{2};
  // Failure hands back the input mesh, so half-finished changes in the working copy are dropped.
  const auto fail = [&] { return failed_through_result(mesh, kUnresolved); };

  // Stage 0: the way through as it is.
  const ThroughProbe first = probe_through_face(mesh, source_face_id);
  // A way through that crosses nothing is the simple path's; when that path
  // hands it over, a hollow no corner segment meets lies in the opening,
  // and splitting along crossings cannot remove it.
  if (first.opposite_face && !first.corner_pairs.empty() && first.crossings.empty()) return fail();
  // Fewer than three corner pairs cannot bound a tunnel; the empty groups then lead to no records
  // and a failure just below.
  const std::vector<SideGroup> groups = first.corner_pairs.size() >= 3 ? side_groups(first) : std::vector<SideGroup>{};

  // Stage 1: one cut per crossed face and side.
  const std::vector<CrossedFaceSegment> records = plan_crossed_segments(groups);
  if (records.empty()) return fail();

  // Stage 2: split each crossed face once along the side plane.
  Mesh work = mesh;
  IdSet split_faces, split_products, unsplit_faces;
  for (const CrossedFaceSegment& record : records) {
    // A face gets at most one split. Another side crossing it merely marks it for the inside test
    // in stage 5.
    if (split_faces.contains(record.face_id)) {
      unsplit_faces.insert(record.face_id);
      continue;
    }
    const SideGroup& group = groups[record.corner];
    const std::optional<Vector3> nq = polygon_unit_normal(group.quad);
    // The cut is taken from the working mesh, which earlier splits have changed. The segment
    // between the probe's crossings is the fallback when the plane gives none.
    std::optional<std::pair<Vector3, Vector3>> segment = plane_cut_of_face(work, record.face_id, group.quad[0], nq);
    if (!segment && record.has_segment) segment = std::pair{record.start, record.end};
    if (!segment) {
      unsplit_faces.insert(record.face_id);
      continue;
    }
    const IdSet made = split_face_along_segment(work, record.face_id, segment->first, segment->second);
    // Two resulting pieces mean the split took place; with another count the face stays a
    // candidate for removal as a whole.
    if (made.size() == 2) {
      split_faces.insert(record.face_id);
      split_products.insert(made.begin(), made.end());
    } else {
      unsplit_faces.insert(record.face_id);
    }
  }

  // Stage 3.
  repair_t_junctions(work);

  // Stage 4: sides only where the tunnel runs through material.
  const ThroughProbe second = probe_through_face(work, source_face_id);
  if (second.corner_pairs.size() < 3) return fail();
  const Face* source = tunnel_face(work, source_face_id);
  if (source == nullptr) return fail();
  // Copied out before walls are added, because growing work.faces can move the face that source
  // points to.
  const std::optional<Uuid> material = source->material_id;
  IdSet tunnel_faces;
  for (const SideGroup& group : side_groups(second)) {
    const std::vector<std::vector<Vector3>> pieces = side_pieces(group);
    if (pieces.empty()) return fail();
    for (const std::vector<Vector3>& piece : pieces) {
      const std::vector<Uuid> ids = vertex_ids_for_points(piece, work);
      for (std::size_t a = 0; a < ids.size(); ++a) {
        for (std::size_t b = a + 1; b < ids.size(); ++b) {
          // Two corners that merged into one vertex would make a collapsed wall, so the whole cut
          // is given up.
          if (ids[a] == ids[b]) return fail();
        }
      }
      Face face;
      face.id = new_uuid();
      face.vertex_ids = ids;
      const float n = static_cast<float>(ids.size());
      for (std::size_t k = 0; k < ids.size(); ++k) {
        // Spreads the corners evenly on a circle of radius 0.5 around (0.5, 0.5). A quad gets (1,
        // 0.5), (0.5, 1), (0, 0.5) and (0.5, 0).
        const float angle = ((static_cast<float>(k) / n) * kStoredPi) * 2;
        face.uvs.push_back({0.5f + 0.5f * std::cos(angle), 0.5f + 0.5f * std::sin(angle)});
      }
      face.material_id = material;
      tunnel_faces.insert(face.id);
      work.faces.push_back(std::move(face));
    }
  }
  sync_mesh_edges(work);

  // Stage 5: the far hole, then everything inside the tunnel goes.
  const ThroughProbe third = probe_through_face(work, source_face_id);
  // The ring cut works on the mesh with its new walls, so the far face and the hit points are
  // taken from a fresh probe of it.
  if (!third.opposite_face || third.corner_pairs.empty()) return fail();
  std::optional<CutRingResult> far =
      build_cut_ring_faces(work, *third.opposite_face, hit_points_of_pairs(third.corner_pairs), CutRingBand::paired);
  if (!far) return fail();
  Mesh& result_mesh = far->mesh;
  // Both ends of the tunnel must still be present, as taking them away is what opens it.
  if (tunnel_face(result_mesh, source_face_id) == nullptr || tunnel_face(result_mesh, far->cap_face_id) == nullptr) {
    return fail();
  }
  IdSet removed{source_face_id, far->cap_face_id};
  remove_faces_in_set(result_mesh.faces, removed);
  sync_mesh_edges(result_mesh);
  IdSet kept;
  // Pieces of split faces and faces that could not be split are both judged by where their centre
  // lies.
  IdSet crossed = split_products;
  crossed.insert(unsplit_faces.begin(), unsplit_faces.end());
  const IdMap<Vector3> positions = index_vertex_positions(result_mesh.vertices);
  for (const Uuid& id : crossed) {
    const Face* face = tunnel_face(result_mesh, id);
    // An id that is gone from the mesh is reported neither as removed nor as kept.
    if (face == nullptr) continue;
    const std::optional<std::vector<Vector3>> corners = resolve_face_positions(*face, positions);
    // The inside test uses the first probe's corner pairs, that is, the tunnel as found in the
    // input mesh.
    if (corners && face_inside_tunnel(first.corner_pairs, *corners)) {
      removed.insert(id);
    } else {
      kept.insert(id);
    }
  }
  // The set still holds the source and cap ids, which are already gone, so this pass takes out
  // just the inner pieces.
  remove_faces_in_set(result_mesh.faces, removed);
  sync_mesh_edges(result_mesh);
  if (!validate_mesh(result_mesh)) return fail();
  // Pieces that needed more than the one split a crossed face gets would
  // leave the surface open; a closed solid must stay closed.
  if (is_closed_up_to_t_junctions(mesh) && !is_closed_up_to_t_junctions(result_mesh)) return fail();
  // Only the new sides may stand in the opening: a hollow lying between the
  // corner segments, which no probe crossed, would otherwise survive in it.
  const std::optional<std::vector<Uuid>> inside =
      faces_inside_through_prism(result_mesh, first.corner_pairs, tunnel_faces, hull_tolerance(mesh));
  // A test that could not be carried out counts as a failure, just like a face found in the
  // opening.
  if (!inside || !inside->empty()) return fail();

  CutThroughResult result;
  result.mesh = std::move(result_mesh);
  result.tunnel_face_ids = std::move(tunnel_faces);
  result.removed_face_ids = std::move(removed);
  result.kept_face_ids = std::move(kept);
  return result;
}

}  // namespace rulka
