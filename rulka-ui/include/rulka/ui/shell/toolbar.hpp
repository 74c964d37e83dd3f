#pragma once
// The top toolbar under the menu bar: primitive creation, scene creation,
// snap grid and subdivision groups from the left, tool buttons from the
// right edge. Everything is drawn anew each frame; a click acts at once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rulka {
struct Localizer;
}

namespace rulka::ui {

struct UiState;

void show_toolbar_panel(UiState& ui);

// The widths of the toolbar's pieces, in points: each group in its full and
// shortened form, the version label, the pitch of the tool buttons on the
// right and the gap between pieces.
struct ToolbarWidths {
  float primitives = 0, primitives_without_counts = 0;
  float scene = 0;
  float grid = 0, grid_without_summary = 0;
  float subdivision = 0, subdivision_without_word = 0;
  float version = 0;
  float tool_pitch = 0;  // one tool button and the gap after it
  float gap = 0;
};

// What the toolbar shows in `room` points. The groups run from the left and
// the tools from the right; where they would meet, the toolbar gives up, in
// this order, until they fit:
//   1. the version label;
//   2. the segment counts of the primitive buttons (their menus still show
//      and set them);
//   3. the word "Sub-D" of the subdivision button, which keeps its level;
//   4. the grid button's summary, which keeps its icon (the viewport info
//      shows the snap too);
//   5. whole groups, from the right: subdivision, grid, scene creation,
//      primitives (the Actions menu creates primitives too);
//   6. tool buttons, from the left: preferences, import and export,
//      database, animation, help.
struct ToolbarFit {
  bool version = true;
  bool primitive_counts = true;
  bool subdivision_word = true;
  bool grid_summary = true;
  int groups = 4;  // shown from the left: primitives, scene, grid, subdivision
  int tools = 5;   // shown from the right: help, animation, database, import and export, preferences
};
ToolbarFit fit_toolbar(float room, const ToolbarWidths& widths);

// Where the groups end and the tools begin for `fit`, from the room's left
// edge: the groups' end plus a gap never passes the tools' start.
struct ToolbarExtent {
  float groups_end = 0;
  float tools_start = 0;
};
ToolbarExtent toolbar_extent(float room, const ToolbarWidths& widths, const ToolbarFit& fit);

}  // namespace rulka::ui
