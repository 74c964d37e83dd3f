#pragma once
// Checks on a face's corner list that the repair algorithms share.
#include <algorithm>
#include <span>
#include <vector>

#include "rulka/base/uuid.hpp"

namespace rulka::modeling_detail {

// No id appears twice. Quadratic for the short cycles of most faces, sorted
// for long ones.
inline bool pairwise_distinct(std::span<const Uuid> ids) {
  if (ids.size() <= 16) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      for (std::size_t j = i + 1; j < ids.size(); ++j) {
        if (ids[i] == ids[j]) return false;
      }
    }
    return true;
  }
  std::vector<Uuid> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

}  // namespace rulka::modeling_detail
