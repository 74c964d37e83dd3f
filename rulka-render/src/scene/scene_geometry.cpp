/*
 * Geometry helpers for drawing the scene: whether an object shows, line quads for the overlay, ids
 * turned into positions or elements, and painted faces split into coloured cells. For the last,
 * split_paint_cells maps a triangle into its face's unit frame, clips it by the cells it reaches,
 * takes the clipped corners back to world and local space through interpolate_in_triangle and
 * appends them as a fan of records. The functions share no mutable state. Some collectors return
 * pointers into the caller's span, which must outlive them.
 */
#include "rulka/render/scene/scene_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/base/float.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka::render {
namespace {

// A vector too short to have a direction gives zero, so a degenerate triangle in split_paint_cells
// gets no lift instead of a division by nearly zero.
Vector3 unit_or_zero(Vector3 v) {
  const float length = std::sqrt(dot(v, v));
  return length <= kFloatEpsilon ? Vector3{} : v / length;
}

}  // namespace

// Walks up the parents until one is hidden. A missing parent ends the walk as drawn, and so does a
// ring: with A under B under A, the walk from A meets B, then A, then B again and stops. With an
// empty index only the object's own flag counts.
bool is_object_drawn(const SceneObject& object, const ObjectIndex& index) {
  if (!object.is_visible) return false;
  if (index.empty()) return true;
  IdSet visited;
  const SceneObject* current = &object;
  while (current->parent_id) {
    const Uuid parent_id = *current->parent_id;
    if (!visited.insert(parent_id).second) return true;
    const auto found = index.find(parent_id);
    if (found == index.end()) return true;
    current = found->second;
    if (!current->is_visible) return false;
  }
  return true;
}

// Summed in double, so that a long list does not lose small coordinates to rounding; an empty list
// has no centre.
std::optional<Vector3> points_centroid(std::span<const Vector3> points) {
  if (points.empty()) return std::nullopt;
  double x = 0, y = 0, z = 0;
  for (const Vector3& p : points) {
    x += p.x;
    y += p.y;
    z += p.z;
  }
  const auto n = static_cast<double>(points.size());
  return Vector3{static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n)};
}

void push_screen_segment_quad(std::vector<OverlayVertex>& out, ScreenPoint a, ScreenPoint b, float width, Vector3 color,
                              const ViewportRect& rect) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  // Written as a negation so that a length that is not a number is turned away too.
  if (!(length > kFloatEpsilon)) return;
  const float half = width / 2.0f;
  // The offset is the direction turned a quarter and scaled to half the width: from (0, 0) to (10,
  // 0) at width 4 it is (0, 2), which puts the corners at y 2 and -2.
  const float ox = -dy / length * half;
  const float oy = dx / length * half;
  const float depth_a = std::max(a.depth - 1e-6f, 0.0f);
  const float depth_b = std::max(b.depth - 1e-6f, 0.0f);
  // The four corners' coordinates go through screen_to_ndc_x and _y's
  // arithmetic four at a time (the same operations per lane, so the same
  // values); a line overlay at 100k faces has ~150k of these quads.
  using Lanes = float __attribute__((vector_size(16)));
  const Lanes px{a.x + ox, b.x + ox, b.x - ox, a.x - ox};
  const Lanes py{a.y + oy, b.y + oy, b.y - oy, a.y - oy};
  // At least 1, so an empty viewport does not divide by zero.
  const auto w = static_cast<float>(std::max(rect.width, 1u));
  const auto h = static_cast<float>(std::max(rect.height, 1u));
  const auto rx = static_cast<float>(rect.x);
  const auto ry = static_cast<float>(rect.y);
  const Lanes nx = 2.0f * (px - rx) / w - 1.0f;
  // Pixel rows grow downwards and device coordinates upwards: at height 100, row 25 of the
  // viewport becomes 0.5.
  const Lanes ny = 1.0f - 2.0f * (py - ry) / h;
  const auto vertex = [&](int i, float depth) { return OverlayVertex{{nx[i], ny[i], depth}, color, 1.0f}; };
  const OverlayVertex a_plus = vertex(0, depth_a);
  const OverlayVertex b_plus = vertex(1, depth_b);
  const OverlayVertex b_minus = vertex(2, depth_b);
  const OverlayVertex a_minus = vertex(3, depth_a);
  const std::size_t n = out.size();
  out.resize(n + 6);
  // Taken after the resize, which may move the storage.
  OverlayVertex* v = out.data() + n;
  v[0] = a_plus;
  v[1] = b_plus;
  v[2] = b_minus;
  v[3] = a_plus;
  v[4] = b_minus;
  v[5] = a_minus;
}

