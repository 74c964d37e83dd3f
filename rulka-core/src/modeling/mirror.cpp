#include "rulka/core/modeling/mirror.hpp"

#include <algorithm>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/modeling/weld.hpp"
#include "rulka/core/topology/element_copies.hpp"
#include "rulka/core/topology/mesh_copies.hpp"

namespace rulka {

float& axis_coordinate(Vector3& p, std::uint8_t axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }
float axis_coordinate(const Vector3& p, std::uint8_t axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

std::optional<Mesh> mirror_mesh(const Mesh& mesh, std::uint8_t axis, float tolerance) {
  if (mesh.vertices.empty() || mesh.faces.empty()) return std::nullopt;
  Mesh out = mesh;
  out.vertices.reserve(mesh.vertices.size() * 2);
  out.faces.reserve(mesh.faces.size() * 2);
  out.edges.reserve(mesh.edges.size() * 2);

  IdMap<Uuid> mirrored_ids;
  mirrored_ids.reserve(mesh.vertices.size());
  for (const Vertex& vertex : mesh.vertices) {
    Vertex image{new_uuid(), vertex.position};
    float& c = axis_coordinate(image.position, axis);
    c = -c;  // the sign bit alone: 0 becomes -0
    mirrored_ids.insert_or_assign(vertex.id, image.id);
    out.vertices.push_back(image);
  }

  // A reflection turns the orientation over; reversing the corners keeps
  // the image counter-clockwise from outside.
  for (const Face& face : mesh.faces) {
    auto corners = reversed_remapped_corners(face.vertex_ids, mirrored_ids);
    if (!corners) continue;
    Face image;
    image.id = new_uuid();
    image.vertex_ids = std::move(*corners);
    image.material_id = face.material_id;
    image.uvs = face_corner_uvs(face);
    std::reverse(image.uvs.begin(), image.uvs.end());
    image.paint_grid = face.paint_grid;
    out.faces.push_back(std::move(image));
  }

  std::vector<Edge> images = remap_edges_with_fresh_ids(mesh.edges, mirrored_ids);
  out.edges.insert(out.edges.end(), std::make_move_iterator(images.begin()), std::make_move_iterator(images.end()));
  sync_mesh_edges(out);

  // Source vertices come first, so a vertex on the plane keeps its id and
  // absorbs its image.
  if (auto welded = weld_coincident_vertices(out, {}, tolerance)) return std::move(welded->mesh);
  return out;
}

}  // namespace rulka
