/*
 * Keeps material paint as a grid of texels, each holding an index into the atlas's list of
 * material ids or a marker for no material. The painting functions turn UV positions into texels
 * and write indices, held back where asked by a clip that shields neighbouring islands. Other
 * functions fill an atlas from the faces' paint grids, carry it over to another UV map, wipe it
 * under chosen faces or renumber its materials. Row 0 lies at v = 1 throughout. Before an atlas is
 * made for a workspace, the active UV map is checked and laid out afresh unless its faces lie
 * apart, since faces that share texels would share paint.
 */
#include "rulka/core/uv/material_atlas.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "mesh/id_index.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/uv/uv_projection.hpp"
#include "uv/atlas_raster.hpp"

namespace rulka {

namespace uv_detail {

std::uint32_t saturating_u32(float value) {
  if (!(value > 0.0f)) return 0;  // negative and NaN
  // Casting a float that the target type can't hold is undefined, so everything from here up,
  // infinity included, becomes the maximum. Callers then bring the result into range with
  // std::min.
  if (value >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

// In a 4 x 4 atlas u = 0.3, v = 0.9 gives column 1 (from 1.2), row 0 (from 0.4) and so position 1.
// At u = 1 the product is 4, one past the last column, and is held to 3.
std::optional<std::size_t> atlas_texel_position(const MaterialAtlas& atlas, float u, float v) {
  if (atlas.width == 0 || atlas.height == 0) return std::nullopt;
  const std::uint32_t column = std::min(saturating_u32(u * static_cast<float>(atlas.width)), atlas.width - 1);
  const std::uint32_t row = std::min(saturating_u32((1.0f - v) * static_cast<float>(atlas.height)), atlas.height - 1);
  const std::size_t position = static_cast<std::size_t>(row) * atlas.width + column;
  if (position >= atlas.texels.size()) return std::nullopt;
  return position;
}

// For an atlas without width or height the limits wrap round here, but the called function returns
// before it uses them.
void for_each_covered_texel_centre(const MaterialAtlas& atlas, std::span<const Vector2> corners,
                                   const TexelCentreVisitor& visit) {
  for_each_covered_texel_centre_within(atlas, corners, {0, atlas.width - 1, 0, atlas.height - 1}, visit);
}

// Splits the polygon into a fan of triangles around corner 0 and calls visit with each covered
// texel centre, the fan index k and the weights of corners 0, k and k + 1. The limits in `within`
// are first x, last x, first y, last y, all inclusive, with y counted up from v = 0 and not as an
// atlas row. A centre on the line between two triangles can be visited twice, so a visitor must
// give the same result when repeated.
void for_each_covered_texel_centre_within(const MaterialAtlas& atlas, std::span<const Vector2> corners,
                                          const std::array<std::uint32_t, 4>& within, const TexelCentreVisitor& visit) {
  if (corners.size() < 3 || atlas.width == 0 || atlas.height == 0) return;
  const float width = static_cast<float>(atlas.width);
  const float height = static_cast<float>(atlas.height);
  const Vector2 a = corners[0];
  for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
    const Vector2 b = corners[k];
    const Vector2 c = corners[k + 1];
    float min_u = 0, min_v = 0, max_u = 0, max_v = 0;
    bool any = false;
    for (const Vector2& p : {a, b, c}) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      if (!any) {
        min_u = max_u = p.x;
        min_v = max_v = p.y;
        any = true;
      } else {
        min_u = std::min(min_u, p.x);
        max_u = std::max(max_u, p.x);
        min_v = std::min(min_v, p.y);
        max_v = std::max(max_v, p.y);
      }
    }
    if (!any || min_v > 1.0f || min_u > 1.0f || max_u < 0.0f || max_v < 0.0f) continue;
    // Rounded down here and up for the far end, so the box may hold texels outside the triangle;
    // the weights decide.
    const std::uint32_t x0 = std::max(saturating_u32(std::floor(std::max(min_u, 0.0f) * width)), within[0]);
    const std::uint32_t x1 =
        std::min({saturating_u32(std::ceil(std::max(max_u, 0.0f) * width)), atlas.width - 1, within[1]});
    const std::uint32_t y0 = std::max(saturating_u32(std::floor(std::max(min_v, 0.0f) * height)), within[2]);
    const std::uint32_t y1 =
        std::min({saturating_u32(std::ceil(std::max(max_v, 0.0f) * height)), atlas.height - 1, within[3]});
    if (x0 > x1 || y0 > y1) continue;
    // Twice the signed area of the triangle, negative for one of the two windings.
    const float d = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    // Written as a negated comparison so that NaN is skipped too, along with slivers whose tiny
    // area would spoil the divisions below.
    if (!(std::fabs(d) > 1e-7f)) continue;
    for (std::uint32_t y = y0; y <= y1; ++y) {
      const float cv = (static_cast<float>(y) + 0.5f) / height;
      for (std::uint32_t x = x0; x <= x1; ++x) {
        const float cu = (static_cast<float>(x) + 0.5f) / width;
        // Each weight is the area of the triangle opposite its corner over the whole. The sign of
        // d cancels, so weights inside are positive for either winding. For (0, 0), (1, 0), (0, 1)
        // and the centre (0.25, 0.25) they are 0.5, 0.25 and 0.25.
        const float w0 = ((b.x - cu) * (c.y - cv) - (b.y - cv) * (c.x - cu)) / d;
        const float wk = ((c.x - cu) * (a.y - cv) - (c.y - cv) * (a.x - cu)) / d;
        const float wk1 = 1.0f - w0 - wk;
        // The small allowance keeps centres that lie on a side from being lost to rounding, which
        // would leave unpainted gaps between neighbouring triangles.
        if (!(w0 >= -1e-4f && wk >= -1e-4f && wk1 >= -1e-4f)) continue;
        visit(Vector2{cu, cv}, k, std::array<float, 3>{w0, wk, wk1});
      }
    }
  }
}

}  // namespace uv_detail

using uv_detail::atlas_texel_position;
using uv_detail::saturating_u32;

namespace {

// Min u, min v, max u, max v over the finite corners; none without one.
std::optional<std::array<float, 4>> finite_uv_bounds(std::span<const Vector2> corners) {
  std::optional<std::array<float, 4>> bounds;
  for (const Vector2& p : corners) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    if (!bounds) {
      // The first finite corner sets both ends, so no made-up start value such as 0 can widen the
      // bounds.
      bounds = std::array<float, 4>{p.x, p.y, p.x, p.y};
      continue;
    }
    auto& [min_u, min_v, max_u, max_v] = *bounds;
    min_u = std::min(min_u, p.x);
    min_v = std::min(min_v, p.y);
    max_u = std::max(max_u, p.x);
    max_v = std::max(max_v, p.y);
  }
  return bounds;
}

// One use of an edge by a face near the brush, with the face's UVs at the
// key's two vertices.
struct EdgeUse {
  UvEdgeKey key;
  std::uint32_t face = 0;  // among the near faces
  // Held in the key's order and not the face's, so two faces that walk the edge in opposite
  // directions can be compared end by end.
  Vector2 first_uv, second_uv;
};

// NaN fails both comparisons, so a corner without a finite coordinate never joins two faces.
bool same_uv(Vector2 a, Vector2 b) { return std::abs(a.x - b.x) <= 1e-5f && std::abs(a.y - b.y) <= 1e-5f; }

// Finds the representative of a joined set and shortens the chain on the way, which is why it
// writes to parent. With the chain 3, 2, 1, 0, a call for 3 points 3 at 1, steps to 1 and ends at
// 0.
std::uint32_t island_root(std::vector<std::uint32_t>& parent, std::uint32_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// A side is never 0, so `side - 1` can't wrap for atlases made here.
std::uint32_t clamp_side(std::uint32_t side) { return side == 0 ? 1 : std::min(side, kMaxAtlasSide); }

bool in_unit_interval(float value) { return std::isfinite(value) && value >= 0.0f && value <= 1.0f; }

// Reads a texel as a usable index. The marker for no material and an index beyond the id list both
// come back as none, so callers may index material_ids with the result unchecked.
std::optional<std::uint16_t> stored_index(const MaterialAtlas& atlas, std::size_t position) {
  if (position >= atlas.texels.size()) return std::nullopt;
  const std::uint16_t value = atlas.texels[position];
  if (value == kNoAtlasMaterial || value >= atlas.material_ids.size()) return std::nullopt;
  return value;
}

}  // namespace

MaterialAtlas new_material_atlas(std::uint32_t width, std::uint32_t height) {
  MaterialAtlas atlas;
  atlas.width = clamp_side(width);
  atlas.height = clamp_side(height);
  // Widened before the multiplication, so the texel count isn't worked out in 32 bits.
  atlas.texels.assign(static_cast<std::size_t>(atlas.width) * atlas.height, kNoAtlasMaterial);
  return atlas;
}

// Coordinates outside the unit square, or not finite, give no material; they are neither wrapped
// nor clamped to the border.
std::optional<Uuid> sample_atlas_material_id(const MaterialAtlas& atlas, float u, float v) {
  if (!in_unit_interval(u) || !in_unit_interval(v)) return std::nullopt;
  const auto position = atlas_texel_position(atlas, u, v);
  if (!position) return std::nullopt;
  const auto index = stored_index(atlas, *position);
  if (!index) return std::nullopt;
  return atlas.material_ids[*index];
}

namespace {

// Looks the id up and appends it when it is new, so asking for an index can itself change the
// atlas.
std::optional<std::uint16_t> atlas_material_index(MaterialAtlas& atlas, const Uuid& material_id) {
  const auto found = std::find(atlas.material_ids.begin(), atlas.material_ids.end(), material_id);
  if (found != atlas.material_ids.end()) {
    const auto index = static_cast<std::size_t>(found - atlas.material_ids.begin());
    if (index > kMaxAtlasMaterialIndex) return std::nullopt;
    return static_cast<std::uint16_t>(index);
  }
  // A list whose size equals the maximum index still takes one more id, which gets exactly that
  // index.
  if (atlas.material_ids.size() > kMaxAtlasMaterialIndex) return std::nullopt;
  atlas.material_ids.push_back(material_id);
  return static_cast<std::uint16_t>(atlas.material_ids.size() - 1);
}

}  // namespace

// Writes an index to the texels within radius, counted in texels, of the one under (u, v). The
// index isn't checked against the id list, so callers get it from atlas_material_index first. The
// result is true only when some texel took a different value; painting the same material again
// gives false.
bool paint_atlas_texels(MaterialAtlas& atlas, std::uint16_t index, float u, float v, float radius,
                        const AtlasClip* clip) {
  if (!std::isfinite(radius) || !in_unit_interval(u) || !in_unit_interval(v)) return false;
  if (atlas.width == 0 || atlas.height == 0) return false;
  const std::uint32_t cx = std::min(saturating_u32(u * static_cast<float>(atlas.width)), atlas.width - 1);
  const std::uint32_t cy = std::min(saturating_u32((1.0f - v) * static_cast<float>(atlas.height)), atlas.height - 1);
  // A negative radius counts as 0. Without the cap a huge radius would saturate, and the sums with
  // cx and cy below would wrap round.
  const std::uint32_t reach = std::min(saturating_u32(std::ceil(std::max(radius, 0.0f))), kMaxAtlasSide);
  std::uint32_t row0 = cy > reach ? cy - reach : 0;
  std::uint32_t row1 = std::min(cy + reach, atlas.height - 1);
  std::uint32_t column0 = cx > reach ? cx - reach : 0;
  std::uint32_t column1 = std::min(cx + reach, atlas.width - 1);
  // Clip ends are inclusive, like the ends of the disc's own box, so the overlap is the larger
  // start and the smaller end.
  if (clip) {
    row0 = std::max(row0, clip->row0);
    row1 = std::min(row1, clip->row1);
    column0 = std::max(column0, clip->column0);
    column1 = std::min(column1, clip->column1);
    if (row0 > row1 || column0 > column1) return false;
  }
  const float radius_squared = radius * radius;
  bool changed = false;
  const bool masked = clip && !clip->blocked.empty();
  // A short texel list (damaged file, merged project) is never written past.
  const auto write = [&](std::uint32_t row, std::uint32_t column) {
    if (masked) {
      // The mask is laid out from the clip's own corner and not the atlas's. With columns 10 to 14
      // and row0 = 20, the texel at row 21, column 12 has mask entry 1 * 5 + 2 = 7. A texel beyond
      // the end of the mask counts as blocked.
      const std::size_t at =
          static_cast<std::size_t>(row - clip->row0) * (clip->column1 - clip->column0 + 1) + (column - clip->column0);
      if (at >= clip->blocked.size() || clip->blocked[at] != 0) return;
    }
    const std::size_t position = static_cast<std::size_t>(row) * atlas.width + column;
    if (position >= atlas.texels.size()) return;
    if (atlas.texels[position] != index) changed = true;
    atlas.texels[position] = index;
  };
  // Only a radius of zero or less gets here. A radius of 0.4 has a reach of 1, yet the distance
  // test below leaves it the centre alone, as 1 > 0.16.
  if (reach == 0) {
    if (row0 <= cy && cy <= row1 && column0 <= cx && cx <= column1) write(cy, cx);
    return changed;
  }
  for (std::uint32_t row = row0; row <= row1; ++row) {
    // Subtracted as signed numbers, since rows above the centre would wrap round in unsigned ones.
    const float dy = static_cast<float>(static_cast<std::int64_t>(row) - cy);
    for (std::uint32_t column = column0; column <= column1; ++column) {
      const float dx = static_cast<float>(static_cast<std::int64_t>(column) - cx);
      if (dx * dx + dy * dy <= radius_squared) write(row, column);
    }
  }
  return changed;
}

bool paint_atlas_disc(MaterialAtlas& atlas, const Uuid& material_id, float u, float v, float radius,
                      const AtlasClip* clip) {
  // Checked here as well as in paint_atlas_texels because the next step may append the id: a
  // rejected stroke must not leave a new material in the list.
  if (!in_unit_interval(u) || !in_unit_interval(v) || !std::isfinite(radius)) return false;
  const auto index = atlas_material_index(atlas, material_id);
  if (!index) return false;
  return paint_atlas_texels(atlas, *index, u, v, radius, clip);
}

std::uint32_t atlas_segment_steps(const MaterialAtlas& atlas, Vector2 start, Vector2 end, float radius) {
  const float dx = (end.x - start.x) * static_cast<float>(atlas.width);
  const float dy = (end.y - start.y) * static_cast<float>(atlas.height);
  const float steps = std::ceil(std::sqrt(dx * dx + dy * dy) / std::max(radius * 0.5f, 0.5f));
  // Both ends lie in the unit square, so the count is at most a few tens of thousands.
  return std::max(saturating_u32(steps), 1u);
}

bool paint_atlas_segment(MaterialAtlas& atlas, const Uuid& material_id, Vector2 start, Vector2 end, float radius,
                         const AtlasClip* clip) {
  if (!in_unit_interval(start.x) || !in_unit_interval(start.y) || !in_unit_interval(end.x) ||
      !in_unit_interval(end.y) || !std::isfinite(radius)) {
    return false;
  }
  const std::uint32_t steps = atlas_segment_steps(atlas, start, end, radius);
  const float count = static_cast<float>(steps);
  bool changed = false;
  // Both ends are included, so 64 steps paint 65 discs.
  for (std::uint32_t i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i);
    const float u = start.x + (end.x - start.x) * t / count;
    const float v = start.y + (end.y - start.y) * t / count;
    // This form of "or" calls the function every time; a short-circuiting one would stop painting
    // after the first change.
    changed |= paint_atlas_disc(atlas, material_id, u, v, radius, clip);
  }
  return changed;
}