// A loop whose positions cannot be collected is dropped whole, so the result's indices need not
// match those of `loops`.
std::vector<std::vector<Vector3>> collect_loop_positions(std::span<const std::vector<Uuid>> loops,
                                                         const IdMap<Vector3>& positions) {
  std::vector<std::vector<Vector3>> out;
  for (const std::vector<Uuid>& loop : loops) {
    if (std::optional<std::vector<Vector3>> points = collect_vertex_positions(loop, positions)) {
      out.push_back(std::move(*points));
    }
  }
  return out;
}

std::vector<const SceneObject*> collect_objects_in_id_set(std::span<const SceneObject> objects, const IdSet& ids) {
  std::vector<const SceneObject*> out;
  for (const SceneObject& object : objects) {
    if (ids.contains(object.id)) out.push_back(&object);
  }
  return out;
}

std::vector<const Edge*> collect_selected_two_vertex_edges(std::span<const Edge> edges,
                                                           const SelectionState& selection) {
  std::vector<const Edge*> out;
  for (const Edge& edge : edges) {
    if (edge.vertex_ids.size() == 2 && selection.edge_ids.contains(edge.id)) out.push_back(&edge);
  }
  return out;
}

std::vector<const Face*> collect_selected_faces(std::span<const Face> faces, const SelectionState& selection) {
  std::vector<const Face*> out;
  for (const Face& face : faces) {
    if (selection.face_ids.contains(face.id)) out.push_back(&face);
  }
  return out;
}

// Finds the point's weights in the flat triangle `a` and applies them to both other triangles. For
// corners (0, 0), (1, 0), (0, 1) and the point (0.25, 0.25) det is 1 and the weights are 0.5,
// 0.25, 0.25. A triangle without area gives nothing.
std::optional<TrianglePoint> interpolate_in_triangle(const std::array<Vector2, 3>& a,
                                                     const std::array<Vector3, 3>& world,
                                                     const std::array<Vector3, 3>& local, Vector2 p) {
  const float det = (a[1].y - a[2].y) * (a[0].x - a[2].x) + (a[2].x - a[1].x) * (a[0].y - a[2].y);
  if (!(std::abs(det) > kFloatEpsilon)) return std::nullopt;
  const float w0 = ((a[1].y - a[2].y) * (p.x - a[2].x) + (a[2].x - a[1].x) * (p.y - a[2].y)) / det;
  const float w1 = ((a[2].y - a[0].y) * (p.x - a[2].x) + (a[0].x - a[2].x) * (p.y - a[2].y)) / det;
  const float w2 = 1.0f - w0 - w1;
  // The slack keeps points that rounding has pushed just past an edge, as clipped corners lie on
  // the edges; weights are not clamped.
  if (!(w0 >= -1e-4f && w1 >= -1e-4f && w2 >= -1e-4f)) return std::nullopt;
  return TrianglePoint{world[0] * w0 + world[1] * w1 + world[2] * w2, local[0] * w0 + local[1] * w1 + local[2] * w2};
}

std::vector<TrianglePoint> collect_cell_points_in_triangle(std::span<const Vector2> points,
                                                           const std::array<Vector2, 3>& frame_corners,
                                                           const std::array<Vector3, 3>& world_corners,
                                                           const std::array<Vector3, 3>& local_corners) {
  std::vector<TrianglePoint> out;
  for (const Vector2& point : points) {
    if (auto mapped = interpolate_in_triangle(frame_corners, world_corners, local_corners, point)) {
      out.push_back(*mapped);
    }
  }
  return out;
}

