#include "rulka/ui/uv/uv_canvas.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <span>
#include <vector>

#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/uv/uv_boundary_corners.hpp"
#include "rulka/ui/uv/draw_list_strokes.hpp"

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

namespace {

// A UV point relative to the UV square's top-left corner: uv_to_screen less
// the final addition of the corner, so adding the corner later gives the
// same float.
ImVec2 uv_offset(ImVec2 square_size, Vector2 uv) { return ImVec2(uv.x * square_size.x, (1.0f - uv.y) * square_size.y); }

// The picture with points relative to the UV square's top-left; `picture`
// keeps its capacity.
void build_relative_picture(UvCanvasPicture &picture, ImVec2 square_size, const Mesh &mesh, const UvMap &map,
                            const IdSet &selected_face_ids) {
  picture.points.clear();
  picture.shapes.clear();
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
    for (const Vector2 uv : uvs) picture.points.push_back(uv_offset(square_size, uv));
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
      const ImVec2 from = n >= 3 ? picture.points[first_point[f] + j] : uv_offset(square_size, uvs[j]);
      const ImVec2 to = n >= 3 ? picture.points[first_point[f] + k] : uv_offset(square_size, uvs[k]);
      const std::uint32_t first = point_count(picture);
      picture.points.push_back(from);
      picture.points.push_back(to);
      add_shape(picture, UvCanvasShape::Kind::boundary_edge, first);
    }
  }
}

}  // namespace

UvCanvasPicture build_uv_canvas_picture(const UvCanvasLayout &layout, const Mesh &mesh, const UvMap &map,
                                        const IdSet &selected_face_ids) {
  UvCanvasPicture picture;
  build_relative_picture(picture, layout.square_size, mesh, map, selected_face_ids);
  for (ImVec2 &point : picture.points) point = ImVec2(layout.square_min.x + point.x, layout.square_min.y + point.y);
  return picture;
}

namespace {

std::uint64_t mix_id(const Uuid &id, std::uint64_t salt) {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  std::memcpy(&lo, id.bytes.data(), 8);
  std::memcpy(&hi, id.bytes.data() + 8, 8);
  std::uint64_t z = lo ^ (hi * 0x9E3779B97F4A7C15ull) ^ salt;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // A second round on the high half too, so two ids differing only there
  // never cancel in the sums.
  z ^= hi + salt;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  return z ^ (z >> 29);
}

UvCanvasCache::Key canvas_key(std::uint64_t revision, const Uuid &object_id, const Mesh &mesh, const UvMap &map,
                              const IdSet &selected_face_ids, float square_side) {
  UvCanvasCache::Key key;
  key.revision = revision;
  key.object_id = object_id;
  key.map_id = map.id;
  key.faces = mesh.faces.size();
  key.map_entries = map.face_coordinates.size();
  key.seams = map.seam_edges.size();
  key.selected = selected_face_ids.size();
  // Sums do not depend on the set's iteration order.
  for (const Uuid &id : selected_face_ids) {
    key.selection_digest[0] += mix_id(id, 0x243F6A8885A308D3ull);
    key.selection_digest[1] += mix_id(id, 0x13198A2E03707344ull);
  }
  key.square_side = square_side;
  return key;
}

// The kept picture, moved to the square's top-left `t`, as ImGui calls or
// written straight into the list when it runs with the usual settings.
void draw_picture(ImDrawList &draw, UvCanvasCache &cache, ImVec2 t) {
  const UvCanvasPicture &picture = cache.picture;
  const bool direct = direct_strokes_supported(draw);
  std::vector<ImVec2> &scratch = cache.scratch;
  ImVec2 placed[3];
  std::vector<ImVec2> outline;
  for (const UvCanvasShape &shape : picture.shapes) {
    const ImVec2 *relative = picture.points.data() + shape.first;
    const int count = static_cast<int>(shape.count);
    const ImU32 color = shape_color(shape.kind);
    const float width = stroke_width(shape.kind);
    switch (shape.kind) {
      case UvCanvasShape::Kind::selected_fill:
        for (int i = 0; i < 3; ++i) placed[i] = ImVec2(t.x + relative[i].x, t.y + relative[i].y);
        if (direct) {
          write_convex_fill(draw, placed, 3, color, scratch);
        } else {
          draw.AddConvexPolyFilled(placed, 3, color);
        }
        break;
      case UvCanvasShape::Kind::boundary_edge:
        for (int i = 0; i < 2; ++i) placed[i] = ImVec2(t.x + relative[i].x, t.y + relative[i].y);
        if (direct) {
          write_line(draw, placed[0], placed[1], color, width, scratch);
        } else {
          draw.AddLine(placed[0], placed[1], color, width);
        }
        break;
      case UvCanvasShape::Kind::face_outline:
      case UvCanvasShape::Kind::selected_outline:
        outline.resize(shape.count);
        for (int i = 0; i < count; ++i) outline[i] = ImVec2(t.x + relative[i].x, t.y + relative[i].y);
        if (direct) {
          write_polyline(draw, outline.data(), count, color, true, width, scratch);
        } else {
          draw.AddPolyline(outline.data(), count, color, ImDrawFlags_Closed, width);
        }
        break;
    }
  }
}

}  // namespace

void paint_uv_canvas(UvCanvasCache &cache, std::uint64_t revision, const Uuid &object_id, const Mesh &mesh,
                     const UvMap &map, const IdSet &selected_face_ids) {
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

  const UvCanvasCache::Key key = canvas_key(revision, object_id, mesh, map, selected_face_ids, s.x);
  if (cache.key != key) {
    build_relative_picture(cache.picture, s, mesh, map, selected_face_ids);
    cache.key = key;
    ++cache.generation;
  }
  draw_picture(draw, cache, t);
  draw.PopClipRect();
}

}  // namespace rulka::ui
