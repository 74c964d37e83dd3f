// Two closed solids in every placement: surfaces crossing along long curves,
// touching along a circle, one inside the other, faces lying in one plane.
// Each result is closed and consistently wound, holds no two vertices at
// one position and no face of no area, and has the volume a measure that
// never calls the subtraction gives.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "rulka/base/id_source.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/csg/exact_subtract.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "subtraction_scenes.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::torus_mesh;

constexpr double kThirtyDegrees = 0.5235987755982988;

void expect_clean(const Mesh& mesh, const std::string& name) {
  EXPECT_EQ(test::coincident_vertex_count(mesh), 0u) << name;
  EXPECT_EQ(test::faces_with_zero_area_fan_triangle(mesh), 0u) << name;
}

// The placement of the tori the issue measured (the cutter turned 30
// degrees about x and moved by (0.5, 0.2, 0.1)), at sizes a sanitized build
// cuts quickly; the benchmark runs 5k, 50k and 100k faces.
TEST(CrossingSolids, CrossingToriCutIntoAClosedSolid) {
  for (const int around : {24, 48, 80}) {
    ScopedSeededIds ids(90 + around);
    const std::string name = std::to_string(around) + " around";
    const Mesh target = torus_mesh(around, around / 2, 1.0, 0.35);
    const Mesh cutter = torus_mesh(around, around / 2, 1.0, 0.35, kThirtyDegrees, {0.5f, 0.2f, 0.1f});
    EXPECT_FALSE(subtract_by_rings(target, cutter).changed) << name;
    const SubtractionResult result = subtract_mesh(target, cutter);
    ASSERT_TRUE(result.changed) << name;
    EXPECT_TRUE(test::is_sound_mesh(result.mesh, {.closed = true, .euler = std::nullopt})) << name;
    expect_clean(result.mesh, name);
    const double volume = test::signed_volume(result.mesh);
    EXPECT_NEAR(volume, test::difference_volume_by_rays(target, cutter, 240), 2e-3 * volume) << name;
    // The other way round: what each takes from the other differs by what
    // their volumes differ by, exactly.
    const SubtractionResult back = subtract_mesh(cutter, target);
    ASSERT_TRUE(back.changed) << name;
    EXPECT_TRUE(test::is_sound_mesh(back.mesh, {.closed = true, .euler = std::nullopt})) << name;
    EXPECT_NEAR(volume - test::signed_volume(back.mesh), test::signed_volume(target) - test::signed_volume(cutter),
                1e-6 * volume)
        << name;
  }
}

// Run on a helper thread bound to a progress record, the cut reports how
// far it is and stops when asked to.
TEST(CrossingSolids, ACutReportsProgressAndStopsWhenCancelled) {
  ScopedSeededIds ids(97);
  const Mesh target = torus_mesh(32, 16, 1.0, 0.35);
  const Mesh cutter = torus_mesh(32, 16, 1.0, 0.35, kThirtyDegrees, {0.5f, 0.2f, 0.1f});
  WorkProgress progress;
  {
    const WorkScope scope(&progress);
    EXPECT_TRUE(subtract_mesh(target, cutter).changed);
  }
  EXPECT_GT(progress.fraction(), 0.9f);
  WorkProgress cancelled;
  cancelled.request_cancel();
  const WorkScope scope(&cancelled);
  EXPECT_THROW((void)subtract_mesh(target, cutter), WorkCancelled);
  EXPECT_THROW((void)exact_subtract_mesh(target, cutter), WorkCancelled);
}

struct Placement {
  std::string name;
  Mesh target;
  Mesh cutter;
  double expected_volume;
  double tolerance;           // relative: the ray measure's for curved solids
  std::optional<long> euler;  // of the result
  bool may_stay = false;      // touching only: the target unchanged is right too
};

constexpr double kRays = 2e-3;
constexpr double kExact = 1e-6;

