#pragma once
// The rows over the lower edge of the viewport: the selection modes and the
// quick commands on the left, the transform state row on the right.
#include <array>
#include <cstdint>
#include <optional>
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

// `viewport`: min x, min y, max x, max y, its bottom already raised by the
// caller over the timeline; the rows stand no higher than `ceiling`.
void show_top_toolbar(const TopToolbarAreas& areas, const std::array<float, 4>& viewport, float ceiling);

// Where the rows stand in `viewport`: each row's top-left corner and size,
// and the top of the highest shown row.
//
// A wide view takes the fixed places, all on one line above the bottom
// edge. Where those would meet, the rows take their buttons' own widths and
// stack in lines of 44 points from the bottom up, 2 points apart: the
// selection controls box takes the right end of the two lowest lines; the
// selection modes, the quick commands and the transform state take the
// first line with room, in that order, the modes from the left, the quick
// commands after what the line holds, the transform state at the line's
// right end. Where the modes are wider than a line, their page buttons (UV
// tools, Scene) take a row of their own after them. At most four lines
// stand, none higher than `ceiling`; what finds no line there is left out,
// in this order: the quick commands (the Actions menu and keys run them
// too), the transform state, the page buttons, the selection controls box
// and last the selection modes. No row covers another or leaves the view.
struct RowPlace {
  std::array<float, 2> corner{};
  float width = 0.0f;
  float height = 44.0f;
  bool shown = false;
};
struct BottomRowPlaces {
  RowPlace modes;
  bool modes_only = false;  // `modes` holds the five modes only: the page buttons stand apart or are left out
  RowPlace pages;
  RowPlace quick;
  RowPlace primary;
  RowPlace controls;
  float top = 0.0f;
};
// The fixed places' widths.
inline constexpr float kModesRowWidth = 350.0f;
inline constexpr float kQuickRowWidth = 226.0f;
inline constexpr float kPrimaryRowWidth = 290.0f;
inline constexpr float kControlsBoxWidth = 194.0f;
// The rows' buttons' own extent, as the interface's theme draws them (the
// defaults) or as measure_bottom_rows finds them.
struct BottomRowWidths {
  float modes = 316.0f;         // seven 40-point buttons, 6 apart
  float mode_buttons = 224.0f;  // the five modes
  float pages = 86.0f;          // UV tools and Scene
  float quick = 111.0f;         // three glyph buttons
  float primary = 214.0f;       // four buttons and the visibility glyph
  float controls = 172.0f;      // four 40-point buttons, 4 apart
  float controls_height = 78.0f;
};
BottomRowWidths measure_bottom_rows();
BottomRowPlaces bottom_row_places(const std::array<float, 4>& viewport, float ceiling = -1e9f,
                                  const BottomRowWidths& widths = {});

// The label, icon and colour of an axis space or transform centre value;
// `accent` also draws the button selected.
struct PrimaryStateLook {
  std::string_view name_id;
  std::uint8_t icon_id = 0;
  bool accent = false;
};

}  // namespace rulka::ui
