/*
 * Cuts an opening from a face straight through a solid to the face opposite. A probe finds that
 * face and the points where the source corners reach it, and its outcome picks one of three
 * routes. If the way is not plain, the work goes to the tunnel builder; if the hits coincide with
 * the opposite outline, both faces are simply dropped; otherwise a ring is cut into the opposite
 * face and side quads join it to the source. The two routes built here work on copies, sync the
 * edges after the last face change, and then validate, so a failure reports against the untouched
 * input mesh.
 */
#include "rulka/core/csg/cut_face_through.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rulka/base/id_source.hpp"
#include "rulka/core/csg/cut_ring_faces.hpp"
#include "rulka/core/csg/through_prism.hpp"
#include "rulka/core/csg/tunnel_builder.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_filters.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"

namespace rulka {
namespace {

CutThroughResult failed(const Mesh& mesh, CutThroughStatus status) {
  return failed_through_result(mesh, static_cast<std::uint8_t>(status));
}

const Face* find_face(const Mesh& mesh, const Uuid& id) {
  const auto it = std::find_if(mesh.faces.begin(), mesh.faces.end(), [&](const Face& f) { return f.id == id; });
  return it == mesh.faces.end() ? nullptr : &*it;
}

// The simple path sees only what the corner segments cross. A hollow lying
// between them (an earlier tunnel, a pocket, a cavity) would be left standing
// inside the new opening: a closed mesh with the wrong volume. Such a way
// through is not clean.
bool way_through_is_clear(const Mesh& mesh, const ThroughProbe& probe, const Uuid& source_face_id) {
  // The two end faces are excluded from the search because they bound the prism themselves. An
  // empty optional counts as not clear, so an undecided test also leads to the tunnel builder.
  const std::optional<std::vector<Uuid>> inside = faces_inside_through_prism(
      mesh, probe.corner_pairs, IdSet{source_face_id, *probe.opposite_face}, hull_tolerance(mesh));
  return inside && inside->empty();
}

}  // namespace

// Compares the sets without regard to order or starting point. Each match is erased from the copy
// of b, so one point cannot serve twice: {p, p} does not match {p, q} when q lies out of reach.
bool point_sets_match(std::span<const Vector3> a, std::span<const Vector3> b, float tolerance) {
  if (a.size() != b.size()) return false;
  // 0.001 gives the single-precision square 1.0000001e-6.
  const float reach = tolerance * tolerance;
  std::vector<Vector3> rest(b.begin(), b.end());
  for (const Vector3& p : a) {
    const auto it =
        std::find_if(rest.begin(), rest.end(), [&](const Vector3& q) { return fused_length_squared(q - p) <= reach; });
    if (it == rest.end()) return false;
    rest.erase(it);
  }
  return true;
}

// Returns the ring rotated, and reversed if need be, so that entry k lies near corner k. It tries
// all n starting points in both directions, 2n candidates, and keeps the one with the least sum of
// squared distances. For a ring of 4 that is 8 candidates.
std::vector<Vertex> align_ring_to_corners(std::span<const Vertex> ring, std::span<const Vector3> corners) {
  std::vector<Vertex> best(ring.begin(), ring.end());
  float best_cost = std::numeric_limits<float>::max();
  const std::size_t n = ring.size();
  std::vector<Vertex> candidate(n);
  const auto consider = [&] {
    float cost = 0;
    const std::size_t common = std::min(candidate.size(), corners.size());
    for (std::size_t k = 0; k < common; ++k) {
      const Vector3 d = candidate[k].position - corners[k];
      cost = std::fma(d.x, d.x, std::fma(d.y, d.y, std::fma(d.z, d.z, cost)));
    }
    // The strict comparison keeps the earliest candidate on a tie. If no cost compares below the
    // starting maximum, as with NaN positions, the ring comes back in its given order.
    if (cost < best_cost) {
      best_cost = cost;
      best = candidate;
    }
  };
  for (std::size_t b = 0; b < n; ++b) {
    for (std::size_t k = 0; k < n; ++k) candidate[k] = ring[(b + k) % n];
    consider();
    // Reversing in place is fine because the next pass of the outer loop refills the candidate
    // from the ring.
    std::reverse(candidate.begin(), candidate.end());
    consider();
  }
  return best;
}

CutThroughResult cut_face_through(const Mesh& mesh, const Uuid& source_face_id) {
  const auto source_it = std::find_if(mesh.faces.begin(), mesh.faces.end(), [&](const Face& f) {
    return f.id == source_face_id && f.vertex_ids.size() >= 3;
  });
  if (source_it == mesh.faces.end()) return failed(mesh, CutThroughStatus::invalid_source);
  const Face& source = *source_it;
  const std::optional<std::vector<Vector3>> source_positions = face_positions(mesh, source);
  if (!source_positions) return failed(mesh, CutThroughStatus::missing_vertices);

  const ThroughProbe probe = probe_through_face(mesh, source_face_id);
  // The direct route needs an opposite face, at least one corner pair, no crossings and an empty
  // prism between the ends. The order matters: way_through_is_clear dereferences the opposite
  // face, so its presence is tested first.
  if (!probe.opposite_face || probe.corner_pairs.empty() || !probe.crossings.empty() ||
      !way_through_is_clear(mesh, probe, source_face_id)) {
    return build_through_tunnel(mesh, source_face_id);
  }
  const Uuid opposite_id = *probe.opposite_face;
  const std::vector<Vector3> hits = hit_points_of_pairs(probe.corner_pairs);
  Mesh work = mesh;

  // A prism between the two faces: opening both ends is the whole cut.
  if (const Face* opposite = find_face(mesh, opposite_id)) {
    const std::optional<std::vector<Vector3>> outline = face_positions(mesh, *opposite);
    // Matching points mean the existing walls already run from one outline to the other. No new
    // vertices or sides are needed, only the removal of the two end faces.
    if (outline && point_sets_match(hits, *outline, through_tolerances(mesh).distance(0.001f))) {
      remove_faces_in_set(work.faces, IdSet{source_face_id, opposite_id});
      sync_mesh_edges(work);
      if (!validate_mesh(work)) return failed(mesh, CutThroughStatus::full_face_validation);
      CutThroughResult result;
      result.mesh = std::move(work);
      result.removed_face_ids = {source_face_id, opposite_id};
      return result;
    }
  }

  // The hits become a ring in the opposite face, with a band around it and a cap inside. The cap
  // is only a temporary stand for the opening: its vertices are read below, then it is removed.
  std::optional<CutRingResult> far = build_cut_ring_faces(work, opposite_id, hits, CutRingBand::bridged);
  if (!far) return failed(mesh, CutThroughStatus::opposite_cut);
  Mesh& cut = far->mesh;
  const Uuid cap_id = far->cap_face_id;
  const Face* cap = find_face(cut, cap_id);
  if (find_face(cut, source_face_id) == nullptr || cap == nullptr) {
    return failed(mesh, CutThroughStatus::missing_endpoints);
  }
  std::vector<Vertex> far_ring;
  for (const Uuid& id : cap->vertex_ids) {
    const auto it = std::find_if(cut.vertices.begin(), cut.vertices.end(), [&](const Vertex& v) { return v.id == id; });
    if (it != cut.vertices.end()) far_ring.push_back(*it);
  }
  const std::size_t n = source.vertex_ids.size();
  // An id without a vertex record was skipped above, so it shows up here as a wrong count. Equal
  // counts are required because the side loop indexes both rings with the same i.
  if (far_ring.size() < 3 || far_ring.size() != n) return failed(mesh, CutThroughStatus::vertex_count);
  const std::vector<Vertex> far_corners = align_ring_to_corners(far_ring, *source_positions);

  CutThroughResult result;
  std::vector<Face> sides;
  sides.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t next = (i + 1) % n;
    Face side;
    side.id = new_uuid();
    // Each quad runs along the source edge in the direction the source face used, so it can take
    // that face's place beside the neighbour without flipping the winding. With 4 corners, i = 3
    // gives next = 0 and closes the loop.
    side.vertex_ids = {source.vertex_ids[i], source.vertex_ids[next], far_corners[next].id, far_corners[i].id};
    side.material_id = source.material_id;
    side.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    result.tunnel_face_ids.insert(side.id);
    sides.push_back(std::move(side));
  }
  // This comes after the last use of the cap pointer, which points into cut.faces and would not
  // survive the removal. The source reference stays good, since it points into the input mesh.
  remove_faces_in_set(cut.faces, IdSet{source_face_id, cap_id});
  cut.faces.insert(cut.faces.end(), std::make_move_iterator(sides.begin()), std::make_move_iterator(sides.end()));
  sync_mesh_edges(cut);
  if (!validate_mesh(cut)) return failed(mesh, CutThroughStatus::validation);
  result.mesh = std::move(cut);
  result.removed_face_ids = {source_face_id, cap_id};
  return result;
}

}  // namespace rulka
