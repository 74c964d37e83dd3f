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

namespace rulka::ui {

// Modal tools with options whose preview is rebuilt when their flag is set.
enum class PendingTool : std::uint8_t {
  offset = 0,
  circlify,
  push_pull,
  extrude,
  inset,
  arc,
  loop_cut,
  edge_slide,
  bevel,
  solidify,
};
inline constexpr std::size_t kPendingToolCount = 10;

// Tools whose handle drags have a slot, in Escape's order.
enum class HandleDragTool : std::uint8_t { push_pull = 0, extrude, inset, arc, bevel, solidify };
inline constexpr std::size_t kHandleDragToolCount = 6;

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
