#include "rulka/core/modeling/inset_faces.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "mesh/edge_sync.hpp"
#include "mesh/index_tables.hpp"
#include "mesh/work_steps.hpp"
#include "modeling/inset_corners.hpp"
#include "modeling/region_inset_flat.hpp"
#include "modeling/selected_faces.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/mesh/winding.hpp"
#include "rulka/core/modeling/polygon_inset.hpp"
#include "rulka/core/modeling/region_inset.hpp"
#include "rulka/core/topology/regions.hpp"

namespace rulka {
namespace {

bool faces_along(Vector3 reference, std::span<const Vector3> corners) {
  const auto normal = polygon_unit_normal(corners);
  return normal && dot(*normal, reference) > 0;
}

// Whether insetting a polygon with the given moved corners keeps every new
// face sound: every corner moved (a corner left in place gives its ring quads
// a zero-length side), the inner polygon and each ring quad face the way the
// outer polygon does, and no side of the inner polygon runs backwards (which
// is how an over-deep inset crosses itself).
bool inset_keeps_faces_sound(std::span<const Vector3> outer, std::span<const Vector3> inner) {
  const auto reference = polygon_unit_normal(outer);
  if (!reference || !faces_along(*reference, inner)) return false;
  const std::size_t n = outer.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const Vector3 spoke = inner[i] - outer[i];
    if (!(dot(spoke, spoke) > 1e-8f)) return false;
    if (!(dot(inner[j] - inner[i], outer[j] - outer[i]) > 0)) return false;
    const Vector3 quad[4] = {outer[i], outer[j], inner[j], inner[i]};
    if (!faces_along(*reference, quad)) return false;
  }
  return true;
}

std::optional<MeshEditResult> inset_each_face(const Mesh& mesh, const IdSet& face_ids, float amount) {
  // Vertex id -> list position, the later of two vertices with one id
  // winning (as in a position map built over the list).
  detail::IdIndexTable vertex_index(mesh.vertices.size() + 1);
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) vertex_index.assign(mesh.vertices[i].id, i);
  // First the geometry: which faces are inset and their inner corners
  // (inner_points[inner_start[k] ..] for the k-th one, face inset_face_indices[k]).
  // The records are made afterwards straight into the output, so no face is
  // built into a scratch list and moved again.
  enum : std::uint8_t { kKept, kSkipped, kInset };
  std::vector<std::uint8_t> state(mesh.faces.size(), kKept);
  std::vector<std::size_t> inset_face_indices;
  std::vector<std::size_t> inner_start{0};
  std::vector<Vector3> inner_points;
  std::vector<Vector3> corners;
  std::size_t skipped = 0;
  const std::vector<std::uint8_t> listed = modeling_detail::faces_in_set_flags(mesh.faces, face_ids);
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    detail::outer_step(f, mesh.faces.size(), 0.0f, 0.4f);
    const Face& face = mesh.faces[f];
    if (!listed[f]) continue;
    state[f] = kSkipped;
    ++skipped;
    corners.clear();
    bool resolved = true;
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t v = vertex_index.find(id);
      if (v == detail::kNoIndex) {
        resolved = false;
        break;
      }
      corners.push_back(mesh.vertices[v].position);
    }
    if (!resolved || corners.size() < 3) continue;
    const auto limit = polygon_inset_limit(corners);
    const float distance = limit ? std::clamp(amount, 0.0f, *limit) : amount;
    const std::size_t start = inner_points.size();
    modeling_detail::append_inset_polygon_corners(corners, distance, 0, inner_points);
    if (!inset_keeps_faces_sound(corners, std::span<const Vector3>(inner_points).subspan(start))) {
      inner_points.resize(start);
      continue;
    }
    state[f] = kInset;
    --skipped;
    inset_face_indices.push_back(f);
    inner_start.push_back(inner_points.size());
  }
  if (inset_face_indices.empty()) return std::nullopt;

  // A face goes away when its id is that of an inset face; a skipped face
  // can only share one where ids repeat.
  IdSet removed;
  if (skipped > 0) {
    for (const std::size_t f : inset_face_indices) removed.insert(mesh.faces[f].id);
  }
  std::size_t kept = 0;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    if (state[f] == kSkipped && removed.contains(mesh.faces[f].id)) state[f] = kInset;
    if (state[f] != kInset) ++kept;
  }

  MeshEditResult result;
  result.element_ids.reserve(inset_face_indices.size());
  Mesh& out = result.mesh;
  out.id = mesh.id;
  out.vertices.reserve(mesh.vertices.size() + inner_points.size());
  out.vertices = mesh.vertices;
  out.faces.reserve(kept + inset_face_indices.size() + inner_points.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    if (state[f] != kInset) out.faces.push_back(mesh.faces[f]);
  }
  std::vector<Uuid> inner_ids;
  for (std::size_t k = 0; k < inset_face_indices.size(); ++k) {
    detail::outer_step(k, inset_face_indices.size(), 0.4f, 0.8f);
    const Face& face = mesh.faces[inset_face_indices[k]];
    inner_ids.clear();
    for (std::size_t c = inner_start[k]; c < inner_start[k + 1]; ++c) {
      out.vertices.push_back({new_uuid(), inner_points[c]});
      inner_ids.push_back(out.vertices.back().id);
    }
    // The inner face takes over the face's appearance; the face goes away.
    out.faces.push_back(Face{new_uuid(), inner_ids, face.material_id, face.uvs, face.paint_grid});
    result.element_ids.insert(out.faces.back().id);
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      out.faces.push_back(new_face({face.vertex_ids[i], face.vertex_ids[j], inner_ids[j], inner_ids[i]}));
      out.faces.back().material_id = face.material_id;
    }
  }
  detail::stage_step(0.8f);
  sync_mesh_edges_from(out, mesh.edges);
  return result;
}

