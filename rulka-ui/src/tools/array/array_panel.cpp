/*
 * Edits the array's values and converts them for the preview and the commit. The panel writes
 * tools.array, where the angle is in degrees; array_copy_options turns that into the core's
 * options, and since the preview and the commit both go through it, they work from the same
 * values. array_preview_row packs the values of the current mode into one byte and four numbers.
 */
#include <utility>

#include "internal/angles.hpp"
#include "tools/array/array.hpp"
#include "tools/tool_panel_rows.hpp"

namespace rulka::ui {

// The array keeps no preview flag: a change empties the preview cache.
void show_array_options(ToolOptions& tools, const ToolPanelInputs& in) {
  const auto changed = [&] { tools.tool_preview_cache.reset(); };
  (void)integer_row(in.localizer, "array-count", tools.array.count, 2, 64, 1.0f, true);
  ImGui::Dummy(ImVec2(0.0f, 5.0f));
  caption_row(in.localizer, "array-mode");
  // The radial flag stands for chip 1 and the offset mode for chip 0, so the order of the two
  // captions must match the test below.
  if (const auto mode =
          chip_row<int>(in.localizer, "array-mode", {"array-offset", "array-radial"}, tools.array.radial ? 1 : 0)) {
    tools.array.radial = *mode == 1;
    changed();
  }
  ImGui::Dummy(ImVec2(0.0f, 5.0f));
  if (tools.array.radial) {
    caption_row(in.localizer, "array-axis");
    if (const auto axis =
            chip_row<ToolAxis>(in.localizer, "array-axis", {"axis-x", "axis-y", "axis-z"}, tools.array.axis)) {
      tools.array.axis = *axis;
      changed();
    }
    ImGui::Dummy(ImVec2(0.0f, 5.0f));
    caption_row(in.localizer, "array-center");
    if (const auto centre = chip_row<ArrayCenter>(in.localizer, "array-center", {"array-world", "array-selection"},
                                                  tools.array.center)) {
      tools.array.center = *centre;
      changed();
    }
    ImGui::Dummy(ImVec2(0.0f, 5.0f));
    // The angle stays in whole degrees here, up to a full turn either way; it becomes radians
    // where the preview row and the copy options are built.
    if (add_slider_row(tools.array.angle,
                       value_box_row(tr(in.localizer, "array-angle"),
                                     FloatOption{-360.0f, 360.0f, 1.0f, SanitizeOrder::finite_snap_clamp, 0})))
      changed();
  } else {
    caption_row(in.localizer, "array-offset");
    const float step = grid_step(tools.grid_subdivisions);
    // Pointers to the three components let one loop draw the rows, with kAxes naming them in the
    // same order.
    float* components[3] = {&tools.array.offset.x, &tools.array.offset.y, &tools.array.offset.z};
    constexpr const char* kAxes[3] = {"axis-x", "axis-y", "axis-z"};
    for (int i = 0; i < 3; ++i) {
      // The step and the number of decimals follow the grid, while the range stays at -10 to 10
      // whatever the grid.
      if (add_slider_row(
              *components[i],
              value_box_row(tr(in.localizer, kAxes[i]),
                            FloatOption{-10.0f, 10.0f, step, SanitizeOrder::finite_snap_clamp, step_decimals(step)}))) {
        changed();
      }
    }
  }
  ImGui::Dummy(ImVec2(0.0f, 5.0f));
}

// Radial mode passes the axis, angle and centre; offset mode the three
// offsets: four numbers with the count either way.
ToolPreviewRow array_preview_row(const ToolOptions& tools, const Document&) {
  const ArrayToolOptions& a = tools.array;
  if (a.radial) {
    const std::uint8_t axis = std::to_underlying(a.axis);
    const std::uint8_t centre = std::to_underlying(a.center);
    // The byte keeps the modes apart: offset mode uses 0, and the added 1 keeps radial mode off
    // it. The factor 3 separates the centres as long as the axis value is 0 to 2. Axis 2 with
    // centre 1 gives 2 + 3 + 1 = 6, and axis 0 with centre 0 gives 1.
    return {true,
            static_cast<std::uint8_t>(axis + 3 * centre + 1),
            {static_cast<float>(a.count), static_cast<float>(axis), a.angle * kRadiansPerDegree,
             static_cast<float>(centre)}};
  }
  return {true, 0, {static_cast<float>(a.count), a.offset.x, a.offset.y, a.offset.z}};
}

std::optional<ToolPreview> array_preview(const ToolOptions& tools, const Document& document, const ToolPreviewRow&) {
  // Built from the tool's options and not from the row, so the row's packing can change without
  // touching this call.
  return preview_array(document, tools.array.count, array_copy_options(tools.array));
}

std::string array_status(const ToolOptions& tools, const Document&, const Localizer& localizer) {
  return format_message(localizer, "viewport-status-array",
                        {{"count", static_cast<double>(tools.array.count)},
                         {"mode", tr(localizer, tools.array.radial ? "array-radial" : "array-offset")}});
}

ArrayOptions array_copy_options(const ArrayToolOptions& options) {
  ArrayOptions copies;
  if (options.radial) {
    copies.centre_kind = std::to_underlying(options.center);
    copies.axis = std::to_underlying(options.axis);
    copies.angle = options.angle * kRadiansPerDegree;
  } else {
    // The mode is carried by centre_kind alone; axis and angle keep the defaults of ArrayOptions.
    copies.centre_kind = kArrayOffsetMode;
  }
  // Copied in both modes, so an offset set earlier is also present in radial options.
  copies.vector = options.offset;
  return copies;
}

}  // namespace rulka::ui
