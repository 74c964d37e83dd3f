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
        if (!std::isnan(x)) add(x);
      }
      previous = current;
    }
    float* xs = data();
    std::sort(xs, xs + count_);
  }
  // The crossings, ascending.
  std::span<const float> positions() { return {data(), count_}; }

  // For points of ascending x.
  bool contains(float x) {
    const float* xs = data();
    while (passed_ < count_ && !(x < xs[passed_])) ++passed_;
    return (count_ - passed_) % 2 == 1;
  }

 private:
  // Most faces cross a row a few times: no allocation for them.
  static constexpr std::size_t kInline = 8;
  void add(float x) {
    if (count_ < kInline) {
      inline_[count_++] = x;
      return;
    }
    if (count_ == kInline) spilled_.assign(inline_, inline_ + kInline);
    spilled_.push_back(x);
    ++count_;
  }
  float* data() { return count_ > kInline ? spilled_.data() : inline_; }

  float inline_[kInline] = {};
  std::vector<float> spilled_;
  std::size_t count_ = 0;
  std::size_t passed_ = 0;
};

}  // namespace rulka::format::detail