// Works only for a face whose edges are all seams: such a face is an island by itself, so its UV
// bounds, widened by the padding, can serve as the clip. A single edge that isn't a seam gives
// none, as the island may then go on into a neighbour.
std::optional<AtlasClip> own_island_clip(const MaterialAtlas& atlas, const UvMap& map, const Face& face,
                                         std::uint32_t padding) {
  const std::size_t n = face.vertex_ids.size();
  if (n < 3 || atlas.width == 0 || atlas.height == 0) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) {
    if (!map.seam_edges.contains(make_uv_edge_key(face.vertex_ids[i], face.vertex_ids[(i + 1) % n]))) {
      return std::nullopt;
    }
  }
  const auto bounds = finite_uv_bounds(face_uv_coordinates(map, face));
  if (!bounds) return std::nullopt;
  const auto [min_u, min_v, max_u, max_v] = *bounds;
  // Rows run from v = 1 down, as paint_atlas_texels places them.
  const auto texel = [](float f, std::uint32_t side) {
    return std::min(saturating_u32(std::clamp(f, 0.0f, 1.0f) * static_cast<float>(side)), side - 1);
  };
  // Both helpers stop at the atlas border. On a side of 256 with padding 2, min u = 0.25 is texel
  // 64 and the clip starts at 62; a start at texel 1 becomes 0 and doesn't wrap.
  const auto less = [&](std::uint32_t t) { return t > padding ? t - padding : 0u; };
  const auto more = [&](std::uint32_t t, std::uint32_t side) { return std::min(t + padding, side - 1); };
  return AtlasClip{less(texel(min_u, atlas.width)),
                   more(texel(max_u, atlas.width), atlas.width),
                   less(texel(1.0f - max_v, atlas.height)),
                   more(texel(1.0f - min_v, atlas.height), atlas.height),
                   {}};
}

