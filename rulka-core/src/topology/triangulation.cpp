/*
 * Replaces the listed faces of four or more corners by triangles, leaving the other faces and all
 * vertices as they were. A first pass picks the faces that can be split and gathers their corner
 * positions; a second pass, in the same face order, cuts them and gives each triangle a new id. If
 * no face can be split, the result is nullopt and no mesh is copied.
 */
#include "rulka/core/topology/triangulation.hpp"

#include <array>
#include <span>

#include "mesh/face_flags.hpp"
#include "mesh/index_tables.hpp"
#include "mesh/work_steps.hpp"
#include "rulka/base/id_set_insert.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka {
namespace {

using Triple = std::array<std::size_t, 3>;

// Fills triangles with corner indices into the face, not vertex ids, so the caller can use the
// same triple for corners and UVs. Clearing first lets one buffer serve every face.
void split_into(const Face& face, std::span<const Vector3> p, std::vector<Triple>& triangles) {
  const std::size_t n = face.vertex_ids.size();
  triangles.clear();
  if (n == 4) {
    const float d02 = fused_length_squared(p[0] - p[2]);
    const float d13 = fused_length_squared(p[1] - p[3]);
    // A quad is cut along its shorter diagonal, 0-2 on a tie. With squared lengths 4 and 2 the cut
    // is 1-3, giving (1,2,3) and (1,3,0); both choices keep the face's winding.
    if (d02 <= d13) {
      triangles = {{0, 1, 2}, {0, 2, 3}};
    } else {
      triangles = {{1, 2, 3}, {1, 3, 0}};
    }
    return;
  }
  // A fan around corner 0: five corners give (0,1,2), (0,2,3), (0,3,4), which is the n - 2
  // triangles counted by the caller.
  for (std::size_t k = 1; k + 1 < n; ++k) triangles.push_back({0, k, k + 1});
}

}  // namespace

// A single index past the face's corners rejects the whole list, so a returned list has one id per
// index.
std::optional<std::vector<Uuid>> vertex_ids_at_indices(std::span<const std::size_t> indices, const Face& face) {
  std::vector<Uuid> ids;
  ids.reserve(indices.size());
  for (const std::size_t i : indices) {
    if (i >= face.vertex_ids.size()) return std::nullopt;
    ids.push_back(face.vertex_ids[i]);
  }
  return ids;
}

std::optional<TriangulationResult> triangulate_faces(const Mesh& mesh, const IdSet& face_ids) {
  if (face_ids.empty()) return std::nullopt;
  // Vertex id -> its last vertex's index, in a flat table: the corner
  // look-ups are the hot loop on large meshes.
  detail::IdIndexTable vertex_index(mesh.vertices.size());
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) vertex_index.assign(mesh.vertices[i].id, i);
  const std::vector<std::uint8_t> listed = detail::faces_in_set_flags(mesh.faces, face_ids);

  // First the faces to split and their triangle count, so the result and
  // its id set are sized once; corner positions go to one flat array.
  std::vector<std::uint8_t> split(mesh.faces.size(), 0);
  std::vector<Vector3> corner_positions;
  std::vector<std::uint32_t> corner_start;
  std::size_t triangle_count = 0;
  // A large table misses the cache at nearly every corner: the corners of a
  // face a few ahead are fetched early.
  constexpr std::size_t kFacesAhead = 2;
  const bool ahead = mesh.vertices.size() > std::size_t{1} << 12;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    detail::outer_step(f, mesh.faces.size(), 0.0f, 0.3f);
    if (ahead && f + kFacesAhead < mesh.faces.size() && listed[f + kFacesAhead]) {
      for (const Uuid& id : mesh.faces[f + kFacesAhead].vertex_ids) vertex_index.prefetch(id);
    }
    const Face& face = mesh.faces[f];
    if (face.vertex_ids.size() < 4 || !listed[f]) continue;
    const std::size_t start = corner_positions.size();
    bool placed = true;
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t i = vertex_index.find(id);
      if (i == detail::kNoIndex) {
        placed = false;
        break;
      }
      corner_positions.push_back(mesh.vertices[i].position);
    }
    if (!placed) {
      // One unknown corner leaves the whole face unsplit. The positions already pushed for it are
      // removed, so the flat array holds only faces that are split.
      corner_positions.resize(start);
      continue;
    }
    split[f] = 1;
    corner_start.push_back(static_cast<std::uint32_t>(start));
    triangle_count += face.vertex_ids.size() - 2;
  }
  if (triangle_count == 0) return std::nullopt;

  TriangulationResult result;
  result.mesh.id = mesh.id;
  result.mesh.vertices = mesh.vertices;
  result.mesh.edges = mesh.edges;
  // Each split face gives way to its triangles: ten faces with two quads split make 10 - 2 + 4 =
  // 12.
  result.mesh.faces.reserve(mesh.faces.size() - corner_start.size() + triangle_count);
  std::vector<Uuid> triangle_ids;
  triangle_ids.reserve(triangle_count);
  std::vector<Triple> triangles;
  std::size_t next_split = 0;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    detail::outer_step(f, mesh.faces.size(), 0.3f, 0.8f);
    const Face& face = mesh.faces[f];
    if (!split[f]) {
      result.mesh.faces.push_back(face);
      continue;
    }
    const std::size_t n = face.vertex_ids.size();
    // next_split advances only for split faces, so it stays in step with corner_start, which was
    // filled in the same order.
    split_into(face, std::span<const Vector3>(corner_positions).subspan(corner_start[next_split++], n), triangles);
    // The triples index UVs by corner, so a face whose UV count differs from its corner count uses
    // generated ones instead.
    const std::vector<Vector2> fallback_uvs = face.uvs.size() == n ? std::vector<Vector2>{} : face_corner_uvs(face);
    const std::vector<Vector2>& uvs = face.uvs.size() == n ? face.uvs : fallback_uvs;
    for (const Triple& t : triangles) {
      Face& triangle = result.mesh.faces.emplace_back();
      triangle.id = new_uuid();
      triangle.vertex_ids = {face.vertex_ids[t[0]], face.vertex_ids[t[1]], face.vertex_ids[t[2]]};
      triangle.uvs = {uvs[t[0]], uvs[t[1]], uvs[t[2]]};
      triangle.material_id = face.material_id;
      triangle.paint_grid = face.paint_grid;
      triangle_ids.push_back(triangle.id);
    }
  }
  insert_ids(result.triangle_ids, triangle_ids);
  detail::stage_step(0.8f);
  // Must follow the face loop: the edges copied from the input predate the new diagonals.
  sync_mesh_edges(result.mesh);
  return result;
}

}  // namespace rulka
