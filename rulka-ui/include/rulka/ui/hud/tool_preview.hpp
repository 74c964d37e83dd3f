#pragma once
// The live preview of the active tool: what applying it with the current
// values would give, computed on a scratch copy by the core and kept with
// the key it came from. The key (tool, option flags, every value passed, the
// document's revision and its selection's change stamp) is compared before
// the core is asked, so frames with unchanged values cost no preview at all
// and hand out the same shared result.
#include <cstdint>
#include <memory>
#include <vector>

#include "rulka/core/command/tool_previews.hpp"
#include "rulka/ui/tools/tool_table.hpp"

namespace rulka::ui {

struct UiState;

// The active tool's preview row (tools/tool_table.hpp): whether it wants a
// preview now and what it passes.
ToolPreviewRow tool_preview_row(const UiState& ui);

// The frame's preview, or null (timeline open, no row, the tool refused).
// Fills and reuses `ui.tools.tool_preview_cache`.
std::shared_ptr<const ToolPreview> update_tool_preview(UiState& ui);

// The option values of two previews equal bit for bit: a sign of zero or a
// NaN never passes for unchanged.
bool same_preview_values(const std::vector<float>& a, const std::vector<float>& b);

}  // namespace rulka::ui
