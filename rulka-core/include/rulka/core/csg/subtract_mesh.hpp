#pragma once
// Removing the volume of one closed mesh (the cutter) from another (the
// target). The ring method works face by face: target faces the cutter's
// surface crosses get a hole along the crossing outline, target faces whose
// centre lies inside the cutter go, and cutter faces clipped to the target's
// supporting planes line the cavity with reversed winding; the vertices its
// hole bands put on a cut face's sides are threaded into the neighbouring
// faces' sides. Its result is kept only when it is as sound as the method
// can vouch for (for a closed target: closed and consistently wound, no two
// vertices at one position); where it refuses, subtract_mesh takes the exact
// path (exact_subtract.hpp). A target side running from inside the cutter to
// outside it is beyond the method, and two surfaces that cross widely have
// such sides everywhere: it looks for one first and refuses at once. Its
// face pairs come from grids of the faces' boxes, never all against all.
//
// Long work: both paths call check_cancelled() and report_progress()
// (rulka/base/work_progress.hpp) in their outer loops.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Why a subtraction gives nothing, in terms the user can act on.
enum class SubtractionRefusal : std::uint8_t {
  cutter_not_closed,
  cutter_inside_out,
  cutter_self_intersecting,
  target_not_closed,
  target_inside_out,
  target_self_intersecting,
  // Both bound a volume, and the cutter lies outside the target or only
  // touches its surface (at a point, along an edge or over a face).
  cutter_misses_target,
  // The difference would be pieces meeting only along edges or at points:
  // no closed solid.
  result_not_solid,
  // The difference has parts too small for 32-bit positions: corners that
  // would round onto one another, faces that would have no normal.
  result_too_fine,
};

struct SubtractionResult {
  Mesh mesh;      // an unchanged copy of the target when `changed` is clear
  IdSet added;    // one id per cutter face added
  IdSet removed;  // target faces removed as inside, and the cap of every hole
  bool changed = false;
  // When refused for a cause found in the cut itself rather than in either
  // input (which explain_subtraction_refusal looks at first).
  std::optional<SubtractionRefusal> refusal;
};

struct Triangle {
  Vector3 a{}, b{}, c{};
  friend constexpr bool operator==(const Triangle&, const Triangle&) = default;
};

// A plane through the first corner of a face, its unit normal pointing away
// from the target.
struct SupportingPlane {
  Vector3 point{};
  Vector3 normal{};
  friend constexpr bool operator==(const SupportingPlane&, const SupportingPlane&) = default;
};

// The ring method first; where it refuses, the exact subtraction
// (exact_subtract.hpp), which completes every pair of closed, outward
// wound, self-intersection-free solids.
SubtractionResult subtract_mesh(const Mesh& target, const Mesh& cutter);

// The ring method alone: each crossed face gets a hole lined by the clipped
// cutter faces; refused (`changed` clear) where that cannot represent the
// result.
SubtractionResult subtract_by_rings(const Mesh& target, const Mesh& cutter);

// The fan triangles (c0, ci, ci+1) of every face whose corners all resolve,
// in face order.
std::vector<Triangle> mesh_fan_triangles(const Mesh& mesh);

// Where `other` crosses each face of `mesh` (faces with a missing vertex
// skipped), in face order; each outline has 3+ points.
std::vector<std::vector<Vector3>> csg_face_cut_polygons(const Mesh& mesh, const Mesh& other);

// The points where the cutter's surface meets the face (corners on its
// plane, edges crossing it) inside the face, sorted counter-clockwise about
// the face normal around their centroid; nothing below 3 points.
std::optional<std::vector<Vector3>> face_cut_outline(std::span<const Vector3> face_corners, const Mesh& cutter);

// Odd crossings along one ray in a fixed direction. Crossings within 0.001
// of each other count once when they pass surfaces facing the same way (a
// shared edge or corner), twice when they enter and leave.
bool point_inside_by_ray_parity(Vector3 point, std::span<const Triangle> triangles);

bool polygon_touches_mesh(std::span<const Vector3> polygon, const Mesh& target,
                          std::span<const Triangle> target_triangles);

std::vector<SupportingPlane> collect_supporting_planes(const Mesh& target);

// Sutherland-Hodgman, keeping what lies behind every plane (0.001 slack),
// then near-repeated points dropped.
std::vector<Vector3> clip_polygon_by_planes(std::span<const Vector3> polygon, std::span<const SupportingPlane> planes);

// ((a[i+1] - a[i]) x (point - a[i])) . normal per side.
std::vector<float> fan_triangle_signed_areas(std::span<const Vector3> polygon, Vector3 point, Vector3 normal);

void retain_nondegenerate_faces(std::vector<Face>& faces, const IdMap<Vector3>& positions);

// `mesh` without the faces in the set (and the vertices left unused), or
// unchanged when the set names none of its faces. The mesh keeps its id.
void remove_faces_in_place(Mesh& mesh, const IdSet& face_ids);

// Whether every face side is matched by a side running the other way, once
// sides are split at the vertices of other unmatched sides lying on them (so
// the T-junctions of a grid-filled band count as closed).
bool is_closed_up_to_t_junctions(const Mesh& mesh);

}  // namespace rulka
