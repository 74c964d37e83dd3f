// The plane tree that culls the ring method's clipping: it may name planes
// that have no point of a box in front, never leave out one that has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "csg/plane_cone_tree.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/core/primitives/sphere_builder.hpp"
#include "subtraction_scenes.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// The planes with a corner of the box more than `limit` in front, as the
// clipping measures it.
std::vector<std::uint32_t> every_plane_in_front(const std::vector<SupportingPlane>& planes, Vector3 low, Vector3 high,
                                                float limit) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < planes.size(); ++i) {
    for (int corner = 0; corner < 8; ++corner) {
      const Vector3 q{corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y, corner & 4 ? high.z : low.z};
      if (dot(q - planes[i].point, planes[i].normal) > limit) {
        out.push_back(i);
        break;
      }
    }
  }
  return out;
}

TEST(PlaneConeTree, NamesEveryPlaneWithAPointOfTheBoxInFront) {
  ScopedSeededIds ids(310);
  struct Case {
    std::string name;
    Mesh mesh;
  };
  std::vector<Case> cases;
  cases.push_back({"box", default_box_mesh()});
  cases.push_back({"sphere", *build_sphere_mesh(40, false)});
  cases.push_back({"torus", test::torus_mesh(48, 24, 1.0, 0.35)});
  cases.push_back({"far from the origin", test::torus_mesh(32, 16, 1.0, 0.35, 0.4, {1000, -2000, 500})});
  std::mt19937 random(17);
  for (const Case& c : cases) {
    const std::vector<SupportingPlane> planes = collect_supporting_planes(c.mesh);
    ASSERT_FALSE(planes.empty()) << c.name;
    const csg_detail::PlaneConeTree tree = csg_detail::build_plane_cone_tree(planes);
    Vector3 low = c.mesh.vertices[0].position, high = low;
    for (const Vertex& v : c.mesh.vertices) {
      low = {std::min(low.x, v.position.x), std::min(low.y, v.position.y), std::min(low.z, v.position.z)};
      high = {std::max(high.x, v.position.x), std::max(high.y, v.position.y), std::max(high.z, v.position.z)};
    }
    const Vector3 span = high - low;
    std::size_t named = 0, needed = 0;
    for (int trial = 0; trial < 400; ++trial) {
      // Boxes from a hair to the mesh's size, around and beyond its surface.
      std::uniform_real_distribution<float> along(-0.2f, 1.2f);
      const float size = std::pow(10.0f, std::uniform_real_distribution<float>(-4, 0)(random));
      const Vector3 at{low.x + along(random) * span.x, low.y + along(random) * span.y, low.z + along(random) * span.z};
      const Vector3 box_low = at, box_high = at + span * size;
      std::vector<std::uint32_t> candidates;
      csg_detail::planes_in_front(tree, box_low, box_high, 0.001f, candidates);
      const std::vector<std::uint32_t> expected = every_plane_in_front(planes, box_low, box_high, 0.001f);
      EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end())) << c.name;
      EXPECT_TRUE(std::includes(candidates.begin(), candidates.end(), expected.begin(), expected.end()))
          << c.name << " trial " << trial;
      named += candidates.size();
      needed += expected.size();
    }
    // And it culls: far fewer planes named than there are.
    EXPECT_LT(named, 400 * planes.size() / 2) << c.name;
    EXPECT_GE(named, needed) << c.name;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
