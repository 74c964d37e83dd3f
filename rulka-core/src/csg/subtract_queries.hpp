#pragma once
// What the ring method of subtraction asks of the two meshes: face corners
// read once, inside tests against a polygon and against a closed surface,
// nearness to a surface, and clipping by the target's supporting planes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "csg/box_grid.hpp"
#include "csg/plane_cone_tree.hpp"
#include "csg/ray_crossing_index.hpp"
#include "mesh/index_tables.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::csg_detail {

// The 32-bit square of 0.001, one step above 1e-6.
inline constexpr float kNearSquared = 0.001f * 0.001f;

// Vertex id -> first position in the vertex list with that id (as a map
// filled with emplace), kNoIndex for ids no vertex carries.
detail::IdIndexTable first_vertex_slots(std::span<const Vertex> vertices);

// Every face's corner positions in one flat array, resolved once: face f's
// are corners[offsets[f] .. offsets[f + 1]) when resolved[f] (every corner
// has a vertex), and empty otherwise.
struct FlatFaces {
  std::vector<std::uint32_t> offsets{0};
  std::vector<Vector3> corners;
  std::vector<std::uint8_t> resolved;
  std::span<const Vector3> of(std::size_t f) const {
    return {corners.data() + offsets[f], corners.data() + offsets[f + 1]};
  }
};

FlatFaces flatten_faces(const Mesh& mesh);

// The unit normal of the first fan triangle (p0, pk, pk+1) whose cross
// product is long enough for the polygon's size (fan_cross_tolerance).
std::optional<Vector3> first_fan_normal(std::span<const Vector3> p);

// Inside when every side's signed area (as fan_triangle_signed_areas) is at
// least -0.001, or else every one at most 0.001; computed without a list.
// The area slack shrinks with polygons smaller than a unit (scaled by the
// length_squared longest side): a fixed 0.001 would take in points far outside a
// small face.
bool inside_polygon_test(std::span<const Vector3> polygon, Vector3 point, Vector3 normal);

// The slack by which a polygon's box grows so that every point its inside
// test can take lies in it: the 0.001 off the plane and the side slack of a
// face that is not a sliver (which scales with its size).
float inside_test_margin(std::span<const Vector3> polygon);

// Appends p unless a point within 0.001 of it is there already.
void add_distinct(std::vector<Vector3>& points, Vector3 p);

// Ray parity against a fixed triangle list, through an index of the
// triangles each ray can cross. The candidates come in list order, and the
// others cross nothing, so the answer is that of the walk over all.
//
// The index is built at the first query past a few: a refusal of the ring
// method (surfaces crossing widely) is told by the first one or two, fewer
// than building the index costs; those walk every triangle, which gives
// the same answer.
struct RayParity {
  std::span<const Triangle> triangles;
  double reach = 0;
  mutable std::optional<RayCrossingIndex> index;
  mutable int walks = 0;
  mutable std::vector<std::uint32_t> candidates;
  mutable std::vector<std::pair<float, bool>> crossings;

  RayParity(std::span<const Triangle> all, double reach_) : triangles(all), reach(reach_) {}

  bool inside(Vector3 point) const;
};

// The largest finite |coordinate| of the two meshes' vertices: every point
// the subtraction casts a ray from lies within it.
double largest_coordinate(const Mesh& a, const Mesh& b);

// point_on_mesh_surface and nearness to a triangle list through a grid of
// the triangles' boxes: only triangles near a point can hold it.
// The grid is built at the first query: a refusal often needs none.
struct SurfaceIndex {
  std::span<const Triangle> triangles;
  mutable std::optional<BoxGrid> grid;
  mutable std::vector<std::uint32_t> candidates;

  explicit SurfaceIndex(std::span<const Triangle> all) : triangles(all) {}

  const BoxGrid& boxes() const;

  bool holds(Vector3 p) const;

  // Some triangle within `distance` (at most 0.002) of the point. The first
  // few queries walk the triangles instead: a refusal usually takes one or
  // two, fewer than building the grid costs.
  bool near(Vector3 p, float distance) const;
  mutable int walks = 0;
};

// A target face's corners and the normal of its first fan triangle, for
// the test of polygon sides crossing it; faces without one are left out.
struct FaceCrossingPlane {
  std::vector<Vector3> corners;
  Vector3 normal{};
};

// polygon_touches_mesh with the target's ray index and face planes made
// once per subtraction (the planes only when some polygon needs them).
struct TargetTouch {
  const FlatFaces& faces;
  std::span<const Triangle> triangles;
  double reach = 0;
  std::optional<RayParity> rays;
  std::optional<SurfaceIndex> surface;
  std::optional<std::vector<FaceCrossingPlane>> planes;
  std::optional<BoxGrid> plane_grid;
  std::vector<std::uint32_t> candidates;

  bool touches(std::span<const Vector3> polygon);
};

// clip_polygon_by_planes through the tree: only the first plane and those
// that may have a point of the polygon's box in front are passed over (the
// clipped polygon stays inside that box), so a polygon near one part of the
// target meets the planes there and not all of them. `order` is a buffer;
// `work` grows by the points clipped.
std::vector<Vector3> clip_polygon_by_near_planes(std::span<const Vector3> polygon,
                                                 std::span<const SupportingPlane> planes, const PlaneConeTree& tree,
                                                 std::vector<std::uint32_t>& order, std::size_t& work);

}  // namespace rulka::csg_detail
