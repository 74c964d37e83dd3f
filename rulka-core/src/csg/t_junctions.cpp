// Notation: an unmatched side runs a -> b with d = b - a; a vertex v lies on
// it at t = (v - a).d / d.d when its distance from a + d t is within the
// tolerance. Cells are cubes of side h (geometry/near_point_grid.hpp).
#include "csg/t_junctions.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "csg/fan_ready.hpp"
#include "csg/side_table.hpp"
#include "geometry/near_point_grid.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/modeling/cut_appearance.hpp"

namespace rulka::csg_detail {

namespace {

// Closes gaps where a long side of one face runs along several shorter sides of others. Faces
// first become cycles of vertex slots; thread_t_junctions then collects the directed sides with no
// reverse partner, finds which of their end vertices lie on other such sides through a grid of
// samples, and rebuilds the cycles with those vertices inserted. Each new corner carries an
// origin, from which threaded_face interpolates its UVs before cutting the face into fan-ready
// pieces. The origins and the cycle given to threaded_face must therefore belong to the same face
// and run in step.
constexpr float kOnSide = 1e-4f;

struct Unmatched {
  std::uint32_t face = 0, corner = 0;  // the side leaves corner `corner` of face `face`
  std::uint32_t a = 0, b = 0;
};

// One vertex found on one unmatched side, at the fraction t of the way from a to b.
struct Hit {
  std::uint32_t side = 0;  // index into the unmatched sides
  float t = 0;
  std::uint32_t vertex = 0;
};

bool finite(Vector3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

std::optional<FaceCycles> mesh_face_cycles(const Mesh& mesh, const detail::IdIndexTable& slots) {
  FaceCycles cycles;
  cycles.offsets.reserve(mesh.faces.size() + 1);
  std::size_t total = 0;
  for (const Face& face : mesh.faces) total += face.vertex_ids.size();
  cycles.corners.reserve(total);
  for (const Face& face : mesh.faces) {
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t slot = slots.find(id);
      if (slot == detail::kNoIndex) return std::nullopt;
      cycles.corners.push_back(slot);
    }
    // A face without corners is closed too, so cycle f stays face f of the mesh.
    cycles.close_face();
  }
  return cycles;
}

// All sides must be entered before the first lookup, because a partner may belong to a later face.
// Only presence counts: two faces running a -> b are both satisfied by one running b -> a. No
// faces at all gives true.
bool every_side_matched(const FaceCycles& cycles) {
  SideTable seen(cycles.corners.size());
  for (std::size_t f = 0; f < cycles.size(); ++f) {
    const auto c = cycles.of(f);
    for (std::size_t i = 0; i < c.size(); ++i) seen.insert(directed_key(c[i], c[(i + 1) % c.size()]), 0);
  }
  for (std::size_t f = 0; f < cycles.size(); ++f) {
    const auto c = cycles.of(f);
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (seen.find(directed_key(c[(i + 1) % c.size()], c[i])) == kNoSlot) return false;
    }
  }
  return true;
}

std::optional<ThreadedCycles> thread_t_junctions(const FaceCycles& cycles, std::span<const Vector3> positions,
                                                 std::size_t* unmatched) {
  SideTable seen(cycles.corners.size());
  for (std::size_t f = 0; f < cycles.size(); ++f) {
    const auto c = cycles.of(f);
    for (std::size_t i = 0; i < c.size(); ++i) seen.insert(directed_key(c[i], c[(i + 1) % c.size()]), 0);
  }
  std::vector<Unmatched> sides;
  for (std::size_t f = 0; f < cycles.size(); ++f) {
    const auto c = cycles.of(f);
    for (std::size_t i = 0; i < c.size(); ++i) {
      const std::uint32_t a = c[i], b = c[(i + 1) % c.size()];
      if (seen.find(directed_key(b, a)) == kNoSlot) {
        // Sides are gathered by face, then by corner; the rebuild below relies on this order to
        // step through them with one counter.
        sides.push_back({static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(i), a, b});
      }
    }
  }
  // Written before any early return, so the caller gets the count even when nothing is threaded.
  if (unmatched) *unmatched = sides.size();
  // A lone side has only its own two ends to offer, and those never count as lying on it.
  if (sides.size() < 2) return std::nullopt;

  // Cell size: the median side length, raised to half the mean so that the
  // samples stay within a few per side, and well above the tolerance.
  std::vector<float> lengths;
  lengths.reserve(sides.size());
  double total = 0;
  for (const Unmatched& s : sides) {
    const float length = std::sqrt(length_squared(positions[s.b] - positions[s.a]));
    // A side with a broken length counts as zero, which keeps it out of the cell size and out of
    // the samples.
    lengths.push_back(std::isfinite(length) ? length : 0.0f);
    total += lengths.back();
  }
  // The selection reorders its input, while lengths must stay aligned with sides, hence the copy.
  std::vector<float> sorted = lengths;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  // For lengths 1, 1, 1 and 9 the median is 1 and half the mean is 1.5, so h = 1.5; the long side
  // then takes 9 / 0.75 = 12 steps, or 13 samples.
  const double h = std::max(
      {static_cast<double>(sorted[sorted.size() / 2]), total / static_cast<double>(sides.size()) / 2.0, 8.0 * kOnSide});

  // Samples at most h / 2 apart along each side: a point within the
  // tolerance of a side lies within h / 4 + tolerance < h / 2 of a sample.
  detail::NearPointGrid cells(h, h / 2, sides.size() * 5 + 16);
  for (std::uint32_t j = 0; j < sides.size(); ++j) {
    const Vector3 a = positions[sides[j].a], b = positions[sides[j].b];
    if (!finite(a) || !finite(b) || !(lengths[j] > 0)) continue;
    const auto steps = static_cast<std::size_t>(std::ceil(lengths[j] / (h / 2)));
    for (std::size_t s = 0; s <= steps; ++s) {
      const float t = static_cast<float>(s) / static_cast<float>(std::max<std::size_t>(steps, 1));
      cells.add(a + (b - a) * t, j);
    }
  }

  std::vector<std::uint8_t> loose(positions.size(), 0);
  std::vector<std::uint32_t> ends;
  for (const Unmatched& s : sides) {
    for (const std::uint32_t v : {s.a, s.b}) {
      // Neighbouring sides share ends, so the flag lets each vertex be listed, and later tested,
      // once.
      if (!loose[v]) ends.push_back(v);
      loose[v] = 1;
    }
  }
  std::vector<Hit> hits;
  std::vector<std::uint32_t> tested(sides.size(), kNoSlot);  // the last end each side was tested against
  const float near = kOnSide * kOnSide;
  for (const std::uint32_t v : ends) {
    const Vector3 p = positions[v];
    if (!finite(p)) continue;
    cells.visit_near(p, [&](std::uint32_t j) {
      // A side has several samples and can turn up repeatedly for one vertex. Storing the vertex
      // number as the mark saves clearing the list between vertices.
      if (tested[j] == v) return false;
      tested[j] = v;
      const Unmatched& s = sides[j];
      if (v == s.a || v == s.b) return false;
      const Vector3 a = positions[s.a];
      const Vector3 d = positions[s.b] - a;
      const float t = dot(p - a, d) / dot(d, d);
      // Written as a negation so that a NaN t is turned away as well.
      if (!(t > 0 && t < 1)) return false;
      if (!(length_squared(a + d * t - p) <= near)) return false;
      // A vertex this close to an end all but coincides with it, and threading it would create a
      // side of almost no length.
      if (!(length_squared(p - a) > near) || !(length_squared(p - positions[s.b]) > near)) return false;
      hits.push_back({j, t, v});
      return false;
    });
  }
  if (hits.empty()) return std::nullopt;
  // Order by side lets the rebuild merge hits in one pass, and order by t places them along the
  // side from a to b. The vertex breaks ties so that the result does not depend on the sort.
  std::sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) {
    if (x.side != y.side) return x.side < y.side;
    if (x.t != y.t) return x.t < y.t;
    return x.vertex < y.vertex;
  });

  ThreadedCycles out;
  out.cycles.offsets.reserve(cycles.offsets.size());
  out.cycles.corners.reserve(cycles.corners.size() + hits.size());
  out.origins.reserve(cycles.corners.size() + hits.size());
  out.changed.assign(cycles.size(), 0);
  std::size_t next_side = 0, next_hit = 0;
  for (std::size_t f = 0; f < cycles.size(); ++f) {
    const auto c = cycles.of(f);
    const std::size_t start = out.cycles.corners.size();
    for (std::size_t i = 0; i < c.size(); ++i) {
      out.cycles.corners.push_back(c[i]);
      // Every corner pushed gets its origin at once; the two lists must keep equal length.
      out.origins.push_back({static_cast<std::uint32_t>(i), 0.0f});
      if (next_side == sides.size() || sides[next_side].face != f || sides[next_side].corner != i) continue;
      // The counter value is the side's index, the same number that Hit::side holds.
      const std::uint32_t j = static_cast<std::uint32_t>(next_side++);
      while (next_hit < hits.size() && hits[next_hit].side < j) ++next_hit;
      for (; next_hit < hits.size() && hits[next_hit].side == j; ++next_hit) {
        const Hit& hit = hits[next_hit];
        // A vertex the face already has would repeat a corner.
        const auto face_corners = std::span<const std::uint32_t>(out.cycles.corners).subspan(start);
        // Both lists are needed: the old cycle includes corners not yet copied, and the new one
        // includes vertices threaded into this face's earlier sides.
        if (std::find(c.begin(), c.end(), hit.vertex) != c.end() ||
            std::find(face_corners.begin(), face_corners.end(), hit.vertex) != face_corners.end()) {
          continue;
        }
        out.cycles.corners.push_back(hit.vertex);
        out.origins.push_back({static_cast<std::uint32_t>(i), hit.t});
        out.changed[f] = 1;
      }
    }
    out.cycles.close_face();
  }
  // Every hit may have been refused as a repeated corner, which then counts as nothing threaded.
  if (std::find(out.changed.begin(), out.changed.end(), 1) == out.changed.end()) return std::nullopt;
  return out;
}

