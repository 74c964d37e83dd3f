#include "rulka/core/modeling/inset_faces.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mesh/edge_sync.hpp"
#include "modeling/selected_faces.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/mesh/winding.hpp"
#include "rulka/core/modeling/polygon_inset.hpp"
#include "rulka/core/modeling/region_inset.hpp"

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
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  // First the geometry: which faces are inset and their inner corners
  // (inner_points[inner_start[k] ..] for the k-th one, face inset_face_indices[k]).
  // The records are made afterwards straight into the output, so no face is
  // built into a scratch list and moved again.
  enum : std::uint8_t { kKept, kSkipped, kInset };
  std::vector<std::uint8_t> state(mesh.faces.size(), kKept);
  std::vector<std::size_t> inset_face_indices;
  std::vector<std::size_t> inner_start{0};
  std::vector<Vector3> inner_points;
  std::size_t skipped = 0;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const Face& face = mesh.faces[f];
    if (!face_ids.contains(face.id)) continue;
    state[f] = kSkipped;
    ++skipped;
    const auto corners = resolve_face_positions(face, positions);
    if (!corners || corners->size() < 3) continue;
    const auto limit = polygon_inset_limit(*corners);
    const float distance = limit ? std::clamp(amount, 0.0f, *limit) : amount;
    const std::vector<Vector3> inner = inset_polygon_corners(*corners, distance, 0);
    if (!inset_keeps_faces_sound(*corners, inner)) continue;
    state[f] = kInset;
    --skipped;
    inset_face_indices.push_back(f);
    inner_points.insert(inner_points.end(), inner.begin(), inner.end());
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
  sync_mesh_edges_from(out, mesh.edges);
  return result;
}

std::optional<MeshEditResult> inset_regions(const Mesh& mesh, const IdSet& face_ids, float amount) {
  const std::vector<const Face*> selected = modeling_detail::faces_in_set(mesh.faces, face_ids);
  if (selected.empty()) return std::nullopt;
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  // The output: the mesh without the selected faces (copied once, never
  // copied and then erased), then the new vertices and faces, built in place.
  MeshEditResult result;
  Mesh& out = result.mesh;
  out.id = mesh.id;
  const std::size_t estimate = selected.size() + selected.size() / 4 + 4;
  out.vertices.reserve(mesh.vertices.size() + estimate);
  out.vertices = mesh.vertices;
  {
    std::vector<bool> selected_at(mesh.faces.size(), false);
    for (const Face* face : selected) selected_at[static_cast<std::size_t>(face - mesh.faces.data())] = true;
    out.faces.reserve(mesh.faces.size() - selected.size() + estimate);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
      if (!selected_at[f]) out.faces.push_back(mesh.faces[f]);
    }
  }

  for (const auto& members : modeling_detail::split_into_regions(selected)) {
    auto inset = inset_region(members, amount, positions);
    if (!inset) return std::nullopt;
    const IdMap<Vertex>& moved = inset->moved_vertices;
    // The new vertices in the order the region's corners first appear; each
    // face's inner copy runs over the moved corners.
    IdSet appended;
    appended.reserve(moved.size());
    for (const Face* face : members) {
      std::vector<Uuid> corners;
      corners.reserve(face->vertex_ids.size());
      for (const Uuid& id : face->vertex_ids) {
        const auto found = moved.find(id);
        if (found == moved.end()) return std::nullopt;
        if (appended.insert(id).second) out.vertices.push_back(found->second);
        corners.push_back(found->second.id);
      }
      Face inner{new_uuid(), std::move(corners), face->material_id, face_corner_uvs(*face), face->paint_grid};
      result.element_ids.insert(inner.id);
      out.faces.push_back(std::move(inner));
    }
    for (const RegionBoundaryEdge& side : inset->boundary_edges) {
      const auto a = moved.find(side.start_vertex_id);
      const auto b = moved.find(side.end_vertex_id);
      if (a == moved.end() || b == moved.end()) return std::nullopt;
      Face ring = new_face({side.start_vertex_id, side.end_vertex_id, b->second.id, a->second.id});
      ring.material_id = side.material_id;
      out.faces.push_back(std::move(ring));
    }
  }
  if (result.element_ids.empty()) return std::nullopt;
  sync_mesh_edges_from(out, mesh.edges);
  orient_face_winding(out);
  if (!validate_mesh(out)) return std::nullopt;
  return result;
}

}  // namespace

std::optional<MeshEditResult> inset_faces(const Mesh& mesh, const IdSet& face_ids, float amount, bool region) {
  if (!std::isfinite(amount) || !(amount > 0) || face_ids.empty()) return std::nullopt;
  if (region && face_ids.size() >= 2) return inset_regions(mesh, face_ids, amount);
  return inset_each_face(mesh, face_ids, amount);
}

}  // namespace rulka
