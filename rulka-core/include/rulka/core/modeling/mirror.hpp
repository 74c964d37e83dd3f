#pragma once
// Making a mesh symmetric by adding its mirror image.
#include <cstdint>
#include <optional>

#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The mesh followed by its mirror image across the plane x = 0 (axis 0),
// y = 0 (axis 1) or z = 0 (any other value): mirrored vertices (fresh ids,
// the coordinate's sign bit flipped) after all source vertices, mirrored
// faces (fresh ids, corners and face_corner_uvs both reversed, material and
// paint copied) after all source faces, and mirrored edges with their
// source's crease. The two halves are then welded with `tolerance`, so a
// vertex on the plane absorbs its own image. The mesh keeps its id. Nothing
// for a mesh without vertices or faces.
std::optional<Mesh> mirror_mesh(const Mesh& mesh, std::uint8_t axis, float tolerance);

// The coordinate of `p` on the axis (0 X, 1 Y, anything else Z).
float& axis_coordinate(Vector3& p, std::uint8_t axis);
float axis_coordinate(const Vector3& p, std::uint8_t axis);

}  // namespace rulka
