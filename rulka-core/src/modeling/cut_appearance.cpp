/*
 * Carries a face's painted cell grid over to a polygon cut from that face. The polygon is
 * flattened along two in-plane axes and stretched over the unit square, and a new grid is laid on
 * it with cells roughly square on the surface. Each new cell centre is located in a triangle fan
 * of the outline, the corner UVs are blended there, and the source cell under that UV is copied.
 * Input that can't be mapped, or that picks up no paint, gives no grid.
 */
#include "rulka/core/modeling/cut_appearance.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {

namespace {

// Barycentric weights of `p` in the triangle (a, b, c) when it lies inside
// with slack 0.001; nothing for a triangle of |d| <= 1e-6 or a point outside.
std::optional<std::array<float, 3>> triangle_weights(Vector2 a, Vector2 b, Vector2 c, Vector2 p) {
  // Twice the signed area. Dividing by it makes the weights positive inside for either winding,
  // and the negated test also turns away NaN.
  const float d = cross2(b - a, c - a);
  if (!(std::fabs(d) > 1e-6f)) return std::nullopt;
  const float w0 = cross2(b - p, c - p) / d;
  const float w1 = cross2(c - p, a - p) / d;
  const float w2 = 1.0f - w0 - w1;
  if (w0 >= -0.001f && w1 >= -0.001f && w2 >= -0.001f) return std::array<float, 3>{w0, w1, w2};
  return std::nullopt;
}

// The in-plane direction of the world axis (Y, then X, then Z) that projects
// longest into the plane; an axis replaces the choice only when strictly
// longer.
std::optional<Vector3> plane_tangent(Vector3 n) {
  constexpr std::array<Vector3, 3> kAxes{Vector3{0, 1, 0}, Vector3{1, 0, 0}, Vector3{0, 0, 1}};
  Vector3 best{};
  // Starts below any real length so the first axis is taken even at length 0. For a +Y normal, Y
  // projects to nothing, X wins with 1, and Z only ties. NaN lengths never replace -1, so the test
  // after the loop rejects them.
  float best_length = -1;
  for (const Vector3& e : kAxes) {
    const Vector3 projected = e - n * fused_dot(n, e);
    const float length = fused_length_squared(projected);
    if (length > best_length) {
      best = projected;
      best_length = length;
    }
  }
  if (!(best_length > 1e-6f)) return std::nullopt;
  return unit_or_zero(best);
}

// Cells along the shorter side at the longer side's density: 16 cells on a side of 4 give 4 on a
// side of 1. Never less than one, since callers divide by the result.
std::uint64_t shorter_side_cells(float n, float shorter, float longer) {
  const float cells = std::round(n * shorter / longer);
  return cells >= 1 ? static_cast<std::uint64_t>(cells) : 1;
}

}  // namespace

std::optional<StoredGrid> resample_cut_face_paint(const std::optional<StoredGrid>& source,
                                                  std::span<const Vector3> corners, std::span<const Vector2> uvs) {
  if (!source || corners.size() < 3 || uvs.size() != corners.size()) return std::nullopt;
  const auto normal = polygon_unit_normal(corners);
  if (!normal) return std::nullopt;
  const auto tangent = plane_tangent(*normal);
  if (!tangent) return std::nullopt;
  // For a +Z normal the tangent is Y and this is X, so u runs along X and v along Y.
  const Vector3 bitangent = unit_or_zero(cross(*tangent, *normal));

  // The outline flattened and stretched over the unit square.
  std::vector<Vector2> flat;
  flat.reserve(corners.size());
  float min_u = std::numeric_limits<float>::infinity();
  float max_u = -min_u;
  float min_v = min_u;
  float max_v = -min_u;
  for (const Vector3& p : corners) {
    const Vector2 q{fused_dot(p, bitangent), fused_dot(p, *tangent)};
    flat.push_back(q);
    if (!std::isnan(q.x)) {
      min_u = std::min(min_u, q.x);
      max_u = std::max(max_u, q.x);
    }
    if (!std::isnan(q.y)) {
      min_v = std::min(min_v, q.y);
      max_v = std::max(max_v, q.y);
    }
  }
  // The floor keeps the division below finite for an outline with almost no extent along an axis.
  const float span_u = std::max(max_u - min_u, 1e-4f);
  const float span_v = std::max(max_v - min_v, 1e-4f);
  for (Vector2& q : flat) q = {(q.x - min_u) / span_u, (q.y - min_v) / span_v};

  // A grid sized from a stored value is bounded before anything is made.
  const std::uint64_t density = source->subdivisions == 0 ? 1 : source->subdivisions;
  if (density > kMaxResampledPaintCells) return std::nullopt;
  const float n = static_cast<float>(density);
  StoredGrid grid;
  grid.subdivisions = source->subdivisions;
  if (span_u >= span_v) {
    grid.columns = density;
    grid.rows = shorter_side_cells(n, span_v, span_u);
  } else {
    grid.rows = density;
    grid.columns = shorter_side_cells(n, span_u, span_v);
  }
  // Dividing instead of multiplying keeps the check itself from overflowing; columns is at least 1
  // here.
  if (grid.rows > kMaxResampledPaintCells / grid.columns) return std::nullopt;
  grid.cells.assign(grid.columns * grid.rows, std::nullopt);

  bool painted = false;
  for (std::uint64_t r = 0; r < grid.rows; ++r) {
    for (std::uint64_t c = 0; c < grid.columns; ++c) {
      const Vector2 centre{(static_cast<float>(c) + 0.5f) / static_cast<float>(grid.columns),
                           (static_cast<float>(r) + 0.5f) / static_cast<float>(grid.rows)};
      // A fan around corner 0. The inside test has slack, so a centre on a shared diagonal can fit
      // two triangles; the first one found settles the cell.
      for (std::size_t i = 1; i + 1 < flat.size(); ++i) {
        const auto w = triangle_weights(flat[0], flat[i], flat[i + 1], centre);
        if (!w) continue;
        const Vector2 uv = uvs[0] * (*w)[0] + uvs[i] * (*w)[1] + uvs[i + 1] * (*w)[2];
        // Converting a non-finite float to an integer is undefined, and an empty source would make
        // count - 1 wrap. Such a cell stays unpainted.
        if (std::isfinite(uv.x) && std::isfinite(uv.y) && source->columns >= 1 && source->rows >= 1) {
          const auto cell_along = [](float coordinate, std::uint64_t count) {
            // Stopping short of 1 keeps the far border in the last cell: a coordinate of 1 over 8
            // columns gives 7.9992, hence column 7.
            const float scaled = std::clamp(coordinate, 0.0f, 0.9999f) * static_cast<float>(count);
            return std::min(static_cast<std::uint64_t>(scaled), count - 1);
          };
          const std::uint64_t row = cell_along(uv.y, source->rows);
          const std::uint64_t column = cell_along(uv.x, source->columns);
          // Rows and columns come from a stored record: no product may wrap.
          const bool inside =
              row <= source->cells.size() / source->columns && row * source->columns + column < source->cells.size();
          const std::uint64_t index = inside ? row * source->columns + column : 0;
          if (inside) {
            grid.cells[r * grid.columns + c] = source->cells[index];
            painted = painted || source->cells[index].has_value();
          }
        }
        break;
      }
    }
  }
  if (!painted) return std::nullopt;
  return grid;
}

}  // namespace rulka
