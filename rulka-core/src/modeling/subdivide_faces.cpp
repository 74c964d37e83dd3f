#include "rulka/core/modeling/subdivide_faces.hpp"

#include <array>

#include "mesh/edge_sync.hpp"
#include "mesh/work_steps.hpp"
#include "modeling/midpoints.hpp"
#include "modeling/paint_grid_split.hpp"
#include "modeling/vertex_slots.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka {

using modeling_detail::kNoIndex;
using modeling_detail::middle_of;

namespace {

// The subdivision of the faces `chosen(face)` picks; the new quads' ids go
// to the result only when `list_quads`.
template <class Chosen>
std::optional<MeshEditResult> subdivide_chosen(const Mesh& mesh, Chosen&& chosen, bool list_quads) {
  const modeling_detail::VertexSlots slots = modeling_detail::vertex_slots(mesh.vertices);
  const modeling_detail::FaceCorners corners(mesh.faces, slots);
  const std::size_t face_count = mesh.faces.size();

  std::vector<std::uint8_t> split(face_count, 0);
  std::size_t split_sides = 0;
  std::size_t split_count = 0;
  for (std::size_t f = 0; f < face_count; ++f) {
    const std::size_t n = corners.of(f).size();
    if (n >= 3 && corners.resolved[f] && chosen(mesh.faces[f])) {
      split[f] = 1;
      split_sides += n;
      ++split_count;
    }
  }

  // Midpoints of the sides of split faces, one per vertex pair, indexed in
  // the order they are made.
  detail::PairIndexTable midpoint_of(split_sides);
  std::vector<Vertex> midpoints;
  // Progress: midpoints to 0.3, faces to 0.9, then the edges.
  for (std::size_t f = 0; f < face_count; ++f) {
    detail::outer_step(f, face_count, 0.0f, 0.3f);
    if (!split[f]) continue;
    const auto cs = corners.of(f);
    for (std::size_t k = 0; k < cs.size(); ++k) {
      const std::uint32_t a = cs[k];
      const std::uint32_t b = cs[(k + 1) % cs.size()];
      const auto fresh = static_cast<std::uint32_t>(midpoints.size());
      if (midpoint_of.find_or_insert(detail::PairIndexTable::key(a, b), fresh) == fresh) {
        midpoints.push_back({new_uuid(), middle_of(mesh.vertices[a].position, mesh.vertices[b].position)});
      }
    }
  }
  if (midpoints.empty()) return std::nullopt;
  const auto midpoint_between = [&](std::uint32_t a, std::uint32_t b) {
    return midpoint_of.find(detail::PairIndexTable::key(a, b));
  };

  MeshEditResult result;
  Mesh& out = result.mesh;
  out.id = mesh.id;
  out.vertices.reserve(mesh.vertices.size() + midpoints.size() + split_count);
  out.vertices.assign(mesh.vertices.begin(), mesh.vertices.end());
  out.vertices.insert(out.vertices.end(), midpoints.begin(), midpoints.end());
  out.faces.reserve(face_count - split_count + split_sides);
  if (list_quads) result.element_ids.reserve(split_sides);
  std::size_t quads = 0;

  // The result's corners as vertex positions, while every face resolves:
  // its edges are then numbered from them instead of hashing every corner.
  const auto midpoint_base = static_cast<std::uint32_t>(mesh.vertices.size());
  bool numbered = true;
  std::vector<std::uint32_t> first{0};
  std::vector<std::uint32_t> out_corners;
  first.reserve(face_count - split_count + split_sides + 1);
  out_corners.reserve(corners.corners.size() + 3 * split_sides);
  const auto end_face = [&] { first.push_back(static_cast<std::uint32_t>(out_corners.size())); };

  std::vector<Vector3> positions;
  std::vector<std::vector<Vector3>> pieces;
  for (std::size_t f = 0; f < face_count; ++f) {
    detail::outer_step(f, face_count, 0.3f, 0.9f);
    const Face& face = mesh.faces[f];
    const auto cs = corners.of(f);
    const std::size_t n = cs.size();
    if (n < 3 || !corners.resolved[f]) {
      out.faces.push_back(face);
      numbered = numbered && corners.resolved[f];
      out_corners.insert(out_corners.end(), cs.begin(), cs.end());
      end_face();
      continue;
    }
    // face_corner_uvs(face), its own UVs read in place when complete.
    std::vector<Vector2> layout;
    if (face.uvs.size() != n) layout = face_corner_uvs(face);
    const std::vector<Vector2>& uvs = face.uvs.size() == n ? face.uvs : layout;

    if (!split[f]) {
      Face rebuilt{face.id, {}, face.material_id, {}, face.paint_grid};
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        rebuilt.vertex_ids.push_back(face.vertex_ids[i]);
        rebuilt.uvs.push_back(uvs[i]);
        out_corners.push_back(cs[i]);
        const std::uint32_t m = midpoint_between(cs[i], cs[j]);
        if (m != kNoIndex) {
          rebuilt.vertex_ids.push_back(midpoints[m].id);
          rebuilt.uvs.push_back(middle_of(uvs[i], uvs[j]));
          out_corners.push_back(midpoint_base + m);
        }
      }
      out.faces.push_back(std::move(rebuilt));
      end_face();
      continue;
    }

    positions.clear();
    Vector3 centre{};
    Vector2 centre_uv{};
    for (std::size_t i = 0; i < n; ++i) {
      positions.push_back(mesh.vertices[cs[i]].position);
      centre += positions.back();
      centre_uv = centre_uv + uvs[i];
    }
    centre = centre / static_cast<float>(n);
    centre_uv = {centre_uv.x / static_cast<float>(n), centre_uv.y / static_cast<float>(n)};
    out.vertices.push_back({new_uuid(), centre});
    const Uuid centre_id = out.vertices.back().id;
    const auto centre_slot = static_cast<std::uint32_t>(out.vertices.size() - 1);

    const std::size_t first_child = out.faces.size();
    pieces.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t p = (i + n - 1) % n;
      const std::size_t q = (i + 1) % n;
      const std::uint32_t next_mid = midpoint_between(cs[i], cs[q]);
      const std::uint32_t prev_mid = midpoint_between(cs[p], cs[i]);
      if (next_mid == kNoIndex || prev_mid == kNoIndex) continue;
      Face child{new_uuid(),
                 {face.vertex_ids[i], midpoints[next_mid].id, centre_id, midpoints[prev_mid].id},
                 face.material_id,
                 {uvs[i], middle_of(uvs[i], uvs[q]), centre_uv, middle_of(uvs[p], uvs[i])},
                 std::nullopt};
      if (list_quads) result.element_ids.insert(child.id);
      ++quads;
      out.faces.push_back(std::move(child));
      out_corners.insert(out_corners.end(), {cs[i], midpoint_base + next_mid, centre_slot, midpoint_base + prev_mid});
      end_face();
      // Only a paint grid is split by the pieces: a list per child was a third
      // of the edit's allocations.
      if (face.paint_grid) {
        pieces.push_back({positions[i], midpoints[next_mid].position, centre, midpoints[prev_mid].position});
      }
    }
    if (face.paint_grid) {
      // Each child keeps the part of the parent's paint it covers: a copy of
      // the whole grid per child would multiply a large grid's memory.
      auto grids = modeling_detail::split_paint_grid(*face.paint_grid, positions, pieces);
      for (std::size_t k = 0; k < grids.size(); ++k) out.faces[first_child + k].paint_grid = std::move(grids[k]);
    }
  }
  if (quads == 0) return std::nullopt;
  if (!numbered) {
    // A corner without a vertex still makes sides, by its id. The old edges
    // are read where they stand, not copied in first.
    sync_mesh_edges_from(out, mesh.edges);
    return result;
  }
  // Every corner went through `slots`, so a vertex id names one position
  // (the later of two vertices of one id) wherever it is used: numbering by
  // position is numbering by id.
  std::vector<std::array<std::uint32_t, 2>> old_ends(mesh.edges.size(), {kNoIndex, kNoIndex});
  constexpr std::size_t kAhead = 8;
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    if (e + kAhead < mesh.edges.size() && mesh.edges[e + kAhead].vertex_ids.size() == 2) {
      slots.prefetch(mesh.edges[e + kAhead].vertex_ids[0]);
      slots.prefetch(mesh.edges[e + kAhead].vertex_ids[1]);
    }
    const std::vector<Uuid>& ends = mesh.edges[e].vertex_ids;
    if (ends.size() == 2) old_ends[e] = {slots.find(ends[0]), slots.find(ends[1])};
  }
  sync_mesh_edges_numbered(out, first, out_corners, mesh.edges, old_ends);
  return result;
}

}  // namespace

std::optional<MeshEditResult> subdivide_faces(const Mesh& mesh, const IdSet& face_ids) {
  if (face_ids.empty()) return std::nullopt;
  return subdivide_chosen(
      mesh, [&](const Face& face) { return face_ids.contains(face.id); }, true);
}

std::optional<Mesh> subdivide_all_faces(const Mesh& mesh) {
  auto result = subdivide_chosen(
      mesh, [](const Face&) { return true; }, false);
  if (!result) return std::nullopt;
  return std::move(result->mesh);
}

}  // namespace rulka
