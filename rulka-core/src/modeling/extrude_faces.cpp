/*
 * Pushes the selected faces out along their normals and joins them to the old outline with wall
 * quads. The region pass moves connected faces together, with one copy per vertex and region and
 * walls only on sides that a single moving face uses. When it yields nothing, or on request, the
 * per-face pass gives each face its own copies and a wall on every side. Both append vertices to a
 * copy of the mesh but queue new faces and removals in `Extrusion`, so source indices stay valid
 * until `finish` swaps the faces and syncs the edges.
 */
#include "rulka/core/modeling/extrude_faces.hpp"

#include <algorithm>
#include <cmath>

#include "mesh/work_steps.hpp"
#include "modeling/face_geometry.hpp"
#include "modeling/selected_faces.hpp"
#include "modeling/vertex_slots.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/face_filters.hpp"
#include "rulka/core/modeling/extrude_directions.hpp"

namespace rulka {
namespace {

using modeling_detail::FaceCorners;
using modeling_detail::kNoIndex;
using modeling_detail::VertexSlots;

// Working state shared by both passes.
struct Extrusion {
  const Mesh& source;
  // The declaration order matters: `corners` is built from `slots`, and members are initialised in
  // the order they are declared.
  VertexSlots slots;
  FaceCorners corners;
  Vector3 centroid;
  MeshEditResult result;
  std::vector<Face> new_faces;
  IdSet removed;

  Extrusion(const Mesh& mesh, std::size_t selected)
      : source(mesh),
        slots(modeling_detail::vertex_slots(mesh.vertices)),
        corners(mesh.faces, slots),
        centroid(mesh_centroid(mesh.vertices)),
        result{mesh, {}} {
    result.element_ids.reserve(selected);
    removed.reserve(selected);
    new_faces.reserve(selected * 5);
  }

  std::size_t face_index(const Face* face) const { return static_cast<std::size_t>(face - source.faces.data()); }

  std::optional<Vector3> outward_normal(std::size_t f, std::vector<Vector3>& scratch) const {
    if (!corners.resolved[f]) return std::nullopt;
    scratch.clear();
    for (const std::uint32_t v : corners.of(f)) scratch.push_back(source.vertices[v].position);
    return modeling_detail::outward_normal_of_corners(scratch, centroid);
  }

  // Copies follow the source's vertices, so one numbering serves both: with 8 source vertices the
  // first copy is 8, and `vertex_id` takes either kind.
  std::uint32_t add_vertex(Vector3 position) {
    result.mesh.vertices.push_back({new_uuid(), position});
    return static_cast<std::uint32_t>(result.mesh.vertices.size() - 1);
  }

  // The reference lasts only until the next `add_vertex`, whose push_back may move the list.
  const Uuid& vertex_id(std::uint32_t index) const { return result.mesh.vertices[index].id; }

  // The cap takes over the face's appearance: the face itself is removed.
  void add_cap(std::size_t f, std::vector<Uuid> corner_ids) {
    // Call this once per face, since the UVs and paint grid are moved out of it. `corner_ids` must
    // keep the face's corner order so that the UVs still match.
    Face& old_face = result.mesh.faces[f];
    Face cap{new_uuid(), std::move(corner_ids), old_face.material_id, std::move(old_face.uvs),
             std::move(old_face.paint_grid)};
    result.element_ids.insert(cap.id);
    removed.insert(old_face.id);
    new_faces.push_back(std::move(cap));
  }

  // The wall walks a to b as the removed face did, and copy_b to copy_a against the cap's
  // direction, so its winding agrees with the cap and with a neighbour across a-b.
  void add_wall(std::uint32_t a, std::uint32_t b, std::uint32_t copy_b, std::uint32_t copy_a,
                const std::optional<Uuid>& material) {
    Face wall = new_face({vertex_id(a), vertex_id(b), vertex_id(copy_b), vertex_id(copy_a)});
    wall.material_id = material;
    new_faces.push_back(std::move(wall));
  }

