/*
 * Checks the wording of the viewport readouts: trimmed numbers, path-tracing progress, scene
 * counts and frame timing. Each test hands plain values to a formatting function and compares the
 * whole text, or its start, its end or a part of it. The localized ones borrow the localizer of a
 * UiState built from an empty ProjectModel, so the expected strings hold only while that default
 * gives English.
 */
#include "rulka/ui/dialogs/viewport_info.hpp"
#include "rulka/ui/widgets/messages.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Rounding comes before trimming: 0.0005f becomes 0.001, while -0.0001f becomes -0.000, which
// loses its zeros but keeps its sign. Zeros before the decimal point stay, as in 100.
TEST(FormatTrimmedNumber, ThreeDecimalsWithoutTrailingZeros) {
  struct Case {
    float value;
    const char* text;
  };
  for (const Case& c : {Case{2.0f, "2"}, Case{1.5f, "1.5"}, Case{0.12345f, "0.123"}, Case{0.0005f, "0.001"},
                        Case{100.0f, "100"}, Case{-0.0001f, "-0"}, Case{-2.25f, "-2.25"}}) {
    EXPECT_EQ(format_trimmed_number(c.value), c.text) << c.value;
  }
  EXPECT_EQ(format_trimmed_number(std::numeric_limits<float>::quiet_NaN()), "nan");
  EXPECT_EQ(format_trimmed_number(-std::numeric_limits<float>::infinity()), "-inf");
}

TEST(TraceProgressText, ScalesSamplesToTheTargetAndNeverDividesByZero) {
  const UiState ui = UiState::create(ProjectModel{});
  // 40 of 100 samples is 40%, and the same share of the 256 target is 102.4, shown as 102.
  EXPECT_EQ(trace_progress_text(ui.localizer, PathPreviewStatus::tracing, 40, 100, 256), "102/256 spp \u00B7 40%");
  EXPECT_EQ(trace_progress_text(ui.localizer, PathPreviewStatus::tracing, 128, 256, 256), "128/256 spp \u00B7 50%");
  // With no sample total yet, the waiting text takes the place of a division by zero.
  EXPECT_EQ(trace_progress_text(ui.localizer, PathPreviewStatus::tracing, 0, 0, 256), "Preparing\u2026");
  EXPECT_EQ(trace_progress_text(ui.localizer, PathPreviewStatus::no_preview, 5, 10, 256), "Preparing\u2026");
  EXPECT_EQ(trace_progress_text(ui.localizer, PathPreviewStatus::unavailable, 5, 10, 256), "Unavailable");
}

TEST(SceneStatisticsText, ReadsAsOneLine) {
  const UiState ui = UiState::create(ProjectModel{});
  EXPECT_EQ(scene_statistics_text(ui.localizer, 3, 24, 36, 18), "Objects 3 \u00B7 V 24 \u00B7 E 36 \u00B7 Polys 18");
  EXPECT_EQ(scene_statistics_text(ui.localizer, 0, 0, 0, 0), "Objects 0 \u00B7 V 0 \u00B7 E 0 \u00B7 Polys 0");
}

// The frame rate the shell measured, or the waiting text before a rate is
// known; each step's time in the hover text, the GPU's only once known.
TEST(FrameRateText, ShowsTheMeasuredRateOrThatItIsStillMeasuring) {
  const UiState ui = UiState::create(ProjectModel{});
  const struct {
    double fps;
    const char* text;
  } cases[] = {
      {0.0, "Measuring\u2026"},         {std::numeric_limits<double>::quiet_NaN(), "Measuring\u2026"},
      {-3.0, "Measuring\u2026"},        {50.0, "50 fps \u00B7 20.0 ms"},
      {59.94, "60 fps \u00B7 16.7 ms"},
  };
  for (const auto& c : cases) {
    FrameTimingReadout timing;
    timing.frames_per_second = c.fps;
    EXPECT_EQ(frame_rate_text(ui.localizer, timing), c.text) << c.fps;
  }
  // The fields are filled by position: CPU 3.25, Prepare 1.5, Acquire 0, Submit 0.75, Wait 2, no
  // GPU time, Rate 48. The text lists them in another order.
  FrameTimingReadout timing{3.25, 1.5, 0.0, 0.75, 2.0, std::nullopt, 48.0};
  const std::string without_gpu = frame_timing_diagnostics_text(ui.localizer, timing);
  EXPECT_TRUE(
      without_gpu.starts_with("Rate 48.0 \u00B7 CPU 3.25 ms \u00B7 Prepare 1.50 ms \u00B7 GPU \u2014 ms "
                              "\u00B7 Wait 2.00 ms \u00B7 Acquire 0.00 ms \u00B7 Submit 0.75 ms\n"))
      << without_gpu;
  EXPECT_TRUE(without_gpu.ends_with(tr(ui.localizer, "viewport-fps-diagnostics-help")));
  timing.gpu_ms = 4.126;
  EXPECT_NE(frame_timing_diagnostics_text(ui.localizer, timing).find("GPU 4.13 ms"), std::string::npos);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
