/*
 * Orders a loose list of vertex pairs into one closed loop of vertices, or returns nothing if they
 * do not form exactly one simple loop. Ids become small slot numbers, a table then lists the pairs
 * at each vertex, and a walk starting with pair 0 uses them up.
 */
#include "rulka/core/topology/loop_chaining.hpp"

#include "mesh/slot_tables.hpp"

namespace rulka {

std::optional<std::vector<Uuid>> chain_edge_pairs_into_loop(std::span<const std::pair<Uuid, Uuid>> pairs) {
  if (pairs.empty()) return std::nullopt;
  const std::size_t n = pairs.size();
  // A loop of n sides has n vertices.
  topology_detail::IdSlots table(n);
  std::uint32_t count = 0;
  std::vector<Uuid> ids;
  const auto slot_of = [&](const Uuid& id) {
    const std::uint32_t slot = table.find_or_number(id, count);
    if (slot == ids.size()) ids.push_back(id);
    return slot;
  };
  std::vector<std::uint32_t> first(n), second(n);
  for (std::size_t i = 0; i < n; ++i) {
    first[i] = slot_of(pairs[i].first);
    second[i] = slot_of(pairs[i].second);
  }
  // Per vertex, the remaining pairs holding it, in list order; `cursor`
  // skips the ones already taken, so each pair is passed over once.
  const std::size_t vertex_count = ids.size();
  std::vector<std::uint32_t> offsets(vertex_count + 1, 0);
  // Pair 0 is left out because it already forms the start of the loop.
  for (std::size_t i = 1; i < n; ++i) {
    ++offsets[first[i] + 1];
    if (second[i] != first[i]) ++offsets[second[i] + 1];
  }
  // The running sum turns counts into row starts: 2, 1 and 2 pairs give offsets 0, 2, 3, 5.
  for (std::size_t v = 0; v < vertex_count; ++v) offsets[v + 1] += offsets[v];
  std::vector<std::uint32_t> holding(offsets.back());
  std::vector<std::uint32_t> cursor(offsets.begin(), offsets.end() - 1);
  for (std::uint32_t i = 1; i < n; ++i) {
    holding[cursor[first[i]]++] = i;
    if (second[i] != first[i]) holding[cursor[second[i]]++] = i;
  }
  // Filling moved each cursor to the end of its row, so they are rewound for the walk.
  cursor.assign(offsets.begin(), offsets.end() - 1);

  std::vector<std::uint8_t> taken(n, 0), in_loop(vertex_count, 0);
  std::vector<std::uint32_t> loop{first[0], second[0]};
  in_loop[first[0]] = in_loop[second[0]] = 1;
  std::size_t remaining = n - 1;
  while (true) {
    const std::uint32_t last = loop.back();
    if (last == loop.front()) {
      // The start is repeated at the end here, so size 4 means three sides, the fewest allowed.
      // Pairs left over belong to another piece.
      if (loop.size() < 4 || remaining != 0) return std::nullopt;
      loop.pop_back();
      break;
    }
    if (remaining == 0) return std::nullopt;
    std::uint32_t& at = cursor[last];
    while (at < offsets[last + 1] && taken[holding[at]]) ++at;
    if (at == offsets[last + 1]) return std::nullopt;
    const std::uint32_t pair = holding[at];
    taken[pair] = 1;
    --remaining;
    const std::uint32_t next = first[pair] == last ? second[pair] : first[pair];
    // Only the start may be reached twice; meeting another vertex again would make the loop cross
    // itself there.
    if (next != loop.front() && in_loop[next]) return std::nullopt;
    in_loop[next] = 1;
    loop.push_back(next);
  }
  std::vector<Uuid> result;
  result.reserve(loop.size());
  for (const std::uint32_t slot : loop) result.push_back(ids[slot]);
  return result;
}

}  // namespace rulka
