#pragma once
// Bevel's share of the commit step (tools/tool_apply.hpp).
#include <cstdint>
#include <optional>
#include <string>

#include "rulka/core/command/bevel_command.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/state/tool_options.hpp"
#include "rulka/ui/tools/tool_apply.hpp"

namespace rulka::ui {

// Bevels with the tool's amount and segments; the status line says what
// happened, or why the selection cannot be bevelled.
void apply_bevel(UiState& ui, Document& document);

// The bevel's work with the tool's values, in the units that tell a long edit.
std::uint64_t bevel_edit_work(const ToolOptions& tools, const Document& document);
// The same bevel as a long edit, with the same status and the same Apply
// after it; none when the selection gives it nothing to bevel.
std::optional<LongApplyCompute> start_long_bevel(const UiState& ui);

// The status line of a bevel's message, with its count or amount.
std::string bevel_status_text(const Localizer& localizer, const BevelStatusMessage& message);

}  // namespace rulka::ui
