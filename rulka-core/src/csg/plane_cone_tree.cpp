/*
 * Finds the planes that may have some point of a box more than a limit in front, ruling out whole
 * groups at a time. Building permutes one index array so that each node owns a contiguous range of
 * it, halving ranges until they hold eight planes or fewer. A query walks down from the root,
 * drops nodes whose best case stays under the limit, and tests planes singly at the leaves. The
 * tree keeps a view of the planes, not a copy, so the caller's array must outlive it unchanged.
 */
#include "csg/plane_cone_tree.hpp"

#include <algorithm>
#include <cmath>

namespace rulka::csg_detail {

namespace {

constexpr std::uint32_t kConeLeafSize = 8;

double length3(const double (&v)[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The ball and the cone of planes order[begin, end).
void bound(PlaneConeTree& tree, PlaneConeTree::Node& node) {
  // Needs a range with at least one plane: with none the bounds stay infinite and the centre comes
  // out as NaN.
  double low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
  double sum[3] = {0, 0, 0};
  for (std::uint32_t i = node.begin; i < node.end; ++i) {
    const SupportingPlane& plane = tree.planes[tree.order[i]];
    const double p[3] = {plane.point.x, plane.point.y, plane.point.z};
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], p[a]);
      high[a] = std::max(high[a], p[a]);
    }
    sum[0] += plane.normal.x;
    sum[1] += plane.normal.y;
    sum[2] += plane.normal.z;
  }
  // The middle of the points' box, not their mean. The radius has to wait for a second pass
  // because it is measured from here.
  for (int a = 0; a < 3; ++a) node.centre[a] = 0.5 * (low[a] + high[a]);
  double radius = 0, cos_half = 1;
  const double sum_length = length3(sum);
  // Normals that cancel out, such as (0,0,1) and (0,0,-1), sum to zero and leave no axis; the node
  // then gets the all-round cone below.
  for (int a = 0; a < 3; ++a) node.axis[a] = sum_length > 0 ? sum[a] / sum_length : 0;
  for (std::uint32_t i = node.begin; i < node.end; ++i) {
    const SupportingPlane& plane = tree.planes[tree.order[i]];
    const double d[3] = {plane.point.x - node.centre[0], plane.point.y - node.centre[1],
                         plane.point.z - node.centre[2]};
    radius = std::max(radius, length3(d));
    const double n[3] = {plane.normal.x, plane.normal.y, plane.normal.z};
    // Cosine of the angle between this normal and the axis. The smallest one, from the normal
    // farthest off the axis, sets the cone's half angle.
    const double along =
        (n[0] * node.axis[0] + n[1] * node.axis[1] + n[2] * node.axis[2]) / std::max(length3(n), 1e-30);
    cos_half = std::min(cos_half, along);
  }
  // A little wider than measured: the test must never skip a plane that has
  // a point in front, whatever the rounding of the bounds.
  node.radius = radius * (1 + 1e-9) + 1e-12;
  if (sum_length <= 0 || !(cos_half > -1 + 1e-6)) {
    node.cos_half = -1;  // normals all round: nothing is ruled out by direction
    node.sin_half = 0;
    return;
  }
  // The cone is widened by a millionth of a radian. It is capped at pi because the cosine rises
  // again past that, which would narrow the cone instead.
  const double angle = std::min(std::acos(std::clamp(cos_half, -1.0, 1.0)) + 1e-6, 3.14159265358979323846);
  node.cos_half = std::cos(angle);
  node.sin_half = std::sin(angle);
}

}  // namespace

PlaneConeTree build_plane_cone_tree(std::span<const SupportingPlane> planes) {
  PlaneConeTree tree;
  tree.planes = planes;
  tree.order.resize(planes.size());
  for (std::uint32_t i = 0; i < planes.size(); ++i) tree.order[i] = i;
  if (planes.empty()) return tree;
  tree.nodes.push_back({});
  tree.nodes[0].begin = 0;
  tree.nodes[0].end = static_cast<std::uint32_t>(planes.size());
  std::vector<std::uint32_t> stack{0};
  while (!stack.empty()) {
    const std::uint32_t at = stack.back();
    stack.pop_back();
    bound(tree, tree.nodes[at]);
    // Copied out rather than held by reference: adding the children below can reallocate the node
    // array.
    const std::uint32_t begin = tree.nodes[at].begin, end = tree.nodes[at].end;
    if (end - begin <= kConeLeafSize) continue;
    // Split at the median along the axis the points spread most.
    double low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (std::uint32_t i = begin; i < end; ++i) {
      const Vector3 p = planes[tree.order[i]].point;
      const double c[3] = {p.x, p.y, p.z};
      for (int a = 0; a < 3; ++a) {
        low[a] = std::min(low[a], c[a]);
        high[a] = std::max(high[a], c[a]);
      }
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
      if (high[a] - low[a] > high[axis] - low[axis]) axis = a;
    }
    // A range that gets here has at least nine planes, so both halves are non-empty (9 gives 4 and
    // 5) and splitting ends even when all the points coincide.
    const std::uint32_t middle = begin + (end - begin) / 2;
    const auto coordinate = [&](std::uint32_t i) {
      const Vector3 p = planes[i].point;
      return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
    };
    // The index breaks ties, so which planes land on each side is settled even among equal
    // coordinates.
    std::nth_element(tree.order.begin() + begin, tree.order.begin() + middle, tree.order.begin() + end,
                     [&](std::uint32_t x, std::uint32_t y) {
                       return coordinate(x) < coordinate(y) || (coordinate(x) == coordinate(y) && x < y);
                     });
    // The root holds slot 0 and children are appended after it, so no child has index 0 and that
    // value can mark a leaf.
    const auto left = static_cast<std::uint32_t>(tree.nodes.size());
    tree.nodes.push_back({});
    tree.nodes.push_back({});
    tree.nodes[left].begin = begin;
    tree.nodes[left].end = middle;
    tree.nodes[left + 1].begin = middle;
    tree.nodes[left + 1].end = end;
    tree.nodes[at].left = left;
    tree.nodes[at].right = left + 1;
    stack.push_back(left + 1);
    stack.push_back(left);
  }
  return tree;
}

