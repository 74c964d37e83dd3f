#pragma once
// The commit step's entry points for the shell: what the pointer did over
// the viewport, worked out after the GUI pass (picks, paint, the tools'
// points, the scene camera), the environment and the confirmed SVG
// import; and the gizmo placement and grid labels the shell reads. Each
// keeps the selection-mode mirror in step with the document.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/core/command/transform_frame.hpp"
#include "rulka/core/command/viewport_pick.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/document/reference_image.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/ui/state/requests.hpp"

namespace rulka {
struct SvgSolid;
}

namespace rulka::ui {

struct UiState;

// A click when neither Align to Face nor paint mode applies.
void select_in_viewport(UiState& ui, const ViewportPick& pick, SelectionChange combine);
// A click under Align to Face: true when it changed the document.
// Installs the selection a region drawn over the viewport made (no undo
// entry; the next edit starts a new one).
void select_region(UiState& ui, SelectionState selection);
bool align_to_picked_face(UiState& ui, const ViewportPick& pick);
// A click on a surface in paint mode; (u, v) address the face's paint grid.
void paint_face_at(UiState& ui, const Uuid& object_id, const Uuid& face_id, Vector3 hit, float u, float v);
bool apply_face_pick(UiState& ui, const ViewportPick& pick, std::optional<std::array<float, 2>> uv);
void paint_brush_stroke(UiState& ui, const Uuid& object_id, const Uuid& face_id, Vector3 hit);
void finish_paint_stroke(UiState& ui);
// A point picked for a tool's clicks, handed to the row of the tool that
// asked for it; a tool without a click hook ignores it.
void hand_tool_point(UiState& ui, const request::ToolPoint& point);

// Pointer input over the viewport also moves the scene camera the render
// settings name. Gestures less than 0.25 s apart on one camera merge into
// one undo step. True when the document changed.
bool control_scene_camera(UiState& ui, std::array<float, 2> drag, std::array<float, 2> pan, float zoom,
                          float orbit_distance);

// One render-settings step naming the environment.
void set_environment(UiState& ui, std::string_view name);

// The shapes of a confirmed SVG import as one undoable step; then object
// mode, no tool and the count in the status line. Shapes that would make
// the document pass one of its limits are refused before their objects are
// made, with the limit's message in the status line and as the error text;
// any other error text is the localised "svg-error-document".
[[nodiscard]] std::expected<void, std::string> commit_svg_import(UiState& ui, std::span<const SvgSolid> shapes,
                                                                 std::string_view file_stem, bool combine);

}  // namespace rulka::ui
