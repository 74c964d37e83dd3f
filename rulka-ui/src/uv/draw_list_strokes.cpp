/*
 * Builds antialiased lines, outlines and convex fills by writing vertices and indices straight
 * into an ImDrawList's buffers. A caller asks direct_strokes_supported first, because the writers
 * read the list's shared data without checking it. Each writer reserves the exact number of
 * vertices and indices, fills them through the list's raw write pointers, and finally moves the
 * current vertex index past them. The scratch vector belongs to the caller and only saves
 * allocations between calls; its old contents are overwritten.
 */
#include "rulka/ui/uv/draw_list_strokes.hpp"

#include <imgui_internal.h>

#include <algorithm>

// Notation (as in ImGui's imgui_draw.cpp, which these functions follow step
// for step so every float comes out the same):
//   n[i]   unit normal of segment i -> i + 1 (dy, -dx)
//   dm     the mean of the two normals at a point, scaled so the fringe keeps
//          its width at sharp corners (at most 10x)
//   idx1/2 first vertex of the point a segment starts / ends at
namespace rulka::ui {
namespace {

// Segment normalisation as ImGui does it, through ImRsqrt.
void normalize_over_zero(float &x, float &y) {
  const float d2 = x * x + y * y;
  // Two equal points give a zero vector, which stays zero instead of being divided by its length.
  if (d2 > 0.0f) {
    const float inv_len = ImRsqrt(d2);
    x *= inv_len;
    y *= inv_len;
  }
}

void fix_normal(float &x, float &y) {
  const float d2 = x * x + y * y;
  // Divides the mean normal by its squared length, which gives the mitre. At a right angle the
  // normals (1, 0) and (0, 1) average to (0.5, 0.5); d2 is 0.5, the factor 2, and the result (1,
  // 1) reaches the corner of the offset lines. Where the path doubles back the normals nearly
  // cancel, and the mean is left as it is.
  if (d2 > 0.000001f) {
    float inv_len2 = 1.0f / d2;
    if (inv_len2 > 100.0f) inv_len2 = 100.0f;
    x *= inv_len2;
    y *= inv_len2;
  }
}

ImVec2 plus(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }
ImVec2 minus(ImVec2 a, ImVec2 b) { return ImVec2(a.x - b.x, a.y - b.y); }
ImVec2 scaled(ImVec2 a, float f) { return ImVec2(a.x * f, a.y * f); }

void put_vertex(ImDrawList &draw, ImVec2 pos, ImVec2 uv, ImU32 col) {
  draw._VtxWritePtr->pos = pos;
  draw._VtxWritePtr->uv = uv;
  draw._VtxWritePtr->col = col;
  ++draw._VtxWritePtr;
}

// Takes absolute vertex numbers, not offsets within the shape. The number of indices written over
// a whole shape must match what PrimReserve was told.
void put_indices(ImDrawList &draw, std::initializer_list<unsigned int> indices) {
  for (const unsigned int index : indices) *draw._IdxWritePtr++ = static_cast<ImDrawIdx>(index);
}

}  // namespace

bool direct_strokes_supported(const ImDrawList &draw) {
  const ImDrawListFlags needed =
      ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex | ImDrawListFlags_AntiAliasedFill;
  // The fringe scale must be exactly 1, since the stroke code clamps widths to 1 and counts on
  // width 1 being in the line texture.
  return (draw.Flags & needed) == needed && draw._FringeScale == 1.0f && draw._Data != nullptr &&
         draw._Data->TexUvLines != nullptr;
}

void write_polyline(ImDrawList &draw, const ImVec2 *points, int count, ImU32 col, bool closed, float thickness,
                    std::vector<ImVec2> &scratch) {
  // Also protects the copy of normals[count - 2] below.
  if (count < 2) return;
  const ImVec2 opaque_uv = draw._Data->TexUvWhitePixel;
  const int segments = closed ? count : count - 1;
  [[maybe_unused]] const bool thick_line = thickness > draw._FringeScale;
  const float aa_size = draw._FringeScale;
  const ImU32 col_trans = col & ~IM_COL32_A_MASK;
  // Widths under 1 are drawn 1 wide in the full colour. So 0.8 becomes 1 and takes the texture
  // path, while 1.5 has a fraction left over and takes the four-vertex path.
  thickness = std::max(thickness, 1.0f);
  const int integer_thickness = static_cast<int>(thickness);
  const float fractional_thickness = thickness - static_cast<float>(integer_thickness);
  const bool use_texture = integer_thickness < IM_DRAWLIST_TEX_LINES_WIDTH_MAX && fractional_thickness <= 0.00001f;
  // Thin lines without the texture need a third vertex per point; the
  // supported settings never get there (thin means 1 wide, which is baked).
  IM_ASSERT(use_texture || thick_line);
  const int per_point = use_texture ? 2 : 4;
  // A closed outline of 4 points needs 24 indices and 8 vertices with the texture, or 72 and 16
  // without it.
  draw.PrimReserve(use_texture ? segments * 6 : segments * 18, count * per_point);

  // Normals first, then the offset points; `points_out` holds per_point
  // positions per point.
  scratch.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(1 + per_point));
  ImVec2 *normals = scratch.data();
  ImVec2 *points_out = normals + count;
  for (int i1 = 0; i1 < segments; ++i1) {
    const int i2 = (i1 + 1) == count ? 0 : i1 + 1;
    float dx = points[i2].x - points[i1].x;
    float dy = points[i2].y - points[i1].y;
    normalize_over_zero(dx, dy);
    normals[i1] = ImVec2(dy, -dx);
  }
  // The last point of an open line starts no segment, so it borrows the normal of the one that
  // ends there.
  if (!closed) normals[count - 1] = normals[count - 2];

