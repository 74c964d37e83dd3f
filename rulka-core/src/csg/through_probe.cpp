/*
 * Follows a straight line from each corner of a source face into the mesh, against the outward
 * normal, and looks for one far face that takes all those lines. The nearest such face becomes the
 * opposite end, and the source and hit corners are stored as pairs in source order. A second pass
 * then lists where these segments pass through other faces, which tells the tunnel builder where
 * there are hollows. Outward directions come from the vertex centroid and not from the winding.
 * Distance checks share tolerances worked out once from the mesh, so tiny meshes and far-off
 * coordinates both keep a sensible margin.
 */
#include "rulka/core/csg/through_probe.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rulka/base/float.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka {
namespace {

Vector3 mean_of(std::span<const Vector3> points) {
  Vector3 sum{};
  for (const Vector3& p : points) sum = sum + p;
  const float n = static_cast<float>(points.size());
  // The division sits in the non-empty branch, so an empty span gives the zero vector and not NaN.
  return points.empty() ? Vector3{} : Vector3{sum.x / n, sum.y / n, sum.z / n};
}

Vector3 mesh_centroid(const Mesh& mesh) {
  Vector3 sum{};
  for (const Vertex& v : mesh.vertices) sum = sum + v.position;
  if (mesh.vertices.empty()) return {};
  const float n = static_cast<float>(mesh.vertices.size());
  return {sum.x / n, sum.y / n, sum.z / n};
}

// The polygon normal turned to point away from the mesh centroid.
std::optional<Vector3> outward_face_normal(std::span<const Vector3> corners, Vector3 centroid) {
  std::optional<Vector3> n = polygon_unit_normal(corners);
  if (!n) return std::nullopt;
  // The winding of the face does not matter here. With the centroid at the origin and a face at z
  // = 1 wound so that its normal is (0, 0, -1), the dot product is -1 and (0, 0, 1) comes back. A
  // dot product of exactly zero keeps the winding's own normal.
  if (fused_dot(*n, mean_of(corners) - centroid) < 0) return -*n;
  return n;
}

// The largest n . v over the mesh; a NaN never replaces the running maximum.
float reach_along(const Mesh& mesh, Vector3 n) {
  float reach = -std::numeric_limits<float>::infinity();
  for (const Vertex& v : mesh.vertices) {
    const float d = fused_dot(n, v.position);
    if (d > reach) reach = d;
  }
  return reach;
}

}  // namespace

float ThroughTolerances::distance(float fixed) const { return std::fmax(fixed * size, slack); }

ThroughTolerances through_tolerances(const Mesh& mesh) {
  if (mesh.vertices.empty()) return {};
  Vector3 low = mesh.vertices[0].position, high = low;
  float largest = 0;
  for (const Vertex& v : mesh.vertices) {
    const Vector3 p = v.position;
    // fmin and fmax return the other argument when one is NaN, so a single bad coordinate does not
    // spoil the bounds.
    low = {std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z)};
    high = {std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z)};
    largest = std::fmax(largest, std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))));
  }
  const float side = std::fmax(high.x - low.x, std::fmax(high.y - low.y, high.z - low.z));
  ThroughTolerances out;
  // A flat or single-point mesh has no size to shrink to.
  if (side > 0) out.size = std::fmin(1.0f, side * 10);
  // A dot product of coordinates near `largest` rounds by a few ulps of it.
  out.slack = largest * 1e-5f;
  return out;
}

float hull_tolerance(const Mesh& mesh) { return through_tolerances(mesh).distance(0.001f); }

bool point_in_face(std::span<const Vector3> corners, Vector3 point, Vector3 normal,
                   const ThroughTolerances& tolerances) {
  const std::vector<float> areas = fan_triangle_signed_areas(corners, point, normal);
  // The tested values are areas, so the size goes in squared: size 0.1 turns 1e-4 into 1e-6.
  const float fixed_area = 1e-4f * tolerances.size * tolerances.size;
  bool above = true, below = true;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    // Each value is the edge's length times the point's distance from it.
    float tolerance = fixed_area;
    if (tolerances.slack > 0) {
      const float length = fused_length(corners[(i + 1) % corners.size()] - corners[i]);
      // The slack is a distance, and times the edge length it becomes comparable with the area
      // value. A slack of 0.01 on an edge 2 long allows 0.02.
      tolerance = std::fmax(tolerance, tolerances.slack * length);
    }
    above = above && areas[i] >= -tolerance;
    below = below && areas[i] <= tolerance;
  }
  // The point must be on the same side of the edges in one sense or the other, so both windings of
  // the outline, and both signs of the normal, are accepted.
  return above || below;
}

std::optional<std::vector<Vector3>> face_positions(const Mesh& mesh, const Face& face) {
  std::vector<Vector3> out;
  out.reserve(face.vertex_ids.size());
  for (const Uuid& id : face.vertex_ids) {
    const auto it =
        std::find_if(mesh.vertices.begin(), mesh.vertices.end(), [&](const Vertex& v) { return v.id == id; });
    // One unresolved id rejects the whole face, because dropping the corner would silently change
    // the outline.
    if (it == mesh.vertices.end()) return std::nullopt;
    out.push_back(it->position);
  }
  return out;
}

std::vector<Vector3> hit_points_of_pairs(std::span<const CornerPair> pairs) {
  std::vector<Vector3> out;
  out.reserve(pairs.size());
  for (const CornerPair& pair : pairs) out.push_back(pair.hit);
  return out;
}

