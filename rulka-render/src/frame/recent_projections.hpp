#pragma once
// A memo of the last few points put through a projection. Records of one
// mesh come face by face, so consecutive edges and triangles share corners:
// a corner met again among the last few is not projected again. Points are
// matched by their bits, so a hit returns exactly what projecting would.
#include <array>
#include <cstddef>
#include <cstring>

#include "rulka/base/vector.hpp"

namespace rulka::render::detail {

template <class Result, std::size_t N = 4>
class RecentProjections {
 public:
  template <class Project>
  Result get(const Vector3& point, Project&& project) {
    for (std::size_t i = 0; i < filled_; ++i) {
      if (std::memcmp(&keys_[i], &point, sizeof(Vector3)) == 0) return values_[i];
    }
    const Result result = project(point);
    keys_[next_] = point;
    values_[next_] = result;
    next_ = (next_ + 1) % N;
    if (filled_ < N) ++filled_;
    return result;
  }

 private:
  std::array<Vector3, N> keys_{};
  std::array<Result, N> values_{};
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
};

}  // namespace rulka::render::detail
