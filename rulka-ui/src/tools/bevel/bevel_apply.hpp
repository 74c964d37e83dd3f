#pragma once
// Bevel's share of the commit step (tools/tool_apply.hpp).
#include <string>

#include "rulka/core/command/bevel_command.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/tools/tool_apply.hpp"

namespace rulka::ui {

// Bevels with the tool's amount and segments; the status line says what
// happened, or why the selection cannot be bevelled.
void apply_bevel(UiState& ui, Document& document);

// The status line of a bevel's message, with its count or amount.
std::string bevel_status_text(const Localizer& localizer, const BevelStatusMessage& message);

}  // namespace rulka::ui
