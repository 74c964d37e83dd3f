#include "rulka/ui/uv/uv_canvas.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <unordered_set>

#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/uv/uv_topology.hpp"

namespace rulka::ui {
namespace {

// The boundary set is looked up once per corner of every face; a hashed copy
// keeps that flat for large meshes.
struct EdgeKeyHash {
  std::size_t operator()(const UvEdgeKey &key) const noexcept {
    const IdHash hash;
    return hash(key.first_vertex_id) * 31u ^ hash(key.second_vertex_id);
  }
};
using EdgeKeySet = std::unordered_set<UvEdgeKey, EdgeKeyHash>;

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
  std::vector<Vector2> uvs;
  // Where each face's screen points start in `picture.points` (the outline's
  // points), so the boundary pass does not look the face up again; faces
  // left out of the face pass keep their UVs here instead.
  struct FacePoints {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };
  std::vector<FacePoints> face_points(mesh.faces.size());
  // Quads with a few boundary edges: one growth-free pass for the usual mesh.
  picture.points.reserve(mesh.faces.size() * 6);
  picture.shapes.reserve(mesh.faces.size() * 2);
  std::vector<std::pair<std::size_t, std::vector<Vector2>>> left_out;

  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const Face &face = mesh.faces[f];
    uvs = face_uv_coordinates(map, face);
    if (uvs.size() < 3) {
      left_out.emplace_back(f, uvs);
      continue;
    }
    const std::uint32_t first = point_count(picture);
    face_points[f] = {first, static_cast<std::uint32_t>(uvs.size())};
    for (const Vector2 uv : uvs) picture.points.push_back(uv_to_screen(layout, uv));
    if (selected_face_ids.contains(face.id)) {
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

  const std::set<UvEdgeKey> ordered = collect_uv_boundary_edges(mesh, map);
  if (ordered.empty()) return picture;
  const EdgeKeySet boundary(ordered.begin(), ordered.end());
  std::size_t next_left_out = 0;
  std::vector<ImVec2> screen;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const Face &face = mesh.faces[f];
    screen.clear();
    if (next_left_out < left_out.size() && left_out[next_left_out].first == f) {
      for (const Vector2 uv : left_out[next_left_out].second) screen.push_back(uv_to_screen(layout, uv));
      ++next_left_out;
    } else {
      const FacePoints at = face_points[f];
      screen.assign(picture.points.begin() + at.first, picture.points.begin() + at.first + at.count);
    }
    const std::size_t n = screen.size();
    if (n != face.vertex_ids.size()) continue;
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t k = (j + 1) % n;
      if (!boundary.contains(make_uv_edge_key(face.vertex_ids[j], face.vertex_ids[k]))) continue;
      const std::uint32_t first = point_count(picture);
      picture.points.push_back(screen[j]);
      picture.points.push_back(screen[k]);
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
