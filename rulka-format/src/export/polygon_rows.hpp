#pragma once
// polygon_contains_point for many points of one row at a time.
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "rulka/base/vector.hpp"

namespace rulka::format::detail {

// polygon_contains_point along one row: the crossing positions do not depend
// on the point's x, so they are found once per row, and a point is inside
// when an odd number of them lie to its right (NaN crossings never count).
class RowCrossings {
 public:
  RowCrossings(std::span<const Vector2> polygon, float y) {
    if (polygon.empty()) return;
    Vector2 previous = polygon.back();
    for (const Vector2 current : polygon) {
      if ((y < current.y) != (y < previous.y) && std::fabs(previous.y - current.y) > 1e-6f) {
        const float x = current.x + (y - current.y) * (previous.x - current.x) / (previous.y - current.y);
        if (!std::isnan(x)) xs_.push_back(x);
      }
      previous = current;
    }
    std::sort(xs_.begin(), xs_.end());
  }
  // For points of ascending x.
  bool contains(float x) {
    while (passed_ < xs_.size() && !(x < xs_[passed_])) ++passed_;
    return (xs_.size() - passed_) % 2 == 1;
  }

 private:
  std::vector<float> xs_;
  std::size_t passed_ = 0;
};

}  // namespace rulka::format::detail
