/*
 * Supplies the starting editor state and forces a grid's subdivisions and rotation snap into their
 * permitted values.
 */
#include "rulka/core/document/editor_state.hpp"

#include <array>
#include <cmath>

namespace rulka {

EditorState default_editor_state() { return EditorState{}; }

GridState sanitize_grid_state(GridState grid) {
  static constexpr std::array<std::uint32_t, 7> kSteps{1, 2, 4, 8, 16, 32, 64};
  std::uint32_t best = kSteps[0];
  // The smaller is taken from the larger because an unsigned difference would wrap below zero.
  std::uint32_t best_distance = grid.subdivisions > best ? grid.subdivisions - best : best - grid.subdivisions;
  for (const std::uint32_t step : kSteps) {
    const std::uint32_t distance = grid.subdivisions > step ? grid.subdivisions - step : step - grid.subdivisions;
    // Ascending steps: `<=` lets the larger member win a tie.
    if (distance <= best_distance) {
      // For 3, steps 2 and 4 are both 1 away, so 4 stays.
      best = step;
      best_distance = distance;
    }
  }
  grid.subdivisions = best;

  float snap = std::isfinite(grid.rotation_snap_degrees) ? grid.rotation_snap_degrees : 15.0f;
  snap = std::min(180.0f, std::max(1.0f, snap));
  // Both bounds are whole tenths, so rounding cannot leave the range.
  grid.rotation_snap_degrees = std::round(snap * 10.0f) / 10.0f;
  return grid;
}

}  // namespace rulka
