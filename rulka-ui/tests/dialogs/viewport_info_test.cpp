#include "rulka/ui/dialogs/viewport_info.hpp"
#include "rulka/ui/widgets/messages.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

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
  EXPECT_EQ(trace_progress_text(ui.localizer, 0, 40, 100, 256), "102/256 spp \u00B7 40%");
  EXPECT_EQ(trace_progress_text(ui.localizer, 0, 128, 256, 256), "128/256 spp \u00B7 50%");
  EXPECT_EQ(trace_progress_text(ui.localizer, 0, 0, 0, 256), "Preparing\u2026");
  EXPECT_EQ(trace_progress_text(ui.localizer, 2, 5, 10, 256), "Preparing\u2026");
  EXPECT_EQ(trace_progress_text(ui.localizer, 1, 5, 10, 256), "Unavailable");
}

TEST(SceneStatisticsText, ReadsAsOneLine) {
  const UiState ui = UiState::create(ProjectModel{});
  EXPECT_EQ(scene_statistics_text(ui.localizer, 3, 24, 36, 18), "Objects 3 \u00B7 V 24 \u00B7 E 36 \u00B7 Polys 18");
  EXPECT_EQ(scene_statistics_text(ui.localizer, 0, 0, 0, 0), "Objects 0 \u00B7 V 0 \u00B7 E 0 \u00B7 Polys 0");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
