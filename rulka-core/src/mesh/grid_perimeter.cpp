/*
 * Walks once around the border of a square grid of ids, or returns nothing when the grid is too
 * small or a row too short.
 */
#include "rulka/core/mesh/grid_perimeter.hpp"

namespace rulka {

std::vector<Uuid> grid_perimeter_ids(const std::vector<std::vector<Uuid>>& rows) {
  if (rows.size() < 2) return {};
  const std::size_t f = rows.size() - 1;
  for (const auto& row : rows) {
    if (row.size() < f + 1) return {};
  }
  std::vector<Uuid> cycle;
  cycle.reserve(4 * f);
  // Each side leaves its last corner to the next: three rows give f = 2 and eight ids.
  for (std::size_t r = 0; r < f; ++r) cycle.push_back(rows[r][f]);
  for (std::size_t c = f; c >= 1; --c) cycle.push_back(rows[f][c]);
  for (std::size_t r = f; r >= 1; --r) cycle.push_back(rows[r][0]);
  for (std::size_t c = 0; c < f; ++c) cycle.push_back(rows[0][c]);
  return cycle;
}

}  // namespace rulka
