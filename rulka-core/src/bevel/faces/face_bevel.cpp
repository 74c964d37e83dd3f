// The face bevel: checks, the coplanar merge, the region boundary with its
// amount limits, and the face offsets with their side records.
#include "rulka/core/bevel/face_bevel.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "bevel/unit_size.hpp"
#include "mesh/work_steps.hpp"
#include "rulka/core/bevel/bevel_geometry_helpers.hpp"
#include "rulka/core/bevel/result_assembly.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/shared_mesh_helpers.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/merge.hpp"
#include "rulka/core/modeling/polygon_inset.hpp"

namespace rulka {

// Collects the edges to bevel around and inside the region. An edge qualifies when it has a single
// face and that face is selected, when only some of its faces are selected, or when it lies inside
// the region and is sharp.
void filter_bevel_face_groups(const EdgeKeyMap<IdSet>& groups, const IdSet& region, bool interior_off,
                              const IdMap<Vector3>& normals, EdgeKeySet& result) {
  for (const auto& [key, faces] : groups) {
    std::vector<Uuid> inside;
    for (const auto& face : faces) {
      if (region.contains(face)) inside.push_back(face);
    }
    if (inside.empty()) continue;
    // For an edge with faces A and B and only A selected, `inside` holds one face of two, so the
    // edge is part of the region's outline.
    if (faces.size() == 1 || inside.size() < faces.size()) {
      result.insert(key);
      continue;
    }
    // From here on the edge is interior. It can count only if the caller allows interior edges and
    // there are normals to judge it by.
    if (interior_off || normals.empty()) continue;
    bool sharp = false;
    for (std::size_t i = 0; i < inside.size() && !sharp; ++i) {
      const auto na = normals.find(inside[i]);
      if (na == normals.end()) continue;
      for (std::size_t j = 0; j < inside.size() && !sharp; ++j) {
        const auto nb = normals.find(inside[j]);
        if (j == i || nb == normals.end()) continue;
        // For unit normals this means an angle between 60 and 120 degrees. A cube edge gives 0 and
        // is sharp; a fold of 45 degrees gives about 0.71 and is not.
        sharp = std::fabs(fused_dot(na->second, nb->second)) < 0.5f;
      }
    }
    if (sharp) result.insert(key);
  }
}

namespace {

// Flags of the side keys that lie in the region boundary, in side order.
std::vector<bool> boundary_side_indices(std::span<const EdgeKey> side_keys, const EdgeKeySet& boundary) {
  std::vector<bool> flags(side_keys.size(), false);
  for (std::size_t i = 0; i < side_keys.size(); ++i) flags[i] = boundary.contains(side_keys[i]);
  return flags;
}

// Compares each face with the first one, by normal and by the distance of its corners from that
// face's plane. A selected id that is not in the mesh makes the counts differ, and the answer is
// no.
bool faces_are_coplanar(const std::vector<const Face*>& faces, std::size_t selected_count,
                        const IdMap<Vector3>& positions) {
  if (faces.size() != selected_count || faces.empty()) return false;
  const auto first = resolve_face_positions(*faces.front(), positions);
  if (!first) return false;
  const auto reference = polygon_unit_normal(*first);
  if (!reference || first->empty()) return false;
  const Vector3 origin = first->front();
  for (const Face* face : faces) {
    const auto corners = resolve_face_positions(*face, positions);
    if (!corners) return false;
    const auto normal = polygon_unit_normal(*corners);
    // The outer and inner absolute values let a face that points the opposite way count as
    // coplanar. Writing the test as a negated "less than" makes a NaN fail it.
    if (!normal || !(std::fabs(std::fabs(fused_dot(*reference, *normal)) - 1.0f) < 0.01f)) return false;
    for (const auto& p : *corners) {
      // Parallel faces at different heights have matching normals, so each corner must also lie
      // within 0.001 of the plane.
      if (!(std::fabs(fused_dot(p - origin, *reference)) <= 0.001f)) return false;
    }
  }
  return true;
}

float fused_distance(Vector3 a, Vector3 b) { return std::sqrt(fused_length_squared(a - b)); }

// A face that still uses an input vertex which a neighbour slid along their
// shared side (the corner has a face touching it beyond the two that border
// the band ends) takes that slid vertex into its outline, the prev-side one
// before the next-side one. Otherwise the side would end in the old vertex
// while the neighbour's ends in the new one, and the corner could not close.
// `positions` knows the input and the new vertices (a neighbouring corner of
// an offset face may be new).
void take_slid_corners(Face& face, std::span<const Uuid> input_ids, const EdgeKeyMap<Uuid>& slid,
                       const BevelPositions& positions) {
  const std::size_t n = face.vertex_ids.size();
  if (n < 3 || input_ids.size() != n) return;
  // Looked up by the input ids: a neighbouring corner may already be new.
  const auto slid_toward = [&](std::size_t from, std::size_t toward) -> const Uuid* {
    // A corner that this face has already replaced needs no slid vertex. Only a corner still
    // holding its input id can leave a gap.
    if (face.vertex_ids[from] != input_ids[from]) return nullptr;
    // The key is built in walking order and not through make_edge_key, because sliding from A
    // toward B and from B toward A give different vertices.
    const auto found = slid.find(EdgeKey{input_ids[from], input_ids[toward]});
    return found == slid.end() ? nullptr : &found->second;
  };
  bool touched = false;
  for (std::size_t i = 0; i < n && !touched; ++i) {
    touched = slid_toward(i, (i + n - 1) % n) || slid_toward(i, (i + 1) % n);
  }
  // Faces without such a corner keep their ids and UVs exactly as they were.
  if (!touched) return;
  const auto uvs = face_corner_uvs(face);
  std::vector<Uuid> ids;
  std::vector<Vector2> new_uvs;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t ip = (i + n - 1) % n;
    const std::size_t in = (i + 1) % n;
    const Uuid& c = face.vertex_ids[i];
    const Uuid* before = slid_toward(i, ip);
    const Uuid* after = slid_toward(i, in);
    // With vertices slid on both sides, the corner c is replaced by two, so a quad becomes a
    // five-sided face. With one on the previous side only, the outline gets that vertex and then
    // c; with one on the next side only, c and then that vertex.
    if (!before && !after) {
      ids.push_back(c);
      new_uvs.push_back(uvs[i]);
      continue;
    }
    const Vector3 at = positions.at(c);
    if (before) {
      ids.push_back(*before);
      new_uvs.push_back(bevel_side_uv(at, positions.at(face.vertex_ids[ip]), positions.at(*before), uvs[i], uvs[ip]));
    }
    // A side without a slid vertex (more than one face beyond the band ends)
    // keeps the corner; hole filling closes what is left there.
    if (!before || !after) {
      ids.push_back(c);
      new_uvs.push_back(uvs[i]);
    }
    if (after) {
      ids.push_back(*after);
      new_uvs.push_back(bevel_side_uv(at, positions.at(face.vertex_ids[in]), positions.at(*after), uvs[i], uvs[in]));
    }
  }
  // Replaced only after the loop, because slid_toward and the neighbour lookups read the old
  // outline.
  face.vertex_ids = std::move(ids);
  face.uvs = std::move(new_uvs);
}

}  // namespace

