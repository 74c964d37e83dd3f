/*
 * Measures the signed volume within a mesh's faces and uses it to tell whether a subtraction took
 * anything away. Each face is fanned into triangles, each triangle forms a tetrahedron with a
 * reference point, and the signed volumes are summed. The comparison passes one reference to all
 * three measurements.
 */
#include "csg/mesh_volume.hpp"

#include <cmath>

#include "mesh/index_tables.hpp"

namespace rulka::csg_detail {

double enclosed_volume(const Mesh& mesh, Vector3 reference) {
  detail::IdIndexTable slots(mesh.vertices.size());
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) slots.assign_if_absent(mesh.vertices[i].id, i);
  const auto at = [&](const Uuid& id, double(&out)[3]) {
    const std::uint32_t slot = slots.find(id);
    if (slot == detail::kNoIndex) return false;
    const Vector3 p = mesh.vertices[slot].position;
    out[0] = double{p.x} - reference.x;
    out[1] = double{p.y} - reference.y;
    out[2] = double{p.z} - reference.z;
    return true;
  };
  double volume = 0;
  for (const Face& face : mesh.faces) {
    double a[3], b[3], c[3];
    // A missing first corner drops the whole face, since each triangle of the fan uses it; a later
    // one drops just the triangles it belongs to.
    if (face.vertex_ids.size() < 3 || !at(face.vertex_ids[0], a)) continue;
    for (std::size_t i = 1; i + 1 < face.vertex_ids.size(); ++i) {
      if (!at(face.vertex_ids[i], b) || !at(face.vertex_ids[i + 1], c)) continue;
      volume +=
          a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
  }
  // Each term is a . (b x c), six times a tetrahedron's signed volume: (1,0,0), (0,1,0), (0,0,1)
  // add 1, so 1/6.
  return volume / 6;
}

bool removes_volume(const Mesh& target, const Mesh& result, const Mesh& cutter) {
  Vector3 reference{};
  if (!cutter.vertices.empty()) {
    double sum[3] = {0, 0, 0};
    for (const Vertex& vertex : cutter.vertices) {
      sum[0] += vertex.position.x;
      sum[1] += vertex.position.y;
      sum[2] += vertex.position.z;
    }
    const double n = static_cast<double>(cutter.vertices.size());
    reference = {static_cast<float>(sum[0] / n), static_cast<float>(sum[1] / n), static_cast<float>(sum[2] / n)};
  }
  const double removed = enclosed_volume(target, reference) - enclosed_volume(result, reference);
  const double own = std::fabs(enclosed_volume(cutter, reference));
  // Strictly more, so equal volumes give false even for a cutter of no volume.
  return removed > 1e-6 * own;
}

}  // namespace rulka::csg_detail