// Gives the box of texels a stroke can touch, with an empty mask. Column, row and reach are
// rounded as in paint_atlas_texels, so the box agrees with the discs at both ends of the stroke.
AtlasClip atlas_brush_reach(const MaterialAtlas& atlas, Vector2 start, Vector2 end, float radius) {
  if (atlas.width == 0 || atlas.height == 0) return {};
  const auto column = [&](float u) {
    return std::min(saturating_u32(u * static_cast<float>(atlas.width)), atlas.width - 1);
  };
  const auto row = [&](float v) {
    return std::min(saturating_u32((1.0f - v) * static_cast<float>(atlas.height)), atlas.height - 1);
  };
  const std::uint32_t reach = std::min(saturating_u32(std::ceil(std::max(radius, 0.0f))), kMaxAtlasSide);
  const std::uint32_t c0 = std::min(column(start.x), column(end.x));
  const std::uint32_t c1 = std::max(column(start.x), column(end.x));
  const std::uint32_t r0 = std::min(row(start.y), row(end.y));
  const std::uint32_t r1 = std::max(row(start.y), row(end.y));
  return {c0 > reach ? c0 - reach : 0,
          std::min(c1 + reach, atlas.width - 1),
          r0 > reach ? r0 - reach : 0,
          std::min(r1 + reach, atlas.height - 1),
          {}};
}

