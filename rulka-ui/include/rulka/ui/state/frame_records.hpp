#pragma once
// What the shell hands a frame of the interface and what the frame reports
// back, and the frame's layout: the bars' heights, the sidebar page and the
// viewport rectangle.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "rulka/core/command/transform_frame.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/editor_state.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/ui/base/frame_keys.hpp"
#include "rulka/ui/base/motion.hpp"
#include "rulka/ui/base/ui_choices.hpp"

namespace rulka::ui {

struct UiState;

// The active tool's handles on the screen, in points, as its placement
// (tools/<tool>/) made them before the GUI pass: segments from a base to the
// tip that is dragged, the outlines it draws around them, the points it has
// placed, and the model units one point of drag along a
// handle makes.
struct ToolHandles {
  std::vector<std::array<float, 4>> segments;  // base x, base y, tip x, tip y
  std::vector<BevelHandleKind> kinds;          // the bevel's: the value each segment drags
  std::vector<std::vector<std::array<float, 2>>> outlines;
  std::vector<std::array<float, 2>> points;
  float drag_scale = 1.0f;
};

// What is placed for the frame: the transform gizmo and the active tool's
// handles.
struct ToolOverlays {
  // Gizmo origin and its three axis tips, x and y each.
  std::optional<std::array<float, 8>> gizmo_axes;
  std::optional<TransformFrame> gizmo_frame;  // the world frame the axes show
  ToolHandles tool;
};

// What the shell hands the frame.
struct FrameInputs {
  std::span<const RawInputEvent> events;   // this frame's input burst
  ImTextureID viewport_texture = nullptr;  // last drawn viewport image, or none
  ToolOverlays tool_overlays;
  float camera_yaw = 0.0f;
  float camera_pitch = 0.0f;
};

struct BrushSample {
  std::uint32_t kind = 0;  // 0 a sample at (x, y); other kinds end the stroke
  float x = 0.0f;
  float y = 0.0f;
};

// A point the active tool places under a click: a new one, or one of its
// list moved.
struct ToolPointRequest {
  enum class Kind : std::uint8_t { none, add, move } kind = Kind::none;
  std::uint64_t index = 0;  // move only
  float x = 0.0f;
  float y = 0.0f;
  CommandId tool = CommandId::move;  // whose point it is
};

struct PreviewSceneKey {
  Uuid id;
  std::uint64_t value = 0;
  SelectionState selection;
  std::uint8_t flag_a = 0;
  std::uint8_t flag_b = 0;
  friend bool operator==(const PreviewSceneKey&, const PreviewSceneKey&) = default;
};

// The document with an animation pose applied, while the timeline previews.
struct PreviewScene {
  std::shared_ptr<const ProjectModel> model;
  std::optional<SelectionState> selection;
  PreviewSceneKey key;
};

// What the frame reports back. Positions are in points.
struct FrameOutput {
  std::vector<BrushSample> brush_samples;
  std::optional<std::vector<std::pair<float, float>>> region;
  RegionKind region_kind = RegionKind::drag;
  ToolPointRequest tool_point;
  SelectionState selection;  // the selection when the frame was drawn: its mode; the id sets with a face point
  std::optional<PreviewScene> preview_scene;
  std::optional<Uuid> sidebar_selected_object;  // picked in the scene section this frame
  std::array<float, 4> viewport_rect{};         // min x, min y, max x, max y
  std::array<float, 2> drag_delta{};
  // A Shift+right or Shift+middle drag over the viewport this frame (points,
  // y down): pans, so the scene follows the pointer.
  std::array<float, 2> pan_drag{};
  std::uint64_t document_revision = 0;
  bool click = false;
  std::array<float, 2> click_pos{};
  bool hover = false;
  std::array<float, 2> hover_pos{};
  bool component_xray = false;
  bool boolean_preview = false;
  bool show_pivots = false;
  bool pointer_over_viewport = false;
  bool grid_visible = true;
  bool show_textures = true;
  CameraProjection projection = CameraProjection::perspective;
  bool camera_input_blocked = false;
  SelectionChange selection_combine = SelectionChange::replace;
  ShadingMode display_mode = ShadingMode::shaded;
  ViewCommand view_command = ViewCommand::none;
};

// Layout constants.
inline constexpr float kMenuBarHeight = 26.0f;
inline constexpr float kToolbarHeight = 56.0f;
inline constexpr float kViewportTopInset = kMenuBarHeight + kToolbarHeight;

// Sidebar page and its width; none with width 0 when the paint panel is
// hidden.
struct SidebarTarget {
  SidebarKey page;
  float width = 0.0f;
};
SidebarTarget pick_sidebar_page(const UiState& ui);

// The viewport rectangle: below the bars, left of the sidebar, snapped to
// whole physical pixels, never inverted.
std::array<float, 4> viewport_rectangle(ImVec2 min, ImVec2 max, float sidebar_width, float pixels_per_point);

}  // namespace rulka::ui
