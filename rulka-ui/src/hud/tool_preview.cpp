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

float flag(bool value) { return value ? 1.0f : 0.0f; }

// Values compare by their bits: a NaN equals itself, so it asks no new preview.
std::optional<ToolPreview> run_core_preview(const UiState& ui, const ToolPreviewRow& row) {
  const Document& document = ui.document();
  const std::vector<float>& v = row.values;
  switch (ui.document().active_tool) {
    case CommandId::offset: return preview_offset(document, v[0], std::to_underlying(ui.tools.offset_axis));
    case CommandId::circlify:
      return preview_circlify(document, v[0], ui.tools.circlify_preserve_surface, ui.tools.circlify_regular_spacing);
    case CommandId::push_pull: return preview_push_pull(document, v[0]);
    case CommandId::extrude: return preview_extrude(document, v[0], ui.tools.extrude_per_face);
    case CommandId::inset: return preview_inset(document, v[0], v[1] != 0.0f);
    case CommandId::arc:
      return preview_arc(document, ui.tools.arc_segments, v[1], std::to_underlying(ui.tools.arc_direction));
    case CommandId::loop_cut: return preview_loop_cut(document, v[0], ui.tools.loop_cut_mirror);
    case CommandId::edge_slide: return preview_edge_slide(document, v[0]);
    case CommandId::solidify: return preview_solidify(document, v[0]);
    case CommandId::bevel: return preview_bevel(document, v[0], ui.tools.bevel_segments);
    case CommandId::array: {
      ArrayOptions options;
      if (ui.tools.array_radial) {
        options.centre_kind = std::to_underlying(ui.tools.array_center);
        options.axis = std::to_underlying(ui.tools.array_axis);
        options.angle = v[2];
      } else {
        options.centre_kind = kArrayOffsetMode;
      }
      options.vector = ui.tools.array_offset;
      return preview_array(document, ui.tools.array_count, options);
    }
    default: return std::nullopt;
  }
}

// A preview runs the whole edit inside the frame: an edit that Apply would
// run off the frame (long_command.hpp) shows none.
bool preview_would_be_long(const UiState& ui) {
  const Document& document = ui.document();
  switch (document.active_tool) {
    case CommandId::bevel:
      return bevel_work(document, ui.tools.bevel_amount, ui.tools.bevel_segments) >= ui.session.long_edit_work;
    case CommandId::array: return array_work(document, ui.tools.array_count) >= ui.session.long_edit_work;
    default: return false;
  }
}

}  // namespace

ToolPreviewRow tool_preview_row(const UiState& ui) {
  const auto& pending = ui.tools.pending_changes;
  const auto on = [&](PendingTool tool) { return pending[static_cast<std::size_t>(tool)]; };
  ToolPreviewRow row;
  switch (ui.document().active_tool) {
    case CommandId::offset:
      row = {on(PendingTool::offset),
             std::to_underlying(ui.tools.offset_axis),
             {ui.tools.offset_amount, static_cast<float>(std::to_underlying(ui.tools.offset_axis))}};
      break;
    case CommandId::circlify:
      row = {on(PendingTool::circlify),
             static_cast<std::uint8_t>(flag(ui.tools.circlify_preserve_surface) +
                                       2 * flag(ui.tools.circlify_regular_spacing)),
             {ui.tools.circlify_amount, flag(ui.tools.circlify_preserve_surface),
              flag(ui.tools.circlify_regular_spacing)}};
      break;
    case CommandId::push_pull: row = {on(PendingTool::push_pull), 0, {ui.tools.push_pull_amount}}; break;
    case CommandId::extrude:
      row = {on(PendingTool::extrude),
             ui.tools.extrude_per_face,
             {ui.tools.extrude_amount, flag(ui.tools.extrude_per_face)}};
      break;
    case CommandId::inset:
      if (on(PendingTool::inset)) {
        const InsetAmount inset = clamp_inset_amount(ui);
        row = {true, ui.tools.inset_per_face, {inset.amount, flag(inset.as_region)}};
      }
      break;
    case CommandId::arc:
      row = {on(PendingTool::arc),
             std::to_underlying(ui.tools.arc_direction),
             {static_cast<float>(ui.tools.arc_segments), ui.tools.arc_amount,
              static_cast<float>(std::to_underlying(ui.tools.arc_direction))}};
      break;
    case CommandId::loop_cut:
      row = {on(PendingTool::loop_cut),
             ui.tools.loop_cut_mirror,
             {ui.tools.loop_cut_position, flag(ui.tools.loop_cut_mirror)}};
      break;
    case CommandId::edge_slide:
      row = {on(PendingTool::edge_slide) && std::abs(ui.tools.edge_slide_amount) > 0.0001f,
             0,
             {ui.tools.edge_slide_amount}};
      break;
    case CommandId::solidify:
      row = {on(PendingTool::solidify) && std::abs(ui.tools.solidify_thickness) > 1e-6f,
             ui.tools.solidify_inward,
             {ui.tools.solidify_inward ? -ui.tools.solidify_thickness : ui.tools.solidify_thickness}};
      break;
    case CommandId::bevel:
      row = {on(PendingTool::bevel) && ui.tools.bevel_amount > 0.0f,
             0,
             {ui.tools.bevel_amount, static_cast<float>(ui.tools.bevel_segments)}};
      break;
    case CommandId::array:
      // Radial mode passes the axis, angle and centre; offset mode the three
      // offsets: four numbers with the count either way.
      if (ui.tools.array_radial) {
        const std::uint8_t axis = std::to_underlying(ui.tools.array_axis);
        const std::uint8_t centre = std::to_underlying(ui.tools.array_center);
        row = {true,
               static_cast<std::uint8_t>(axis + 3 * centre + 1),
               {static_cast<float>(ui.tools.array_count), static_cast<float>(axis),
                ui.tools.array_angle * kRadiansPerDegree, static_cast<float>(centre)}};
      } else {
        row = {true,
               0,
               {static_cast<float>(ui.tools.array_count), ui.tools.array_offset.x, ui.tools.array_offset.y,
                ui.tools.array_offset.z}};
      }
      break;
    default: break;
  }
  return row;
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
  } else if (ui.document().active_tool == CommandId::loop_cut) {
    next.refusal = loop_cut_selection_issue(ui.document());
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