namespace {

// Does the bevel on the scaled mesh: finds the boundary, limits the amount, offsets the faces on
// both sides of the boundary, then builds the bands and closes the corners. Offsets and records go
// into one plan that the last two steps share.
std::optional<BevelResult> bevel_faces_at_unit_size(const Mesh& mesh, const IdSet& selected, float amount,
                                                    std::uint8_t segments, bool limit_by_faces) {
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  std::vector<const Face*> selected_faces;
  for (const auto& face : mesh.faces) {
    if (selected.contains(face.id)) selected_faces.push_back(&face);
  }
  const bool coplanar = faces_are_coplanar(selected_faces, selected.size(), positions);

  // Coplanar faces are bevelled as the one face they merge into, when they do.
  if (selected.size() >= 2 && coplanar) {
    // The inner call gets a single face id, so it cannot merge again and the recursion is one
    // level deep. If the merge or the inner bevel fails, the faces are bevelled unmerged below.
    if (const auto merged = merge_faces(mesh, selected, false)) {
      if (auto result =
              bevel_faces_at_unit_size(merged->mesh, IdSet{merged->element_id}, amount, segments, limit_by_faces)) {
        return result;
      }
    }
  }

  // Taken from the input, before gaps are opened. It decides below whether each boundary edge must
  // have two records, and it is passed on to the assembly.
  const bool input_closed = faces_are_closed(mesh.faces);
  EdgeKeyMap<IdSet> edge_faces;
  for (const auto& face : mesh.faces) {
    if (face.vertex_ids.size() < 2) continue;
    // A set of face ids, so a face that runs along the same edge twice counts once.
    for (const auto& key : next_face_edge_key(face.vertex_ids)) edge_faces[key].insert(face.id);
  }
  IdMap<Vector3> normals;
  collect_face_normals(mesh.faces, positions, normals);
  EdgeKeySet boundary;
  // For coplanar faces that did not merge, interior edges are switched off and only the outline is
  // bevelled.
  filter_bevel_face_groups(edge_faces, selected, coplanar, normals, boundary);
  if (boundary.empty()) return std::nullopt;

  // Amount limits for the whole run.
  if (limit_by_faces) {
    for (const auto& face : mesh.faces) {
      if (!selected.contains(face.id) || face.vertex_ids.size() < 2) continue;
      const auto keys = next_face_edge_key(face.vertex_ids);
      // Only a selected face with each of its sides on the boundary sets a limit here; such a face
      // shrinks from all directions and could vanish.
      if (!std::all_of(keys.begin(), keys.end(), [&](const EdgeKey& key) { return boundary.contains(key); })) continue;
      const auto corners = resolve_face_positions(face, positions);
      if (!corners) continue;
      if (const auto limit = polygon_inset_limit(*corners)) amount = std::fmin(amount, *limit);
    }
  } else {
    // The shortest boundary edge decides for the whole run: with edges of 1 and 2, an amount of
    // 0.5 becomes 0.3.
    for (const auto& key : boundary) {
      const auto p = positions.find(key.first);
      const auto q = positions.find(key.second);
      if (p != positions.end() && q != positions.end())
        amount = std::fmin(amount, 0.3f * fused_distance(p->second, q->second));
    }
  }

  FaceBevelPlan plan;
  // Counts how many boundary edges meet at each vertex.
  for (const auto& key : boundary) {
    ++plan.boundary_degree[key.first];
    ++plan.boundary_degree[key.second];
  }
  plan.input_positions = positions;
  plan.selected = selected;
  plan.geometry = new_bevel_geometry(mesh, true);
  // Gets exactly one entry per input face, in input order. The slid-corner pass below pairs
  // kept[k] with mesh.faces[k] and relies on this.
  std::vector<Face> kept;
  kept.reserve(mesh.faces.size());
  // Directed keys here: (corner, the neighbour it slid toward) -> new vertex.
  EdgeKeyMap<Uuid> slid;

  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    detail::outer_step(f, mesh.faces.size(), 0.0f, 0.7f);
    const Face& face = mesh.faces[f];
    const std::size_t n = face.vertex_ids.size();
    const auto keys = n >= 2 ? next_face_edge_key(face.vertex_ids) : std::vector<EdgeKey>{};
    const auto on_boundary = boundary_side_indices(keys, boundary);
    const auto side_count = static_cast<std::size_t>(std::count(on_boundary.begin(), on_boundary.end(), true));
    // The test does not ask whether the face is selected, so unselected neighbours along the
    // boundary are offset too and the band gets a rim on either side.
    if (side_count == 0) {
      kept.push_back(face);
      continue;
    }
    const auto corners = resolve_face_positions(face, positions);
    if (!corners || n < 3) return std::nullopt;
    const auto& p = *corners;
    float face_amount = amount;
    bool inset_flag = true;
    if (limit_by_faces) {
      inset_flag = side_count != n;
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        if (on_boundary[i]) face_amount = std::fmin(face_amount, 0.3f * fused_distance(p[i], p[(i + 1) % n]));
      }
    }
    const auto inset = inset_polygon_corners(p, face_amount, inset_flag ? 1 : 0);
    // Corners are matched by index from here on, so an inset with another number of corners cannot
    // be used.
    if (inset.size() != n) return std::nullopt;
    // Offset corners keep their UVs unchanged; blended ones are made only for slid vertices taken
    // in later.
    auto uvs = face_corner_uvs(face);
    std::vector<Uuid> new_ids = face.vertex_ids;
    const float slide = std::max(face_amount, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
      const bool prev = on_boundary[(i + n - 1) % n];
      const bool cur = on_boundary[i];
      // Neither side at this corner is on the boundary, so it keeps its input vertex.
      if (!prev && !cur) continue;
      Vector3 moved = inset[i];
      // With just one boundary side, the corner must stay on its other side, which a neighbouring
      // face shares. So it slides along that side instead of taking the inset point.
      if (prev != cur) {
        // Side i runs from corner i to the next. If it is the boundary side, the free one leads
        // back to the previous corner, otherwise on to the next.
        const Vector3 q = cur ? p[(i + n - 1) % n] : p[(i + 1) % n];
        const float d = fused_distance(p[i], q);
        // At most 0.45 of the side is used, so two corners sliding toward each other cannot meet.
        // On a side of length 1 a slide of 0.6 becomes 0.45. A side of almost no length leaves the
        // corner in place and avoids the division.
        moved = d <= 1e-4f ? p[i] : p[i] + (q - p[i]) * (std::fmin(slide, 0.45f * d) / d);
      }
      const Uuid id = add_vertex_at(plan.geometry, moved).id;
      // When two faces slide the same corner along the same side, the first vertex is the one
      // handed to other faces.
      if (prev != cur)
        slid.try_emplace(EdgeKey{face.vertex_ids[i], face.vertex_ids[cur ? (i + n - 1) % n : (i + 1) % n]}, id);
      new_ids[i] = id;
      auto& copies = plan.corner_copies[face.vertex_ids[i]];
      // An empty list means a first copy, so each vertex enters the order once.
      if (copies.empty()) plan.vertex_order.push_back(face.vertex_ids[i]);
      copies.push_back(id);
    }
    // A loop of its own, because a record needs the new ids of both ends and the last side wraps
    // round to corner 0.
    for (std::size_t i = 0; i < n; ++i) {
      if (!on_boundary[i]) continue;
      auto& records = plan.side_table[keys[i]];
      if (records.empty()) plan.edge_order.push_back(keys[i]);
      records.push_back({face.material_id, face.vertex_ids[i], face.vertex_ids[(i + 1) % n], new_ids[i],
                         new_ids[(i + 1) % n], face.id});
    }
    Face offset = face;
    offset.vertex_ids = std::move(new_ids);
    offset.uvs = std::move(uvs);
    kept.push_back(std::move(offset));
  }

  // Runs after the face loop, since a face early in the list may need a vertex slid by a later
  // one.
  if (!slid.empty()) {
    for (std::size_t k = 0; k < kept.size(); ++k) {
      take_slid_corners(kept[k], mesh.faces[k].vertex_ids, slid, plan.geometry.positions);
    }
  }
  if (plan.side_table.size() != boundary.size()) return std::nullopt;
  // In a closed mesh each side has a face across it, so a single record means a missing rim and
  // three mean an unclear one. Open meshes may have one-sided edges and skip this check.
  if (input_closed) {
    for (const auto& [key, records] : plan.side_table) {
      if (records.size() != 2) return std::nullopt;
    }
  }
  build_face_bevel_bands(plan, segments);
  close_face_bevel_corners(plan);
  detail::stage_step(0.7f);
  // The geometry is moved out of the plan here, so the bands and corners must be finished before
  // this call.
  return assemble_bevel_result(mesh, std::move(plan.geometry), std::move(kept), input_closed, true);
}

}  // namespace

// Entry point: refuses unusable input, then runs the bevel on a rescaled mesh. The fixed
// tolerances above, such as 1e-4 and 0.001, therefore apply at that scale and not at the size of
// the caller's model.
std::optional<BevelResult> bevel_faces(const Mesh& mesh, const IdSet& selected, float amount, std::uint8_t segments,
                                       bool limit_by_faces) {
  // Zero, negative, infinite and NaN amounts are turned away here, so the steps below start from a
  // positive finite amount.
  if (!std::isfinite(amount) || !(amount > 0.0f) || selected.empty() || mesh.vertices.empty() || mesh.faces.empty()) {
    return std::nullopt;
  }
  // The callback has to use unit_amount, which matches the scaled mesh; the outer amount is still
  // in the caller's units.
  return detail::bevel_at_unit_size(mesh, amount, [&](const Mesh& at_unit, float unit_amount) {
    return bevel_faces_at_unit_size(at_unit, selected, unit_amount, segments, limit_by_faces);
  });
}

}  // namespace rulka
