/*
 * Divides the painted cell grid of a face among the pieces it is cut into. When the parent and all
 * pieces have a usable frame, the centre of each new cell is carried from the piece's frame into
 * the parent's and the cell found there is copied. Grid sizes follow the parent's cell density and
 * shrink together when their sum exceeds the parent's cell count. If any frame is missing, all
 * pieces get a coarser copy of the whole parent instead.
 */
#include "modeling/paint_grid_split.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka::modeling_detail {
namespace {

// The counts are whole numbers held as doubles, because they may still be scaled by a fraction
// before the grid is sized.
struct PieceShape {
  std::optional<PolygonFrame> frame;
  double columns = 1;
  double rows = 1;
};

// Returns 0 for an empty grid and also when the product would overflow, so the caller turns both
// away with one test.
std::uint64_t cell_count(std::uint64_t columns, std::uint64_t rows) {
  return columns > 0 && rows > 0 && rows <= UINT64_MAX / columns ? columns * rows : 0;
}

// The cell of `grid` under frame coordinates (x, y) in [0, 1]^2, as the brush
// reads it; none outside the stored cells.
std::optional<Uuid> cell_at(const StoredGrid& grid, float x, float y) {
  // NaN survives clamp and cannot be converted to an integer, so it has to be refused before the
  // casts.
  if (grid.columns == 0 || grid.rows == 0 || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  // Coordinates outside the range fall into the border cells. With 4 columns, 0.5 gives column 2
  // and 1.0 gives 3.999996, thus column 3; the limit of columns - 1 covers grids so wide that the
  // factor alone would not be enough.
  const auto column = std::min(
      static_cast<std::uint64_t>(static_cast<double>(grid.columns) * std::clamp(x, 0.0f, 0.999999f)), grid.columns - 1);
  const auto row = std::min(static_cast<std::uint64_t>(static_cast<double>(grid.rows) * std::clamp(y, 0.0f, 0.999999f)),
                            grid.rows - 1);
  const std::uint64_t index = row * grid.columns + column;
  // The stored cells may be fewer than columns * rows, hence the test against the real size.
  return index < grid.cells.size() ? grid.cells[index] : std::nullopt;
}

// A grid without a single painted cell is dropped. Otherwise subdivisions is raised where needed
// so that it is never below either dimension.
std::optional<StoredGrid> finish(StoredGrid grid) {
  const bool painted = std::any_of(grid.cells.begin(), grid.cells.end(), [](const auto& c) { return c.has_value(); });
  if (!painted) return std::nullopt;
  grid.subdivisions = std::max({grid.subdivisions, grid.columns, grid.rows});
  return grid;
}

// Without usable frames the piece gets the whole parent grid stretched over
// it at reduced resolution, so memory stays bounded all the same.
std::optional<StoredGrid> stretched(const StoredGrid& parent, double scale) {
  StoredGrid grid;
  grid.subdivisions = parent.subdivisions;
  // With 4 pieces the scale is 0.5, so an 8 by 8 parent gives 4 by 4 cells per piece, 64 over all
  // of them. Rounding up keeps at least one cell per axis.
  grid.columns = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(parent.columns * scale)));
  grid.rows = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(parent.rows * scale)));
  grid.cells.resize(grid.columns * grid.rows);
  for (std::uint64_t r = 0; r < grid.rows; ++r) {
    for (std::uint64_t c = 0; c < grid.columns; ++c) {
      grid.cells[r * grid.columns + c] =
          cell_at(parent, static_cast<float>((c + 0.5) / grid.columns), static_cast<float>((r + 0.5) / grid.rows));
    }
  }
  return finish(std::move(grid));
}

}  // namespace

