#pragma once
// Shared helpers of the renderer tests: the GL fixture, golden images and
// small scenes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/core/document/project_model.hpp"
#include "rulka/platform/headless_gl.hpp"

namespace rulka::render::testing {

// The headless GL fixture with Mesa's rasteriser on the calling thread:
// its worker threads outliving a test crash LeakSanitizer's exit scan, and
// one thread draws these small pictures just as fast.
class RenderGlTest : public platform::HeadlessGlTest {
 protected:
  void SetUp() override;
};

// Compares pixels read back from GL (RGBA8, rows from the bottom) with
// tests/golden/<name>.png, channel by channel within `tolerance`. With
// RULKA_UPDATE_GOLDEN=1 in the environment the golden is rewritten instead
// (look at it before committing). On a mismatch <name>.actual.png and
// <name>.diff.png (differences times 8) are written to the build tree's
// golden-failures folder, whose path the failure names.
::testing::AssertionResult matches_golden(std::string_view name, int width, int height,
                                          const std::vector<std::uint8_t>& rgba_bottom_up, int tolerance = 3);
// The same with the golden in `golden_dir` and the failures' pictures in
// `failure_dir`, for pictures of other modules' tests.
::testing::AssertionResult matches_golden_in(const std::string& golden_dir, const std::string& failure_dir,
                                             std::string_view name, int width, int height,
                                             const std::vector<std::uint8_t>& rgba_bottom_up, int tolerance = 3);

// The RGBA of pixel (x, y), y counted from the top of the picture.
std::array<std::uint8_t, 4> pixel_from_top(const std::vector<std::uint8_t>& rgba_bottom_up, int width, int height,
                                           int x, int y);

// A model with no objects and the default materials.
ProjectModel empty_model();
// A visible object holding `mesh`, at the origin.
SceneObject object_with_mesh(std::string name, Mesh mesh);
// A 2-unit box (the starter box's mesh) of side `size` around its centre.
Mesh box_mesh(float size);

}  // namespace rulka::render::testing

namespace rulka::render::testing {

// A mesh of the given corners and faces (indices into `positions`), faces
// with the default corner uvs, edges derived.
Mesh mesh_of(const std::vector<Vector3>& positions, const std::vector<std::vector<std::size_t>>& faces);

}  // namespace rulka::render::testing
