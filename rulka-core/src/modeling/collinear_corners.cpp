#include "rulka/core/modeling/collinear_corners.hpp"

namespace rulka {

namespace {

// The index of the first straight-through corner at or after `from`, or the
// loop size.
std::size_t first_straight_corner(const std::vector<Uuid>& ids, const IdMap<Vector3>& positions, std::size_t from) {
  // 1e-4 squared in floats: the float just below 1e-8.
  constexpr float kEpsilon = 1e-4f;
  constexpr float kEpsilonSquared = kEpsilon * kEpsilon;
  const std::size_t n = ids.size();
  for (std::size_t i = from; i < n; ++i) {
    const auto previous = positions.find(ids[(i + n - 1) % n]);
    const auto current = positions.find(ids[i]);
    const auto next = positions.find(ids[(i + 1) % n]);
    if (previous == positions.end() || current == positions.end() || next == positions.end()) continue;
    const Vector3 d1 = current->second - previous->second;
    const Vector3 d2 = next->second - current->second;
    const float l1 = fused_length_squared(d1);
    const float l2 = fused_length_squared(d2);
    // A zero-length side is no evidence of a straight run, and a side that
    // doubles back is a turn.
    if (l1 <= kEpsilonSquared || l2 <= kEpsilonSquared) continue;
    if (!(fused_dot(d1, d2) > 0)) continue;
    if (fused_length_squared(cross(d1, d2)) <= (l1 * kEpsilonSquared) * l2) return i;
  }
  return n;
}

}  // namespace

std::vector<Uuid> drop_collinear_loop_corners(std::vector<Uuid> ids, const IdMap<Vector3>& positions) {
  if (positions.empty()) return ids;
  // A removal changes only the two neighbours of the removed corner, so the
  // rescan may resume just before it: the corners ahead of that were kept
  // with the same neighbours, and the result is that of a full rescan.
  std::size_t from = 0;
  while (ids.size() > 3) {
    const std::size_t corner = first_straight_corner(ids, positions, from);
    if (corner == ids.size()) break;
    const bool last = corner + 1 == ids.size();
    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(corner));
    from = last || corner == 0 ? 0 : corner - 1;
  }
  return ids;
}

}  // namespace rulka
