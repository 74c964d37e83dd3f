#pragma once
// Bevel's share of the commit step (tools/tool_apply.hpp).
#include "rulka/ui/tools/tool_apply.hpp"

namespace rulka::ui {

// Bevels with the tool's amount and segments; the status line says what
// happened, or why the selection cannot be bevelled.
void apply_bevel(UiState& ui, Document& document);

}  // namespace rulka::ui