// Where the old edges' ends are in the vertex list (the ids unique, every
// corner resolved: face f's corners are at corner_global[corner_start[f] ..
// corner_start[f + 1])), as far as the edges follow the sides in face order
// the way a regeneration lists them: each is checked against the next side,
// so that edges listed otherwise are left to the look-up by id (a first end
// of kNoIndex).
std::vector<std::array<std::uint32_t, 2>> old_edge_ends(const Mesh& mesh, std::span<const std::uint32_t> corner_global,
                                                        std::span<const std::uint32_t> corner_start) {
  std::vector<std::array<std::uint32_t, 2>> ends(mesh.edges.size(), {detail::kNoIndex, detail::kNoIndex});
  std::size_t e = 0;
  for (std::size_t f = 0; f + 1 < corner_start.size() && e < ends.size(); ++f) {
    const std::uint32_t begin = corner_start[f], end = corner_start[f + 1];
    for (std::uint32_t c = begin; c < end && e < ends.size(); ++c) {
      const std::uint32_t a = corner_global[c];
      const std::uint32_t b = corner_global[c + 1 == end ? begin : c + 1];
      const std::vector<Uuid>& old = mesh.edges[e].vertex_ids;
      if (old.size() == 2 && old[0] == mesh.vertices[a].id && old[1] == mesh.vertices[b].id) ends[e++] = {a, b};
    }
  }
  return ends;
}

