/*
 * Turns counters and frame timings into the localized texts that the viewport info panel shows.
 * The functions keep no state and draw nothing; a value that is missing or cannot be measured
 * becomes a waiting text, a dash or zero instead of a bad number.
 */
#include "rulka/ui/dialogs/viewport_info.hpp"

#include <cmath>
#include <cstdio>

#include "rulka/localization/localizer.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/messages.hpp"

namespace rulka::ui {

// Unavailable is tested first, so it wins even when nothing is planned. The `planned == 0` test
// also guards the two divisions below.
std::string trace_progress_text(const Localizer& localizer, PathPreviewStatus status, std::uint64_t completed,
                                std::uint64_t planned, std::uint64_t target) {
  if (status == PathPreviewStatus::unavailable) return tr(localizer, "trace-progress-unavailable");
  if (status != PathPreviewStatus::tracing || planned == 0) return tr(localizer, "trace-progress-preparing");
  // Whole-number division rounds down: 3 of 8 planned with a target of 100 gives 37 samples and 37
  // percent.
  const std::uint64_t samples = target * completed / planned;
  const std::uint64_t percent = completed * 100 / planned;
  return format_message_args3(localizer, "trace-progress-value", {"target", std::to_string(target)},
                              {"samples", std::to_string(samples)}, {"percent", std::to_string(percent)});
}

std::string scene_statistics_text(const Localizer& localizer, std::uint64_t objects, std::uint64_t vertices,
                                  std::uint64_t edges, std::uint64_t faces) {
  return tr(localizer, "viewport-info-objects") + " " + std::to_string(objects) + " \u00B7 V " +
         std::to_string(vertices) + " \u00B7 E " + std::to_string(edges) + " \u00B7 " +
         tr(localizer, "viewport-info-polys") + " " + std::to_string(faces);
}

namespace {

std::string fixed_decimals(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// Rejects zero, negative, infinite and NaN rates, so callers can divide by the rate.
bool measured(double frames_per_second) { return std::isfinite(frames_per_second) && frames_per_second > 0.0; }

}  // namespace

std::string frame_rate_text(const Localizer& localizer, const FrameTimingReadout& timing) {
  const double fps = timing.frames_per_second;
  if (!measured(fps)) return tr(localizer, "viewport-fps-pending");
  // The frame time is derived from the rate: 60 fps reads as 60 and 16.7 ms.
  return format_message_args2(localizer, "viewport-fps-value", {"fps", fixed_decimals(fps, 0)},
                              {"milliseconds", fixed_decimals(1000.0 / fps, 1)});
}

std::string frame_timing_diagnostics_text(const Localizer& localizer, const FrameTimingReadout& timing) {
  // A non-finite step time prints as 0.00, whereas an absent GPU time or unmeasured rate gets a
  // dash.
  const auto ms = [](double value) { return fixed_decimals(std::isfinite(value) ? value : 0.0, 2); };
  const double fps = timing.frames_per_second;
  const MessageArguments arguments{
      {"rate", measured(fps) ? fixed_decimals(fps, 1) : std::string("\u2014")},
      {"cpu", ms(timing.interface_ms)},
      {"prep", ms(timing.prepare_ms)},
      {"gpu", timing.gpu_ms ? ms(*timing.gpu_ms) : std::string("\u2014")},
      {"wait", ms(timing.wait_ms)},
      {"acquire", ms(timing.acquire_ms)},
      {"submit", ms(timing.present_ms)},
  };
  return format_message(localizer, "viewport-fps-diagnostics", arguments) + "\n" +
         tr(localizer, "viewport-fps-diagnostics-help");
}

}  // namespace rulka::ui
