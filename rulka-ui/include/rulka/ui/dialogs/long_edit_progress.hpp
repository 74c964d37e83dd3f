#pragma once
// The progress of a long edit in the status area: the command's name, a
// bar with the share done and a Cancel button, centred at the bottom of
// `viewport` while the edit computes on its helper thread. Draws only; Cancel pushes
// request::CancelLongEdit.
#include <array>

#include "rulka/localization/localizer.hpp"
#include "rulka/ui/state/requests.hpp"
#include "rulka/ui/state/ui_areas.hpp"

struct ImGuiContext;

namespace rulka::ui {

void show_long_edit_progress(const LongEditShown& shown, const Localizer& localizer,
                             const std::array<float, 4>& viewport, RequestQueue& requests, ImGuiContext& context);

}  // namespace rulka::ui
