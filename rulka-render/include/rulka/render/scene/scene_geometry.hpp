#pragma once
// Geometric helpers the viewport's parts share. All are pure and allocate
// only their result.
//
// Placing points in the world goes through the core's parent chain
// (rulka/core/scene/world_placement.hpp: transform_object_point_to_world,
// transform_object_vector_to_world, index_world_vertex_positions), which
// gives nothing for an object with a missing ancestor; id lookups use
// index_objects_by_id (parent_chain.hpp) and index_vertex_positions,
// known_positions_of_ids and collect_vertex_positions (vertex_lookup.hpp).
#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/scene/parent_chain.hpp"
#include "rulka/render/gl/viewport_types.hpp"
#include "rulka/render/scene/scene_records.hpp"

namespace rulka::render {

// The object's visibility and that of every ancestor it reaches through the
// index; a repeated or unknown parent id ends the walk (drawn).
bool is_object_drawn(const SceneObject& object, const ObjectIndex& index);

// The arithmetic mean; nothing for an empty list. Any count is taken.
std::optional<Vector3> points_centroid(std::span<const Vector3> points);

// A band `width` pixels wide from screen point a to b as two triangles (six
// vertices, alpha 1), each end's depth lowered by 1e-6 (not below 0).
// Nothing when a and b are closer than 1.1920929e-7 pixels.
void push_screen_segment_quad(std::vector<OverlayVertex>& out, ScreenPoint a, ScreenPoint b, float width, Vector3 color,
                              const ViewportRect& rect);

// Pixel position -> normalised device x and y of the rectangle (a zero side
// counts as 1), of a float or of lanes of floats alike. Inline: region
// picks convert a point per element.
template <class F>
F screen_to_ndc_x(F px, const ViewportRect& rect) {
  const auto w = static_cast<float>(std::max(rect.width, 1u));
  return 2.0f * (px - static_cast<float>(rect.x)) / w - 1.0f;
}
template <class F>
F screen_to_ndc_y(F py, const ViewportRect& rect) {
  const auto h = static_cast<float>(std::max(rect.height, 1u));
  return 1.0f - 2.0f * (py - static_cast<float>(rect.y)) / h;
}

// Collection helpers; each keeps the order of its input.
// The position lists of the loops whose ids are all known.
std::vector<std::vector<Vector3>> collect_loop_positions(std::span<const std::vector<Uuid>> loops,
                                                         const IdMap<Vector3>& positions);
std::vector<const SceneObject*> collect_objects_in_id_set(std::span<const SceneObject> objects, const IdSet& ids);
std::vector<const Edge*> collect_selected_two_vertex_edges(std::span<const Edge> edges,
                                                           const SelectionState& selection);
std::vector<const Face*> collect_selected_faces(std::span<const Face> faces, const SelectionState& selection);

// Object-space point -> the face's normalised paint-frame coordinates, in
// which its paint grid spans [0, 1] x [0, 1].
Vector2 paint_frame_coordinates(const PolygonFrame& frame, Vector3 p);

// Painted cells of a face drawn over its triangles.
//
// `interpolate_in_triangle` maps a point given in the face's paint frame
// coordinates onto the triangle (frame corners a, world corners, object
// corners): barycentric weights, all at least -1e-4, else nothing; a
// triangle whose frame determinant is at most 1.1920929e-7 gives nothing.
struct TrianglePoint {
  Vector3 world{};
  Vector3 local{};
};
std::optional<TrianglePoint> interpolate_in_triangle(const std::array<Vector2, 3>& frame_corners,
                                                     const std::array<Vector3, 3>& world_corners,
                                                     const std::array<Vector3, 3>& local_corners, Vector2 point);
std::vector<TrianglePoint> collect_cell_points_in_triangle(std::span<const Vector2> points,
                                                           const std::array<Vector2, 3>& frame_corners,
                                                           const std::array<Vector3, 3>& world_corners,
                                                           const std::array<Vector3, 3>& local_corners);

// Appends, behind the triangle's record, one coloured record per clipped
// fan triangle of every painted cell (row by row; a cell of row >= rows ends
// the split) that the triangle covers, lifted 0.01 along the triangle's
// normal: below and above the surface, or above only on a side of the
// object's box (`box_side`). Cells of unknown materials are not drawn.
void split_paint_cells(std::vector<DrawRecord>& records, const DrawRecord& triangle, const StoredGrid& grid,
                       const PolygonFrame& frame, const IdMap<Vector3>& material_colours, bool box_side);

// The unit normal of the first fan triangle (q0, qk, qk+1) whose cross
// product's squared length exceeds 1.1920929e-7; nothing with fewer than
// three points or none such.
std::optional<Vector3> first_polygon_normal(std::span<const Vector3> points);

}  // namespace rulka::render
