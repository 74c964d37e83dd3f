#include "rulka/render/path/trace_bvh.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_map>

namespace rulka::render {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// IEEE total order on floats as unsigned integers: negatives flipped whole,
// positives with the sign bit set, so -0 < +0 and the order is total.
std::uint32_t total_order_key(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

bool total_less(float a, float b) { return total_order_key(a) < total_order_key(b); }

// ---- volume analysis -------------------------------------------------------

// A corner as the bit patterns of its coordinates, -0 taken as +0.
using PointKey = std::array<std::uint32_t, 3>;

PointKey point_key(float x, float y, float z) {
  auto bits = [](float v) { return v == 0.0f ? 0u : std::bit_cast<std::uint32_t>(v); };
  return {bits(x), bits(y), bits(z)};
}

// One use of an undirected edge: its ordered end points packed into three
// words (the six coordinate patterns in order, so word order is key order)
// and the direction the triangle walks it (+1 from the smaller end).
struct EdgeUse {
  std::array<std::uint64_t, 3> key;
  std::int32_t orientation;
};

EdgeUse edge_use(const PointKey& low, const PointKey& high, std::int32_t orientation) {
  auto pack = [](std::uint32_t a, std::uint32_t b) { return std::uint64_t{a} << 32 | b; };
  return {{pack(low[0], low[1]), pack(low[2], high[0]), pack(high[1], high[2])}, orientation};
}

bool same_edge(const EdgeUse& a, const EdgeUse& b) { return a.key == b.key; }
bool edge_less(const EdgeUse& a, const EdgeUse& b) {
  if (a.key[0] != b.key[0]) return a.key[0] < b.key[0];
  if (a.key[1] != b.key[1]) return a.key[1] < b.key[1];
  return a.key[2] < b.key[2];
}

void analyse_volume(std::span<TraceTriangle> all, std::span<const std::uint32_t> members, std::vector<EdgeUse>& uses) {
  float lo[3] = {kInf, kInf, kInf};
  float hi[3] = {-kInf, -kInf, -kInf};
  for (const std::uint32_t i : members) {
    for (const TraceVec4* corner : {&all[i].a, &all[i].b, &all[i].c}) {
      for (int axis = 0; axis < 3; ++axis) {
        const float v = (*corner)[axis];
        if (v < lo[axis]) lo[axis] = v;  // a NaN compares false and is ignored
        if (v > hi[axis]) hi[axis] = v;
      }
    }
  }
  float extent = 0.0f;
  for (int axis = 0; axis < 3; ++axis) extent = std::max(extent, hi[axis] - lo[axis]);

  // Edge census: sorting the uses groups each edge's uses together.
  uses.clear();
  uses.reserve(members.size() * 3);
  double six_volume = 0.0;
  const double mx = lo[0], my = lo[1], mz = lo[2];
  for (const std::uint32_t i : members) {
    const TraceTriangle& t = all[i];
    const PointKey k[3] = {point_key(t.a[0], t.a[1], t.a[2]), point_key(t.b[0], t.b[1], t.b[2]),
                           point_key(t.c[0], t.c[1], t.c[2])};
    for (int e = 0; e < 3; ++e) {
      const PointKey& p = k[e];
      const PointKey& q = k[(e + 1) % 3];
      if (p < q)
        uses.push_back(edge_use(p, q, +1));
      else
        uses.push_back(edge_use(q, p, -1));
    }
    const double ax = t.a[0] - mx, ay = t.a[1] - my, az = t.a[2] - mz;
    const double bx = t.b[0] - mx, by = t.b[1] - my, bz = t.b[2] - mz;
    const double cx = t.c[0] - mx, cy = t.c[1] - my, cz = t.c[2] - mz;
    six_volume += ax * (by * cz - bz * cy) + ay * (bz * cx - bx * cz) + az * (bx * cy - by * cx);
  }
  std::sort(uses.begin(), uses.end(), edge_less);
  bool closed = true;
  for (std::size_t start = 0; start < uses.size() && closed;) {
    std::size_t end = start + 1;
    std::int32_t orientation = uses[start].orientation;
    while (end < uses.size() && same_edge(uses[end], uses[start])) orientation += uses[end++].orientation;
    if (end - start != 2 || orientation != 0) closed = false;
    start = end;
  }
  const double e = extent;
  if (!(std::abs(six_volume) > e * e * e * 1e-9)) closed = false;

  const float free_path = closed ? extent * 0.1f : 0.0f;
  const float sign = six_volume < 0.0 ? -1.0f : 1.0f;
  for (const std::uint32_t i : members) {
    all[i].medium[0] = free_path;
    all[i].medium[2] = sign;
  }
}

// ---- hierarchy ---------------------------------------------------------------

// What the build needs of a triangle, 40 bytes, so the partitioning moves
// small records instead of whole triangles.
struct BuildItem {
  // a + b + c per axis (the centroid up to a factor) as its total-order
  // key, converted once rather than at every comparison.
  std::array<std::uint32_t, 3> key;
  std::array<float, 3> low;
  std::array<float, 3> high;
  std::uint32_t index;
};

BuildItem build_item(const TraceTriangle& t, std::uint32_t index) {
  BuildItem item{};
  item.index = index;
  for (int axis = 0; axis < 3; ++axis) {
    item.key[axis] = total_order_key((t.a[axis] + t.b[axis]) + t.c[axis]);
    float lo = kInf, hi = -kInf;
    for (const float v : {t.a[axis], t.b[axis], t.c[axis]}) {
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    item.low[axis] = lo;
    item.high[axis] = hi;
  }
  return item;
}

std::uint32_t build_items(std::span<BuildItem> items, std::uint32_t first, std::vector<TraceNode>& nodes) {
  TraceNode node;
  node.low = {kInf, kInf, kInf, 0.0f};
  node.high = {-kInf, -kInf, -kInf, 0.0f};
  for (const BuildItem& item : items) {
    for (int axis = 0; axis < 3; ++axis) {
      if (item.low[axis] < node.low[axis]) node.low[axis] = item.low[axis];
      if (item.high[axis] > node.high[axis]) node.high[axis] = item.high[axis];
    }
  }
  const auto n = static_cast<std::uint32_t>(items.size());
  node.info = {0, 0, first, n};
  const auto at = static_cast<std::uint32_t>(nodes.size());
  nodes.push_back(node);
  if (n <= 4) return at;

  const float ex = node.high[0] - node.low[0];
  const float ey = node.high[1] - node.low[1];
  const float ez = node.high[2] - node.low[2];
  int axis = total_less(ey, ex) ? 0 : 1;
  if (!total_less(ez, axis == 0 ? ex : ey)) axis = 2;

  // Only which triangles fall on each side of the count median matters, so
  // a selection stands in for the full sort.
  const std::uint32_t h = n / 2;
  std::nth_element(items.begin(), items.begin() + h, items.end(),
                   [axis](const BuildItem& l, const BuildItem& r) { return l.key[axis] < r.key[axis]; });
  const std::uint32_t left = build_items(items.first(h), first, nodes);
  const std::uint32_t right = build_items(items.subspan(h), first + h, nodes);
  nodes[at].info = {left, right, 0, 0};
  return at;
}

}  // namespace

std::uint32_t trace_volume_id(const TraceTriangle& triangle) {
  return std::bit_cast<std::uint32_t>(triangle.medium[1]);
}

void set_trace_volume_id(TraceTriangle& triangle, std::uint32_t id) { triangle.medium[1] = std::bit_cast<float>(id); }

std::uint32_t pack_trace_normal(std::array<float, 3> n) {
  const float sum = std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]);
  if (!(sum > 0.0f) || !std::isfinite(sum)) return 0;
  float x = n[0] / sum;
  float y = n[1] / sum;
  if (n[2] < 0.0f) {
    // The lower half folds over the diagonals.
    const float fx = (1.0f - std::fabs(y)) * (x >= 0.0f ? 1.0f : -1.0f);
    const float fy = (1.0f - std::fabs(x)) * (y >= 0.0f ? 1.0f : -1.0f);
    x = fx;
    y = fy;
  }
  const auto snorm = [](float v) {
    const auto i = static_cast<std::int32_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(i)));
  };
  return snorm(x) | (snorm(y) << 16);
}

