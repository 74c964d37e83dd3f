#include "rulka/ui/uv/uv_canvas.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <deque>
#include <span>
#include <vector>

#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/uv/uv_boundary_corners.hpp"

namespace rulka::ui {
namespace {

std::uint32_t point_count(const UvCanvasPicture &picture) { return static_cast<std::uint32_t>(picture.points.size()); }

void add_shape(UvCanvasPicture &picture, UvCanvasShape::Kind kind, std::uint32_t first) {
  picture.shapes.push_back({kind, first, point_count(picture) - first});
}

float stroke_width(UvCanvasShape::Kind kind) {
  switch (kind) {
    case UvCanvasShape::Kind::face_outline:
      return 0.8f;
    case UvCanvasShape::Kind::selected_outline:
      return 1.5f;
    case UvCanvasShape::Kind::boundary_edge:
      return 1.0f;
    case UvCanvasShape::Kind::selected_fill:
      return 0.0f;
  }
  return 1.0f;
}

ImU32 shape_color(UvCanvasShape::Kind kind) {
  switch (kind) {
    case UvCanvasShape::Kind::face_outline:
      return kUvFaceOutline;
    case UvCanvasShape::Kind::selected_fill:
      return kUvSelectedFill;
    case UvCanvasShape::Kind::selected_outline:
      return kUvSelectedOutline;
    case UvCanvasShape::Kind::boundary_edge:
      return kUvBoundaryEdge;
  }
  return kUvFaceOutline;
}

}  // namespace

UvCanvasLayout uv_canvas_layout(ImVec2 top_left, float width) {
  UvCanvasLayout layout;
  layout.canvas_min = top_left;
  layout.side = std::max(width, 0.0f);
  layout.square_min = ImVec2(top_left.x + kUvCanvasMargin, top_left.y + kUvCanvasMargin);
  const float inner = std::max(layout.side - 2.0f * kUvCanvasMargin, 0.0f);
  layout.square_size = ImVec2(inner, inner);
  return layout;
}

UvCanvasPicture build_uv_canvas_picture(const UvCanvasLayout &layout, const Mesh &mesh, const UvMap &map,
                                        const IdSet &selected_face_ids) {
  UvCanvasPicture picture;
  const std::size_t face_count = mesh.faces.size();
  const UvFaceCornerBoundaries corners = uv_face_corner_boundaries(mesh, map);

  // Each face's coordinates: its complete map entry, else its own complete
  // uvs, else the default layout (kept alive in `defaults`).
  std::deque<std::vector<Vector2>> defaults;
  std::vector<std::span<const Vector2>> coordinates(face_count);
  std::vector<char> selected(face_count, 0);
  std::size_t point_total = 0;
  std::size_t shape_total = 0;
  for (std::size_t f = 0; f < face_count; ++f) {
    const Face &face = mesh.faces[f];
    const std::size_t n = face.vertex_ids.size();
    if (const auto *entry = corners.map_entries[f]) {
      coordinates[f] = *entry;
    } else if (face.uvs.size() == n) {
      coordinates[f] = face.uvs;
    } else {
      coordinates[f] = defaults.emplace_back(map_default_uv_layout(n));
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (corners.is_boundary(f, i)) {
        point_total += 2;
        shape_total += 1;
      }
    }
    const std::size_t count = coordinates[f].size();
    if (count < 3) continue;
    selected[f] = !selected_face_ids.empty() && selected_face_ids.contains(face.id);
    point_total += count + (selected[f] ? 3 * (count - 2) : 0);
    shape_total += 1 + (selected[f] ? count - 2 : 0);
  }
  picture.points.reserve(point_total);
  picture.shapes.reserve(shape_total);

  // Where each face's outline points start in `picture.points`, so the
  // boundary pass reuses them.
  std::vector<std::uint32_t> first_point(face_count, 0);
  for (std::size_t f = 0; f < face_count; ++f) {
    const std::span<const Vector2> uvs = coordinates[f];
    if (uvs.size() < 3) continue;
    const std::uint32_t first = point_count(picture);
    first_point[f] = first;
    for (const Vector2 uv : uvs) picture.points.push_back(uv_to_screen(layout, uv));
    if (selected[f]) {
      // Fan (p0, pj, pj+1); the triangles reuse the outline's points.
      for (std::size_t j = 1; j + 1 < uvs.size(); ++j) {
        const std::uint32_t fan = point_count(picture);
        picture.points.push_back(picture.points[first]);
        picture.points.push_back(picture.points[first + j]);
        picture.points.push_back(picture.points[first + j + 1]);
        add_shape(picture, UvCanvasShape::Kind::selected_fill, fan);
      }
      picture.shapes.push_back({UvCanvasShape::Kind::selected_outline, first, static_cast<std::uint32_t>(uvs.size())});
    } else {
      add_shape(picture, UvCanvasShape::Kind::face_outline, first);
    }
  }

  // Boundary edges once per face corner holding them, after every face.
  for (std::size_t f = 0; f < face_count; ++f) {
    const std::span<const Vector2> uvs = coordinates[f];
    const std::size_t n = uvs.size();
    if (n != mesh.faces[f].vertex_ids.size()) continue;
    for (std::size_t j = 0; j < n; ++j) {
      if (!corners.is_boundary(f, j)) continue;
      const std::size_t k = (j + 1) % n;
      const ImVec2 from = n >= 3 ? picture.points[first_point[f] + j] : uv_to_screen(layout, uvs[j]);
      const ImVec2 to = n >= 3 ? picture.points[first_point[f] + k] : uv_to_screen(layout, uvs[k]);
      const std::uint32_t first = point_count(picture);
      picture.points.push_back(from);
      picture.points.push_back(to);
      add_shape(picture, UvCanvasShape::Kind::boundary_edge, first);
    }
  }
  return picture;
}

void paint_uv_canvas(const Mesh &mesh, const UvMap &map, const IdSet &selected_face_ids) {
  const UvCanvasLayout layout = uv_canvas_layout(ImGui::GetCursorScreenPos(), ImGui::GetContentRegionAvail().x);
  const ImVec2 canvas_max(layout.canvas_min.x + layout.side, layout.canvas_min.y + layout.side);
  // Hover only: a dummy item reserves the square and takes no clicks.
  ImGui::Dummy(ImVec2(layout.side, layout.side));
  if (layout.side <= 0.0f) return;

  ImDrawList &draw = *ImGui::GetWindowDrawList();
  draw.PushClipRect(layout.canvas_min, canvas_max, true);
  draw.AddRectFilled(layout.canvas_min, canvas_max, kUvCanvasBackground, 6.0f);

  const ImVec2 t = layout.square_min;
  const ImVec2 s = layout.square_size;
  for (int i = 0; i <= 8; ++i) {
    const float f = static_cast<float>(i) / 8.0f;
    draw.AddLine(ImVec2(t.x + f * s.x, t.y), ImVec2(t.x + f * s.x, t.y + s.y), kUvCanvasGrid, 0.5f);
    draw.AddLine(ImVec2(t.x, t.y + f * s.y), ImVec2(t.x + s.x, t.y + f * s.y), kUvCanvasGrid, 0.5f);
  }
  // ImGui centres strokes on the path; half a point in keeps the border
  // inside the square.
  draw.AddRect(ImVec2(t.x + 0.5f, t.y + 0.5f), ImVec2(t.x + s.x - 0.5f, t.y + s.y - 0.5f), kUvCanvasBorder, 0.0f, 0,
               1.0f);

  const UvCanvasPicture picture = build_uv_canvas_picture(layout, mesh, map, selected_face_ids);
  for (const UvCanvasShape &shape : picture.shapes) {
    const ImVec2 *points = picture.points.data() + shape.first;
    const int count = static_cast<int>(shape.count);
    switch (shape.kind) {
      case UvCanvasShape::Kind::selected_fill:
        draw.AddConvexPolyFilled(points, count, shape_color(shape.kind));
        break;
      case UvCanvasShape::Kind::boundary_edge:
        draw.AddLine(points[0], points[1], shape_color(shape.kind), stroke_width(shape.kind));
        break;
      case UvCanvasShape::Kind::face_outline:
      case UvCanvasShape::Kind::selected_outline:
        draw.AddPolyline(points, count, shape_color(shape.kind), ImDrawFlags_Closed, stroke_width(shape.kind));
        break;
    }
  }
  draw.PopClipRect();
}

}  // namespace rulka::ui
