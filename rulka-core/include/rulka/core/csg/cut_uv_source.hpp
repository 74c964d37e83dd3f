#pragma once
// Texture coordinates that faces cut out of a source face take over from it,
// and the corner layout a UV map records for a face.
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"

namespace rulka {

// A source face's UV layout in its own plane: the frame of
// plane_basis_from_points (origin at corner 0), the corners in that frame and
// their UVs, in corner order.
struct CutUvSource {
  PlaneBasis frame;
  std::vector<Vector2> corners;
  std::vector<Vector2> uvs;
};

// Nothing when the UV count differs from the corner count or the corners
// have no plane.
std::optional<CutUvSource> cut_uv_source(std::span<const Vector3> corners, std::vector<Vector2> uvs);

// The UV the source shows at `point` (projected into its plane): barycentric
// over the fan (c0, c(i-1), c(i)) with slack 0.001, else the UV of the
// nearest corner (first of equals).
Vector2 interpolate_cut_uv(const CutUvSource& source, Vector3 point);

// The face's own UVs when it has one per corner; otherwise the layout new UV
// maps record: corner i of n >= 3 on the unit square's inscribed circle
// starting at the bottom, counter-clockwise; (0, 0) for one corner and
// (0, 0), (1, 0) for two.
std::vector<Vector2> face_coordinates_for_uv_map(const Face& face);

}  // namespace rulka