std::array<float, 3> unpack_trace_normal(std::uint32_t packed) {
  const auto unsnorm = [](std::uint32_t bits) {
    return std::clamp(static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(bits))) / 32767.0f, -1.0f,
                      1.0f);
  };
  float x = unsnorm(packed & 0xFFFFu);
  float y = unsnorm(packed >> 16);
  const float z = 1.0f - std::fabs(x) - std::fabs(y);
  if (z < 0.0f) {
    const float fx = (1.0f - std::fabs(y)) * (x >= 0.0f ? 1.0f : -1.0f);
    const float fy = (1.0f - std::fabs(x)) * (y >= 0.0f ? 1.0f : -1.0f);
    x = fx;
    y = fy;
  }
  const float length = std::sqrt(x * x + y * y + z * z);
  return {x / length, y / length, z / length};
}

std::uint32_t build_trace_bvh(std::span<TraceTriangle> slice, std::uint32_t first, std::vector<TraceNode>& nodes) {
  std::vector<BuildItem> items;
  items.reserve(slice.size());
  for (std::size_t i = 0; i < slice.size(); ++i) items.push_back(build_item(slice[i], static_cast<std::uint32_t>(i)));
  // A tree about log2(n / 4) + 1 deep: 2n / 4 nodes at most, reserved once.
  nodes.reserve(nodes.size() + std::max<std::size_t>(1, slice.size() / 2 + 1));
  const std::uint32_t root = build_items(items, first, nodes);
  // Reorder in place by following the permutation's cycles: no second copy
  // of the (large) triangle list. items[i].index says where slot i's
  // triangle comes from; a used slot is marked by pointing at itself.
  for (std::size_t start = 0; start < items.size(); ++start) {
    if (items[start].index == start) continue;
    const TraceTriangle held = slice[start];
    std::size_t at = start;
    while (items[at].index != start) {
      const std::size_t from = items[at].index;
      slice[at] = slice[from];
      items[at].index = static_cast<std::uint32_t>(at);
      at = from;
    }
    slice[at] = held;
    items[at].index = static_cast<std::uint32_t>(at);
  }
  return root;
}