  // Read after PrimReserve, which can restart the numbering at 0 when 16-bit indices would run
  // out.
  const unsigned int first = draw._VtxCurrentIdx;
  if (use_texture) {
    const float half_draw_size = thickness * 0.5f + 1.0f;
    if (!closed) {
      const int last = count - 1;
      // The loop below writes only the end point of each segment, so an open line's first point
      // has to be set here.
      points_out[0] = plus(points[0], scaled(normals[0], half_draw_size));
      points_out[1] = minus(points[0], scaled(normals[0], half_draw_size));
      points_out[last * 2 + 0] = plus(points[last], scaled(normals[last], half_draw_size));
      points_out[last * 2 + 1] = minus(points[last], scaled(normals[last], half_draw_size));
    }
    unsigned int idx1 = first;
    for (int i1 = 0; i1 < segments; ++i1) {
      const int i2 = (i1 + 1) == count ? 0 : i1 + 1;
      // The closing segment reuses the first point's vertices. With first at 100 and 4 points,
      // idx1 runs 100, 102, 104, 106 and the last idx2 is 100 again.
      const unsigned int idx2 = (i1 + 1) == count ? first : idx1 + 2;
      float dm_x = (normals[i1].x + normals[i2].x) * 0.5f;
      float dm_y = (normals[i1].y + normals[i2].y) * 0.5f;
      fix_normal(dm_x, dm_y);
      dm_x *= half_draw_size;
      dm_y *= half_draw_size;
      points_out[i2 * 2 + 0] = ImVec2(points[i2].x + dm_x, points[i2].y + dm_y);
      points_out[i2 * 2 + 1] = ImVec2(points[i2].x - dm_x, points[i2].y - dm_y);
      put_indices(draw, {idx2 + 0, idx1 + 0, idx1 + 1, idx2 + 1, idx1 + 1, idx2 + 0});
      idx1 = idx2;
    }
    const ImVec4 tex_uvs = draw._Data->TexUvLines[integer_thickness];
    const ImVec2 tex_uv0(tex_uvs.x, tex_uvs.y);
    const ImVec2 tex_uv1(tex_uvs.z, tex_uvs.w);
    for (int i = 0; i < count; ++i) {
      put_vertex(draw, points_out[i * 2 + 0], tex_uv0, col);
      put_vertex(draw, points_out[i * 2 + 1], tex_uv1, col);
    }
  } else {
    // Half the solid core. At thickness 1.5 this is 0.25, and the clear outer edge lies at 1.25.
    const float half_inner = (thickness - aa_size) * 0.5f;
    if (!closed) {
      const int last = count - 1;
      for (const int p : {0, last}) {
        points_out[p * 4 + 0] = plus(points[p], scaled(normals[p], half_inner + aa_size));
        points_out[p * 4 + 1] = plus(points[p], scaled(normals[p], half_inner));
        points_out[p * 4 + 2] = minus(points[p], scaled(normals[p], half_inner));
        points_out[p * 4 + 3] = minus(points[p], scaled(normals[p], half_inner + aa_size));
      }
    }
    unsigned int idx1 = first;
    for (int i1 = 0; i1 < segments; ++i1) {
      const int i2 = (i1 + 1) == count ? 0 : i1 + 1;
      const unsigned int idx2 = (i1 + 1) == count ? first : idx1 + 4;
      float dm_x = (normals[i1].x + normals[i2].x) * 0.5f;
      float dm_y = (normals[i1].y + normals[i2].y) * 0.5f;
      fix_normal(dm_x, dm_y);
      const float dm_out_x = dm_x * (half_inner + aa_size);
      const float dm_out_y = dm_y * (half_inner + aa_size);
      const float dm_in_x = dm_x * half_inner;
      const float dm_in_y = dm_y * half_inner;
      ImVec2 *out = &points_out[i2 * 4];
      out[0] = ImVec2(points[i2].x + dm_out_x, points[i2].y + dm_out_y);
      out[1] = ImVec2(points[i2].x + dm_in_x, points[i2].y + dm_in_y);
      out[2] = ImVec2(points[i2].x - dm_in_x, points[i2].y - dm_in_y);
      out[3] = ImVec2(points[i2].x - dm_out_x, points[i2].y - dm_out_y);
      // Six triangles per segment: two for the solid core between vertices 1 and 2, then two for
      // the fringe on either side.
      put_indices(draw, {idx2 + 1, idx1 + 1, idx1 + 2, idx1 + 2, idx2 + 2, idx2 + 1, idx2 + 1, idx1 + 1, idx1 + 0,
                         idx1 + 0, idx2 + 0, idx2 + 1, idx2 + 2, idx1 + 2, idx1 + 3, idx1 + 3, idx2 + 3, idx2 + 2});
      idx1 = idx2;
    }
    for (int i = 0; i < count; ++i) {
      put_vertex(draw, points_out[i * 4 + 0], opaque_uv, col_trans);
      put_vertex(draw, points_out[i * 4 + 1], opaque_uv, col);
      put_vertex(draw, points_out[i * 4 + 2], opaque_uv, col);
      put_vertex(draw, points_out[i * 4 + 3], opaque_uv, col_trans);
    }
  }
  // PrimReserve does not advance this index; without the step the next shape would point at these
  // vertices.
  draw._VtxCurrentIdx += static_cast<unsigned int>(count * per_point);
}