void planes_in_front(const PlaneConeTree& tree, Vector3 low, Vector3 high, float limit,
                     std::vector<std::uint32_t>& out) {
  out.clear();
  if (tree.nodes.empty()) return;
  // The box as centre and half extents: (0,0,0) to (2,2,2) gives (1,1,1) for both, and a ball of
  // radius 1.73 around it.
  const double m[3] = {0.5 * (double{low.x} + high.x), 0.5 * (double{low.y} + high.y), 0.5 * (double{low.z} + high.z)};
  const double e[3] = {0.5 * (double{high.x} - low.x), 0.5 * (double{high.y} - low.y), 0.5 * (double{high.z} - low.z)};
  const double ball = length3(e);
  // Below the limit by more than the clipping's 32-bit (p - o) . n can differ
  // from this one in doubles: a few steps of a float at |p| + |o|.
  const double size = 1 + ball + std::fabs(m[0]) + std::fabs(m[1]) + std::fabs(m[2]);
  // The allowance grows with the coordinates: a limit of 0.001 with sizes adding up to 100 becomes
  // 0.0009.
  const auto threshold = [&](double far) { return double{limit} - 1e-6 * (size + far); };
  std::vector<std::uint32_t> stack{0};
  while (!stack.empty()) {
    const PlaneConeTree::Node& node = tree.nodes[stack.back()];
    stack.pop_back();
    // The most any plane of the node can put a point of the box in front:
    // n . (p - o) <= n . (m - c) + ball + radius, and n . (m - c) is at most
    // |m - c| cos(max(0, angle to the axis - half angle)).
    const double d[3] = {m[0] - node.centre[0], m[1] - node.centre[1], m[2] - node.centre[2]};
    const double length = length3(d);
    // The full distance stands when the cone rules nothing out or holds the direction to the box,
    // since a normal may then point straight at it. The bound relies on normals of unit length.
    double reach = length;
    if (node.cos_half > -1 && length > 0) {
      const double cos_phi =
          std::clamp((d[0] * node.axis[0] + d[1] * node.axis[1] + d[2] * node.axis[2]) / length, -1.0, 1.0);
      if (cos_phi < node.cos_half) {
        const double sin_phi = std::sqrt(std::max(0.0, 1 - cos_phi * cos_phi));
        // This is length * cos(phi - half angle), expanded to avoid inverse functions. At length
        // 10, phi 90 degrees and half angle 30 it gives 10 * cos 60 = 5; at phi 180 it gives
        // -8.66, a box well behind.
        reach = length * (cos_phi * node.cos_half + sin_phi * node.sin_half);
      }
    }
    const double far = std::fabs(node.centre[0]) + std::fabs(node.centre[1]) + std::fabs(node.centre[2]) + node.radius;
    if (reach + ball + node.radius <= threshold(far)) continue;
    if (node.left == 0) {
      for (std::uint32_t i = node.begin; i < node.end; ++i) {
        const std::uint32_t index = tree.order[i];
        const SupportingPlane& plane = tree.planes[index];
        const double n[3] = {plane.normal.x, plane.normal.y, plane.normal.z};
        // The largest distance over the box itself, not its ball: the centre's distance plus each
        // half extent times |n|. For normal (0,0,1) at the origin and a box from z 1 to 3 that is
        // 2 + 1 = 3.
        const double front = n[0] * (m[0] - plane.point.x) + n[1] * (m[1] - plane.point.y) +
                             n[2] * (m[2] - plane.point.z) + std::fabs(n[0]) * e[0] + std::fabs(n[1]) * e[1] +
                             std::fabs(n[2]) * e[2];
        const double own = std::fabs(plane.point.x) + std::fabs(plane.point.y) + std::fabs(plane.point.z);
        if (front > threshold(own)) out.push_back(index);
      }
      continue;
    }
    stack.push_back(node.right);
    stack.push_back(node.left);
  }
  // The walk meets planes in the tree's permuted order; sorting restores the ascending order
  // callers are promised.
  std::sort(out.begin(), out.end());
}

}  // namespace rulka::csg_detail
