/*
 * Turns the pieces of a bevel into a finished mesh and supplies two helpers for capping corners.
 * Assembly merges kept and generated faces, gathers the vertices they use and welds
 * near-coincident ones, then either returns at once or goes on to orient, fill and validate. The
 * helpers deal with rings of points: one sorts loose points by angle about a centre, the other
 * fans an already ordered ring into triangles around a new hub vertex.
 */
#include "rulka/core/bevel/result_assembly.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <utility>

#include "rulka/base/float.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/shared_mesh_helpers.hpp"
#include "rulka/core/mesh/winding.hpp"
#include "rulka/core/modeling/fill_holes.hpp"
#include "rulka/core/modeling/weld.hpp"

namespace rulka {

std::optional<BevelResult> assemble_bevel_result(const Mesh& input, BevelGeometry geometry,
                                                 std::vector<Face> kept_faces, bool input_closed, bool repair) {
  if (geometry.faces.empty()) return std::nullopt;
  // Ids must be collected before the faces are moved out of geometry below.
  IdSet new_faces;
  new_faces.reserve(geometry.faces.size());
  for (const auto& face : geometry.faces) new_faces.insert(face.id);

  std::vector<Face> faces = std::move(kept_faces);
  faces.reserve(faces.size() + geometry.faces.size());
  std::move(geometry.faces.begin(), geometry.faces.end(), std::back_inserter(faces));
  IdSet used;
  for (const auto& face : faces) used.insert(face.vertex_ids.begin(), face.vertex_ids.end());

  Mesh candidate;
  candidate.id = input.id;
  candidate.vertices = collect_used_vertices(used, input.vertices, geometry.vertices);
  candidate.edges = input.edges;
  candidate.faces = std::move(faces);

  if (auto welded = weld_coincident_vertices_mesh(candidate, used, 1e-4f)) candidate = std::move(*welded);
  // Limits the reported new faces to those still in the candidate after the weld.
  IdSet surviving;
  surviving.reserve(candidate.faces.size());
  for (const auto& face : candidate.faces) surviving.insert(face.id);
  retain_ids_in_set(new_faces, surviving);

  // Without repair the mesh skips winding, hole filling and the final check, so the result can be
  // open.
  if (!repair) {
    sync_mesh_edges(candidate);
    return BevelResult{std::move(candidate), std::move(new_faces)};
  }
  orient_face_winding_in_place(candidate);
  sync_mesh_edges(candidate);
  // An input that was already open keeps its openings; faces added by filling are reported as new.
  if (input_closed && !faces_are_closed(candidate.faces)) {
    if (auto filled = fill_all_holes(candidate)) {
      candidate = std::move(filled->mesh);
      new_faces.insert(filled->element_ids.begin(), filled->element_ids.end());
    }
  }
  // Filling may have replaced the mesh, so winding is settled again before the check that can
  // still reject the result.
  orient_face_winding_in_place(candidate);
  if (!check_bevel_candidate(candidate, input_closed)) return std::nullopt;
  return BevelResult{std::move(candidate), std::move(new_faces)};
}

void fan_cap_loop(BevelGeometry& geometry, std::span<const Uuid> ring, const std::optional<Uuid>& material) {
  const std::size_t n = ring.size();
  if (n < 3) return;
  std::vector<Vector3> points;
  points.reserve(n);
  Vector3 sum{};
  for (const auto& id : ring) {
    points.push_back(geometry.positions.at(id));
    sum += points.back();
  }
  const Vector3 centre = sum / static_cast<float>(n);
  const Uuid hub = add_vertex_at(geometry, centre).id;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const Vector3 area_vector = cross(points[i] - centre, points[j] - centre);
    // Sliver triangles are skipped: perpendicular legs of 0.001 give an area of 5e-7 and are
    // dropped, while legs of 0.01 give 5e-5 and stay.
    if (0.5f * std::sqrt(fused_length_squared(area_vector)) > 1e-6f) {
      add_outward_face(geometry, {hub, ring[i], ring[j]}, material);
    }
  }
}

std::optional<std::vector<Uuid>> order_points_around_centre(std::span<const Vertex> points, Vector3 centre) {
  const std::size_t n = points.size();
  if (n <= 2) return std::nullopt;
  std::vector<Vector3> offsets;
  offsets.reserve(n);
  for (const auto& point : points) offsets.push_back(point.position - centre);
  Vector3 best{};
  float best_squared = 0;
  // The pair with the longest cross product gives the steadiest plane normal. Its sign follows
  // input order, so the rotation direction of the result does too.
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t k = j + 1; k < n; ++k) {
      const Vector3 x = cross(offsets[j], offsets[k]);
      const float squared = fused_length_squared(x);
      if (squared > best_squared) {
        best_squared = squared;
        best = x;
      }
    }
  }
  if (!(best_squared > 1e-6f)) return std::nullopt;
  const Vector3 normal = unit_or_zero(best);
  // Switches axis when the normal is nearly parallel to y, where the cross product would collapse.
  // For normal (0,1,0), x is used and u becomes (0,0,-1).
  const Vector3 reference = std::fabs(normal.y) < 0.9f ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
  const Vector3 u = unit_or_zero(cross(normal, reference));
  const Vector3 v = unit_or_zero(cross(normal, u));
  std::vector<float> angles;
  angles.reserve(n);
  for (const auto& offset : offsets) angles.push_back(std::atan2(fused_dot(offset, v), fused_dot(offset, u)));
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts indices rather than points, so angles stay aligned with their points; equal angles keep
  // input order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return total_order_less(angles[a], angles[b]); });
  std::vector<Uuid> ids;
  ids.reserve(n);
  for (const auto index : order) ids.push_back(points[index].id);
  return ids;
}

}  // namespace rulka
