#pragma once
// One axis of a grid whose cell boundaries sit at quantiles of the
// coordinates, so that points crowded in one spot spread over many cells
// however far away the rest lie (a uniform grid would put them all in one
// cell). The ear clipper and the SVG hole bridging index their points so.
#include <cstddef>
#include <vector>

namespace rulka {

struct QuantileAxis {
  std::vector<double> bounds{0, 0};  // ascending; cell i spans [bounds[i], bounds[i + 1]]

  // `cells` cells over the values (NaN left out by the caller); one empty
  // cell when there are no values.
  static QuantileAxis at_quantiles(std::vector<double> values, std::size_t cells);
  std::size_t cells() const { return bounds.size() - 1; }
  // The last cell starting at or before v (the first for anything below).
  std::size_t cell_of(double v) const;
};

}  // namespace rulka