std::optional<MeshEditResult> inset_regions(const Mesh& mesh, const IdSet& face_ids, float amount) {
  const std::vector<const Face*> selected = modeling_detail::faces_in_set(mesh.faces, face_ids);
  if (selected.empty()) return std::nullopt;
  // Vertex id -> list position (the later of two vertices with one id
  // winning, as in a position map built over the list), through the edit and
  // the repair. A repeated id, a corner naming no vertex or a face of fewer
  // than 3 corners anywhere fails the final validity check: such a mesh
  // takes the paths of the ids, which fail where (and after drawing the ids)
  // they always did.
  // Sized for the new vertices too (about one per selected face on a large
  // region; a few more only move the table at the end, as it did before).
  // The slots land at random: each is fetched a few vertices ahead.
  bool damaged = false;
  constexpr std::size_t kAhead = 8;
  detail::VertexIndex vertex_index(mesh.vertices.size() + selected.size() + 1);
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) {
    if (i + kAhead < mesh.vertices.size()) vertex_index.prefetch(mesh.vertices[i + kAhead].id);
    if (vertex_index.assign(mesh.vertices[i].id, i) != detail::kNoIndex) damaged = true;
  }
  // Every corner's vertex position in the list, looked up once: the regions
  // are grouped and numbered on these, and the result's corners are these
  // and the new vertices' positions, which the repair takes as they are.
  // Face f's corners are corner_global[corner_start[f] .. corner_start[f + 1]).
  std::vector<std::uint32_t> corner_global;
  std::vector<std::uint32_t> corner_start;
  corner_start.reserve(mesh.faces.size() + 1);
  {
    std::size_t corners = 0;
    for (const Face& face : mesh.faces) corners += face.vertex_ids.size();
    corner_global.reserve(corners);
  }
  corner_start.push_back(0);
  constexpr std::size_t kFacesAhead = 4;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    detail::outer_step(f, mesh.faces.size(), 0.0f, 0.3f);
    if (f + kFacesAhead < mesh.faces.size()) {
      for (const Uuid& id : mesh.faces[f + kFacesAhead].vertex_ids) vertex_index.prefetch(id);
    }
    const Face& face = mesh.faces[f];
    if (face.vertex_ids.size() < 3) damaged = true;
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t i = vertex_index.find(id);
      if (i == detail::kNoIndex) damaged = true;
      corner_global.push_back(i);
    }
    corner_start.push_back(static_cast<std::uint32_t>(corner_global.size()));
  }
  const auto corners_of = [&](std::size_t f) {
    return std::span<const std::uint32_t>(corner_global.data() + corner_start[f],
                                          corner_start[f + 1] - corner_start[f]);
  };
  const auto index_of = [&](const Face* face) { return static_cast<std::size_t>(face - mesh.faces.data()); };

  // The output: the mesh without the selected faces (copied once, never
  // copied and then erased), then the new vertices and faces, built in place,
  // each face's corners numbered alongside: out face k's are
  // out_corners[out_start[k] .. out_start[k + 1]).
  MeshEditResult result;
  Mesh& out = result.mesh;
  out.id = mesh.id;
  const std::size_t estimate = selected.size() + selected.size() / 4 + 4;
  out.vertices.reserve(mesh.vertices.size() + estimate);
  out.vertices = mesh.vertices;
  std::vector<std::uint32_t> out_start;
  std::vector<std::uint32_t> out_corners;
  out_start.reserve(mesh.faces.size() + estimate + 1);
  out_corners.reserve(corner_global.size() + 4 * estimate);
  out_start.push_back(0);
  {
    std::vector<bool> selected_at(mesh.faces.size(), false);
    for (const Face* face : selected) selected_at[index_of(face)] = true;
    out.faces.reserve(mesh.faces.size() - selected.size() + estimate);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
      if (selected_at[f]) continue;
      out.faces.push_back(mesh.faces[f]);
      const auto corners = corners_of(f);
      out_corners.insert(out_corners.end(), corners.begin(), corners.end());
      out_start.push_back(static_cast<std::uint32_t>(out_corners.size()));
    }
  }
  result.element_ids.reserve(selected.size());

  // Regions as lists of positions in `selected`, each in list order, regions
  // in the order of their first face. A corner without a vertex makes the
  // edit fail in its region; until then the grouping goes by ids.
  std::vector<std::uint32_t> selected_corners;
  bool all_found = true;
  for (const Face* face : selected) {
    const auto corners = corners_of(index_of(face));
    for (const std::uint32_t i : corners) all_found = all_found && i != detail::kNoIndex;
    selected_corners.insert(selected_corners.end(), corners.begin(), corners.end());
  }
  std::uint32_t region_count = 0;
  const std::vector<std::uint32_t> region_of = all_found ? number_face_regions(selected, selected_corners, region_count)
                                                         : number_face_regions(selected, region_count);
  std::vector<std::uint32_t> region_start(region_count + 1, 0);
  for (const std::uint32_t r : region_of) ++region_start[r + 1];
  for (std::uint32_t r = 0; r < region_count; ++r) region_start[r + 1] += region_start[r];
  std::vector<std::uint32_t> by_region(selected.size());
  {
    std::vector<std::uint32_t> fill(region_start.begin(), region_start.end() - 1);
    for (std::uint32_t s = 0; s < selected.size(); ++s) by_region[fill[region_of[s]]++] = s;
  }

  // number_of[i]: the region's number for mesh vertex i, reset after each
  // region (only the numbered entries).
  std::vector<std::uint32_t> number_of(mesh.vertices.size(), detail::kNoIndex);
  std::vector<std::uint32_t> numbered_vertices;
  modeling_detail::NumberedRegion region;
  std::vector<const Face*> members;
  std::vector<Uuid> corners;
  for (std::uint32_t r = 0; r < region_count; ++r) {
    region.clear();
    numbered_vertices.clear();
    members.clear();
    // Steps count faces over all regions: one region may be the whole mesh.
    for (std::uint32_t k = region_start[r]; k < region_start[r + 1]; ++k) {
      detail::outer_step(k, selected.size(), 0.3f, 0.8f);
      const Face* face = selected[by_region[k]];
      members.push_back(face);
      if (face->vertex_ids.size() < 3) return std::nullopt;
      region.face_start.push_back(static_cast<std::uint32_t>(region.corner_vertex.size()));
      for (const std::uint32_t i : corners_of(index_of(face))) {
        if (i == detail::kNoIndex) return std::nullopt;
        if (number_of[i] == detail::kNoIndex) {
          number_of[i] = static_cast<std::uint32_t>(region.vertex_ids.size());
          numbered_vertices.push_back(i);
          region.vertex_ids.push_back(mesh.vertices[i].id);
          region.points.push_back(mesh.vertices[i].position);
        }
        region.corner_vertex.push_back(number_of[i]);
      }
    }
    region.face_start.push_back(static_cast<std::uint32_t>(region.corner_vertex.size()));

    auto inset = modeling_detail::inset_numbered_region(members, region, amount);
    if (!inset) return std::nullopt;
    // The new vertices in the order the region's corners first appear (their
    // numbering order); each face's inner copy runs over the moved corners.
    const auto first_moved = static_cast<std::uint32_t>(out.vertices.size());
    out.vertices.insert(out.vertices.end(), inset->moved.begin(), inset->moved.end());
    for (std::size_t f = 0; f < members.size(); ++f) {
      const Face* face = members[f];
      corners.clear();
      for (std::uint32_t c = region.face_start[f]; c < region.face_start[f + 1]; ++c) {
        corners.push_back(inset->moved[region.corner_vertex[c]].id);
        out_corners.push_back(first_moved + region.corner_vertex[c]);
      }
      out_start.push_back(static_cast<std::uint32_t>(out_corners.size()));
      Face inner{new_uuid(), corners, face->material_id, face_corner_uvs(*face), face->paint_grid};
      result.element_ids.insert(inner.id);
      out.faces.push_back(std::move(inner));
    }
    for (std::size_t k = 0; k < inset->boundary_edges.size(); ++k) {
      const RegionBoundaryEdge& side = inset->boundary_edges[k];
      const auto [a, b] = inset->boundary_ends[k];
      Face ring = new_face({side.start_vertex_id, side.end_vertex_id, inset->moved[b].id, inset->moved[a].id});
      ring.material_id = side.material_id;
      out.faces.push_back(std::move(ring));
      out_corners.insert(out_corners.end(),
                         {numbered_vertices[a], numbered_vertices[b], first_moved + b, first_moved + a});
      out_start.push_back(static_cast<std::uint32_t>(out_corners.size()));
    }
    for (const std::uint32_t i : numbered_vertices) number_of[i] = detail::kNoIndex;
  }
  if (result.element_ids.empty()) return std::nullopt;
  // The new vertices join the index; one whose id another vertex has
  // already fails the validity check.
  vertex_index.reserve(out.vertices.size() + 1);
  for (std::size_t i = mesh.vertices.size(); i < out.vertices.size() && !damaged; ++i) {
    if (i + kAhead < out.vertices.size()) vertex_index.prefetch(out.vertices[i + kAhead].id);
    if (vertex_index.assign(out.vertices[i].id, static_cast<std::uint32_t>(i)) != detail::kNoIndex) damaged = true;
  }
  // Edges, the winding repair and the validity check from one numbering of
  // the sides (the corners numbered above, when every one names a vertex);
  // the repair's list of turned faces is not wanted (on an open bumpy sheet
  // the whole mesh may turn).
  detail::stage_step(0.8f);
  bool valid = false;
  if (damaged) {
    sync_edges_and_orient_winding(out, mesh.edges, &valid);
  } else {
    sync_edges_and_orient_numbered_winding(out, mesh.edges, out_start, out_corners, vertex_index, valid,
                                           old_edge_ends(mesh, corner_global, corner_start));
  }
  if (!valid) return std::nullopt;
  return result;
}

}  // namespace

std::optional<MeshEditResult> inset_faces(const Mesh& mesh, const IdSet& face_ids, float amount, bool region) {
  if (!std::isfinite(amount) || !(amount > 0) || face_ids.empty()) return std::nullopt;
  if (region && face_ids.size() >= 2) return inset_regions(mesh, face_ids, amount);
  return inset_each_face(mesh, face_ids, amount);
}

}  // namespace rulka
