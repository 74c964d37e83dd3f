#pragma once
// The Lathe's share of the commit step (tools/tool_apply.hpp).
#include "rulka/ui/tools/tool_apply.hpp"

namespace rulka::ui {

// Its create button: the profile (at least two points) revolved into a new
// object; the points are emptied unless the creation failed.
void apply_lathe(UiState& ui, Document& document);

}  // namespace rulka::ui