PreparedTraceScene prepare_trace_volumes(std::vector<TraceTriangle> triangles) {
  // Groups by volume id, each in list order; the order groups are visited
  // in does not change the result, as each writes only its own triangles.
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> groups;
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    groups[trace_volume_id(triangles[i])].push_back(static_cast<std::uint32_t>(i));
  }
  std::vector<EdgeUse> uses;
  for (const auto& [id, members] : groups) analyse_volume(triangles, members, uses);

  PreparedTraceScene scene;
  build_trace_bvh(triangles, 0, scene.nodes);
  scene.triangles = std::move(triangles);
  return scene;
}

bool BvhChannel::send(BvhMessage message) {
  std::lock_guard lock(mutex_);
  if (receiver_closed_) return false;
  message_ = std::move(message);
  return true;
}

void BvhChannel::close_sender() {
  std::lock_guard lock(mutex_);
  sender_closed_ = true;
}

std::optional<BvhMessage> BvhChannel::try_receive() {
  std::lock_guard lock(mutex_);
  std::optional<BvhMessage> out = std::move(message_);
  message_.reset();
  return out;
}

bool BvhChannel::sender_closed_empty() const {
  std::lock_guard lock(mutex_);
  return sender_closed_ && !message_.has_value();
}

void BvhChannel::close_receiver() {
  std::lock_guard lock(mutex_);
  receiver_closed_ = true;
  message_.reset();
}

bool BvhChannel::receiver_closed() const {
  std::lock_guard lock(mutex_);
  return receiver_closed_;
}

void run_bvh_worker(BvhSender sender, std::vector<TraceTriangle> triangles, std::uint64_t generation) {
  if (sender.channel().receiver_closed()) return;
  // Nothing may leave a thread's function: a scene too large for memory
  // sends nothing, and the channel closes empty.
  try {
    PreparedTraceScene scene = prepare_trace_volumes(std::move(triangles));
    sender.channel().send({std::move(scene.triangles), generation, std::move(scene.nodes)});
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace rulka::render
