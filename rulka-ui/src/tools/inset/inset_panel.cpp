/*
 * Draws the inset's options and derives the limit, slider step and clamped amount from the
 * selection. The stored amount may lie above the limit; the preview row and the status text clamp
 * it on reading, so both show the same value. The limit is measured for the current mode, per face
 * or as one region, so a change of mode calls for a new measurement.
 */
#include <algorithm>
#include <cmath>

#include "rulka/core/command/ruler_entries.hpp"
#include "rulka/ui/widgets/messages.hpp"
#include "tools/inset/inset.hpp"
#include "tools/tool_panel_rows.hpp"

namespace rulka::ui {

InsetAmount clamp_inset_amount(const InsetOptions& options, const Document& document) {
  const bool as_region = !options.per_face;
  const float amount =
      ::rulka::clamp_inset_amount(options.amount, max_inset_amount(options.limit_memo, document, as_region));
  return InsetAmount{amount, as_region};
}

// The floor keeps a measured limit of 0 from collapsing the slider's range to a single value.
float inset_limit(std::optional<float> measured) { return measured ? std::max(*measured, 0.0001f) : 4.0f; }

float inset_slider_step(float limit) {
  // The floor keeps `log10` finite for a zero limit. For a limit of 4, f is 0.02, g is 0.01 and r
  // is 2, so the factor is 2 and the step 0.02.
  const float f = std::max(limit / 200.0f, 0.000001f);
  const float g = std::pow(10.0f, std::floor(std::log10(f)));
  const float r = f / g;
  const float factor = r < 1.5f ? 1.0f : r < 3.5f ? 2.0f : r < 7.5f ? 5.0f : 10.0f;
  return std::min(g * factor, limit);
}

void show_inset_options(ToolOptions& tools, const ToolPanelInputs& in) {
  // The stored amount is not clamped here: drawing writes nothing, and the
  // preview, the status and Apply clamp into the limit themselves. The field
  // shows the clamped amount, the one they use.
  const float limit = inset_limit(max_inset_amount(tools.inset.limit_memo, in.document, !tools.inset.per_face));
  const float step = inset_slider_step(limit);
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  float shown = std::clamp(tools.inset.amount, 0.0f, limit);
  if (add_slider_row(shown, value_box_row(tr(in.localizer, "inset-amount"),
                                          FloatOption{0.0f, limit, step, SanitizeOrder::snap_clamp, -1}))) {
    tools.inset.amount = shown;
    set_preview(tools, PendingTool::inset);
  }
  if (switch_row(in.localizer, "inset-per-face", tools.inset.per_face, "inset-per-face-help")) {
    // The switch has already changed `per_face`, so this measures the new mode's limit; the one
    // above belongs to the old mode.
    const float new_limit = inset_limit(max_inset_amount(tools.inset.limit_memo, in.document, !tools.inset.per_face));
    tools.inset.amount = std::clamp(tools.inset.amount, 0.0f, new_limit);
    set_preview(tools, PendingTool::inset);
  }
}

ToolPreviewRow inset_preview_row(const ToolOptions& tools, const Document& document) {
  if (!tools.pending_change(PendingTool::inset)) return {};
  const InsetAmount inset = clamp_inset_amount(tools.inset, document);
  // The region flag travels as 1 or 0 among the row's floats, and `inset_preview` turns it back by
  // comparing with 0.
  return {true, tools.inset.per_face, {inset.amount, inset.as_region ? 1.0f : 0.0f}};
}

std::optional<ToolPreview> inset_preview(const ToolOptions&, const Document& document, const ToolPreviewRow& row) {
  return preview_inset(document, row.values[0], row.values[1] != 0.0f);
}

std::string inset_status(const ToolOptions& tools, const Document& document, const Localizer& localizer) {
  return format_message(localizer, "viewport-status-inset",
                        {{"amount", format_trimmed_number(clamp_inset_amount(tools.inset, document).amount)}});
}

}  // namespace rulka::ui
