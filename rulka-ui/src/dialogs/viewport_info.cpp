#include "rulka/ui/dialogs/viewport_info.hpp"

#include <cmath>
#include <cstdio>

#include "rulka/localization/localizer.hpp"
#include "rulka/ui/widgets/messages.hpp"

namespace rulka::ui {

std::string trace_progress_text(const Localizer& localizer, std::uint8_t status, std::uint64_t completed,
                                std::uint64_t planned, std::uint64_t target) {
  if (status == 1) return tr(localizer, "trace-progress-unavailable");
  if (status != 0 || planned == 0) return tr(localizer, "trace-progress-preparing");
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

}  // namespace rulka::ui
