#pragma once
#include <vector>

#include "rulka/base/uuid.hpp"

namespace rulka {

// The 4F ids around the border of a square grid of F + 1 rows of F + 1 ids,
// as one cycle (row, column): (0,F) .. (F-1,F), (F,F) .. (F,1), (F,0) .. (1,0),
// (0,0) .. (0,F-1). Empty for fewer than 2 rows or rows shorter than the
// grid.
std::vector<Uuid> grid_perimeter_ids(const std::vector<std::vector<Uuid>>& rows);

}  // namespace rulka
