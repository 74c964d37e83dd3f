// A result of Subtract is a target for the next Subtract: dents pressed one
// after another into a sphere, each into the previous result, all cut, and
// each takes the volume the dent shares with what is left. The cut's faces
// over an earlier cut's bent faces are flat, and a vertex only two faces
// share is not cut off by both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "rulka/base/id_source.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/mesh/edges.hpp"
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

TEST(DentSeries, TwoHundredDentsAtOnce) {
  // One cutter of 200 small spheres about the surface, none touching
  // another: the cut takes each one's share.
  ScopedSeededIds ids(402);
  const Mesh target = *build_sphere_mesh(48, false);
  std::mt19937 random(11);
  Mesh cutter;
  std::vector<std::pair<Vector3, float>> placed;
  while (placed.size() < 200) {
    Mesh dent = random_dent(random);
    Vector3 low = dent.vertices[0].position, high = low;
    for (const Vertex& v : dent.vertices) {
      low = {std::min(low.x, v.position.x), std::min(low.y, v.position.y), std::min(low.z, v.position.z)};
      high = {std::max(high.x, v.position.x), std::max(high.y, v.position.y), std::max(high.z, v.position.z)};
    }
    const Vector3 centre = (low + high) * 0.5f;
    const float radius = (high.x - low.x) * 0.5f;
    const bool apart = std::all_of(placed.begin(), placed.end(), [&](const auto& other) {
      return std::sqrt(length_squared(other.first - centre)) > other.second + radius + 0.01f;
    });
    if (!apart) continue;
    placed.push_back({centre, radius});
    cutter.vertices.insert(cutter.vertices.end(), dent.vertices.begin(), dent.vertices.end());
    cutter.faces.insert(cutter.faces.end(), dent.faces.begin(), dent.faces.end());
  }
  sync_mesh_edges(cutter);
  const double shared = test::shared_volume_by_rays(target, cutter, 400);
  const SubtractionResult result = subtract_mesh(target, cutter);
  ASSERT_TRUE(result.changed);
  ASSERT_TRUE(test::is_sound_mesh(result.mesh));
  EXPECT_NEAR(test::signed_volume(target) - test::signed_volume(result.mesh), shared, 0.02 * shared);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