TEST(CrossingSolids, EveryPlacementLeavesAClosedSolidOfTheRightVolume) {
  ScopedSeededIds ids(95);
  std::vector<Placement> cases;
  {
    // Crossing: a box through the tube of a torus, and a thinner torus off
    // to one side and tilted, whose tube passes through the other's twice.
    Mesh target = torus_mesh(40, 20, 1.0, 0.35);
    Mesh cutter = test::box_between({0.6f, -1, -0.3f}, {1.6f, 1, 0.3f});
    const double expected = test::difference_volume_by_rays(target, cutter, 240);
    cases.push_back({"box through a torus", std::move(target), std::move(cutter), expected, kRays, std::nullopt});
  }
  {
    Mesh target = torus_mesh(40, 20, 1.0, 0.35);
    Mesh cutter = torus_mesh(40, 20, 0.9, 0.2, 0.3, {0.3f, 0, 0});
    const double expected = test::difference_volume_by_rays(target, cutter, 240);
    EXPECT_LT(expected, 0.99 * test::signed_volume(target));
    cases.push_back({"slanted thinner torus through the tube", std::move(target), std::move(cutter), expected, kRays,
                     std::nullopt});
  }
  {
    // Touching along a circle: the outer tube's inner equator is the inner
    // tube's outer equator, vertex for vertex; and one torus resting on
    // another, top ring on bottom ring.
    Mesh target = torus_mesh(32, 16, 1.0, 0.35);
    const double volume = test::signed_volume(target);
    cases.push_back({"tori touching along their equators", std::move(target), torus_mesh(32, 16, 1.7, 0.35), volume,
                     kExact, 0, true});
    Mesh lower = torus_mesh(32, 16, 1.0, 0.35);
    cases.push_back({"torus resting on another", std::move(lower), torus_mesh(32, 16, 1.0, 0.35, 0, {0, 0.7f, 0}),
                     volume, kExact, 0, true});
  }
  {
    // One inside the other: a thin torus inside the tube leaves a cavity.
    Mesh target = torus_mesh(32, 16, 1.0, 0.35);
    Mesh cutter = torus_mesh(32, 16, 1.0, 0.15);
    const double expected = test::signed_volume(target) - test::signed_volume(cutter);
    cases.push_back({"torus inside the tube", std::move(target), std::move(cutter), expected, kExact, 0});
  }
  {
    // Faces in one plane: the same prism moved half its height along its
    // axis, so every side lies in the plane of a side of the other.
    Mesh target = test::prism_mesh(16, 0.5f, {0, 0}, 0, 1);
    Mesh cutter = test::prism_mesh(16, 0.5f, {0, 0}, 0.5f, 1.5f);
    const double expected = test::signed_volume(target) / 2;
    cases.push_back({"prism moved along its sides", std::move(target), std::move(cutter), expected, kExact, 2});
    Mesh box = test::box_between({0, 0, 0}, {1, 1, 1});
    Mesh slab = test::box_between({0.25f, -0.5f, 0.0f}, {0.75f, 1.5f, 0.5f});
    cases.push_back({"slab sharing the bottom plane", std::move(box), std::move(slab), 1.0 - 0.5 * 0.5, kExact, 2});
  }
  for (const Placement& c : cases) {
    const SubtractionResult result = subtract_mesh(c.target, c.cutter);
    if (!result.changed) {
      EXPECT_TRUE(c.may_stay) << c.name;
      EXPECT_EQ(result.mesh, c.target) << c.name;
      continue;
    }
    EXPECT_TRUE(test::is_sound_mesh(result.mesh, {.closed = true, .euler = c.euler})) << c.name;
    expect_clean(result.mesh, c.name);
    EXPECT_NEAR(test::signed_volume(result.mesh), c.expected_volume, c.tolerance * c.expected_volume) << c.name;
  }
}

// The independent measure itself: exact for boxes, whose volume a line
// grid measures without error.
TEST(CrossingSolids, TheRayMeasureIsExactForBoxes) {
  ScopedSeededIds ids(96);
  const Mesh a = test::box_between({0, 0, 0}, {1, 1, 1});
  const Mesh b = test::box_between({0.5f, -1, 0.25f}, {2, 2, 0.75f});
  EXPECT_NEAR(test::difference_volume_by_rays(a, b, 64), 1.0 - 0.5 * 0.5, 1e-2);
  EXPECT_NEAR(test::difference_volume_by_rays(a, test::box_between({3, 3, 3}, {4, 4, 4}), 64), 1.0, 1e-9);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
