/*
 * Tells whether some point of a set lies more than a limit in front of a plane. Building copies
 * the points and splits an index array at medians into nested ranges, each with its bounding box.
 * A query goes down from the root, skips boxes that stay behind the plane even with a rounding
 * allowance, and stops at the first point that passes. Boxes only rule points out; the answer yes
 * comes from the float test on a point.
 */
#include "csg/point_box_tree.hpp"

#include <algorithm>
#include <cmath>

namespace rulka::csg_detail {

namespace {

constexpr std::uint32_t kPointLeafSize = 8;

double coordinate(Vector3 p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// Takes its slot before recursing, so a parent precedes its children, the root is node 0, and 0 is
// free to mark a leaf.
std::uint32_t build_node(PointBoxTree& tree, std::uint32_t begin, std::uint32_t end) {
  const auto index = static_cast<std::uint32_t>(tree.nodes.size());
  tree.nodes.emplace_back();
  PointBoxTree::Node node;
  node.begin = begin;
  node.end = end;
  for (int a = 0; a < 3; ++a) {
    node.low[a] = HUGE_VAL;
    node.high[a] = -HUGE_VAL;
  }
  for (std::uint32_t i = begin; i < end; ++i) {
    const Vector3 p = tree.points[tree.order[i]];
    double sum = 0;
    for (int a = 0; a < 3; ++a) {
      const double c = coordinate(p, a);
      node.low[a] = std::min(node.low[a], c);
      node.high[a] = std::max(node.high[a], c);
      sum += std::fabs(c);
    }
    node.magnitude = std::max(node.magnitude, sum);
  }
  if (end - begin > kPointLeafSize) {
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
      if (node.high[a] - node.low[a] > node.high[axis] - node.low[axis]) axis = a;
    }
    const std::uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(tree.order.begin() + begin, tree.order.begin() + middle, tree.order.begin() + end,
                     [&](std::uint32_t x, std::uint32_t y) {
                       return coordinate(tree.points[x], axis) < coordinate(tree.points[y], axis);
                     });
    node.left = build_node(tree, begin, middle);
    node.right = build_node(tree, middle, end);
  }
  // Stored only now, from a local copy: the recursion grows the node array, and a reference held
  // across it could dangle.
  tree.nodes[index] = node;
  return index;
}

}  // namespace

PointBoxTree build_point_box_tree(std::span<const Vector3> points) {
  PointBoxTree tree;
  // A point with a NaN coordinate is never in front of any plane (the
  // distance is NaN), so it needs no place in the tree.
  for (const Vector3& p : points) {
    // Leaving NaN out also keeps the less-than used for the median split a valid ordering.
    if (!std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z)) tree.points.push_back(p);
  }
  tree.order.resize(tree.points.size());
  for (std::uint32_t i = 0; i < tree.order.size(); ++i) tree.order[i] = i;
  if (!tree.points.empty()) build_node(tree, 0, static_cast<std::uint32_t>(tree.points.size()));
  return tree;
}

bool any_point_in_front(const PointBoxTree& tree, Vector3 origin, Vector3 normal, float limit) {
  if (tree.nodes.empty()) return false;
  const double n[3] = {normal.x, normal.y, normal.z};
  const double o[3] = {origin.x, origin.y, origin.z};
  const double origin_size = std::fabs(o[0]) + std::fabs(o[1]) + std::fabs(o[2]);
  std::vector<std::uint32_t> stack{0};
  while (!stack.empty()) {
    const PointBoxTree::Node& node = tree.nodes[stack.back()];
    stack.pop_back();
    // The largest exact distance over the box, plus far more than the
    // rounding of the float distance of any point in it.
    double bound = 0;
    // Taking the larger product on each axis picks the farthest corner without trying all eight.
    // For normal (0,-1,0) at the origin and y from 2 to 5, the products are -2 and -5, so the
    // bound is -2.
    for (int a = 0; a < 3; ++a) bound += std::max(n[a] * (node.low[a] - o[a]), n[a] * (node.high[a] - o[a]));
    const double slack = 1e-5 * (node.magnitude + origin_size) + 1e-30;
    // A NaN bound fails this comparison, so the node is opened rather than skipped.
    if (bound + slack <= static_cast<double>(limit)) continue;
    if (node.left == 0) {
      for (std::uint32_t i = node.begin; i < node.end; ++i) {
        if (fused_dot(normal, tree.points[tree.order[i]] - origin) > limit) return true;
      }
      continue;
    }
    stack.push_back(node.left);
    stack.push_back(node.right);
  }
  return false;
}

}  // namespace rulka::csg_detail
