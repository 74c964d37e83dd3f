/*
 * Checks how the path preview counts its work and when the viewport has to be drawn again. A
 * helper builds a preview that is ready to trace, and the tests change its flags or counts before
 * asking for remaining work and progress. The last test puts such a preview into a renderer, where
 * it and temporal refinement can each call for a redraw.
 */
#include <gtest/gtest.h>

#include "rulka/render/viewport/viewport_renderer.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

PathPreview tracing(std::uint32_t width, std::uint32_t height, std::uint32_t samples, std::uint32_t passes) {
  PathPreview preview;
  preview.active = true;
  preview.scene_uploaded = true;
  preview.has_film = true;
  preview.film_width = width;
  preview.film_height = height;
  preview.target_samples = samples;
  preview.completed_tile_passes = passes;
  return preview;
}

TEST(PathPreviewRules, TilePassesAndProgressShareOneCount) {
  // 300 x 200 at 16 samples: 3 x 2 tiles, 8 passes each.
  PathPreview preview = tracing(300, 200, 16, 47);
  // A pass adds two samples to its tile, so 16 samples take 8 passes and 6 tiles take 48. Progress
  // counts samples over the tiles: 47 passes give 94 of 96.
  EXPECT_EQ(path_preview_tile_passes(preview), 48u);
  EXPECT_TRUE(path_preview_has_work(preview));
  EXPECT_EQ(path_preview_progress_of(&preview), (PathPreviewProgress{94, 96, 0}));
  preview.completed_tile_passes = 48;
  EXPECT_FALSE(path_preview_has_work(preview));
  EXPECT_EQ(path_preview_progress_of(&preview), (PathPreviewProgress{96, 96, 0}));
}

TEST(PathPreviewRules, StatesOfThePreview) {
  struct Case {
    const char* what;
    PathPreview preview;
    bool has_work;
    PathPreviewProgress progress;
  };
  std::vector<Case> cases;
  cases.push_back({"inactive", tracing(128, 128, 2, 0), false, {0, 0, 2}});
  cases.back().preview.active = false;
  cases.push_back({"hierarchy pending", tracing(128, 128, 2, 0), true, {0, 0, 0}});
  cases.back().preview.hierarchy_pending = true;
  cases.push_back({"scene waiting", tracing(128, 128, 2, 0), true, {0, 0, 0}});
  cases.back().preview.scene_waiting = true;
  cases.push_back({"no scene uploaded, nothing pending", tracing(128, 128, 2, 0), false, {0, 0, 0}});
  cases.back().preview.scene_uploaded = false;
  // The total follows from the film's size even while there is no film: 9000 / 128 rounds up to 71
  // tiles, one pass each, so 142.
  cases.push_back({"no film", tracing(9000, 128, 2, 0), true, {0, 142, 1}});
  cases.back().preview.has_film = false;
  cases.push_back({"first pass in flight counts as none", tracing(128, 128, 4, 0), true, {0, 4, 0}});
  cases.back().preview.shared->in_flight = true;
  // Both passes are issued, but the one in flight is held back: progress stays at 2 of 4 and work
  // remains. With no pass completed, as in the case before, the count stops at 0.
  cases.push_back({"a finished pass in flight is not counted yet", tracing(128, 128, 4, 2), true, {2, 4, 0}});
  cases.back().preview.shared->in_flight = true;
  for (const Case& c : cases) {
    EXPECT_EQ(path_preview_has_work(c.preview), c.has_work) << c.what;
    EXPECT_EQ(path_preview_progress_of(&c.preview), c.progress) << c.what;
  }
  EXPECT_EQ(path_preview_progress_of(nullptr), (PathPreviewProgress{0, 0, 2}));
}

TEST(PathPreviewRules, RendererRedrawsWhileRefinementOrTracingHasWork) {
  ViewportRenderer renderer;
  renderer.studio.settings.is_studio_renderer_enabled = true;
  renderer.studio.settings.is_temporal_refinement_enabled = true;
  renderer.studio.settings.temporal_max_samples = 200;
  renderer.studio.accumulated_samples = 63;
  EXPECT_TRUE(needs_redraw(renderer));
  renderer.studio.accumulated_samples = 64;  // capped at 64 samples
  EXPECT_FALSE(needs_redraw(renderer));
  renderer.path_preview = tracing(128, 128, 4, 1);
  // Refinement has reached its cap here, so only the preview can ask for this redraw.
  EXPECT_TRUE(needs_redraw(renderer));
  EXPECT_EQ(path_preview_progress(renderer), (PathPreviewProgress{2, 4, 0}));
  // A dispatch in flight is work, until its fence clears the flag.
  renderer.path_preview->shared->in_flight = true;
  renderer.path_preview->completed_tile_passes = 2;
  EXPECT_TRUE(needs_redraw(renderer));
  renderer.path_preview->shared->in_flight = false;
  renderer.studio.settings.is_temporal_refinement_enabled = false;
  renderer.path_preview->completed_tile_passes = 2;
  EXPECT_FALSE(needs_redraw(renderer));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
