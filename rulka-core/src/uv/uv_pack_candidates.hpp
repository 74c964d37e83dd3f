#pragma once
// The corner candidates of one packing attempt, in (y, x) order, kept in
// short sorted blocks. Each candidate remembers an island size that did
// not fit there; a larger island cannot fit either (more rectangles only
// block more, and float addition is monotone), so the scan skips such
// candidates, and whole blocks whose every candidate is skipped.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "rulka/base/float.hpp"
#include "rulka/base/vector.hpp"

namespace rulka::uv_detail {

inline bool candidate_less(Vector2 a, Vector2 b) {
  const auto ay = total_order_key(a.y), by = total_order_key(b.y);
  if (ay != by) return ay < by;
  return total_order_key(a.x) < total_order_key(b.x);
}

// A size that did not fit: (smaller side, larger side) when quarter turns
// are allowed (both turns failed), else (width, height). Unknown: infinite.
struct FailedSize {
  float a = std::numeric_limits<float>::infinity();
  float b = std::numeric_limits<float>::infinity();
  bool covers(FailedSize size) const { return size.a >= a && size.b >= b; }
};

// Widths and heights that certainly fail at a candidate: an island side at
// least `width` runs into a wall to the right (or past the square), one at
// least `height` into a wall above, whatever the other side.
struct FreeLimit {
  float width = std::numeric_limits<float>::infinity();
  float height = std::numeric_limits<float>::infinity();
  bool rules_out(Vector2 size, bool allow_rotation) const {
    const bool upright = size.x >= width || size.y >= height;
    return upright && (!allow_rotation || size.y >= width || size.x >= height);
  }
};

struct PackCandidate {
  Vector2 at;
  FailedSize failed;
  FreeLimit limit;
  bool rules_out(FailedSize key, Vector2 size, bool allow_rotation) const {
    return failed.covers(key) || limit.rules_out(size, allow_rotation);
  }
};

struct PackCandidateBlock {
  std::vector<PackCandidate> items;
  // Componentwise maxima over the items: what rules these out rules out all.
  FailedSize bound;
  FreeLimit limit;

  void refresh() {
    bound = {0, 0};
    limit = {0, 0};
    for (const PackCandidate& c : items) {
      bound = {std::max(bound.a, c.failed.a), std::max(bound.b, c.failed.b)};
      limit = {std::max(limit.width, c.limit.width), std::max(limit.height, c.limit.height)};
    }
  }
  bool rules_out(FailedSize key, Vector2 size, bool allow_rotation) const {
    return bound.covers(key) || limit.rules_out(size, allow_rotation);
  }
};

class PackCandidates {
 public:
  static constexpr std::size_t kBlockSize = 64;

  void insert(Vector2 c) {
    if (blocks_.empty()) {
      blocks_.push_back({{{c, {}, {}}}, {}, {}});
      return;
    }
    // The first block whose last candidate is not below c, else the last.
    auto block = std::partition_point(blocks_.begin(), blocks_.end(), [&](const PackCandidateBlock& b) {
      return candidate_less(b.items.back().at, c);
    });
    if (block == blocks_.end()) --block;
    auto& items = block->items;
    const auto it = std::lower_bound(items.begin(), items.end(), c,
                                     [](const PackCandidate& x, Vector2 v) { return candidate_less(x.at, v); });
    if (it != items.end() && !candidate_less(c, it->at)) return;  // already listed
    items.insert(it, {c, {}, {}});
    block->bound = {};
    block->limit = {};
    if (items.size() > 2 * kBlockSize) {
      PackCandidateBlock upper{{items.begin() + kBlockSize, items.end()}, {}, {}};
      items.resize(kBlockSize);
      block->refresh();
      upper.refresh();
      blocks_.insert(block + 1, std::move(upper));
    }
  }

  std::vector<PackCandidateBlock>& blocks() { return blocks_; }

  std::vector<Vector2> all() const {
    std::vector<Vector2> out;
    for (const auto& b : blocks_) {
      for (const auto& c : b.items) out.push_back(c.at);
    }
    return out;
  }

 private:
  std::vector<PackCandidateBlock> blocks_;
};

}  // namespace rulka::uv_detail