// Measures along the frame's axes from its origin in units of its extent: a projection of 3 with
// origin 1 and extent 4 gives 0.5. Both extents must be non-zero.
Vector2 paint_frame_coordinates(const PolygonFrame& frame, Vector3 p) {
  return {(dot(p, frame.u_axis) - frame.origin.x) / frame.extent.x,
          (dot(p, frame.v_axis) - frame.origin.y) / frame.extent.y};
}

namespace {

// One Sutherland-Hodgman pass: keeps the side where sign * (coordinate -
// plane) >= 0, points on the plane included.
template <class Coordinate>
std::vector<Vector2> clip_against(const std::vector<Vector2>& polygon, float plane, float sign, Coordinate coordinate) {
  std::vector<Vector2> out;
  if (polygon.empty()) return out;
  out.reserve(polygon.size() + 2);
  // Starting from the last point brings in the closing edge.
  Vector2 previous = polygon.back();
  for (const Vector2& current : polygon) {
    const bool previous_inside = sign * (coordinate(previous) - plane) >= 0;
    const bool current_inside = sign * (coordinate(current) - plane) >= 0;
    if (previous_inside != current_inside) {
      // The ends lie on different sides, so the divisor is not zero. A corner exactly on the plane
      // next to an outside one comes out twice; split_paint_cells later skips the empty triangles
      // this makes.
      const float t = (plane - coordinate(previous)) / (coordinate(current) - coordinate(previous));
      out.push_back(previous + (current - previous) * t);
    }
    if (current_inside) out.push_back(current);
    previous = current;
  }
  return out;
}

}  // namespace

