#pragma once
// Paint-grid normalisation shared by the JSON and property-list readers.
//
// A stored grid may leave out any of its counts and cells. After reading,
// a grid always has columns >= 1, rows >= 1, columns * rows <= 2^24 cells,
// exactly columns * rows cells, and subdivisions >= max(columns, rows).
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "rulka/core/document/mesh.hpp"

namespace rulka::format {

inline constexpr std::uint64_t kMaxPaintGridCells = 16'777'216;  // 4096 x 4096
inline constexpr std::string_view kPaintGridTooLarge = "paint grid exceeds supported cell count";

// Unpainted cells that normalisation may still append for one document. A
// stored grid lists every one of its cells, so only a damaged or hostile file
// needs padding; the allowance keeps many small grid headers from asking for
// gigabytes between them.
struct PaintCellBudget {
  std::uint64_t padding_left = kMaxPaintGridCells;
};

// The four stored members as read; none when missing or null.
struct RawStoredGrid {
  std::optional<std::int64_t> subdivisions;
  std::optional<std::int64_t> columns;
  std::optional<std::int64_t> rows;
  std::optional<std::vector<std::optional<Uuid>>> cells;
};

// Fails with kPaintGridTooLarge when columns * rows overflows or exceeds
// kMaxPaintGridCells, or when padding would exceed the budget; allocates
// nothing before those checks.
std::expected<StoredGrid, std::string_view> normalize_stored_grid(RawStoredGrid raw, PaintCellBudget& budget);

// Whether normalisation keeps the grid as stored: every member given, the
// counts at least 1, exactly columns * rows cells, subdivisions enough. A
// grid this program stores always is.
bool is_normal_stored_grid(const RawStoredGrid& raw);

}  // namespace rulka::format
