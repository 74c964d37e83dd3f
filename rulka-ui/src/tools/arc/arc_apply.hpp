#pragma once
// Arc's share of the commit step (tools/tool_apply.hpp).
#include "rulka/ui/tools/tool_apply.hpp"

namespace rulka::ui {

void apply_arc(UiState& ui, Document& document);

}  // namespace rulka::ui
