/*
 * Merges selected vertices, edges or faces and returns a changed copy of the mesh, or nothing when
 * the selection does not allow it. The vertex merge redirects ids in faces and edges to one target
 * and then drops the faces that collapsed. The edge merge only gathers the faces along the
 * selected edges and hands them to the face merge, which replaces a patch by one polygon along its
 * outline. Both paths that change the mesh call sync_mesh_edges last, once vertices and faces are
 * settled.
 */
#include "rulka/core/modeling/merge.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "modeling/vertex_slots.hpp"
#include "rulka/base/float.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/face_filters.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/modeling/collinear_corners.hpp"
#include "rulka/core/topology/loop_chaining.hpp"

namespace rulka {

using modeling_detail::kNoIndex;

namespace {

// The corner positions of a face, or nothing when one is unplaced.
bool corner_positions(const Face& face, std::span<const Vertex> vertices, const modeling_detail::VertexSlots& slots,
                      std::vector<Vector3>& out) {
  // The buffer is cleared so that callers can reuse it from face to face. After a false return it
  // holds just the corners before the unplaced one.
  out.clear();
  for (const Uuid& id : face.vertex_ids) {
    const std::uint32_t slot = slots.find(id);
    if (slot == kNoIndex) return false;
    out.push_back(vertices[slot].position);
  }
  return true;
}

// The face with each selected corner replaced by the target and only the
// first occurrence of each vertex kept, each with its UV.
void collapse_onto_target(Face& face, const IdSet& selected, const Uuid& target) {
  // Read before the corners change, because uvs[i] belongs to corner i of the original face.
  const std::vector<Vector2> uvs = face_corner_uvs(face);
  std::vector<Uuid> corners;
  std::vector<Vector2> kept_uvs;
  corners.reserve(face.vertex_ids.size());
  kept_uvs.reserve(face.vertex_ids.size());
  for (std::size_t i = 0; i < face.vertex_ids.size(); ++i) {
    const Uuid id = selected.contains(face.vertex_ids[i]) ? target : face.vertex_ids[i];
    // Searches the whole list, not just the previous corner: in a quad A B C D with A and C merged
    // onto A, the second A is dropped and the triangle A B D remains.
    if (std::find(corners.begin(), corners.end(), id) != corners.end()) continue;
    corners.push_back(id);
    kept_uvs.push_back(uvs[i]);
  }
  face.vertex_ids = std::move(corners);
  face.uvs = std::move(kept_uvs);
}

}  // namespace

// The hint wins only if it is itself selected; otherwise the first selected vertex in mesh order
// survives, so the result does not depend on the order of the set. Without to_center the target
// stays where it is.
std::optional<MergeResult> merge_vertices(const Mesh& mesh, const IdSet& vertex_ids, const std::optional<Uuid>& hint,
                                          bool to_center) {
  if (vertex_ids.size() < 2) return std::nullopt;
  std::vector<std::size_t> selected;
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    if (vertex_ids.contains(mesh.vertices[i].id)) selected.push_back(i);
  }
  // Fewer matches than ids means that some id is not in the mesh, and then nothing is merged.
  if (selected.size() < vertex_ids.size()) return std::nullopt;
  const Uuid target = hint && vertex_ids.contains(*hint) ? *hint : mesh.vertices[selected.front()].id;

  MergeResult result{mesh, target};
  Mesh& out = result.mesh;
  if (to_center) {
    Vector3 sum{};
    for (const std::size_t i : selected) sum += mesh.vertices[i].position;
    const float count = static_cast<float>(saturate_u16(selected.size()));
    for (Vertex& vertex : out.vertices) {
      if (vertex.id == target) {
        vertex.position = sum / count;
        break;
      }
    }
  }

