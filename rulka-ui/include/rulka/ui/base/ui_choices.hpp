#pragma once
// The interface's own choices that UiState holds. The numbers are fixed:
// they index each control's label table in order, and ActionLayout's name
// ("Full", "Names", "Icons", by number) is stored in the preferences file.
// The transform axes and centre are the core's TransformAxisSpace and
// TransformCenter, the selection operation its SelectionChange.
#include <cstdint>

#include "rulka/render/gl/viewport_types.hpp"

namespace rulka::ui {

// The viewport's display when the studio renderer is off, as the renderer
// takes it.
using render::ShadingMode;

// What a left drag in the viewport does: orbit (click), or draw a region.
enum class SelectionTool : std::uint8_t { click = 0, drag = 1, lasso = 2, box = 3 };

// How the action panel shows its buttons.
enum class ActionLayout : std::uint8_t { full = 0, names = 1, icons = 2 };

// A world axis a tool works along (the offset, the radial array, the UV
// projections). The core's commands take the number.
enum class ToolAxis : std::uint8_t { x = 0, y = 1, z = 2 };

// Where the radial array turns about.
enum class ArrayCenter : std::uint8_t { world = 0, selection = 1 };

// Which way the arc bulges: in the selection's own plane or turned a
// quarter about the chord.
enum class ArcDirection : std::uint8_t { primary = 0, rotated = 1 };

// The shape of a region drawn over the viewport, as the renderer's region
// takes it.
using render::RegionKind;

// A camera change the interface asks of the shell for this frame: the six
// standard views (as the renderer numbers them), look at the selection, look
// at the centre.
enum class ViewCommand : std::uint8_t {
  top = 0,
  front = 1,
  right = 2,
  back = 3,
  left = 4,
  bottom = 5,
  look_at_selected = 6,
  look_at_center = 7,
  none = 255,
};

// Where the viewport's path-traced preview stands (tracing also when it
// is idle), as the renderer reports it by number.
enum class PathPreviewStatus : std::uint8_t { tracing = 0, unavailable = 1, no_preview = 2 };

// What a bevel handle drags: the amount, or the segment count.
enum class BevelHandleKind : std::uint8_t { amount = 0, segments = 1 };

// The page of the library window's publish form.
enum class LibraryTab : std::uint8_t { metadata = 0, library = 1 };

// The origin the mirror and symmetrize commands work about.
enum class SymmetryOrigin : std::uint8_t { local = 0, world = 1 };

// The six stored preferences of the interface, as the program runs with
// them (the shell reads and saves them, set_preferences hands them in).
struct InterfacePreferences {
  bool animated_buttons = true;
  ActionLayout action_layout = ActionLayout::full;
  bool viewport_info = true;
  bool component_xray = false;
  bool show_pivots = false;
  bool video_feedback = false;
  friend bool operator==(const InterfacePreferences&, const InterfacePreferences&) = default;
};

}  // namespace rulka::ui
