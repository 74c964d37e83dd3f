#include "rulka/core/modeling/remove_faces.hpp"

#include <algorithm>
#include <vector>

#include "modeling/vertex_slots.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"

namespace rulka {

using modeling_detail::kNoIndex;

std::optional<Mesh> remove_faces(const Mesh& mesh, const IdSet& face_ids) {
  if (face_ids.empty()) return std::nullopt;
  Mesh out;
  out.faces.reserve(mesh.faces.size());
  for (const Face& face : mesh.faces) {
    if (!face_ids.contains(face.id)) out.faces.push_back(face);
  }
  if (out.faces.size() == mesh.faces.size()) return std::nullopt;

  // Used vertices by list position; a corner naming no vertex marks nothing.
  const modeling_detail::VertexSlots slots = modeling_detail::vertex_slots(mesh.vertices);
  std::vector<char> used(mesh.vertices.size(), 0);
  IdSet used_ids;
  for (const Face& face : out.faces) {
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t slot = slots.find(id);
      if (slot != kNoIndex) used[slot] = 1;
    }
  }
  // Two vertices with one id are both kept when that id is used.
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    if (used[i]) used_ids.insert(mesh.vertices[i].id);
  }
  out.vertices.reserve(mesh.vertices.size());
  for (const Vertex& vertex : mesh.vertices) {
    if (used_ids.contains(vertex.id)) out.vertices.push_back(vertex);
  }

  // Regenerating from the old edges lets every surviving side keep its id
  // and crease: removing a face must not wipe the creases of its neighbours.
  out.edges = mesh.edges;
  sync_mesh_edges(out);
  out.id = new_uuid();
  return out;
}

std::optional<Mesh> flip_faces(const Mesh& mesh, const IdSet& face_ids) {
  if (face_ids.empty() || mesh.faces.empty()) return std::nullopt;
  Mesh out = mesh;
  bool matched = false;
  for (Face& face : out.faces) {
    if (!face_ids.contains(face.id)) continue;
    matched = true;
    std::reverse(face.vertex_ids.begin(), face.vertex_ids.end());
    std::reverse(face.uvs.begin(), face.uvs.end());
  }
  if (!matched) return std::nullopt;
  sync_mesh_edges(out);
  return out;
}

}  // namespace rulka
