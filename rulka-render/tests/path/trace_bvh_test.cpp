/*
 * Checks how a triangle list is prepared for tracing: the volumes are judged closed or open, the
 * triangles are reordered and a tree of boxes is built over them. Small lists are compared with
 * node layouts written out by hand. Random soups are checked by walking the tree and by comparing
 * its closest hits with a search through the whole list. The last tests run the same work as a
 * background worker that reports through a channel, including when the receiver has gone or memory
 * runs out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <thread>

#include "rulka/render/path/trace_bvh.hpp"
#include "rulka/testing/failing_allocator.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

using P = std::array<float, 3>;

TraceTriangle triangle(P a, P b, P c, std::uint32_t volume = 1) {
  TraceTriangle t;
  t.a = {a[0], a[1], a[2], 0.5f};
  t.b = {b[0], b[1], b[2], 0.0f};
  t.c = {c[0], c[1], c[2], 0.0f};
  set_trace_volume_id(t, volume);
  return t;
}

// Twelve triangles of an axis-aligned cube at `o` with side `s`, wound
// outward (or inward), optionally without its top face.
std::vector<TraceTriangle> cube(P o, float s, std::uint32_t volume, bool outward = true, bool open_top = false) {
  // Turns 0 or 1 per axis into a corner: with o = (2, 0, 0) and s = 2, v(1, 0, 1) is (4, 0, 2).
  auto v = [&](int x, int y, int z) { return P{o[0] + s * x, o[1] + s * y, o[2] + s * z}; };
  // Quads counter-clockwise seen from outside.
  const std::array<std::array<P, 4>, 6> quads = {{
      {v(0, 0, 0), v(0, 0, 1), v(0, 1, 1), v(0, 1, 0)},  // -x
      {v(1, 0, 0), v(1, 1, 0), v(1, 1, 1), v(1, 0, 1)},  // +x
      {v(0, 0, 0), v(1, 0, 0), v(1, 0, 1), v(0, 0, 1)},  // -y
      {v(0, 1, 0), v(0, 1, 1), v(1, 1, 1), v(1, 1, 0)},  // +y
      {v(0, 0, 0), v(0, 1, 0), v(1, 1, 0), v(1, 0, 0)},  // -z
      {v(0, 0, 1), v(1, 0, 1), v(1, 1, 1), v(0, 1, 1)},  // +z
  }};
  std::vector<TraceTriangle> out;
  for (std::size_t f = 0; f < quads.size(); ++f) {
    // Index 3 is the +y quad, so the order of the table above matters here. Ten triangles remain.
    if (open_top && f == 3) continue;
    const auto& q = quads[f];
    if (outward) {
      out.push_back(triangle(q[0], q[1], q[2], volume));
      out.push_back(triangle(q[0], q[2], q[3], volume));
    } else {
      // Same diagonal as above, with the last two corners swapped in each triangle, which turns
      // its normal round.
      out.push_back(triangle(q[0], q[2], q[1], volume));
      out.push_back(triangle(q[0], q[3], q[2], volume));
    }
  }
  return out;
}

struct VolumeCase {
  const char* name;
  std::vector<TraceTriangle> triangles;
  float free_path;  // expected medium.x of every triangle of volume 1
  float sign;       // expected medium.z
};

TEST(TraceVolumes, ClosedAndOpenVolumesAsTheCensusJudgesThem) {
  std::vector<TraceTriangle> touching = cube({0, 0, 0}, 2, 1);
  // The second cube starts at x = 2, where the first ends, so four edges of each coincide. Both
  // volumes must still count as closed.
  for (const auto& t : cube({2, 0, 0}, 2, 2)) touching.push_back(t);
  // Two triangles back to back: every edge twice, balanced, but no volume.
  std::vector<TraceTriangle> flat = {triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                                     triangle({0, 0, 0}, {0, 1, 0}, {1, 0, 0})};
  // A closed volume expects a tenth of the cube's side, here 0.2 for side 2, and an open or flat
  // one expects 0. Inward winding shows in the sign alone.
  const std::vector<VolumeCase> cases = {
      {"cube wound outward", cube({0, 0, 0}, 2, 1), 0.2f, +1},
      {"cube wound inward", cube({0, 0, 0}, 2, 1, false), 0.2f, -1},
      {"cube without its top", cube({0, 0, 0}, 2, 1, true, true), 0.0f, +1},
      {"touching cubes of two objects", touching, 0.2f, +1},
      {"flat closed shape", flat, 0.0f, +1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PreparedTraceScene scene = prepare_trace_volumes(c.triangles);
    ASSERT_EQ(scene.triangles.size(), c.triangles.size());
    // The build may reorder the list, so the expected values have to hold for every triangle and
    // not for an index.
    for (const auto& t : scene.triangles) {
      EXPECT_FLOAT_EQ(t.medium[0], c.free_path);
      EXPECT_EQ(t.medium[2], c.sign);
    }
  }
}

TEST(TraceVolumes, NegativeZeroIsTheSameCornerAsZero) {
  std::vector<TraceTriangle> box = cube({0, 0, 0}, 1, 1);
  for (auto& t : box) {
    for (TraceVec4* corner : {&t.a, &t.b, &t.c}) {
      // The comparison is true for either zero. Afterwards the same point appears with different
      // bit patterns in different triangles, so matching corners by their bits would leave edges
      // without a partner.
      if ((*corner)[0] == 0.0f) (*corner)[0] = -0.0f;
      break;  // only the first corners: the other uses of those points keep +0
    }
  }
  const PreparedTraceScene scene = prepare_trace_volumes(box);
  // The box has side 1, so 0.1 means it was still found closed; split corners would give 0, as for
  // the open cube.
  for (const auto& t : scene.triangles) EXPECT_FLOAT_EQ(t.medium[0], 0.1f);
}

struct ShapeCase {
  std::size_t count;
  // An info holds the two children, the first triangle and the triangle count. A count above 0
  // marks a leaf; an inner node has count 0.
  std::vector<TraceUVec4> infos;  // node infos in preorder
};

TEST(TraceBvh, SmallListsGiveThePartsShapes) {
  // Up to 4 triangles stay in one leaf, and an empty list still gets a root. Nine split into 4 and
  // 5, and the 5 into 2 and 3, so node 2 is an inner node whose leaves start at triangles 4 and 6.
  const std::vector<ShapeCase> cases = {
      {0, {{0, 0, 0, 0}}},
      {1, {{0, 0, 0, 1}}},
      {4, {{0, 0, 0, 4}}},
      {5, {{1, 2, 0, 0}, {0, 0, 0, 2}, {0, 0, 2, 3}}},
      {9, {{1, 2, 0, 0}, {0, 0, 0, 4}, {3, 4, 0, 0}, {0, 0, 4, 2}, {0, 0, 6, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<TraceTriangle> list;
    for (std::size_t i = 0; i < c.count; ++i) {
      const float x = static_cast<float>(c.count - i);  // reversed, so the build must reorder
      list.push_back(triangle({x, 0, 0}, {x + 0.5f, 0, 0}, {x, 0.5f, 0}));
    }
    const PreparedTraceScene scene = prepare_trace_volumes(list);
    std::vector<TraceUVec4> infos;
    for (const auto& node : scene.nodes) infos.push_back(node.info);
    EXPECT_EQ(infos, c.infos);
    if (c.count == 0) {
      // Low above high is an inverted box, which contains no point.
      EXPECT_EQ(scene.nodes[0].low[0], std::numeric_limits<float>::infinity());
      EXPECT_EQ(scene.nodes[0].high[0], -std::numeric_limits<float>::infinity());
    }
    // The root splits by count on the sorted keys: the left half holds the
    // smallest x.
    if (c.count > 4) {
      // Rounds down as the expected shapes do: 5 gives 2 on the left and 3 on the right.
      const std::size_t h = c.count / 2;
      float left_max = -1, right_min = 1e9f;
      for (std::size_t i = 0; i < c.count; ++i) {
        const float x = scene.triangles[i].a[0];
        if (i < h)
          left_max = std::max(left_max, x);
        else
          right_min = std::min(right_min, x);
      }
      // Strictly less, because each triangle was given an x of its own.
      EXPECT_LT(left_max, right_min);
    }
  }
}

std::vector<TraceTriangle> random_soup(std::size_t count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> centre(-10.0f, 10.0f);
  std::uniform_real_distribution<float> offset(-0.6f, 0.6f);
  std::vector<TraceTriangle> out;
  for (std::size_t i = 0; i < count; ++i) {
    const P c{centre(rng), centre(rng), centre(rng)};
    auto corner = [&] { return P{c[0] + offset(rng), c[1] + offset(rng), c[2] + offset(rng)}; };
    out.push_back(triangle(corner(), corner(), corner(), static_cast<std::uint32_t>(i % 7)));
    // Floats hold whole numbers exactly up to 2^24, well above the 10000 triangles used here.
    out.back().uv_c[3] = static_cast<float>(i);  // tags the triangle through the reorder
  }
  return out;
}

// Equal bounds count as inside, since a parent box normally touches its children's. There is no
// tolerance, so a parent rounded inwards would fail.
bool box_inside(const TraceNode& inner, const TraceNode& outer) {
  for (int axis = 0; axis < 3; ++axis) {
    if (inner.low[axis] < outer.low[axis] || inner.high[axis] > outer.high[axis]) return false;
  }
  return true;
}

// Walks the tree as the tracing shader does; returns the triangles seen in
// leaf order and checks preorder, nesting and the leaf sizes on the way.
void walk(const PreparedTraceScene& scene, std::uint32_t index, std::uint32_t& next_index,
          std::uint32_t& next_triangle) {
  ASSERT_EQ(index, next_index) << "nodes are in preorder";
  // Counted before the children are visited, so the first child must be the very next node and the
  // second must follow the first one's whole subtree. Both counters are shared through the
  // recursion.
  ++next_index;
  const TraceNode& node = scene.nodes[index];
  if (node.info[3] > 0) {
    EXPECT_LE(node.info[3], 4u);
    EXPECT_EQ(node.info[2], next_triangle) << "leaves follow the list left to right";
    for (std::uint32_t i = node.info[2]; i < node.info[2] + node.info[3]; ++i) {
      const TraceTriangle& t = scene.triangles[i];
      for (const TraceVec4* p : {&t.a, &t.b, &t.c}) {
        for (int axis = 0; axis < 3; ++axis) {
          EXPECT_GE((*p)[axis], node.low[axis]);
          EXPECT_LE((*p)[axis], node.high[axis]);
        }
      }
    }
    next_triangle += node.info[3];
    return;
  }
  for (const std::uint32_t child : {node.info[0], node.info[1]}) {
    // Children must point forwards, which also keeps a damaged tree from sending this recursion
    // round in a loop.
    ASSERT_GT(child, index);
    EXPECT_TRUE(box_inside(scene.nodes[child], node));
    walk(scene, child, next_index, next_triangle);
  }
}

// Moeller-Trumbore distance along the ray, or nothing.
std::optional<float> hit(const TraceTriangle& t, P o, P d) {
  const P e1{t.b[0] - t.a[0], t.b[1] - t.a[1], t.b[2] - t.a[2]};
  const P e2{t.c[0] - t.a[0], t.c[1] - t.a[1], t.c[2] - t.a[2]};
  const P p{d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
  const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
  // The ray is nearly parallel to the triangle's plane, or the triangle has no area. Taking the
  // absolute value lets both sides be hit.
  if (std::abs(det) < 1e-12f) return std::nullopt;
  const float inv = 1.0f / det;
  const P s{o[0] - t.a[0], o[1] - t.a[1], o[2] - t.a[2]};
  const float u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv;
  if (u < 0 || u > 1) return std::nullopt;
  const P q{s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
  const float v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv;
  if (v < 0 || u + v > 1) return std::nullopt;
  const float dist = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
  // The distance counts in lengths of d, which need not be 1. Hits at or behind the origin are
  // dropped.
  if (dist <= 0) return std::nullopt;
  return dist;
}

// Cuts the range from 0 to limit down to the part inside the box on each axis. From z = -30 with
// d[2] = 1, a box over z -1 to 1 leaves 29 to 31; with a limit of 28 nothing remains and the box
// is skipped.
bool ray_hits_box(const TraceNode& n, P o, P d, float limit) {
  float t0 = 0, t1 = limit;
  for (int axis = 0; axis < 3; ++axis) {
    const float inv = 1.0f / d[axis];
    float a = (n.low[axis] - o[axis]) * inv, b = (n.high[axis] - o[axis]) * inv;
    // A negative direction meets the high side first.
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
  }
  return t0 <= t1;
}

// The shader's traversal: a stack, children only with a greater index.
float closest_by_tree(const PreparedTraceScene& scene, P o, P d) {
  float best = std::numeric_limits<float>::infinity();
  std::vector<std::uint32_t> stack = {0};
  while (!stack.empty()) {
    const std::uint32_t at = stack.back();
    stack.pop_back();
    const TraceNode& n = scene.nodes[at];
    // Passing the best distance so far skips boxes that begin beyond it. The order in which
    // children are taken affects the work, not the result.
    if (!ray_hits_box(n, o, d, best)) continue;
    if (n.info[3] > 0) {
      for (std::uint32_t i = n.info[2]; i < n.info[2] + n.info[3]; ++i) {
        if (auto h = hit(scene.triangles[i], o, d); h && *h < best) best = *h;
      }
      continue;
    }
    for (const std::uint32_t child : {n.info[0], n.info[1]}) {
      // For the root of an empty scene both children are 0, so nothing is pushed and the loop
      // ends.
      if (child > at) stack.push_back(child);
    }
  }
  return best;
}

TEST(TraceBvh, RandomSoupsGiveASoundTreeThatFindsTheClosestHit) {
  for (const std::size_t count : {7u, 100u, 10000u}) {
    SCOPED_TRACE(count);
    const std::vector<TraceTriangle> soup = random_soup(count, static_cast<std::uint32_t>(count));
    const PreparedTraceScene scene = prepare_trace_volumes(soup);
    ASSERT_EQ(scene.triangles.size(), count);
    std::uint32_t next_index = 0, next_triangle = 0;
    walk(scene, 0, next_index, next_triangle);
    EXPECT_EQ(next_index, scene.nodes.size());
    EXPECT_EQ(next_triangle, count);
    std::vector<float> tags;
    for (const auto& t : scene.triangles) tags.push_back(t.uv_c[3]);
    // Once sorted, the tags must read 0, 1, 2 and so on; a lost or doubled triangle breaks the
    // sequence.
    std::sort(tags.begin(), tags.end());
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(tags[i], static_cast<float>(i)) << "each triangle once";

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dir(-1.0f, 1.0f);
    for (int ray = 0; ray < 50; ++ray) {
      // The soup stays within 10.6 of zero on each axis, so the rays start well outside it.
      const P o{0.0f, 0.0f, -30.0f};
      const P d{dir(rng) * 0.3f, dir(rng) * 0.3f, 1.0f};
      float brute = std::numeric_limits<float>::infinity();
      for (const auto& t : soup) {
        if (auto h = hit(t, o, d); h && *h < brute) brute = *h;
      }
      // Exact equality is possible because both searches run the same hit function on the same
      // corners. A ray that meets nothing gives infinity on both sides.
      EXPECT_EQ(closest_by_tree(scene, o, d), brute);
    }
  }
}

TEST(TraceBvhWorker, SendsItsOneMessageOrDropsItWhenTheReceiverHasGone) {
  auto channel = std::make_shared<BvhChannel>();
  std::thread worker(run_bvh_worker, BvhSender(channel), cube({0, 0, 0}, 1, 3), std::uint64_t{42});
  // Joining first means the message has been sent and the sender is gone before the channel is
  // inspected.
  worker.join();
  EXPECT_FALSE(channel->sender_closed_empty()) << "a message waits";
  std::optional<BvhMessage> message = channel->try_receive();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->generation, 42u);
  EXPECT_EQ(message->triangles.size(), 12u);
  EXPECT_EQ(message->nodes.size(), 7u);  // 12 -> 6 + 6 -> 3 + 3 + 3 + 3
  EXPECT_FALSE(channel->try_receive().has_value()) << "exactly one message";

  auto gone = std::make_shared<BvhChannel>();
  gone->close_receiver();
  // Runs on the test's own thread, so the channel can be checked as soon as the call returns.
  run_bvh_worker(BvhSender(gone), cube({0, 0, 0}, 1, 3), 1);
  EXPECT_FALSE(gone->try_receive().has_value());
  EXPECT_TRUE(gone->sender_closed_empty()) << "the sender closes when the worker ends";
}

// A scene too large for memory: the worker, which runs as a thread's
// function, sends nothing and lets nothing out.
TEST(TraceBvhWorker, RunningOutOfMemoryClosesTheChannelEmpty) {
  // 1000 cubes give 12000 triangles. Their corners alone take 576000 bytes, far above the 65536
  // from which allocations are made to fail. The list and the channel are made before that rule
  // applies.
  std::vector<TraceTriangle> triangles;
  for (int i = 0; i < 1000; ++i) {
    for (const auto& t : cube({static_cast<float>(3 * i), 0, 0}, 2, 1)) triangles.push_back(t);
  }
  auto channel = std::make_shared<BvhChannel>();
  {
    const rulka::testing::AllocationFailures failures(rulka::testing::AllocationRule{.fail_from_bytes = 64 * 1024});
    // The list is moved in because copying it here would already hit the failing allocation,
    // outside the worker's own handling.
    EXPECT_NO_THROW(run_bvh_worker(BvhSender(channel), std::move(triangles), 7));
    // Confirms that an allocation really was refused, so the empty channel below has the intended
    // cause.
    EXPECT_TRUE(failures.failed());
  }
  EXPECT_FALSE(channel->try_receive().has_value());
  EXPECT_TRUE(channel->sender_closed_empty());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
