#include "rulka/ui/hud/tool_preview.hpp"

#include <bit>
#include <cmath>
#include <utility>

#include "internal/angles.hpp"
#include "rulka/core/command/array_copies.hpp"
#include "rulka/core/command/long_command.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

namespace {

// The active tool's preview by its row; none for a tool without one.
std::optional<ToolPreview> run_core_preview(const UiState& ui, const ToolPreviewRow& row) {
  const ToolRow* tool = find_tool_row(ui.document().active_tool);
  if (tool == nullptr || tool->preview == nullptr) return std::nullopt;
  return tool->preview(ui.tools, ui.document(), row);
}

// A preview runs the whole edit inside the frame: an edit that Apply would
// run off the frame (long_command.hpp) shows none.
bool preview_would_be_long(const UiState& ui) {
  const ToolRow* tool = find_tool_row(ui.document().active_tool);
  return tool != nullptr && tool->work != nullptr && tool->work(ui.tools, ui.document()) >= ui.session.long_edit_work;
}

}  // namespace

ToolPreviewRow tool_preview_row(const UiState& ui) {
  const ToolRow* tool = find_tool_row(ui.document().active_tool);
  if (tool == nullptr || tool->preview_row == nullptr) return {};
  return tool->preview_row(ui.tools, ui.document());
}

std::shared_ptr<const ToolPreview> update_tool_preview(UiState& ui) {
  if (ui.timeline.timeline_open) return nullptr;  // the cache stays for later
  const ToolPreviewRow row = tool_preview_row(ui);
  if (!row.wanted) {
    ui.tools.tool_preview_cache.reset();
    return nullptr;
  }
  const auto tool = static_cast<std::uint8_t>(ui.document().active_tool);
  std::optional<ToolPreviewCache>& cache = ui.tools.tool_preview_cache;
  const std::uint64_t selection_stamp = selection_change_stamp(ui.document().selection);
  if (cache && cache->tool == tool && cache->revision == ui.document().revision && cache->flags == row.flags &&
      same_preview_values(cache->values, row.values) && cache->selection_stamp == selection_stamp) {
    return cache->preview;
  }
  std::optional<ToolPreview> result = preview_would_be_long(ui) ? std::nullopt : run_core_preview(ui, row);
  ToolPreviewCache next;
  next.tool = tool;
  next.revision = ui.document().revision;
  next.values = row.values;
  next.flags = row.flags;
  next.selection_stamp = selection_stamp;
  // A refusal is remembered under its key too, so it is not asked again.
  if (result) {
    next.preview = std::make_shared<const ToolPreview>(std::move(*result));
  } else if (const ToolRow* row_of_tool = find_tool_row(ui.document().active_tool);
             row_of_tool != nullptr && row_of_tool->preview_refusal != nullptr) {
    next.refusal = row_of_tool->preview_refusal(ui.document());
  }
  next.generation = ++ui.tools.last_preview_generation;
  cache = std::move(next);
  return cache->preview;
}

bool same_preview_values(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
  }
  return true;
}

}  // namespace rulka::ui
