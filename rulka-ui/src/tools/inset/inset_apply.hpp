#pragma once
// Inset's share of the commit step (tools/tool_apply.hpp).
#include "rulka/ui/tools/tool_apply.hpp"

namespace rulka::ui {

// Insets with the amount clamped into the selection's limit.
void apply_inset(UiState& ui, Document& document);

}  // namespace rulka::ui
