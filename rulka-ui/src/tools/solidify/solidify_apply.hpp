#pragma once
// Solidify's share of the commit step (tools/tool_apply.hpp).
#include "rulka/ui/tools/tool_apply.hpp"

namespace rulka::ui {

void apply_solidify(UiState& ui, Document& document);

}  // namespace rulka::ui