  // Only faces at the selection change: a face elsewhere keeps its corners,
  // its UVs and its place even when it was unsound before the merge.
  std::vector<char> touched(out.faces.size(), 0);
  for (std::size_t f = 0; f < out.faces.size(); ++f) {
    Face& face = out.faces[f];
    if (std::none_of(face.vertex_ids.begin(), face.vertex_ids.end(),
                     [&](const Uuid& id) { return vertex_ids.contains(id); })) {
      continue;
    }
    touched[f] = 1;
    collapse_onto_target(face, vertex_ids, target);
  }
  // Runs after the faces were redirected, so the touched faces no longer refer to the vertices
  // removed here.
  std::erase_if(out.vertices, [&](const Vertex& v) { return v.id != target && vertex_ids.contains(v.id); });

  // Must follow the erase: slots are positions in out.vertices, and erasing shifts them.
  const modeling_detail::VertexSlots slots = modeling_detail::vertex_slots(out.vertices);
  std::vector<Vector3> corners;
  std::size_t kept = 0;
  for (std::size_t f = 0; f < out.faces.size(); ++f) {
    // A touched face stays only with three or more placed corners that still span a normal. The
    // order of the tests matters, as corner_positions fills the buffer that the normal is computed
    // from.
    const bool keep = !touched[f] || (out.faces[f].vertex_ids.size() > 2 &&
                                      corner_positions(out.faces[f], out.vertices, slots, corners) &&
                                      polygon_unit_normal(corners).has_value());
    if (keep) {
      // Compacts the list in place and keeps its order. kept never passes f, so no unread face is
      // overwritten, and the test avoids moving a face onto itself.
      if (kept != f) out.faces[kept] = std::move(out.faces[f]);
      ++kept;
    }
  }
  out.faces.resize(kept);

  // Edges follow their ends onto the target, so a side that survives the
  // merge keeps its id and crease; a collapsed edge is gone.
  for (Edge& edge : out.edges) {
    for (Uuid& id : edge.vertex_ids) {
      if (vertex_ids.contains(id)) id = target;
    }
  }
  // The size test comes first because the two ends are then read by index.
  std::erase_if(out.edges,
                [](const Edge& e) { return e.vertex_ids.size() == 2 && e.vertex_ids[0] == e.vertex_ids[1]; });
  sync_mesh_edges(out);
  return result;
}

// Merges the faces that have a side on a selected edge, treating them all as one patch and tidying
// the result. An edge id that is not in the mesh cancels the merge.
std::optional<MergeResult> merge_edges(const Mesh& mesh, const IdSet& edge_ids) {
  if (edge_ids.empty()) return std::nullopt;
  std::size_t found = 0;
  EdgeKeySet keys;
  for (const Edge& edge : mesh.edges) {
    if (!edge_ids.contains(edge.id)) continue;
    ++found;
    // Faces store corners, not edges, so the selected edges are matched to face sides by their
    // pair of end ids.
    if (edge.vertex_ids.size() == 2) keys.insert(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]));
  }
  if (found < edge_ids.size()) return std::nullopt;

  IdSet region;
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      if (keys.contains(make_edge_key(face.vertex_ids[i], face.vertex_ids[(i + 1) % n]))) {
        region.insert(face.id);
        break;
      }
    }
  }
  // A selected edge on the border touches a single face, which leaves nothing to merge it with.
  if (region.size() <= 1) return std::nullopt;
  return merge_faces(mesh, region, true);
}

