#include "rulka/ui/uv/uv_canvas.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "rulka/base/prefetch.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/ui/uv/draw_list_strokes.hpp"

namespace rulka::ui {
namespace {

float stroke_width(UvCanvasShape::Kind kind) {
  switch (kind) {
    case UvCanvasShape::Kind::face_outline: return 0.8f;
    case UvCanvasShape::Kind::selected_outline: return 1.5f;
    case UvCanvasShape::Kind::boundary_edge: return 1.0f;
    case UvCanvasShape::Kind::selected_fill: return 0.0f;
  }
  return 1.0f;
}

ImU32 shape_color(UvCanvasShape::Kind kind) {
  switch (kind) {
    case UvCanvasShape::Kind::face_outline: return kUvFaceOutline;
    case UvCanvasShape::Kind::selected_fill: return kUvSelectedFill;
    case UvCanvasShape::Kind::selected_outline: return kUvSelectedOutline;
    case UvCanvasShape::Kind::boundary_edge: return kUvBoundaryEdge;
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

// Each face's points and the boundary segments, relative to the square.
// A face's coordinates are its complete map entry, else its own complete
// uvs, else the default layout; a face whose point count differs from its
// corner count draws no boundary edges.
void build_geometry(UvCanvasCache &cache, ImVec2 square_size, const Mesh &mesh, const UvMap &map) {
  const std::size_t face_count = mesh.faces.size();
  UvFaceCornerBoundaries &corners = cache.corners;
  uv_face_corner_boundaries(mesh, map, corners);
  cache.face_points.clear();
  cache.boundary_points.clear();
  cache.face_first.resize(face_count + 1);
  cache.face_points.reserve(corners.face_start.back());
  std::vector<Vector2> fallback;
  for (std::size_t f = 0; f < face_count; ++f) {
    // The corner count comes from the offsets, so a face with a map entry
    // is not read again. The entries are heap blocks of their own: load a
    // few faces ahead.
    const std::size_t n = corners.face_start[f + 1] - corners.face_start[f];
    if (f + 16 < face_count && corners.entry_points[f + 16]) prefetch_for_read(corners.entry_points[f + 16]);
    std::span<const Vector2> uvs;
    if (const Vector2 *entry = corners.entry_points[f]) {
      uvs = std::span<const Vector2>(entry, n);
    } else if (const Face &face = mesh.faces[f]; face.uvs.size() == n) {
      uvs = face.uvs;
    } else {
      fallback = map_default_uv_layout(n);
      uvs = fallback;
    }
    const std::size_t first = cache.face_points.size();
    cache.face_first[f] = static_cast<std::uint32_t>(first);
    for (const Vector2 uv : uvs) cache.face_points.push_back(uv_offset(square_size, uv));
    if (uvs.size() != n) continue;
    const char *boundary = corners.boundary.data() + corners.face_start[f];
    for (std::size_t j = 0; j < n; ++j) {
      if (!boundary[j]) continue;
      cache.boundary_points.push_back(cache.face_points[first + j]);
      cache.boundary_points.push_back(cache.face_points[first + (j + 1 == n ? 0 : j + 1)]);
    }
  }
  cache.face_first[face_count] = static_cast<std::uint32_t>(cache.face_points.size());
}

// Which faces draw as selected; faces with fewer than three points draw not
// at all. Every face holding a selected id is selected (ids may repeat), so
// the faces' ids (as of the last geometry rebuild) are looked up in a table
// of the selected ones.
void mark_selection(UvCanvasCache &cache, const IdSet &selected_face_ids) {
  const std::size_t face_count = cache.face_first.size() - 1;
  cache.selected.assign(face_count, 0);
  if (selected_face_ids.empty()) return;
  std::size_t capacity = 16;
  while (capacity < selected_face_ids.size() * 2) capacity *= 2;
  std::vector<UvCanvasCache::SelectedSlot> &table = cache.selected_ids;
  table.assign(capacity, UvCanvasCache::SelectedSlot{});
  const std::size_t mask = capacity - 1;
  const std::uint64_t seed = table_seed();
  for (const Uuid &id : selected_face_ids) {
    std::size_t i = static_cast<std::size_t>(table_hash(seed, id)) & mask;
    while (table[i].used) i = (i + 1) & mask;
    std::memcpy(&table[i].low, id.bytes.data(), 8);
    std::memcpy(&table[i].high, id.bytes.data() + 8, 8);
    table[i].used = 1;
  }
  const std::vector<Uuid> &face_ids = cache.corners.work.face_ids;
  for (std::size_t f = 0; f < face_count; ++f) {
    if (cache.face_first[f + 1] - cache.face_first[f] < 3) continue;
    const Uuid &id = face_ids[f];
    std::uint64_t low = 0, high = 0;
    std::memcpy(&low, id.bytes.data(), 8);
    std::memcpy(&high, id.bytes.data() + 8, 8);
    for (std::size_t i = static_cast<std::size_t>(table_hash(seed, id)) & mask; table[i].used; i = (i + 1) & mask) {
      if (table[i].low == low && table[i].high == high) {
        cache.selected[f] = 1;
        break;
      }
    }
  }
}

// The shapes in drawing order: faces in mesh order (a selected face as its
// fan triangles (p0, pj, pj+1) then its outline), then the boundary edges.
template <class Visit>
void for_each_shape(const UvCanvasCache &cache, Visit &&visit) {
  for (std::size_t f = 0; f < cache.selected.size(); ++f) {
    const std::uint32_t count = cache.face_first[f + 1] - cache.face_first[f];
    if (count < 3) continue;
    const ImVec2 *points = cache.face_points.data() + cache.face_first[f];
    if (cache.selected[f]) {
      for (std::uint32_t j = 1; j + 1 < count; ++j) {
        const ImVec2 fan[3] = {points[0], points[j], points[j + 1]};
        visit(UvCanvasShape::Kind::selected_fill, fan, 3u);
      }
      visit(UvCanvasShape::Kind::selected_outline, points, count);
    } else {
      visit(UvCanvasShape::Kind::face_outline, points, count);
    }
  }
  for (std::size_t i = 0; i + 1 < cache.boundary_points.size(); i += 2) {
    visit(UvCanvasShape::Kind::boundary_edge, cache.boundary_points.data() + i, 2u);
  }
}

}  // namespace

UvCanvasPicture build_uv_canvas_picture(const UvCanvasLayout &layout, const Mesh &mesh, const UvMap &map,
                                        const IdSet &selected_face_ids) {
  UvCanvasCache parts;
  build_geometry(parts, layout.square_size, mesh, map);
  mark_selection(parts, selected_face_ids);
  UvCanvasPicture picture;
  const ImVec2 t = layout.square_min;
  for_each_shape(parts, [&](UvCanvasShape::Kind kind, const ImVec2 *points, std::uint32_t count) {
    const std::uint32_t first = static_cast<std::uint32_t>(picture.points.size());
    for (std::uint32_t i = 0; i < count; ++i) picture.points.push_back(ImVec2(t.x + points[i].x, t.y + points[i].y));
    picture.shapes.push_back({kind, first, count});
  });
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
  // The high half goes in a second time, so ids that differ only there
  // still differ across the whole word.
  z ^= hi + salt;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  return z ^ (z >> 29);
}

UvCanvasCache::GeometryKey geometry_key(std::uint64_t revision, const Uuid &object_id, const Mesh &mesh,
                                        const UvMap &map, float square_side) {
  UvCanvasCache::GeometryKey key;
  key.revision = revision;
  key.object_id = object_id;
  key.map_id = map.id;
  key.faces = mesh.faces.size();
  key.map_entries = map.face_coordinates.size();
  key.seams = map.seam_edges.size();
  key.square_side = square_side;
  return key;
}

UvCanvasCache::SelectionKey selection_key(const IdSet &selected_face_ids) {
  UvCanvasCache::SelectionKey key;
  key.selected = selected_face_ids.size();
  // Sums do not depend on the set's iteration order.
  for (const Uuid &id : selected_face_ids) {
    key.digest[0] += mix_id(id, 0x243F6A8885A308D3ull);
    key.digest[1] += mix_id(id, 0x13198A2E03707344ull);
  }
  return key;
}

// The kept shapes moved to the square's top-left `t`, written straight into
// the list when it runs with the usual settings, else through ImGui's calls.
void draw_shapes(ImDrawList &draw, UvCanvasCache &cache, ImVec2 t) {
  const bool direct = direct_strokes_supported(draw);
  std::vector<ImVec2> &scratch = cache.scratch;
  std::vector<ImVec2> placed;
  for_each_shape(cache, [&](UvCanvasShape::Kind kind, const ImVec2 *points, std::uint32_t count) {
    placed.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) placed[i] = ImVec2(t.x + points[i].x, t.y + points[i].y);
    const int n = static_cast<int>(count);
    const ImU32 color = shape_color(kind);
    const float width = stroke_width(kind);
    switch (kind) {
      case UvCanvasShape::Kind::selected_fill:
        if (direct) {
          write_convex_fill(draw, placed.data(), n, color, scratch);
        } else {
          draw.AddConvexPolyFilled(placed.data(), n, color);
        }
        break;
      case UvCanvasShape::Kind::boundary_edge:
        if (direct) {
          write_line(draw, placed[0], placed[1], color, width, scratch);
        } else {
          draw.AddLine(placed[0], placed[1], color, width);
        }
        break;
      case UvCanvasShape::Kind::face_outline:
      case UvCanvasShape::Kind::selected_outline:
        if (direct) {
          write_polyline(draw, placed.data(), n, color, true, width, scratch);
        } else {
          draw.AddPolyline(placed.data(), n, color, ImDrawFlags_Closed, width);
        }
        break;
    }
  });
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

  // A new selection keeps the geometry. New geometry keeps the selection
  // flags while the faces' ids and corners are the ones they were marked on
  // (every face draws one point per corner): an edit of the map or of
  // vertex positions renumbers nothing.
  const UvCanvasCache::GeometryKey geometry = geometry_key(revision, object_id, mesh, map, s.x);
  bool rebuilt = false;
  if (cache.geometry_key != geometry) {
    build_geometry(cache, s, mesh, map);
    cache.geometry_key = geometry;
    if (cache.corners.work.numberings != cache.selection_numbering) cache.selection_key.reset();
    rebuilt = true;
  }
  const UvCanvasCache::SelectionKey selection = selection_key(selected_face_ids);
  if (cache.selection_key != selection) {
    mark_selection(cache, selected_face_ids);
    cache.selection_key = selection;
    cache.selection_numbering = cache.corners.work.numberings;
    rebuilt = true;
  }
  if (rebuilt) ++cache.generation;
  draw_shapes(draw, cache, t);
  draw.PopClipRect();
}

}  // namespace rulka::ui