void write_line(ImDrawList &draw, ImVec2 from, ImVec2 to, ImU32 col, float thickness, std::vector<ImVec2> &scratch) {
  if ((col & IM_COL32_A_MASK) == 0) return;
  // Shifts both ends by half a pixel, as ImGui's AddLine does, so direct and ordinary lines land
  // on the same spot.
  const ImVec2 points[2] = {plus(from, ImVec2(0.5f, 0.5f)), plus(to, ImVec2(0.5f, 0.5f))};
  write_polyline(draw, points, 2, col, false, thickness, scratch);
}

void write_convex_fill(ImDrawList &draw, const ImVec2 *points, int count, ImU32 col, std::vector<ImVec2> &scratch) {
  if (count < 3) return;
  const ImVec2 uv = draw._Data->TexUvWhitePixel;
  const float aa_size = draw._FringeScale;
  const ImU32 col_trans = col & ~IM_COL32_A_MASK;
  // A triangle takes 3 indices for its fill and 18 for its fringe, with 6 vertices.
  draw.PrimReserve((count - 2) * 3 + count * 6, count * 2);

  const unsigned int inner = draw._VtxCurrentIdx;
  // Inner and outer vertices alternate, so point i has its inner one at inner + 2i and its outer
  // one right after.
  const unsigned int outer = draw._VtxCurrentIdx + 1;
  for (int i = 2; i < count; ++i) {
    put_indices(
        draw, {inner, inner + ((static_cast<unsigned int>(i) - 1) << 1), inner + (static_cast<unsigned int>(i) << 1)});
  }
  scratch.resize(static_cast<std::size_t>(count));
  ImVec2 *normals = scratch.data();
  // i0 trails i1 by one point, beginning with the closing edge from the last point to the first.
  for (int i0 = count - 1, i1 = 0; i1 < count; i0 = i1++) {
    float dx = points[i1].x - points[i0].x;
    float dy = points[i1].y - points[i0].y;
    normalize_over_zero(dx, dy);
    normals[i0] = ImVec2(dy, -dx);
  }
  for (int i0 = count - 1, i1 = 0; i1 < count; i0 = i1++) {
    float dm_x = (normals[i0].x + normals[i1].x) * 0.5f;
    float dm_y = (normals[i0].y + normals[i1].y) * 0.5f;
    fix_normal(dm_x, dm_y);
    // Half the fringe lies on each side of the edge, 0.5 in and 0.5 out. The normals point outward
    // when the points run clockwise on screen.
    dm_x *= aa_size * 0.5f;
    dm_y *= aa_size * 0.5f;
    put_vertex(draw, ImVec2(points[i1].x - dm_x, points[i1].y - dm_y), uv, col);
    put_vertex(draw, ImVec2(points[i1].x + dm_x, points[i1].y + dm_y), uv, col_trans);
    const unsigned int u0 = static_cast<unsigned int>(i0) << 1;
    const unsigned int u1 = static_cast<unsigned int>(i1) << 1;
    put_indices(draw, {inner + u1, inner + u0, outer + u0, outer + u0, outer + u1, inner + u1});
  }
  draw._VtxCurrentIdx += static_cast<unsigned int>(count * 2);
}

}  // namespace rulka::ui