// Narrows a brush's reach by a mask of texels that belong to other islands or lie within the
// padding of one. It gathers the faces near the reach, joins them into islands, marks what each
// side covers, grows the foreign cover and writes the mask. A texel covered by the brush's own
// island is never blocked. The reach comes back with an empty mask when no other island is near;
// none means that no clip could be worked out.
std::optional<AtlasClip> shared_island_clip(const MaterialAtlas& atlas, const Mesh& mesh, const UvMap& map,
                                            std::size_t face_index, AtlasClip reach, std::uint32_t padding) {
  const auto complete = [](const Face& f) { return f.vertex_ids.size() >= 3 && f.uvs.size() == f.vertex_ids.size(); };
  if (face_index >= mesh.faces.size() || !complete(mesh.faces[face_index])) return std::nullopt;
  if (atlas.width == 0 || atlas.height == 0) return std::nullopt;
  // A mask left from earlier use must go, as the reach may be returned before a new one is
  // written.
  reach.blocked.clear();
  const float width = static_cast<float>(atlas.width);
  const float height = static_cast<float>(atlas.height);
  // Texels that can lie within the padding of the reach.
  const std::uint32_t around = padding + 1;
  // This window is wider than the reach because an island outside the reach can still have padding
  // that extends into it. All later cover arrays are indexed from its corner (g_r0, g_c0).
  const std::uint32_t g_c0 = reach.column0 > around ? reach.column0 - around : 0;
  const std::uint32_t g_c1 = std::min(reach.column1 + around, atlas.width - 1);
  const std::uint32_t g_r0 = reach.row0 > around ? reach.row0 - around : 0;
  const std::uint32_t g_r1 = std::min(reach.row1 + around, atlas.height - 1);

  // Faces that overlap in UV (a layout never unwrapped) have no islands to
  // keep apart; past a bound on the texels to test they are left as they are.
  constexpr std::uint64_t kMostTexelTests = std::uint64_t{1} << 21;
  std::uint64_t tests = 0;
  std::vector<std::uint32_t> near;
  std::optional<std::uint32_t> brush;
  for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
    const Face& face = mesh.faces[i];
    if (!complete(face)) continue;
    const auto bounds = finite_uv_bounds(face.uvs);
    if (!bounds) continue;
    const auto [min_u, min_v, max_u, max_v] = *bounds;
    // Bounds below 0 saturate to 0, so a face that sticks out of the square still gets a valid
    // start.
    const std::uint32_t c0 = std::max(saturating_u32(std::floor(min_u * width)), g_c0);
    const std::uint32_t c1 = std::min(saturating_u32(std::ceil(max_u * width)), g_c1);
    const std::uint32_t r0 = std::max(saturating_u32(std::floor((1.0f - max_v) * height)), g_r0);
    const std::uint32_t r1 = std::min(saturating_u32(std::ceil((1.0f - min_v) * height)), g_r1);
    if (c0 > c1 || r0 > r1) continue;
    tests += std::uint64_t{c1 - c0 + 1} * (r1 - r0 + 1);
    // The sum runs over all near faces. In a window of 512 x 512, eight faces that each span it
    // add up to exactly the limit of 2097152 and still pass; a ninth ends the search.
    if (tests > kMostTexelTests) return std::nullopt;
    // This is the position in `near`, the numbering that EdgeUse::face and `parent` also use, not
    // the index in the mesh.
    if (i == face_index) brush = static_cast<std::uint32_t>(near.size());
    near.push_back(static_cast<std::uint32_t>(i));
  }
  if (!brush) return std::nullopt;

  // Near faces join across an edge that is not a seam and where their UVs meet.
  std::vector<EdgeUse> uses;
  for (std::uint32_t k = 0; k < near.size(); ++k) {
    const Face& face = mesh.faces[near[k]];
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      const UvEdgeKey key = make_uv_edge_key(face.vertex_ids[i], face.vertex_ids[j]);
      if (map.seam_edges.contains(key)) continue;
      const bool forward = key.first_vertex_id == face.vertex_ids[i];
      uses.push_back({key, k, forward ? face.uvs[i] : face.uvs[j], forward ? face.uvs[j] : face.uvs[i]});
    }
  }
  std::sort(uses.begin(), uses.end(), [](const EdgeUse& a, const EdgeUse& b) { return a.key < b.key; });
  std::vector<std::uint32_t> parent(near.size());
  for (std::uint32_t k = 0; k < parent.size(); ++k) parent[k] = k;
  // Sorting brought equal keys together, so a to b is one edge's uses. They are compared in pairs,
  // which also covers an edge shared by three or more faces.
  for (std::size_t a = 0; a < uses.size();) {
    std::size_t b = a + 1;
    while (b < uses.size() && uses[b].key == uses[a].key) ++b;
    for (std::size_t x = a; x < b; ++x) {
      for (std::size_t y = x + 1; y < b; ++y) {
        // Both ends must meet: an edge that isn't marked as a seam but whose sides lie apart in UV
        // leaves the faces in separate islands.
        if (same_uv(uses[x].first_uv, uses[y].first_uv) && same_uv(uses[x].second_uv, uses[y].second_uv)) {
          // Root is tied to root; tying the faces themselves would cut them off from the sets they
          // had already joined.
          parent[island_root(parent, uses[x].face)] = island_root(parent, uses[y].face);
        }
      }
    }
    a = b;
  }

  // Which texels around the reach each side covers: 1 another island, 2 the brush's.
  const std::uint32_t g_columns = g_c1 - g_c0 + 1;
  const std::uint32_t g_rows = g_r1 - g_r0 + 1;
  std::vector<std::uint8_t> cover(static_cast<std::size_t>(g_columns) * g_rows, 0);
  // The rasteriser counts y up from v = 0 while rows run down, so the limits swap and turn over:
  // at height 100, rows 10 to 20 become y 79 to 89.
  const std::array<std::uint32_t, 4> within{g_c0, g_c1, atlas.height - 1 - g_r1, atlas.height - 1 - g_r0};
  const std::uint32_t own = island_root(parent, *brush);
  bool foreign = false;
  for (std::uint32_t k = 0; k < near.size(); ++k) {
    // The two values are separate bits, so a texel covered by both sides holds 3 and each can be
    // tested alone.
    const std::uint8_t side = island_root(parent, k) == own ? 2 : 1;
    foreign = foreign || side == 1;
    uv_detail::for_each_covered_texel_centre_within(
        atlas, mesh.faces[near[k]].uvs, within, [&](Vector2 centre, std::size_t, const std::array<float, 3>&) {
          const std::uint32_t column = std::min(saturating_u32(centre.x * width), atlas.width - 1);
          const std::uint32_t row = std::min(saturating_u32((1.0f - centre.y) * height), atlas.height - 1);
          // The centre was turned back into a texel through rounded floats, so it is tested again
          // before it indexes cover.
          if (column < g_c0 || column > g_c1 || row < g_r0 || row > g_r1) return;
          std::uint8_t& at = cover[static_cast<std::size_t>(row - g_r0) * g_columns + (column - g_c0)];
          at |= side;
        });
  }
  // paint_atlas_texels reads an empty mask as nothing blocked.
  if (!foreign) return reach;

  // Other islands grown by the padding, across then down.
  const auto p = static_cast<std::int64_t>(padding);
  // Growing along rows first and along columns later marks a full square around each foreign texel
  // at far less cost than visiting the square for each one. With padding 2, a foreign texel in
  // column 5 marks columns 3 to 7 of its row here.
  std::vector<std::uint8_t> across(cover.size(), 0);
  for (std::uint32_t r = 0; r < g_rows; ++r) {
    for (std::int64_t c = 0; c < g_columns; ++c) {
      if ((cover[r * g_columns + c] & 1) == 0) continue;
      for (std::int64_t d = std::max<std::int64_t>(c - p, 0); d <= std::min<std::int64_t>(c + p, g_columns - 1); ++d) {
        across[r * g_columns + d] = 1;
      }
    }
  }
  const std::uint32_t columns = reach.column1 - reach.column0 + 1;
  const std::uint32_t rows = reach.row1 - reach.row0 + 1;
  reach.blocked.assign(static_cast<std::size_t>(columns) * rows, 0);
  for (std::uint32_t r = 0; r < rows; ++r) {
    // The window starts at or before the reach, so these differences can't go below zero.
    const auto gr = static_cast<std::int64_t>(reach.row0 + r - g_r0);
    for (std::uint32_t c = 0; c < columns; ++c) {
      const std::size_t gc = reach.column0 + c - g_c0;
      if ((cover[static_cast<std::size_t>(gr) * g_columns + gc] & 2) != 0) continue;  // the brush's island
      // The second half of the growth: one marked texel within the padding above or below is
      // enough to block this one.
      for (std::int64_t q = std::max<std::int64_t>(gr - p, 0); q <= std::min<std::int64_t>(gr + p, g_rows - 1); ++q) {
        if (across[static_cast<std::size_t>(q) * g_columns + gc] != 0) {
          reach.blocked[static_cast<std::size_t>(r) * columns + c] = 1;
          break;
        }
      }
    }
  }
  return reach;
}

