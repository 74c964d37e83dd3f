#pragma once
// The start offset at which one closed loop of points lines up best with
// another: the loop alignment of the bridge tool and of the cut rings.
#include <cstddef>
#include <optional>
#include <span>

#include "rulka/base/vector.hpp"

namespace rulka {

struct LoopMatch {
  std::size_t loop = 0;  // index into the loops given
  std::size_t offset = 0;
  float cost = 0;
};

// Of several loops of n points each, read from every start offset o against
// `reference`, the loop and offset of least
//   cost(o) = sum_j |loop[(o + j) mod n] - reference[j]|^2
// in 32-bit floats summed in j order, compared in the total order of floats:
// on ties the earliest loop, then the lowest offset. Nothing without loops
// or points; `reference` must hold at least n points.
//
// The result is exactly that of summing every offset of every loop, but not
// every offset is summed in full. For finite points, a lower bound on each
// offset's real cost comes from block sums (Cauchy-Schwarz: sum |d_j|^2 >=
// |sum d_j|^2 / m over a block of m terms; block sums are differences of
// prefix sums, so an offset costs O(blocks)), widened by the rounding of the
// float sums and of the prefix sums. Offsets of all loops are then summed in
// order of their bound, each sum stopped once it passes the best so far
// (terms are never negative), until the next bound is above the best. A
// loop that matches the reference well at one offset thus costs O(n), not
// O(n^2); with non-finite coordinates every offset is summed in full.
std::optional<LoopMatch> best_loop_match(std::span<const std::span<const Vector3>> loops,
                                         std::span<const Vector3> reference);

}  // namespace rulka