// Appends coloured pieces for the painted cells that the triangle overlaps; the source record
// itself stays. Cells are stored row by row, with row 0 at the bottom of the frame.
void split_paint_cells(std::vector<DrawRecord>& records, const DrawRecord& source, const StoredGrid& grid,
                       const PolygonFrame& frame, const IdMap<Vector3>& material_colours, bool box_side) {
  // `source` is usually the list's last element: appending may move it.
  const DrawRecord triangle = source;
  const std::uint64_t columns = grid.columns;
  const std::uint64_t rows = grid.rows;
  if (columns == 0 || rows == 0 || material_colours.empty()) return;
  const std::array<Vector3, 3>& world = triangle.positions;
  // Moves the pieces 0.01 off the triangle's plane, where they would otherwise fight it for depth.
  const Vector3 lift = unit_or_zero(cross(world[1] - world[0], world[2] - world[0])) * 0.01f;

  std::array<Vector2, 3> corners{};
  for (std::size_t i = 0; i < 3; ++i) corners[i] = paint_frame_coordinates(frame, triangle.local_positions[i]);
  const float box_min_x = std::min({corners[0].x, corners[1].x, corners[2].x});
  const float box_max_x = std::max({corners[0].x, corners[1].x, corners[2].x});
  const float box_min_y = std::min({corners[0].y, corners[1].y, corners[2].y});
  const float box_max_y = std::max({corners[0].y, corners[1].y, corners[2].y});

  static constexpr float kBothSides[] = {-1.0f, 1.0f};
  static constexpr float kOutsideOnly[] = {1.0f};
  const std::span<const float> offsets =
      box_side ? std::span<const float>(kOutsideOnly) : std::span<const float>(kBothSides);

  // One cell's pieces of the triangle, when the cell is painted with a known
  // material and reaches it.
  const auto paint_cell = [&](const std::optional<Uuid>& cell, std::uint64_t row, std::uint64_t column) {
    if (!cell) return;
    const auto colour = material_colours.find(*cell);
    if (colour == material_colours.end()) return;
    // Neighbours compute their shared border from the same quotient (column 1 of 4 ends at 2/4,
    // where column 2 begins), so no gap opens between them.
    const float left = static_cast<float>(column) / static_cast<float>(columns);
    const float right = static_cast<float>(column + 1) / static_cast<float>(columns);
    const float bottom = static_cast<float>(row) / static_cast<float>(rows);
    const float top = static_cast<float>(row + 1) / static_cast<float>(rows);
    if (box_max_x <= left || box_max_y <= bottom || right <= box_min_x || top <= box_min_y) return;

    std::vector<Vector2> polygon(corners.begin(), corners.end());
    polygon = clip_against(polygon, left, 1.0f, [](Vector2 p) { return p.x; });
    polygon = clip_against(polygon, right, -1.0f, [](Vector2 p) { return p.x; });
    polygon = clip_against(polygon, bottom, 1.0f, [](Vector2 p) { return p.y; });
    polygon = clip_against(polygon, top, -1.0f, [](Vector2 p) { return p.y; });
    if (polygon.size() < 3) return;
    const std::vector<TrianglePoint> mapped =
        collect_cell_points_in_triangle(polygon, corners, triangle.positions, triangle.local_positions);
    // A lost corner would change the piece's shape, so the cell is then skipped whole.
    if (mapped.size() != polygon.size()) return;

    std::vector<std::array<TrianglePoint, 3>> fan;
    // Clipping a triangle by straight borders leaves a convex polygon, so a fan from its first
    // corner covers it: 5 corners give 3 triangles.
    for (std::size_t k = 1; k + 1 < mapped.size(); ++k) {
      const Vector3 n = cross(mapped[k].world - mapped[0].world, mapped[k + 1].world - mapped[0].world);
      if (dot(n, n) <= 1e-16f) continue;
      fan.push_back({mapped[0], mapped[k], mapped[k + 1]});
    }
    for (const float offset : offsets) {
      const Vector3 move = lift * offset;
      for (const auto& piece : fan) {
        DrawRecord record;
        for (std::size_t c = 0; c < 3; ++c) {
          record.positions[c] = piece[c].world + move;
          record.local_positions[c] = piece[c].local;
        }
        record.vertex_ids = triangle.vertex_ids;
        record.object_id = triangle.object_id;
        record.face_id = triangle.face_id;
        record.material_id = *cell;
        record.color = colour->second * triangle_shade(record.positions[0], record.positions[1], record.positions[2]);
        records.push_back(record);
      }
    }
  };
  // Only the cells of the rows and columns the triangle's box reaches (a
  // step wider each way, the exact test below decides): a face of many
  // triangles must not cost every triangle every cell. A box that is not a
  // number reaches every cell, as the test passes it.
  std::uint64_t first_row = 0, last_row = rows - 1, first_column = 0, last_column = columns - 1;
  // With 10 columns, 0.32 to 0.58 gives columns 2 to 6. Clamping comes before the casts, since
  // casting a negative or too large double to an unsigned integer is undefined. A box past the far
  // end gets first = count, above last, and the loops do not run; one before the start still
  // visits cell 0, which the exact test rejects.
  const auto spans = [](float lo, float hi, std::uint64_t count, std::uint64_t& first, std::uint64_t& last) {
    if (!(lo <= hi)) return;
    const double scale = static_cast<double>(count);
    const double a = std::floor(static_cast<double>(lo) * scale) - 1.0;
    const double b = std::floor(static_cast<double>(hi) * scale) + 1.0;
    first = a <= 0.0 ? 0 : (a >= scale ? count : static_cast<std::uint64_t>(a));
    last = b < 0.0 ? 0 : (b >= scale - 1.0 ? count - 1 : static_cast<std::uint64_t>(b));
  };
  spans(box_min_x, box_max_x, columns, first_column, last_column);
  spans(box_min_y, box_max_y, rows, first_row, last_row);
  for (std::uint64_t row = first_row; row <= last_row && first_column <= last_column; ++row) {
    for (std::uint64_t column = first_column; column <= last_column; ++column) {
      const std::uint64_t i = row * columns + column;
      // The index only grows from here on, so a cell list shorter than rows times columns ends the
      // whole walk.
      if (i >= grid.cells.size()) return;
      paint_cell(grid.cells[i], row, column);
    }
  }
}

// Tries the fan triangles from the first point and takes the first with enough area, so leading
// points in one line are passed over. Its winding decides the normal's sign. Fewer than three
// points give nothing.
std::optional<Vector3> first_polygon_normal(std::span<const Vector3> points) {
  for (std::size_t k = 1; k + 1 < points.size(); ++k) {
    const Vector3 n = cross(points[k] - points[0], points[k + 1] - points[0]);
    const float squared = dot(n, n);
    if (squared > kFloatEpsilon) return n / std::sqrt(squared);
  }
  return std::nullopt;
}

}  // namespace rulka::render
