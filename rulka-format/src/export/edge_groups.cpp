/*
 * Gives every triangle side a group number shared by all sides that join the same two vertices, in
 * either direction. Sides are bucketed by smaller vertex index with a counting sort, each bucket
 * is ordered by larger index, and each run of equal pairs becomes one group. Every triangle index
 * must be below vertex_count.
 */
#include "export/edge_groups.hpp"

#include <algorithm>
#include <utility>

#include "export/large_buffer.hpp"

namespace rulka::format::detail {
namespace {

struct SlotEnds {
  std::uint64_t low;
  std::uint64_t high;
};

// Slot 5 is side 2 of triangle 1, from corner 2 back to corner 0. Ordering the ends makes 7-3 and
// 3-7 the same edge.
SlotEnds slot_ends(std::span<const ExportTriangle> triangles, std::size_t slot) {
  const ExportTriangle& t = triangles[slot / 3];
  const std::size_t k = slot % 3;
  const std::uint64_t a = t[k];
  const std::uint64_t b = t[k == 2 ? 0 : k + 1];
  return a < b ? SlotEnds{a, b} : SlotEnds{b, a};
}

}  // namespace

EdgeGroups group_triangle_edges(std::span<const ExportTriangle> triangles, std::size_t vertex_count) {
  const std::size_t slots = triangles.size() * 3;
  EdgeGroups groups;
  assign_large(groups.group_of_slot, slots, 0u);

  // Bucket the slots by their smaller index, keeping slot order in a bucket.
  std::vector<std::uint32_t> start;
  assign_large(start, vertex_count + 1, 0u);
  // Counting one place up lets the sums below turn bucket sizes 2, 0, 3 into starts 0, 2, 2, 5.
  for (std::size_t s = 0; s < slots; ++s) ++start[slot_ends(triangles, s).low + 1];
  for (std::size_t v = 0; v < vertex_count; ++v) start[v + 1] += start[v];
  // (larger index, slot) per bucket entry.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  assign_large(entries, slots, {});
  {
    // A moving copy of the starts, since the grouping loop still needs the originals as bucket
    // bounds.
    std::vector<std::uint32_t> fill;
    detail::reserve_large(fill, vertex_count);
    fill.assign(start.begin(), start.end() - 1);
    for (std::size_t s = 0; s < slots; ++s) {
      const SlotEnds ends = slot_ends(triangles, s);
      entries[fill[ends.low]++] = {static_cast<std::uint32_t>(ends.high), static_cast<std::uint32_t>(s)};
    }
  }

  // Fits a mesh whose edges are each shared by two sides; more groups make the vectors grow.
  detail::reserve_large(groups.first_slot, slots / 2 + 1);
  detail::reserve_large(groups.second_slot, slots / 2 + 1);
  detail::reserve_large(groups.use_count, slots / 2 + 1);
  for (std::size_t v = 0; v < vertex_count; ++v) {
    const auto begin = entries.begin() + start[v];
    const auto end = entries.begin() + start[v + 1];
    if (begin == end) continue;
    // Slots are ascending already, so ordering by (larger index, slot) is a
    // stable sort on the larger index; buckets are small but need not be.
    if (end - begin <= 16) {
      for (auto i = begin + 1; i < end; ++i) {
        const auto entry = *i;
        auto j = i;
        while (j > begin && (j - 1)->first > entry.first) {
          *j = *(j - 1);
          --j;
        }
        *j = entry;
      }
    } else {
      // Pairs compare by slot after the larger index, so equal edges stay in slot order here too.
      std::sort(begin, end);
    }
    for (auto run = begin; run != end;) {
      auto run_end = run + 1;
      while (run_end != end && run_end->first == run->first) ++run_end;
      const auto group = static_cast<std::uint32_t>(groups.first_slot.size());
      groups.first_slot.push_back(run->second);
      groups.second_slot.push_back(run_end - run >= 2 ? (run + 1)->second : kNoSlot);
      // Capped, so 3 means three or more sides.
      groups.use_count.push_back(static_cast<std::uint32_t>(std::min<std::ptrdiff_t>(run_end - run, 3)));
      for (auto i = run; i != run_end; ++i) groups.group_of_slot[i->second] = group;
      run = run_end;
    }
  }
  return groups;
}

}  // namespace rulka::format::detail
