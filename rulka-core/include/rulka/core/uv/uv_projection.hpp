#pragma once
// Projections: new coordinates straight from object-space vertex positions
// (planar, box, cylinder, sphere), then packing; Smart UV marks sharp edges
// as seams and unwraps. Box projects each connected group of faces looking
// out of one side of the box onto that side, seen from outside (never
// mirrored), and packs the groups apart.
#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"
#include "rulka/core/uv/uv_packing.hpp"
#include "rulka/core/uv/uv_unfolding.hpp"

namespace rulka {

enum class UvProjectionKind : std::uint8_t { planar = 0, box = 1, cylinder = 2, sphere = 3, smart = 4 };

struct UvProjection {
  std::uint8_t kind = 0;     // UvProjectionKind
  std::uint8_t axis = 2;     // 0 X, 1 Y, anything else Z
  float angle_degrees = 66;  // Smart UV only
  friend bool operator==(const UvProjection&, const UvProjection&) = default;
};

UvLayoutResult project_uv_map(UvMap& map, const Mesh& mesh, const std::set<Uuid>* face_ids,
                              const UvProjection& projection, const UvPackOptions& pack_options);

// Open, non-manifold, normal-less and folded (at least `angle_degrees`) edges.
std::set<UvEdgeKey> find_sharp_edges(const Mesh& mesh, float angle_degrees);

// Angles about the axis, within half a turn of the first, starting at 0.
std::vector<float> face_wrap_angles(std::span<const Vector3> positions, std::uint8_t axis);

std::vector<Vector2> cylinder_face_uvs(std::span<const Vector3> positions, std::span<const float> angles,
                                       std::uint8_t axis, float height_min, float height_range);

std::vector<Vector2> sphere_face_uvs(std::span<const Vector3> centred, std::span<const float> angles,
                                     std::uint8_t axis);

}  // namespace rulka