// Counts how often each side occurs among the selected faces and chains those that occur once into
// the new outline. Two quads sharing one side have 8 sides in total; the shared one accounts for
// two, so 6 form the outline. With tidy, collinear corners go too, along with patch vertices that
// no face uses afterwards.
std::optional<MergeResult> merge_faces(const Mesh& mesh, const IdSet& face_ids, bool tidy) {
  if (face_ids.size() < 2) return std::nullopt;
  std::vector<const Face*> selected;
  for (const Face& face : mesh.faces) {
    if (face_ids.contains(face.id)) selected.push_back(&face);
  }
  if (selected.size() < face_ids.size()) return std::nullopt;

  const modeling_detail::VertexSlots slots = modeling_detail::vertex_slots(mesh.vertices);
  std::vector<Vector3> corners;
  Vector3 normal_sum{};
  EdgeKeyMap<std::uint32_t> uses;
  std::vector<std::pair<Uuid, Uuid>> sides;
  for (const Face* face : selected) {
    if (!corner_positions(*face, mesh.vertices, slots, corners)) return std::nullopt;
    const auto normal = polygon_unit_normal(corners);
    if (!normal) return std::nullopt;
    normal_sum += *normal;
    const std::size_t n = face->vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Uuid& a = face->vertex_ids[i];
      const Uuid& b = face->vertex_ids[(i + 1) % n];
      ++uses[make_edge_key(a, b)];
      sides.emplace_back(a, b);
    }
  }

  // Sides shared by two selected faces are inside the patch.
  std::vector<std::pair<Uuid, Uuid>> outline;
  for (const auto& side : sides) {
    // Sides used three or more times are left out as well. If the selection is a closed surface,
    // no side is used just once and the merge stops at the size test below.
    if (uses.at(make_edge_key(side.first, side.second)) == 1) outline.push_back(side);
  }
  if (outline.size() < 3) return std::nullopt;
  // A vertex on more than two outline sides is where the patch touches
  // itself.
  IdMap<std::uint32_t> degree;
  for (const auto& [a, b] : outline) {
    ++degree[a];
    ++degree[b];
  }
  // Two faces that meet only in a corner give that vertex four outline sides, so such a patch is
  // refused.
  if (std::any_of(degree.begin(), degree.end(), [](const auto& entry) { return entry.second != 2; })) {
    return std::nullopt;
  }
  auto loop = chain_edge_pairs_into_loop(outline);
  if (!loop || loop->size() < 3) return std::nullopt;

  IdMap<Vector3> loop_positions;
  loop_positions.reserve(loop->size());
  corners.clear();
  for (const Uuid& id : *loop) {
    const std::uint32_t slot = slots.find(id);
    if (slot == kNoIndex) return std::nullopt;
    corners.push_back(mesh.vertices[slot].position);
    loop_positions.insert_or_assign(id, mesh.vertices[slot].position);
  }
  const auto loop_normal = polygon_unit_normal(corners);
  if (!loop_normal) return std::nullopt;
  // The chained loop may run either way round. Comparing it with the summed face normals makes the
  // merged face point the way the patch did; this is done on the full loop, before any corners are
  // dropped.
  if (fused_dot(*loop_normal, unit_or_zero(normal_sum)) < 0) std::reverse(loop->begin(), loop->end());
  if (tidy) *loop = drop_collinear_loop_corners(std::move(*loop), loop_positions);

  Face merged = new_face_polygon_uvs(std::move(*loop));
  merged.material_id = selected.front()->material_id;
  // The id is copied here because merged is moved into the mesh further down.
  MergeResult result{mesh, merged.id};
  Mesh& out = result.mesh;
  // The pointers in selected refer to the input mesh, not to this copy, so they remain valid for
  // the tidy step.
  remove_faces_in_set(out.faces, face_ids);
  out.faces.push_back(std::move(merged));
  if (tidy) {
    // Only vertices of the patch may be removed; vertices that were loose elsewhere stay. The
    // usage scan has to run after the merged face is added, or its own corners would look unused.
    IdSet patch_vertices;
    for (const Face* face : selected) patch_vertices.insert(face->vertex_ids.begin(), face->vertex_ids.end());
    IdSet used;
    for (const Face& face : out.faces) {
      for (const Uuid& id : face.vertex_ids) {
        if (patch_vertices.contains(id)) used.insert(id);
      }
    }
    std::erase_if(out.vertices, [&](const Vertex& v) { return patch_vertices.contains(v.id) && !used.contains(v.id); });
  }
  sync_mesh_edges(out);
  return result;
}

}  // namespace rulka
