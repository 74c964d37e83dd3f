#pragma once
// The interface's own choices that UiState holds. The numbers are fixed:
// they index each control's label table in order, and ActionLayout's name
// ("Full", "Names", "Icons", by number) is stored in the preferences file.
// The transform axes and centre are the core's TransformAxisSpace and
// TransformCenter, the selection operation its SelectionChange.
#include <cstdint>

namespace rulka::ui {

// The viewport's display when the studio renderer is off.
enum class ShadingMode : std::uint8_t { shaded = 0, wireframe = 1, shaded_wireframe = 2, normals = 3 };

// What a left drag in the viewport does: orbit (click), or draw a region.
enum class SelectionTool : std::uint8_t { click = 0, drag = 1, lasso = 2, box = 3 };

// How the action panel shows its buttons.
enum class ActionLayout : std::uint8_t { full = 0, names = 1, icons = 2 };

}  // namespace rulka::ui
