#pragma once
// A tree of boxes over a point set, answering "does some point lie more than
// a distance in front of this plane?" without visiting every point: a box
// whose farthest corner stays clearly behind the plane is skipped whole.
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/base/vector.hpp"

namespace rulka::csg_detail {

struct PointBoxTree {
  struct Node {
    double low[3]{}, high[3]{};
    double magnitude = 0;               // the largest |coordinate| sum of a point inside
    std::uint32_t begin = 0, end = 0;   // range of `order`
    std::uint32_t left = 0, right = 0;  // children; 0 for a leaf
  };
  std::vector<Vector3> points;
  std::vector<std::uint32_t> order;
  std::vector<Node> nodes;
};

PointBoxTree build_point_box_tree(std::span<const Vector3> points);

// Whether some point q has fused_dot(normal, q - origin) > limit, evaluated
// exactly so for every point the tree cannot rule out.
bool any_point_in_front(const PointBoxTree& tree, Vector3 origin, Vector3 normal, float limit);

}  // namespace rulka::csg_detail
