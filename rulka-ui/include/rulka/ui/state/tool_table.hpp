#pragma once
// What the interface keeps for each modal tool, one row per tool, keyed by
// its command id: the preview flag, the viewport handle drag slot, the Apply
// caption and footer, and whether it has an options panel. The dispatcher,
// the tool panels, the footers and the handles all read this one table.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "rulka/core/document/command_id.hpp"
#include "rulka/ui/state/tool_options.hpp"

namespace rulka::ui {

// How a tool is applied or left below its panel: Apply and Done, or the
// Align to Face, Knife or Lathe box.
enum class FooterGroup : std::uint8_t { none, apply, align_to_face, knife, lathe };

struct ToolRow {
  CommandId id = CommandId::move;
  std::optional<PendingTool> pending;    // its preview flag
  std::optional<HandleDragTool> handle;  // its viewport handle drag slot
  std::string_view apply_caption;        // message id of Apply; empty when not an apply tool
  FooterGroup footer = FooterGroup::none;
  bool options_panel = false;  // has a tool options panel
};

// The row of a modal tool; null for one-shot commands and ids without a row.
const ToolRow* find_tool_row(CommandId id);

}  // namespace rulka::ui
