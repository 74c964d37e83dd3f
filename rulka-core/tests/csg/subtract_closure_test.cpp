// Every subtraction of one closed solid from another gives a closed,
// consistently wound solid of the right volume, whichever method made it.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "rulka/base/id_source.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/core/primitives/sphere_builder.hpp"
#include "subtraction_scenes.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::box_between;

Mesh placed(Mesh mesh, Vector3 scale, Vector3 offset) {
  for (Vertex& vertex : mesh.vertices) {
    const Vector3 p = vertex.position;
    vertex.position = {p.x * scale.x + offset.x, p.y * scale.y + offset.y, p.z * scale.z + offset.z};
  }
  return mesh;
}

Mesh sphere(float radius, Vector3 centre) {
  auto unit = build_sphere_mesh(16, false);
  EXPECT_TRUE(unit.has_value());
  return placed(std::move(*unit), {radius, radius, radius}, centre);
}

struct Case {
  std::string name;
  Mesh target;
  Mesh cutter;
  double shared_volume;  // of target and cutter, measured independently
  long euler;            // of the result
};

TEST(SubtractClosure, EveryCutterLeavesAClosedSolidOfTheRightVolume) {
  ScopedSeededIds ids(61);
  const Vector3 lo{0, 0, 0}, hi{1, 1, 1};
  std::vector<Case> cases;
  {
    // The object-mode scene: the 2-unit box minus a 16-sided cylinder
    // scaled (0.5, 1.5, 0.5) through it. The cylinder's cross-section is
    // the same all along, so the box holds two thirds of it.
    Mesh cutter = placed(build_cylinder_mesh(16), {0.5f, 1.5f, 0.5f}, {});
    const double shared = test::signed_volume(cutter) * 2.0 / 3.0;
    cases.push_back({"16-sided cylinder through the box", default_box_mesh(), std::move(cutter), shared, 0});
  }
  {
    const Vector3 clo{0.25f, 0.25f, -0.5f}, chi{0.75f, 0.75f, 1.5f};
    cases.push_back(
        {"box through", box_between(lo, hi), box_between(clo, chi), test::shared_box_volume(lo, hi, clo, chi), 0});
  }
  for (const int segments : {16, 64}) {
    Mesh cutter = test::prism_mesh(segments, 0.3f, {0.45f, 0.55f}, -0.5f, 1.5f, 0.25f);
    const double shared = test::target_volume_inside_prism(box_between(lo, hi), cutter);
    cases.push_back(
        {std::to_string(segments) + "-sided cylinder through", box_between(lo, hi), std::move(cutter), shared, 0});
  }
  {
    Mesh target = test::grid_cube_mesh(5);
    Mesh cutter = test::prism_mesh(64, 0.3f, {0.5f, 0.5f}, -0.5f, 1.5f, 0.5f);
    const double shared = test::target_volume_inside_prism(target, cutter);
    cases.push_back({"64-sided cylinder through a divided box", std::move(target), std::move(cutter), shared, 0});
  }
  {
    Mesh cutter = sphere(0.3f, {0.5f, 0.45f, 1.0f});
    const double shared = test::volume_below_plane(cutter, 1.0f);
    cases.push_back({"sphere through the top", box_between(lo, hi), std::move(cutter), shared, 2});
  }
  {
    Mesh cutter = sphere(0.3f, {0.5f, 0.45f, 0.5f});
    const double shared = test::signed_volume(cutter);
    cases.push_back({"sphere inside", box_between(lo, hi), std::move(cutter), shared, 4});
  }
  {
    const Vector3 clo{0.5f, 0.5f, -0.5f}, chi{1.5f, 0.75f, 1.5f};
    cases.push_back(
        {"box over an edge", box_between(lo, hi), box_between(clo, chi), test::shared_box_volume(lo, hi, clo, chi), 2});
  }
  {
    Mesh cutter = test::prism_mesh(16, 0.4f, {1, 1}, -0.5f, 1.5f, 0.5f);
    const double shared = test::target_volume_inside_prism(box_between(lo, hi), cutter);
    cases.push_back({"cylinder over an edge", box_between(lo, hi), std::move(cutter), shared, 2});
  }
  {
    // A pocket whose top lies in the target's top plane.
    const Vector3 clo{0.25f, 0.25f, 0.5f}, chi{0.75f, 0.75f, 1.0f};
    cases.push_back(
        {"box flush with the top", box_between(lo, hi), box_between(clo, chi), test::box_volume(clo, chi), 2});
  }
  {
    // A cutter whose side lies in the target's side plane, through the top
    // and bottom.
    const Vector3 clo{0.25f, 0.0f, -0.5f}, chi{0.75f, 0.5f, 1.5f};
    cases.push_back({"box flush with a side", box_between(lo, hi), box_between(clo, chi),
                     test::shared_box_volume(lo, hi, clo, chi), 2});
  }
  {
    // A box resting on the ground and a 16-segment sphere on its top corner,
    // then on the middle of a top edge. The sphere is symmetric about its
    // centre's axis planes, so an eighth (a quarter) of it lies in the box;
    // its cells meet the box's edges where exact points a hair apart round
    // to one position.
    const Mesh box = placed(default_box_mesh(), {1, 1, 1}, {0, 1, 0});
    Mesh on_corner = sphere(1.0f, {1, 2, 1});
    const double eighth = test::signed_volume(on_corner) / 8;
    cases.push_back({"sphere on a corner", box, std::move(on_corner), eighth, 2});
    Mesh on_edge = sphere(1.0f, {1, 2, 0});
    const double quarter = test::signed_volume(on_edge) / 4;
    cases.push_back({"sphere on an edge", box, std::move(on_edge), quarter, 2});
  }
  for (const Case& c : cases) {
    const SubtractionResult result = subtract_mesh(c.target, c.cutter);
    ASSERT_TRUE(result.changed) << c.name;
    EXPECT_TRUE(test::is_sound_mesh(result.mesh, {.closed = true, .euler = c.euler})) << c.name;
    const double expected = test::signed_volume(c.target) - c.shared_volume;
    EXPECT_NEAR(test::signed_volume(result.mesh), expected, 1e-4 * expected) << c.name;
    EXPECT_EQ(test::faces_not_fanned(result.mesh, true), 0u) << c.name;
    // What an exported triangle list shows: no facet with two corners at one
    // place or of no area.
    EXPECT_EQ(test::coincident_vertex_count(result.mesh), 0u) << c.name;
    EXPECT_EQ(test::faces_with_zero_area_fan_triangle(result.mesh), 0u) << c.name;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
