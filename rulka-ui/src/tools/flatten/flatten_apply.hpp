#pragma once
// Flatten's share of the commit step (tools/tool_apply.hpp).
#include "rulka/ui/tools/tool_apply.hpp"

namespace rulka::ui {

// Flattens with the tool's mode; it keeps no preview flag and always applies.
void apply_flatten(UiState& ui, Document& document);

}  // namespace rulka::ui
