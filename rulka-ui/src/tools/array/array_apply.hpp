#pragma once
// Array's share of the commit step (tools/tool_apply.hpp).
#include "rulka/ui/tools/tool_apply.hpp"

namespace rulka::ui {

// Makes the copies; the array keeps no preview flag and always applies.
void apply_array(UiState& ui, Document& document);

}  // namespace rulka::ui