namespace {

// Every face its own island (all face edges seams), box-projected and packed
// in the active map.
void lay_out_every_face(UvMap& map, const Mesh& mesh, std::uint32_t resolution, std::uint32_t margin) {
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      insert_seam_edge(map, make_uv_edge_key(face.vertex_ids[i], face.vertex_ids[(i + 1) % n]));
    }
  }
  UvPackOptions options;
  // An atlas side may be as small as 1, but packing works with at least 16.
  options.resolution = std::clamp<std::uint32_t>(resolution, 16, kMaxAtlasSide);
  options.margin_pixels = margin;
  options.normalize = true;
  options.allow_rotation = true;
  options.pack_to_others = false;
  UvProjection box;
  box.kind = static_cast<std::uint8_t>(UvProjectionKind::box);
  box.axis = 0;
  (void)project_uv_map(map, mesh, nullptr, box, options);
}

// Synchronises the workspace and, when its active map's faces do not lie
// apart, lays it out; true when it did, with what the map had in `found`.
bool prepare_atlas_layout(UvWorkspace& workspace, const Mesh& mesh, std::uint32_t resolution, std::uint32_t margin,
                          PaintLayout* found) {
  // Comes before the active map is fetched, so the layout is judged on the synchronised map.
  sync_uv_workspace(workspace, mesh);
  UvMap* map = active_uv_map(workspace);
  if (!map) return false;
  const PaintLayout layout = paint_layout_of(*map, mesh);
  if (layout == PaintLayout::apart) return false;
  // Written only when a layout is made; otherwise the caller's value stays as it was.
  if (found) *found = layout;
  lay_out_every_face(*map, mesh, resolution, margin);
  return true;
}

// A grid whose cells are all empty counts as unpainted.
bool has_painted_cell(const Face& face) {
  if (!face.paint_grid) return false;
  return std::any_of(face.paint_grid->cells.begin(), face.paint_grid->cells.end(),
                     [](const std::optional<Uuid>& cell) { return cell.has_value(); });
}