CutThroughResult failed_through_result(const Mesh& mesh, std::uint8_t status) {
  CutThroughResult result;
  // The input mesh is copied into the result, so a failed cut still hands back the unchanged
  // geometry.
  result.mesh = mesh;
  result.status = status;
  return result;
}

ThroughProbe probe_through_face(const Mesh& mesh, const Uuid& source_face_id) {
  ThroughProbe probe;
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  const auto source_it =
      std::find_if(mesh.faces.begin(), mesh.faces.end(), [&](const Face& f) { return f.id == source_face_id; });
  // An unset opposite_face is how callers learn that there is no way through; the early returns
  // all leave it unset.
  if (source_it == mesh.faces.end()) return probe;
  const std::optional<std::vector<Vector3>> source = resolve_face_positions(*source_it, positions);
  if (!source || source->size() < 3) return probe;

  const Vector3 centroid = mesh_centroid(mesh);
  const std::optional<Vector3> ns = outward_face_normal(*source, centroid);
  if (!ns) return probe;
  const Vector3 direction = -*ns;
  const ThroughTolerances tolerances = through_tolerances(mesh);
  const float tolerance = tolerances.distance(0.001f);
  const float ahead = tolerances.distance(1e-4f);

  float best = std::numeric_limits<float>::infinity();
  std::vector<float> ts(source->size());
  std::vector<Vector3> hits(source->size());
  for (const Face& face : mesh.faces) {
    if (face.id == source_face_id) continue;
    const std::optional<std::vector<Vector3>> corners = resolve_face_positions(face, positions);
    if (!corners) continue;
    const std::optional<Vector3> nf = outward_face_normal(*corners, centroid);
    if (!nf) continue;
    // The far face must look roughly the other way: -0.75 means the normals differ by more than
    // about 139 degrees. The negated form also rejects NaN.
    if (!(fused_dot(*ns, *nf) < -0.75f)) continue;
    float offset = 0;
    for (const Vector3& c : *corners) offset += fused_dot(*nf, c);
    offset /= static_cast<float>(corners->size());
    // The far face has to lie on the outside of the mesh along its own normal. In a cube from z =
    // 0 to 1 entered from the top, a hollow's floor at z = 0.3 has offset -0.3 against a reach of
    // 0 and is passed over, while the bottom face matches.
    if (!(std::fabs(reach_along(mesh, *nf) - offset) < tolerance)) continue;
    const float denom = fused_dot(*nf, direction);
    if (!(std::fabs(denom) > 1e-4f)) continue;
    bool usable = true;
    for (std::size_t k = 0; k < source->size() && usable; ++k) {
      // The direction has unit length, so this is the distance from the corner to the face's
      // plane. From z = 1 down to a plane at z = 0 it is 1.
      ts[k] = fused_dot(*nf, (*corners)[0] - (*source)[k]) / denom;
      usable = ts[k] > ahead;
    }
    if (!usable) continue;
    for (std::size_t k = 0; k < source->size() && usable; ++k) {
      hits[k] = (*source)[k] + direction * ts[k];
      // Each source corner must land inside this same face; one miss rules the face out.
      usable = point_in_face(*corners, hits[k], *nf, tolerances);
    }
    if (!usable) continue;
    float sum = 0;
    for (const float t : ts) sum += t;
    const float mean = sum / static_cast<float>(ts.size());
    // The strict comparison lets the earlier face in mesh order win a tie.
    if (mean < best) {
      best = mean;
      probe.opposite_face = face.id;
      probe.corner_pairs.clear();
      for (std::size_t k = 0; k < source->size(); ++k) probe.corner_pairs.push_back({(*source)[k], hits[k]});
    }
  }
  if (!probe.opposite_face) return probe;

  for (const Face& face : mesh.faces) {
    if (face.id == source_face_id || face.id == *probe.opposite_face) continue;
    const std::optional<std::vector<Vector3>> corners = resolve_face_positions(face, positions);
    if (!corners) continue;
    // The plain winding normal is enough here, since its sign cancels in t and point_in_face takes
    // either sense.
    const std::optional<Vector3> ng = polygon_unit_normal(*corners);
    if (!ng) continue;
    for (std::size_t k = 0; k < probe.corner_pairs.size(); ++k) {
      const CornerPair& pair = probe.corner_pairs[k];
      const Vector3 seg = pair.hit - pair.source;
      const float length = fused_length(seg);
      if (!(length > tolerance)) continue;
      const float denom = fused_dot(*ng, seg);
      if (!(std::fabs(denom) > ahead)) continue;
      const float t = fused_dot(*ng, (*corners)[0] - pair.source) / denom;
      // Here t is a fraction of the segment, not a distance, so the tolerance is divided by the
      // length. A tolerance of 0.001 on a segment 2 long gives 0.0005, which keeps faces that
      // merely touch either end out of the crossings.
      const float margin = tolerance / length;
      if (!(margin < t && t < 1 - margin)) continue;
      const Vector3 x = pair.source + seg * t;
      if (point_in_face(*corners, x, *ng, tolerances)) probe.crossings.push_back({face.id, k, x, t});
    }
  }
  // Crossings end up grouped by corner and, within a corner, ordered from the source towards the
  // hit.
  std::stable_sort(probe.crossings.begin(), probe.crossings.end(),
                   [](const TunnelCrossing& a, const TunnelCrossing& b) {
                     if (a.corner_index != b.corner_index) return a.corner_index < b.corner_index;
                     return total_order_less(a.t, b.t);
                   });
  return probe;
}

}  // namespace rulka
