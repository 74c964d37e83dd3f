#pragma once
// Choosing one candidate face per slot so that the chosen faces, with a fixed
// face, close the band between two rings of unequal counts. The boolean's cut
// rings and pair_ring_loops both choose their band faces with it.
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
// candidates outermost, each slot's in stored order) among equals; any number
// of candidates per slot. An empty slot leaves the choice empty with the
// largest score; no slots gives the fixed face's own score.
//
// Exact, without trying every combination. Only keys whose use depends on
// the choice matter, and each such key ties the few slots that can use it.
// A dynamic programme runs over the slots in order, its state the choices of
// the earlier slots still tied to later ones; along a ring that is the
// neighbour and slot 0 (which shares a rung with the last slot), so a ring of
// n sides costs O(n). Should the slots be so entangled that the state grows
// past `max_states` choices (the default keeps its table small), a
// depth-first search runs instead, cut wherever a lower bound on the score
// (keys already overused, keys no later slot can still reach) cannot beat the
// best so far. `max_states` = 0 always takes that search.
inline constexpr std::size_t kClosingSearchMaxStates = std::size_t{1} << 16;
ClosingFaceChoice search_closing_face_combination(std::span<const std::vector<Face>> slots, const Face& fixed,
                                                  const EdgeKeySet& boundary,
                                                  std::size_t max_states = kClosingSearchMaxStates);

}  // namespace rulka