// The material of the grid cell under a texel centre (none when empty); the
// grid's row 0 lies at the face's min v.
std::optional<Uuid> grid_cell_under(const StoredGrid& grid, Vector2 centre, float min_u, float min_v, float w,
                                    float h) {
  if (grid.columns == 0 || grid.rows == 0) return std::nullopt;
  const float fv = (centre.y - min_v) / h;
  const float fu = (centre.x - min_u) / w;
  if (!std::isfinite(fv) || !std::isfinite(fu)) return std::nullopt;
  const auto cell_of = [](std::uint64_t count, float f) {
    // Holding f just under 1 keeps the far border in the last cell: with 4 cells, f = 1 gives
    // 3.9996 and so cell 3. The minimum below covers counts so large that the product rounds up to
    // the count.
    const float scaled = static_cast<float>(count) * std::clamp(f, 0.0f, 0.9999f);
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(scaled), count - 1);
  };
  const std::uint64_t row = cell_of(grid.rows, fv);
  const std::uint64_t column = cell_of(grid.columns, fu);
  // Tests by division whether row * columns + column would overflow, as the sum itself would wrap
  // unnoticed.
  if (row > (std::numeric_limits<std::uint64_t>::max() - column) / grid.columns) return std::nullopt;
  const std::uint64_t index = row * grid.columns + column;
  if (index >= grid.cells.size()) return std::nullopt;
  return grid.cells[index];
}

}  // namespace

namespace {

// `made` tells that the workspace received a new atlas, `laid_out` that its UV map was rearranged
// on the way.
struct Baked {
  bool made = false;
  bool laid_out = false;
};

// Fills a new atlas from the faces' grids. The layout comes first because texels are placed by the
// active map's coordinates. The atlas is built on the side and moved into the workspace at the
// end, replacing one that is already there.
Baked bake_from_grids(UvWorkspace& workspace, const Mesh& mesh, std::uint32_t resolution, std::uint32_t margin,
                      PaintLayout* found) {
  Baked baked;
  // Leaves before the workspace is touched, so a mesh without painted cells keeps its layout.
  if (std::none_of(mesh.faces.begin(), mesh.faces.end(), has_painted_cell)) return baked;
  baked.laid_out = prepare_atlas_layout(workspace, mesh, resolution, margin, found);
  const UvMap* map = active_uv_map(workspace);
  if (!map) return baked;
  const std::uint32_t side = clamp_side(resolution);
  MaterialAtlas atlas = new_material_atlas(side, side);
  const edit_detail::FirstIndexById<Vertex> vertices(mesh.vertices);
  std::vector<Vector3> positions;
  for (const Face& face : mesh.faces) {
    if (!face.paint_grid) continue;
    const std::vector<Vector2> corners = face_uv_coordinates(*map, face);
    const auto bounds = finite_uv_bounds(corners);
    if (!bounds) continue;
    const auto [min_u, min_v, max_u, max_v] = *bounds;
    // The lower limit avoids a division by zero for an island with no width or height.
    const float w = std::max(max_u - min_u, 1e-6f);
    const float h = std::max(max_v - min_v, 1e-6f);
    const StoredGrid& grid = *face.paint_grid;
    // The grid lies in the face's own frame, which the layout turns and
    // scales into its island as it likes: each texel takes the cell under the
    // face's point it shows. A face without a frame (or with a corner that
    // names no vertex) reads its grid across its island's bounds instead.
    positions.clear();
    for (const Uuid& id : face.vertex_ids) {
      // An unknown vertex is left out, which makes the list shorter than the corners and so rules
      // out the frame below.
      if (const auto at = vertices.find(id)) positions.push_back(mesh.vertices[*at].position);
    }
    const std::optional<PolygonFrame> frame =
        positions.size() == corners.size() ? compute_polygon_frame(positions) : std::nullopt;
    uv_detail::for_each_covered_texel_centre(
        atlas, corners, [&](Vector2 centre, std::size_t k, const std::array<float, 3>& weights) {
          std::optional<Uuid> cell;
          if (frame) {
            // The weights found in UV are applied to the same corners' positions, which gives the
            // point of the face that this texel shows.
            const Vector3 p = positions[0] * weights[0] + positions[k] * weights[1] + positions[k + 1] * weights[2];
            // The origin is subtracted after projection, so it is measured along the two axes and
            // is not a point in space. An extent of zero would give a value that isn't finite,
            // which grid_cell_under turns into none.
            const Vector2 at{(fused_dot(p, frame->u_axis) - frame->origin.x) / frame->extent.x,
                             (fused_dot(p, frame->v_axis) - frame->origin.y) / frame->extent.y};
            // The point already runs from 0 to 1 over the face, hence the unit bounds.
            cell = grid_cell_under(grid, at, 0.0f, 0.0f, 1.0f, 1.0f);
          } else {
            cell = grid_cell_under(grid, centre, min_u, min_v, w, h);
          }
          if (!cell) return;
          const auto index = atlas_material_index(atlas, *cell);
          // With the id list full, the texel stays as it is.
          if (!index) return;
          const auto position = atlas_texel_position(atlas, centre.x, centre.y);
          if (position) atlas.texels[*position] = *index;
        });
  }
  workspace.material_atlas = std::move(atlas);
  baked.made = true;
  return baked;
}

}  // namespace