std::vector<Face> threaded_face(const Face& face, std::span<const std::uint32_t> cycle,
                                std::span<const CornerOrigin> origins, std::span<const Vertex> vertices) {
  const std::vector<Vector2> old_uvs = face_corner_uvs(face);
  const std::size_t n = old_uvs.size();
  std::vector<Vector3> points;
  std::vector<Vector2> uvs;
  points.reserve(cycle.size());
  uvs.reserve(cycle.size());
  for (std::size_t k = 0; k < cycle.size(); ++k) {
    points.push_back(vertices[cycle[k]].position);
    const CornerOrigin o = origins[k];
    const Vector2 from = old_uvs[o.corner % n], to = old_uvs[(o.corner + 1) % n];
    // For t = 0.25 between UVs (0, 0) and (1, 0) the new corner gets (0.25, 0); an old corner
    // keeps its UV exactly.
    uvs.push_back(o.t == 0 ? from : from + (to - from) * o.t);
  }
  std::vector<std::uint32_t> local(cycle.size());
  // The pieces are cut in positions along the cycle, not vertex slots, so one k indexes points,
  // uvs and cycle alike.
  for (std::uint32_t k = 0; k < local.size(); ++k) local[k] = k;
  const auto pieces = fan_ready_polygons(local, points);
  std::vector<Face> out;
  out.reserve(pieces.size());
  for (const std::vector<std::uint32_t>& piece : pieces) {
    Face part;
    part.id = out.empty() ? face.id : new_uuid();
    part.material_id = face.material_id;
    std::vector<Vector3> piece_points;
    std::vector<Vector2> piece_uvs;
    for (const std::uint32_t k : piece) {
      part.vertex_ids.push_back(vertices[cycle[k]].id);
      piece_points.push_back(points[k]);
      piece_uvs.push_back(uvs[k]);
    }
    if (pieces.size() == 1) {
      // An unsplit face without UVs stays without them; split pieces always store theirs, because
      // their paint is resampled to that layout.
      if (!face.uvs.empty()) part.uvs = std::move(piece_uvs);
      part.paint_grid = face.paint_grid;
    } else {
      // Must run before the next statement, which moves piece_uvs away.
      part.paint_grid = resample_cut_face_paint(face.paint_grid, piece_points, piece_uvs);
      part.uvs = std::move(piece_uvs);
    }
    out.push_back(std::move(part));
  }
  return out;
}

}  // namespace rulka::csg_detail