std::vector<std::optional<StoredGrid>> split_paint_grid(const StoredGrid& parent,
                                                        std::span<const Vector3> parent_corners,
                                                        std::span<const std::vector<Vector3>> pieces) {
  // Entries match the pieces by index and start empty, which is also the answer for a parent
  // without cells.
  std::vector<std::optional<StoredGrid>> grids(pieces.size());
  const std::uint64_t parent_cells = cell_count(parent.columns, parent.rows);
  if (pieces.empty() || parent_cells == 0) return grids;

  const auto parent_frame = compute_polygon_frame(parent_corners);
  std::vector<PieceShape> shapes(pieces.size());
  bool framed = parent_frame.has_value();
  // Stops at the first piece without a frame; framed is then false and the fallback serves all
  // pieces, including those already measured.
  for (std::size_t k = 0; framed && k < pieces.size(); ++k) {
    shapes[k].frame = compute_polygon_frame(pieces[k]);
    framed = shapes[k].frame.has_value();
  }
  if (!framed) {
    const double scale = 1.0 / std::sqrt(static_cast<double>(pieces.size()));
    for (auto& grid : grids) grid = stretched(parent, scale);
    return grids;
  }

  // Cells per unit length of the parent grid along a direction of the plane.
  const PolygonFrame& pf = *parent_frame;
  // Size of one parent cell. An extent of 4 over 8 columns gives 0.5, so the density along u_axis
  // is 2 per unit and a piece 2 units wide along it gets 4 columns.
  const double cell_w = static_cast<double>(pf.extent.x) / static_cast<double>(parent.columns);
  const double cell_h = static_cast<double>(pf.extent.y) / static_cast<double>(parent.rows);
  const auto density = [&](Vector3 direction) {
    const double a = fused_dot(direction, pf.u_axis) / cell_w;
    const double b = fused_dot(direction, pf.v_axis) / cell_h;
    return std::sqrt(a * a + b * b);
  };
  const double longest = static_cast<double>(std::max(parent.columns, parent.rows));
  double total = 0;
  for (PieceShape& shape : shapes) {
    // No piece gets more cells along an axis than the parent has along its longer one.
    shape.columns = std::clamp(std::ceil(shape.frame->extent.x * density(shape.frame->u_axis)), 1.0, longest);
    shape.rows = std::clamp(std::ceil(shape.frame->extent.y * density(shape.frame->v_axis)), 1.0, longest);
    total += shape.columns * shape.rows;
  }
  // Pieces whose outlines overlap in their frames (thin wedges of a many-sided
  // face) would add up to more than the parent: scale them down together.
  const double shrink = total > static_cast<double>(parent_cells) ? std::sqrt(parent_cells / total) : 1.0;

  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const PolygonFrame& cf = *shapes[k].frame;
    StoredGrid grid;
    grid.subdivisions = parent.subdivisions;
    // shrink acts on both axes, which is why it is a square root: a total of 400 against 100
    // parent cells gives 0.5 per axis and a quarter of the cells. Rounding up can leave the sum
    // slightly higher.
    grid.columns = static_cast<std::uint64_t>(std::max(1.0, std::ceil(shapes[k].columns * shrink)));
    grid.rows = static_cast<std::uint64_t>(std::max(1.0, std::ceil(shapes[k].rows * shrink)));
    grid.cells.resize(grid.columns * grid.rows);
    for (std::uint64_t r = 0; r < grid.rows; ++r) {
      const float t = cf.origin.y + static_cast<float>((r + 0.5) / static_cast<double>(grid.rows)) * cf.extent.y;
      for (std::uint64_t c = 0; c < grid.columns; ++c) {
        const float s = cf.origin.x + static_cast<float>((c + 0.5) / static_cast<double>(grid.columns)) * cf.extent.x;
        // The point lacks its offset along the plane normal. That does no harm while piece and
        // parent share a plane, because the products with the parent's axes below ignore that
        // offset.
        const Vector3 point = cf.u_axis * s + cf.v_axis * t;
        // Turns the position into a fraction of the parent's extent, the range cell_at expects; a
        // rounding error just past the edge is clamped there.
        const float x = (fused_dot(point, pf.u_axis) - pf.origin.x) / pf.extent.x;
        const float y = (fused_dot(point, pf.v_axis) - pf.origin.y) / pf.extent.y;
        grid.cells[r * grid.columns + c] = cell_at(parent, x, y);
      }
    }
    grids[k] = finish(std::move(grid));
  }
  return grids;
}

}  // namespace rulka::modeling_detail
