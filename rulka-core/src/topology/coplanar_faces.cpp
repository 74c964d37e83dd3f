#include "rulka/core/topology/coplanar_faces.hpp"

#include <cmath>

#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka {
namespace {

bool lies_on(const std::vector<Vector3>& corners, Vector3 normal, const FacePlane& plane, float tolerance) {
  if (!(std::fabs(std::fabs(fused_dot(normal, plane.normal)) - 1.0f) < 0.01f)) return false;
  for (const Vector3& q : corners) {
    if (!(std::fabs(fused_dot(q - plane.point, plane.normal)) <= tolerance)) return false;
  }
  return true;
}

// The planes (unit normal, first corner) of the faces, in face order, whose id
// is in the set and whose corners all have positions and a normal.
std::vector<FacePlane> selected_face_planes(std::span<const Face> faces, const IdSet& face_ids,
                                            const IdMap<Vector3>& positions) {
  std::vector<FacePlane> planes;
  for (const Face& face : faces) {
    if (!face_ids.contains(face.id)) continue;
    if (const auto plane = face_plane_of(face.vertex_ids, positions)) planes.push_back(*plane);
  }
  return planes;
}

// Inserts each face (in order) lying on one of the planes: its normal n
// exists with | |n . plane normal| - 1 | < 0.01 (either way round), and
// every corner is within `tolerance` of the plane.
void faces_on_planes(std::span<const Face> faces, const IdMap<Vector3>& positions, std::span<const FacePlane> planes,
                     float tolerance, IdSet& result) {
  for (const Face& face : faces) {
    const auto corners = resolve_face_positions(face, positions);
    if (!corners) continue;
    const auto normal = polygon_unit_normal(*corners);
    if (!normal) continue;
    for (const FacePlane& plane : planes) {
      if (lies_on(*corners, *normal, plane, tolerance)) {
        result.insert(face.id);
        break;
      }
    }
  }
}

}  // namespace

IdSet collect_coplanar_faces(const Mesh& mesh, const IdSet& face_ids, float tolerance) {
  IdSet result;
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  const std::vector<FacePlane> planes = selected_face_planes(mesh.faces, face_ids, positions);
  if (planes.empty()) return result;
  faces_on_planes(mesh.faces, positions, planes, tolerance, result);
  return result;
}

}  // namespace rulka
