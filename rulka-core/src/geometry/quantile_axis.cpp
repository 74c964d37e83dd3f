/*
 * Places cell bounds at quantiles of the sorted samples and finds a value's cell by binary search.
 */
#include "rulka/core/geometry/quantile_axis.hpp"

#include <algorithm>

namespace rulka {

QuantileAxis QuantileAxis::at_quantiles(std::vector<double> values, std::size_t cells) {
  QuantileAxis axis;
  if (values.empty() || cells == 0) return axis;
  std::ranges::sort(values);
  axis.bounds.resize(cells + 1);
  for (std::size_t i = 0; i < cells; ++i) axis.bounds[i] = values[i * values.size() / cells];
  axis.bounds[cells] = values.back();
  return axis;
}

std::size_t QuantileAxis::cell_of(double v) const {
  // Searching only the inner bounds puts values beyond either end in the first or last cell; a
  // value equal to an inner bound goes to the cell above.
  return static_cast<std::size_t>(std::upper_bound(bounds.begin() + 1, bounds.end() - 1, v) - (bounds.begin() + 1));
}

}  // namespace rulka
