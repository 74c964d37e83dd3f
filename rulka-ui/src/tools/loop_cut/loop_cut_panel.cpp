/*
 * Turns the panel's position and mirror flag into a preview and a status text. A change in either
 * row sets the pending flag, the preview row carries that flag with the values, and the status
 * prefers a cached refusal over the position.
 */
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/ui/widgets/messages.hpp"
#include "tools/loop_cut/loop_cut.hpp"
#include "tools/tool_panel_rows.hpp"

namespace rulka::ui {

void show_loop_cut_options(ToolOptions& tools, const ToolPanelInputs& in) {
  if (add_slider_row(tools.loop_cut.position,
                     value_box_row(tr(in.localizer, "loop-cut-position"),
                                   fraction_option(0.05f, 0.95f, SanitizeOrder::snap_clamp)))) {
    set_preview(tools, PendingTool::loop_cut);
  }
  if (switch_row(in.localizer, "loop-cut-mirror", tools.loop_cut.mirror)) set_preview(tools, PendingTool::loop_cut);
}

// The mirror flag is also stored as 1 or 0 among the values, so toggling it changes the row even
// when the position stays the same.
ToolPreviewRow loop_cut_preview_row(const ToolOptions& tools, const Document&) {
  return {tools.pending_change(PendingTool::loop_cut),
          tools.loop_cut.mirror,
          {tools.loop_cut.position, tools.loop_cut.mirror ? 1.0f : 0.0f}};
}

std::optional<ToolPreview> loop_cut_preview(const ToolOptions& tools, const Document& document,
                                            const ToolPreviewRow& row) {
  return preview_loop_cut(document, row.values[0], tools.loop_cut.mirror);
}

const char* loop_cut_preview_refusal(const Document& document) { return loop_cut_selection_issue(document); }

std::string loop_cut_status(const ToolOptions& tools, const Document& document, const Localizer& localizer) {
  const auto& cache = tools.tool_preview_cache;
  // A cached refusal is shown only if it came from this tool at the current document revision and
  // selection; after an edit or a new selection it would explain a state that is gone.
  if (cache && cache->refusal && cache->tool == static_cast<std::uint8_t>(CommandId::loop_cut) &&
      cache->revision == document.revision && cache->selection_stamp == selection_change_stamp(document.selection)) {
    return tr(localizer, cache->refusal);
  }
  return format_message(localizer, "viewport-status-loop-cut",
                        {{"position", format_value_label(tools.loop_cut.position)}});
}

}  // namespace rulka::ui