namespace {

// A face's UV triangles as the rasteriser walks them (corner 0, k, k + 1),
// with the face's bounds.
struct UvFace {
  std::vector<Vector2> corners;
  std::array<float, 4> bounds{};  // min u, min v, max u, max v
};

// Faces closer than this (in UV units, a thousandth of a texel of the
// largest atlas) only touch: shared sides carry the rounding of their own
// faces' coordinates.
constexpr float kTouching = 1e-7f;

// Twice the signed area of a, b, c, which is also c's distance from the line a-b times the length
// of a-b.
float cross2(Vector2 a, Vector2 b, Vector2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// True when some side of triangle t has all of o on its outer side (or on
// the side's line): a line that keeps their interiors apart.
bool side_separates(const std::array<Vector2, 3>& t, float orientation, const std::array<Vector2, 3>& o) {
  for (std::size_t i = 0; i < 3; ++i) {
    const Vector2 p = t[i];
    const Vector2 q = t[(i + 1) % 3];
    const float length = std::hypot(q.x - p.x, q.y - p.y);
    // cross2 grows with the side's length, so the tolerance is scaled alike and the test compares
    // plain distance. A side of length zero would pass as a separator, so triangles without area
    // have to be ruled out beforehand.
    const float reach = kTouching * length;
    bool outside = true;
    for (const Vector2& r : o) {
      // Multiplying by the orientation makes the inner side positive for either winding.
      if (cross2(p, q, r) * orientation > reach) {
        outside = false;
        break;
      }
    }
    if (outside) return true;
  }
  return false;
}

// Whether the interiors of two triangles share area. Two convex shapes are
// apart exactly when a side of one of them separates them.
bool triangles_overlap(const std::array<Vector2, 3>& a, const std::array<Vector2, 3>& b) {
  const float da = cross2(a[0], a[1], a[2]);
  const float db = cross2(b[0], b[1], b[2]);
  if (da == 0.0f || db == 0.0f) return false;  // no area to share
  const float oa = da > 0.0f ? 1.0f : -1.0f;
  const float ob = db > 0.0f ? 1.0f : -1.0f;
  return !side_separates(a, oa, b) && !side_separates(b, ob, a);
}

// Compares bounds first, which settles most distant pairs cheaply, then each pair of fan
// triangles. Squares from u = 0 to 0.5 and from 0.5 to 1 only touch, and the bounds already tell
// them apart.
bool faces_overlap(const UvFace& a, const UvFace& b) {
  const auto& [a0, a1, a2, a3] = a.bounds;
  const auto& [b0, b1, b2, b3] = b.bounds;
  if (a2 <= b0 + kTouching || b2 <= a0 + kTouching || a3 <= b1 + kTouching || b3 <= a1 + kTouching) return false;
  for (std::size_t i = 1; i + 1 < a.corners.size(); ++i) {
    const std::array<Vector2, 3> ta{a.corners[0], a.corners[i], a.corners[i + 1]};
    for (std::size_t j = 1; j + 1 < b.corners.size(); ++j) {
      if (triangles_overlap(ta, {b.corners[0], b.corners[j], b.corners[j + 1]})) return true;
    }
  }
  return false;
}

// The coordinates a new face starts with, in any order (a winding repair
// turns faces over with their coordinates): the square's corners for a
// quad, or the circle layout.
bool has_new_face_coordinates(const std::vector<Vector2>& corners) {
  const auto less = [](Vector2 a, Vector2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
  std::vector<Vector2> sorted = corners;
  std::sort(sorted.begin(), sorted.end(), less);
  // The comparison is exact, so a face with even one slightly moved corner no longer counts as
  // new.
  if (corners.size() == 4 && sorted == std::vector<Vector2>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}) return true;
  std::vector<Vector2> circle = polygon_uv_layout(corners.size());
  std::sort(circle.begin(), circle.end(), less);
  return sorted == circle;
}

}  // namespace

// Judges whether a map can hold paint. A corner outside the unit square, or a mesh whose faces all
// still have their starting coordinates, makes the layout missing; two faces that share area make
// it overlapping; otherwise it is apart. Faces with fewer than three vertices are ignored.
PaintLayout paint_layout_of(const UvMap& map, const Mesh& mesh) {
  std::vector<UvFace> faces;
  faces.reserve(mesh.faces.size());
  bool all_new = true;
  for (const Face& face : mesh.faces) {
    if (face.vertex_ids.size() < 3) continue;
    UvFace uv{face_uv_coordinates(map, face), {}};
    for (const Vector2& c : uv.corners) {
      if (!in_unit_interval(c.x) || !in_unit_interval(c.y)) return PaintLayout::missing;
    }
    // The loop above has returned for a corner that isn't finite, so a face with corners does have
    // bounds.
    uv.bounds = *finite_uv_bounds(uv.corners);
    all_new = all_new && has_new_face_coordinates(uv.corners);
    faces.push_back(std::move(uv));
  }
  // A lone face has nothing to overlap, so it may keep even its starting coordinates.
  if (faces.size() < 2) return PaintLayout::apart;
  // Candidate pairs from a grid over the square of about one cell per face:
  // each face is tested against the faces already listed in the cells its
  // bounds cover, once each, then listed there itself. Laid-out faces meet
  // few others per cell; stacked ones end the search at the second face.
  const auto side =
      static_cast<std::uint32_t>(std::clamp(std::ceil(std::sqrt(static_cast<double>(faces.size()))), 1.0, 2048.0));
  // Ten faces give a side of 4; f = 1 would then be cell 4 and is held to 3.
  const auto cell = [&](float f) { return std::min(saturating_u32(f * static_cast<float>(side)), side - 1); };
  std::vector<std::vector<std::uint32_t>> listed(static_cast<std::size_t>(side) * side);
  // Holds the last face that was tested against each one, so a pair sharing several cells is
  // compared once. The start value is no face's index.
  std::vector<std::uint32_t> tested_by(faces.size(), std::numeric_limits<std::uint32_t>::max());
  for (std::uint32_t f = 0; f < faces.size(); ++f) {
    const auto& [min_u, min_v, max_u, max_v] = faces[f].bounds;
    const std::uint32_t x0 = cell(min_u), x1 = cell(max_u), y0 = cell(min_v), y1 = cell(max_v);
    for (std::uint32_t y = y0; y <= y1; ++y) {
      for (std::uint32_t x = x0; x <= x1; ++x) {
        for (const std::uint32_t other : listed[static_cast<std::size_t>(y) * side + x]) {
          if (tested_by[other] == f) continue;
          tested_by[other] = f;
          // Stacked faces that all have their starting coordinates were never laid out, which is
          // reported as missing rather than as an overlap.
          if (faces_overlap(faces[f], faces[other])) return all_new ? PaintLayout::missing : PaintLayout::overlapping;
        }
      }
    }
    // Listed only after its own search, so a face never meets itself.
    for (std::uint32_t y = y0; y <= y1; ++y) {
      for (std::uint32_t x = x0; x <= x1; ++x) listed[static_cast<std::size_t>(y) * side + x].push_back(f);
    }
  }
  return all_new ? PaintLayout::missing : PaintLayout::apart;
}

// The answer doesn't depend on the resolution.
bool uv_map_has_paint_layout(const UvMap& map, const Mesh& mesh, std::uint32_t /*resolution*/) {
  return paint_layout_of(map, mesh) == PaintLayout::apart;
}

// Unlike ensure_material_atlas this replaces an existing atlas. It returns false, with the atlas
// untouched, when no grid has a painted cell or there is no active map.
bool bake_material_atlas(UvWorkspace& workspace, const Mesh& mesh, std::uint32_t resolution, std::uint32_t margin) {
  return bake_from_grids(workspace, mesh, resolution, margin, nullptr).made;
}

// Keeps an atlas that exists, otherwise bakes one from the grids, otherwise makes an empty one.
// The result tells whether the UV map was laid out, not whether an atlas was made.
bool ensure_material_atlas(UvWorkspace& workspace, const Mesh& mesh, std::uint32_t resolution, std::uint32_t margin,
                           PaintLayout* found) {
  if (workspace.material_atlas) {
    sync_uv_workspace(workspace, mesh);
    return false;
  }
  if (const Baked baked = bake_from_grids(workspace, mesh, resolution, margin, found); baked.made) {
    return baked.laid_out;
  }
  // Needed again here because baking returns before its own layout step when nothing is painted.
  const bool laid_out = prepare_atlas_layout(workspace, mesh, resolution, margin, found);
  const std::uint32_t side = clamp_side(resolution);
  workspace.material_atlas = new_material_atlas(side, side);
  return laid_out;
}

// Works backwards: for each texel of the new layout it finds the point of the face shown there,
// looks up the same point in the old layout and copies its material. Going from old to new would
// leave holes wherever an island grows. Texels whose old point was unpainted stay empty.
MaterialAtlas remap_material_atlas(const MaterialAtlas& old_atlas, const Mesh& mesh, const UvMap& old_map,
                                   const UvMap& new_map) {
  MaterialAtlas atlas = new_material_atlas(old_atlas.width, old_atlas.height);
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    if (n < 3) continue;
    const std::vector<Vector2> old_corners = face_uv_coordinates(old_map, face);
    const std::vector<Vector2> new_corners = face_uv_coordinates(new_map, face);
    // The weights refer to the same corner numbers in both maps, so the counts must agree before k
    // is used on the old corners.
    if (old_corners.size() != n || new_corners.size() != n) continue;
    uv_detail::for_each_covered_texel_centre(
        atlas, new_corners, [&](Vector2 centre, std::size_t k, const std::array<float, 3>& w) {
          const Vector2 a = old_corners[0];
          const Vector2 b = old_corners[k];
          const Vector2 c = old_corners[k + 1];
          const float u = w[0] * a.x + w[1] * b.x + w[2] * c.x;
          const float v = w[0] * a.y + w[1] * b.y + w[2] * c.y;
          if (!in_unit_interval(u) || !in_unit_interval(v)) return;
          const auto old_position = atlas_texel_position(old_atlas, u, v);
          if (!old_position) return;
          const auto old_index = stored_index(old_atlas, *old_position);
          if (!old_index) return;
          // The id is looked up anew because the new list fills in the order materials are met:
          // index 7 in the old atlas may be 0 here.
          const auto index = atlas_material_index(atlas, old_atlas.material_ids[*old_index]);
          if (!index) return;
          // A radius of 0 writes just the texel under this centre.
          paint_atlas_texels(atlas, *index, centre.x, centre.y, 0.0f);
        });
  }
  return atlas;
}

