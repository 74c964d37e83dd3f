#pragma once
// A UV map's face coordinates in pieces by the first byte of their face ids,
// for walks on helper threads: a walk of a large map misses the caches at
// every node, and the pieces' walks overlap those misses. Each piece starts
// where its range of ids begins, so the pieces follow the map's order and
// their bounds do not depend on how many threads walk them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "rulka/base/helper_threads.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"

namespace rulka::render::detail {

using FaceCoordinateMap = std::map<Uuid, std::vector<Vector2>>;

inline constexpr std::size_t kUvMapPieces = 64;
// Smaller maps are walked on the calling thread alone.
inline constexpr std::size_t kLeastUvEntriesOnHelpers = 20'000;

struct UvMapPieces {
  // Piece p is [bounds[p], bounds[p + 1]).
  std::array<FaceCoordinateMap::const_iterator, kUvMapPieces + 1> bounds;
  std::size_t helpers = 0;
};

inline UvMapPieces uv_map_pieces(const FaceCoordinateMap& map) {
  UvMapPieces pieces;
  pieces.bounds.front() = map.begin();
  pieces.bounds.back() = map.end();
  for (std::size_t p = 1; p < kUvMapPieces; ++p) {
    Uuid first;
    first.bytes[0] = static_cast<std::uint8_t>(p * 256 / kUvMapPieces);
    pieces.bounds[p] = map.lower_bound(first);
  }
  pieces.helpers = map.size() >= kLeastUvEntriesOnHelpers ? helpers_for_pieces(kUvMapPieces) : 0;
  return pieces;
}

// Calls walk(piece, begin, end) for every piece, on helper threads for a
// large map; each call writes only what belongs to its piece.
template <class Walk>
void walk_uv_map_pieces(const UvMapPieces& pieces, const Walk& walk) {
  run_indexed(kUvMapPieces, pieces.helpers,
              [&](std::size_t piece) { walk(piece, pieces.bounds[piece], pieces.bounds[piece + 1]); });
}

}  // namespace rulka::render::detail
