#include "rulka/core/modeling/knife_cut.hpp"

#include "modeling/knife_split_detail.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka {

namespace {

// Threads the vertex into every face other than the cut pieces that walks
// its side in either direction, with the UV at the same place along the side
// in that face's own coordinates. The outline does not change, so neither
// does the paint.
void thread_into_neighbours(Mesh& mesh, const IdSet& pieces, const modeling_detail::SideVertex& side) {
  for (Face& face : mesh.faces) {
    if (pieces.contains(face.id)) continue;
    const std::size_t n = face.vertex_ids.size();
    if (n < 2) continue;
    std::vector<Vector2> uvs;
    for (std::size_t i = 0; i < face.vertex_ids.size(); ++i) {
      const std::size_t next = (i + 1) % face.vertex_ids.size();
      const Uuid& from = face.vertex_ids[i];
      const Uuid& to = face.vertex_ids[next];
      float t = 0;
      if (from == side.side_start && to == side.side_end) {
        t = side.t;
      } else if (from == side.side_end && to == side.side_start) {
        t = 1.0f - side.t;
      } else {
        continue;
      }
      if (uvs.empty()) uvs = face_corner_uvs(face);
      const Vector2 uv = uvs[i] + (uvs[next] - uvs[i]) * t;
      face.vertex_ids.insert(face.vertex_ids.begin() + static_cast<std::ptrdiff_t>(i + 1), side.vertex);
      uvs.insert(uvs.begin() + static_cast<std::ptrdiff_t>(i + 1), uv);
      ++i;  // past the threaded vertex
    }
    if (!uvs.empty()) face.uvs = std::move(uvs);
  }
}

}  // namespace

std::optional<MeshEditResult> knife_cut_segment(const Mesh& mesh, const Uuid& face_id, Vector3 first, Vector3 second) {
  if (fused_length_squared(second - first) <= 1e-6f) return std::nullopt;
  MeshEditResult result{mesh, {}};
  auto split = modeling_detail::split_face_reporting(result.mesh, face_id, first, second);
  if (!split || split->face_ids.size() != 2) return std::nullopt;
  // Left alone, a neighbour across a cut side would keep the whole side
  // while the pieces use its two halves: a T-junction that opens the
  // surface.
  for (const auto& side : split->side_vertices) thread_into_neighbours(result.mesh, split->face_ids, side);
  if (!split->side_vertices.empty()) sync_mesh_edges(result.mesh);
  result.element_ids = std::move(split->face_ids);
  return result;
}

}  // namespace rulka
