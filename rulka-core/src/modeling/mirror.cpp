#include "rulka/core/modeling/mirror.hpp"

#include <algorithm>
#include <vector>

#include "mesh/work_steps.hpp"
#include "modeling/vertex_slots.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/modeling/weld.hpp"

namespace rulka {

float& axis_coordinate(Vector3& p, std::uint8_t axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }
float axis_coordinate(const Vector3& p, std::uint8_t axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

std::optional<Mesh> mirror_mesh(const Mesh& mesh, std::uint8_t axis, float tolerance) {
  if (mesh.vertices.empty() || mesh.faces.empty()) return std::nullopt;
  const std::size_t n = mesh.vertices.size();
  Mesh out = mesh;
  out.vertices.reserve(n * 2);
  out.faces.reserve(mesh.faces.size() * 2);
  out.edges.reserve(mesh.edges.size() * 2);

  // Vertex i's image is out.vertices[n + i]; an id names the image of its
  // later vertex, as a map filled in list order would.
  for (const Vertex& vertex : mesh.vertices) {
    Vertex image{new_uuid(), vertex.position};
    float& c = axis_coordinate(image.position, axis);
    c = -c;  // the sign bit alone: 0 becomes -0
    out.vertices.push_back(image);
  }
  const modeling_detail::VertexSlots slots = modeling_detail::vertex_slots(mesh.vertices);
  const auto image_of = [&](const Uuid& id) -> const Uuid* {
    const std::uint32_t slot = slots.find(id);
    return slot == modeling_detail::kNoIndex ? nullptr : &out.vertices[n + slot].id;
  };

  // A reflection turns the orientation over; reversing the corners keeps
  // the image counter-clockwise from outside.
  constexpr std::size_t kAhead = 4;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    detail::outer_step(f, mesh.faces.size(), 0.0f, 0.4f);
    if (f + kAhead < mesh.faces.size()) {
      for (const Uuid& id : mesh.faces[f + kAhead].vertex_ids) slots.prefetch(id);
    }
    const Face& face = mesh.faces[f];
    std::vector<Uuid> corners;
    corners.reserve(face.vertex_ids.size());
    bool placed = true;
    for (auto it = face.vertex_ids.rbegin(); it != face.vertex_ids.rend() && placed; ++it) {
      const Uuid* image = image_of(*it);
      placed = image != nullptr;
      if (placed) corners.push_back(*image);
    }
    if (!placed) continue;
    Face image;
    image.id = new_uuid();
    image.vertex_ids = std::move(corners);
    image.material_id = face.material_id;
    image.uvs = face_corner_uvs(face);
    std::reverse(image.uvs.begin(), image.uvs.end());
    image.paint_grid = face.paint_grid;
    out.faces.push_back(std::move(image));
  }

  // The edges' images, with fresh ids, for the edges whose every end is placed.
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    if (e + 2 * kAhead < mesh.edges.size()) {
      for (const Uuid& id : mesh.edges[e + 2 * kAhead].vertex_ids) slots.prefetch(id);
    }
    const Edge& edge = mesh.edges[e];
    Edge image{{}, {}, edge.crease};
    image.vertex_ids.reserve(edge.vertex_ids.size());
    bool placed = true;
    for (const Uuid& id : edge.vertex_ids) {
      const Uuid* end = image_of(id);
      placed = end != nullptr;
      if (!placed) break;
      image.vertex_ids.push_back(*end);
    }
    if (!placed) continue;
    image.id = new_uuid();
    out.edges.push_back(std::move(image));
  }
  sync_mesh_edges(out);

  // Source vertices come first, so a vertex on the plane keeps its id and
  // absorbs its image.
  ProgressStage stage(0.5f, 1.0f);
  detail::stage_step(0.0f);
  if (auto welded = weld_coincident_vertices_mesh(out, {}, tolerance)) return std::move(*welded);
  return out;
}

}  // namespace rulka
