/*
 * Turns a loosely filled grid record into one whose counts agree and charges the cells it has to
 * add to the caller's budget; a record that passes is_normal_stored_grid comes through with its
 * values unchanged.
 */
#include "rulka/format/schema/paint_grid.hpp"

#include <algorithm>

namespace rulka::format {

std::expected<StoredGrid, std::string_view> normalize_stored_grid(RawStoredGrid raw, PaintCellBudget& budget) {
  const std::int64_t s = raw.subdivisions.value_or(1);
  // Missing columns and rows fall back to subdivisions: 4 alone gives a 4 by 4 grid of 16 cells.
  std::int64_t c = raw.columns.value_or(s);
  std::int64_t r = raw.rows.value_or(s);
  if (c < 1) c = 1;
  if (r < 1) r = 1;
  const auto columns = static_cast<std::uint64_t>(c);
  const auto rows = static_cast<std::uint64_t>(r);
  // Division keeps the product from overflowing, and rows is at least 1 by now.
  if (columns > kMaxPaintGridCells / rows) return std::unexpected(kPaintGridTooLarge);
  const std::uint64_t n = columns * rows;
  std::vector<std::optional<Uuid>> cells = raw.cells ? std::move(*raw.cells) : std::vector<std::optional<Uuid>>{};
  if (cells.size() < n) {
    const std::uint64_t padding = n - cells.size();
    if (padding > budget.padding_left) return std::unexpected(kPaintGridTooLarge);
    budget.padding_left -= padding;
  }
  // Also cuts a surplus: 20 cells for 4 by 4 become 16.
  cells.resize(static_cast<std::size_t>(n));
  StoredGrid grid;
  grid.subdivisions = std::max({static_cast<std::uint64_t>(std::max<std::int64_t>(s, 1)), columns, rows});
  grid.columns = columns;
  grid.rows = rows;
  grid.cells = std::move(cells);
  return grid;
}

bool is_normal_stored_grid(const RawStoredGrid& raw) {
  if (!raw.subdivisions || !raw.columns || !raw.rows || !raw.cells) return false;
  if (*raw.columns < 1 || *raw.rows < 1 || *raw.subdivisions < std::max(*raw.columns, *raw.rows)) return false;
  const auto columns = static_cast<std::uint64_t>(*raw.columns);
  const auto rows = static_cast<std::uint64_t>(*raw.rows);
  return columns <= kMaxPaintGridCells / rows && raw.cells->size() == columns * rows;
}

}  // namespace rulka::format
