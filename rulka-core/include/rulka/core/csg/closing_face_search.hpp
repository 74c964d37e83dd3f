#pragma once
// Choosing one candidate face per slot so that the chosen faces, with a fixed
// face, close the band between two rings of unequal counts.
#include <cstddef>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"

namespace rulka {

struct ClosingFaceChoice {
  std::vector<Face> faces;  // one per slot, in slot order
  std::size_t score = static_cast<std::size_t>(-1);
};

// The score of a combination: over every side key the faces (chosen, then
// the fixed one; faces under 2 corners skipped) use, |uses - expected| with
// expected 1 for a boundary key and 2 otherwise.
std::size_t closing_face_score(std::span<const Face> chosen, const Face& fixed, const EdgeKeySet& boundary);

// The combination of least score, the first in depth-first order (slot 0's
// candidates outermost, each slot's in stored order) among equals. An empty
// slot leaves the choice empty with the largest score; no slots gives the
// fixed face's own score. Branches are cut when a lower bound on their score
// (sides already overused, sides no later slot can reach) cannot beat the
// best so far, so ordinary rings are searched in near-linear time.
ClosingFaceChoice search_closing_face_combination(std::span<const std::vector<Face>> slots, const Face& fixed,
                                                  const EdgeKeySet& boundary);

}  // namespace rulka
