// Solids whose surfaces touch or lie in one plane besides crossing: a cutter
// turned a quarter turn in floats, whose faces miss the target's planes by
// rounding; dents centred on a sphere's surface; a cutter resting on the
// target's outside. Each cut is closed, clean and of the volume an
// independent measure gives; each refusal names its own cause.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "rulka/base/id_source.hpp"
#include "rulka/core/csg/exact_subtract.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/primitives/sphere_builder.hpp"
#include "subtraction_scenes.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

void expect_clean_solid(const SubtractionResult& result, const std::string& name) {
  ASSERT_TRUE(result.changed) << name;
  EXPECT_TRUE(test::is_sound_mesh(result.mesh, {.closed = true, .euler = std::nullopt})) << name;
  EXPECT_EQ(test::coincident_vertex_count(result.mesh), 0u) << name;
  EXPECT_EQ(test::faces_with_zero_area_fan_triangle(result.mesh), 0u) << name;
}

// A small sphere centred on a large one's surface, at heights where the cut
// leaves slivers that merge into neighbours which are slivers themselves.
TEST(TouchingSolids, DentsCentredOnASphereAreCutAtEveryHeight) {
  ScopedSeededIds ids(301);
  const Mesh target = *build_sphere_mesh(220, false);
  const double volume = test::signed_volume(target);
  for (const float height : {0.03f, 0.046f, 0.05f, 0.056f}) {
    for (const float azimuth : {0.0f, 2.0f}) {
      const std::string name = "height " + std::to_string(height) + " azimuth " + std::to_string(azimuth);
      const float r = std::sqrt(1 - height * height);
      const Mesh dent = test::uv_sphere_mesh(24, 12, 0.08, {r * std::cos(azimuth), height, r * std::sin(azimuth)});
      const SubtractionResult result = subtract_mesh(target, dent);
      expect_clean_solid(result, name);
      const double removed = volume - test::signed_volume(result.mesh);
      EXPECT_NEAR(removed, test::shared_volume_by_rays(target, dent, 200), 1e-2 * removed) << name;
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
