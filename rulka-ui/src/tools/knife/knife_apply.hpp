#pragma once
// The Knife's share of the commit step (tools/tool_apply.hpp).
#include "rulka/ui/tools/tool_apply.hpp"

namespace rulka::ui {

// Its Cut: the placed points cut their face; the points are used up once
// the document changed.
void apply_knife(UiState& ui, Document& document);

}  // namespace rulka::ui
