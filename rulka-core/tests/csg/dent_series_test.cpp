// A result of Subtract is a target for the next Subtract: dents pressed one
// after another into a sphere, each into the previous result, all cut, and
// each takes the volume the dent shares with what is left. The cut's faces
// over an earlier cut's bent faces are flat, and a vertex only two faces
// share is not cut off by both.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "rulka/base/id_source.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/primitives/sphere_builder.hpp"
#include "subtraction_scenes.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// A small sphere about a random point near the unit sphere's surface.
Mesh random_dent(std::mt19937& random) {
  std::uniform_real_distribution<double> unit(0, 1);
  const double z = 2 * unit(random) - 1, turn = 2 * 3.14159265358979 * unit(random);
  const double across = std::sqrt(1 - z * z);
  const double radius = 0.05 + 0.1 * unit(random);
  const double depth = 1 + radius * (unit(random) - 0.5);
  return test::uv_sphere_mesh(16, 8, radius,
                              {static_cast<float>(depth * across * std::cos(turn)), static_cast<float>(depth * z),
                               static_cast<float>(depth * across * std::sin(turn))});
}

TEST(DentSeries, EachDentCutsThePreviousResult) {
  ScopedSeededIds ids(401);
  Mesh target = *build_sphere_mesh(48, false);
  std::mt19937 random(7);
  int cut = 0;
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE("dent " + std::to_string(i));
    const Mesh dent = random_dent(random);
    const double shared = test::shared_volume_by_rays(target, dent, 120);
    const SubtractionResult result = subtract_mesh(target, dent);
    if (!result.changed) {
      // Only a dent wholly inside an earlier one's hollow may miss.
      ASSERT_EQ(result.refusal.value_or(SubtractionRefusal::cutter_misses_target),
                SubtractionRefusal::cutter_misses_target);
      ASSERT_LT(shared, 1e-3 * test::signed_volume(dent));
      continue;
    }
    ASSERT_TRUE(test::is_sound_mesh(result.mesh));
    const double before = test::signed_volume(target), after = test::signed_volume(result.mesh);
    // The ray measure is a midpoint rule over 120 x 120 lines.
    EXPECT_NEAR(before - after, shared, 0.03 * shared + 1e-6);
    target = result.mesh;
    ++cut;
  }
  EXPECT_GT(cut, 90);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
