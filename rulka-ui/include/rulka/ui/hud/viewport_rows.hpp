#pragma once
// The rows over the lower edge of the viewport: the selection modes and the
// quick commands on the left, the transform state row on the right.
#include <array>
#include <cstdint>
#include <string_view>

#include "rulka/core/command/transform_frame.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

// What the rows read and write: the panel switches, transform and
// selection choices (view), the gizmo drag and symmetry origin (tools), the
// library page the Scene button closes, and help mode, in which the
// symmetry popup's unavailable commands stay enabled as help targets.
struct TopToolbarAreas {
  ViewState& view;
  ToolOptions& tools;
  LibraryWindowState& library;
  PanelContext panel;
  bool help_mode = false;
};

// `viewport`: min x, min y, max x, max y, already moved by the caller's
// timeline slide.
void show_top_toolbar(const TopToolbarAreas& areas, const std::array<float, 4>& viewport);

// The rows' top-left corners in `viewport`, and the top of the highest row.
// A wide view takes the fixed places. Where the transform row would cover
// the quick commands, rows move up a line instead, beside the selection
// controls, so that no row covers another.
struct BottomRowPlaces {
  std::array<float, 2> modes{};
  std::array<float, 2> quick{};
  std::array<float, 2> primary{};
  std::array<float, 2> controls{};
  float top = 0.0f;
};
BottomRowPlaces bottom_row_places(const std::array<float, 4>& viewport);
inline constexpr float kModesRowWidth = 350.0f;
inline constexpr float kQuickRowWidth = 226.0f;
inline constexpr float kPrimaryRowWidth = 290.0f;
inline constexpr float kControlsBoxWidth = 194.0f;

// The label, icon and colour of an axis space or transform centre value;
// `accent` also draws the button selected.
struct PrimaryStateLook {
  std::string_view name_id;
  std::uint8_t icon_id = 0;
  bool accent = false;
};

}  // namespace rulka::ui