// Empties the texels whose centres lie under the chosen faces and returns true only if one of them
// held something. The id list keeps its entries, so the other texels' indices stay valid.
bool clear_atlas_under_faces(MaterialAtlas& atlas, const Mesh& mesh, const UvMap& map, const std::set<Uuid>& face_ids) {
  bool changed = false;
  if (mesh.faces.empty() || face_ids.empty()) return false;
  for (const Face& face : mesh.faces) {
    if (!face_ids.contains(face.id) || face.vertex_ids.size() < 3) continue;
    const std::vector<Vector2> corners = face_uv_coordinates(map, face);
    uv_detail::for_each_covered_texel_centre(atlas, corners,
                                             [&](Vector2 centre, std::size_t, const std::array<float, 3>&) {
                                               if (centre.y > 1.0f) return;
                                               const auto position = atlas_texel_position(atlas, centre.x, centre.y);
                                               if (!position) return;
                                               if (atlas.texels[*position] != kNoAtlasMaterial) changed = true;
                                               atlas.texels[*position] = kNoAtlasMaterial;
                                             });
  }
  return changed;
}

// Moves the atlas to new material ids. An id without an entry in the map loses its paint, and two
// ids mapped to the same one merge: with A to X, C to X and no entry for B, the old indices 0, 1,
// 2 become 0, none, 0.
void reindex_atlas_materials(MaterialAtlas& atlas, const std::map<Uuid, Uuid>& id_map) {
  const std::vector<Uuid> old_ids = std::move(atlas.material_ids);
  // A moved-from vector may hold anything, so it is emptied before the new ids are added.
  atlas.material_ids.clear();
  std::vector<std::uint16_t> new_index(old_ids.size(), kNoAtlasMaterial);
  for (std::size_t i = 0; i < old_ids.size(); ++i) {
    const auto mapped = id_map.find(old_ids[i]);
    if (mapped == id_map.end()) continue;
    const auto index = atlas_material_index(atlas, mapped->second);
    if (index) new_index[i] = *index;
  }
  for (std::uint16_t& texel : atlas.texels) {
    // A value beyond the old list, which had no material to begin with, becomes the marker for
    // none.
    texel = texel < new_index.size() ? new_index[texel] : kNoAtlasMaterial;
  }
}

}  // namespace rulka