  std::optional<MeshEditResult> finish() {
    if (result.element_ids.empty()) return std::nullopt;
    Mesh& out = result.mesh;
    remove_faces_in_set(out.faces, removed);
    out.faces.reserve(out.faces.size() + new_faces.size());
    for (Face& face : new_faces) out.faces.push_back(std::move(face));
    detail::stage_step(0.8f);
    sync_mesh_edges(out);
    return std::move(result);
  }
};

std::optional<MeshEditResult> extrude_regions(const Mesh& mesh, const IdSet& face_ids, float distance) {
  const std::vector<const Face*> selected = modeling_detail::faces_in_set(mesh.faces, face_ids);
  if (selected.empty() || mesh.vertices.empty()) return std::nullopt;
  Extrusion x(mesh, selected.size());

  std::vector<Vector3> scratch;
  std::vector<std::optional<Vector3>> normals(mesh.faces.size());
  bool any_normal = false;
  for (std::size_t s = 0; s < selected.size(); ++s) {
    detail::outer_step(s, selected.size(), 0.0f, 0.2f);
    const std::size_t f = x.face_index(selected[s]);
    normals[f] = x.outward_normal(f, scratch);
    any_normal = any_normal || normals[f].has_value();
  }
  if (!any_normal) return std::nullopt;

  const std::size_t vertex_count = mesh.vertices.size();
  std::vector<Vector3> normal_sum(vertex_count);
  std::vector<std::uint32_t> copy_of(vertex_count, kNoIndex);
  // Holds the last group that reached each vertex, so sums and copies are reset on first contact
  // instead of over the whole mesh for each group. A vertex in two groups gets a separate copy in
  // each.
  std::vector<std::uint32_t> stamp(vertex_count, kNoIndex);
  std::vector<std::uint32_t> touched;
  std::vector<std::size_t> group_faces;
  std::vector<std::size_t> moving_faces;
  std::vector<std::uint32_t> side_keys;
  std::vector<std::uint32_t> side_uses;
  std::vector<Uuid> cap_corners;

  const auto groups = modeling_detail::split_into_regions(selected);
  // Progress counts faces over all groups: one region may be the whole mesh.
  std::size_t faces_done = 0;
  for (std::uint32_t g = 0; g < groups.size(); ++g) {
    group_faces.clear();
    for (const Face* face : groups[g]) {
      if (normals[x.face_index(face)]) group_faces.push_back(x.face_index(face));
    }
    if (group_faces.empty()) continue;

    // Normal sums at the group's vertices, in first-appearance order.
    touched.clear();
    for (const std::size_t f : group_faces) {
      for (const std::uint32_t v : x.corners.of(f)) {
        if (stamp[v] != g) {
          stamp[v] = g;
          normal_sum[v] = {};
          copy_of[v] = kNoIndex;
          touched.push_back(v);
        }
        normal_sum[v] += *normals[f];
      }
    }
    for (const std::uint32_t v : touched) {
      const Vector3 sum = normal_sum[v];
      // Normals that cancel leave no direction: (0, 0, 1) and (0, 0, -1) sum to zero, so the
      // vertex gets no copy. The bound is on the squared length, which means a length of 0.001.
      if (!(dot(sum, sum) > 1e-6f)) continue;
      // The copy travels `distance` along the averaged direction. For normals (1, 0, 0) and (0, 0,
      // 1) and a distance of 2 the offset is about (1.41, 0, 1.41), so each of the two faces
      // advances by 1.41 there, not 2.
      copy_of[v] = x.add_vertex(mesh.vertices[v].position + unit_or_zero(sum) * distance);
    }

    // Faces with a copy at every corner move; the others stay where they
    // are. Sides are counted over the moving faces only, so a side shared
    // with a face that stays gets a wall and the surface stays closed.
    moving_faces.clear();
    for (const std::size_t f : group_faces) {
      bool all = true;
      for (const std::uint32_t v : x.corners.of(f)) all = all && copy_of[v] != kNoIndex;
      if (all) moving_faces.push_back(f);
    }
    std::size_t side_total = 0;
    for (const std::size_t f : moving_faces) side_total += x.corners.of(f).size();
    detail::PairIndexTable keys(side_total);
    side_keys.clear();
    side_uses.clear();
    for (const std::size_t f : moving_faces) {
      const auto cs = x.corners.of(f);
      for (std::size_t i = 0; i < cs.size(); ++i) {
        const std::uint32_t fresh = static_cast<std::uint32_t>(side_uses.size());
        // A side not seen before comes back as `fresh` and opens a counter. `side_keys` gets one
        // entry per corner, in the order the wall loop below reads them. Two quads with one common
        // side give 8 entries, 7 counters and 6 walls.
        const std::uint32_t key =
            keys.find_or_insert(detail::PairIndexTable::key(cs[i], cs[(i + 1) % cs.size()]), fresh);
        if (key == fresh) side_uses.push_back(0);
        ++side_uses[key];
        side_keys.push_back(key);
      }
    }

    std::size_t side = 0;
    for (const std::size_t f : moving_faces) {
      detail::outer_step(faces_done++, selected.size(), 0.2f, 0.8f);
      const auto cs = x.corners.of(f);
      const std::optional<Uuid> material = mesh.faces[f].material_id;
      cap_corners.clear();
      for (const std::uint32_t v : cs) cap_corners.push_back(x.vertex_id(copy_of[v]));
      x.add_cap(f, cap_corners);
      // `side` advances in the loop header, so a side skipped by `continue` still uses up its
      // entry.
      for (std::size_t i = 0; i < cs.size(); ++i, ++side) {
        if (side_uses[side_keys[side]] != 1) continue;
        const std::uint32_t a = cs[i];
        const std::uint32_t b = cs[(i + 1) % cs.size()];
        x.add_wall(a, b, copy_of[b], copy_of[a], material);
      }
    }
  }
  return x.finish();
}

std::optional<MeshEditResult> extrude_each_face(const Mesh& mesh, const IdSet& face_ids, float distance) {
  if (mesh.vertices.empty()) return std::nullopt;
  Extrusion x(mesh, std::min(face_ids.size(), mesh.faces.size()));
  std::vector<Vector3> scratch;
  std::vector<std::uint32_t> copies;
  std::vector<Uuid> cap_corners;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    detail::outer_step(f, mesh.faces.size(), 0.0f, 0.8f);
    if (!face_ids.contains(mesh.faces[f].id)) continue;
    const auto normal = x.outward_normal(f, scratch);
    if (!normal) continue;
    const auto cs = x.corners.of(f);
    copies.clear();
    cap_corners.clear();
    // Copies are not shared between faces: two adjoining quads get 8 copies and 8 walls here,
    // against 6 and 6 when they move as a region.
    for (const std::uint32_t v : cs) {
      copies.push_back(x.add_vertex(mesh.vertices[v].position + *normal * distance));
      cap_corners.push_back(x.vertex_id(copies.back()));
    }
    const std::optional<Uuid> material = mesh.faces[f].material_id;
    x.add_cap(f, cap_corners);
    for (std::size_t i = 0; i < cs.size(); ++i) {
      const std::size_t j = (i + 1) % cs.size();
      x.add_wall(cs[i], cs[j], copies[j], copies[i], material);
    }
  }
  return x.finish();
}

}  // namespace

std::optional<MeshEditResult> extrude_faces(const Mesh& mesh, const IdSet& face_ids, float distance, bool per_face) {
  if (distance == 0 || !std::isfinite(distance) || face_ids.empty()) return std::nullopt;
  if (!per_face) {
    // A region pass that makes no cap, for instance because normals cancel at a corner of every
    // face, falls through to the per-face pass.
    if (auto result = extrude_regions(mesh, face_ids, distance)) return result;
  }
  return extrude_each_face(mesh, face_ids, distance);
}

}  // namespace rulka
