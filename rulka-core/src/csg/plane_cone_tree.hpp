#pragma once
// A tree over a list of planes, answering "which planes may have some point
// of this box more than a distance in front?" without testing every plane.
// Each node holds a ball around its planes' points and a cone around their
// normals: a box whose ball lies behind every plane the node can hold is
// skipped whole. Neighbouring faces of a surface have near points and near
// normals, so a box near one part of it meets few nodes.
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"

namespace rulka::csg_detail {

struct PlaneConeTree {
  struct Node {
    double centre[3]{};
    double radius = 0;                  // ball around the planes' points
    double axis[3]{};                   // unit axis of the normals' cone
    double cos_half = 1, sin_half = 0;  // of the cone's half angle
    std::uint32_t begin = 0, end = 0;   // range of `order`
    std::uint32_t left = 0, right = 0;  // children; 0 for a leaf
  };
  std::span<const SupportingPlane> planes;
  std::vector<std::uint32_t> order;
  std::vector<Node> nodes;
};

PlaneConeTree build_plane_cone_tree(std::span<const SupportingPlane> planes);

// The planes (o, n) for which some point p of the box [low, high] may have
// (p - o) . n > limit, ascending: every such plane, and some others.
void planes_in_front(const PlaneConeTree& tree, Vector3 low, Vector3 high, float limit,
                     std::vector<std::uint32_t>& out);

}  // namespace rulka::csg_detail
