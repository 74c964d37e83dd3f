#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/document/animation_cursor_ops.hpp"
#include "rulka/core/edit/animation_cursor.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/base/repaint.hpp"
#include "rulka/ui/commit/command_dispatch.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/dialogs/viewport_info.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/hud/tool_status.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/messages.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

std::vector<std::string> labels_of(const std::vector<ViewportInfoRow>& rows) {
  std::vector<std::string> labels;
  for (const ViewportInfoRow& row : rows) labels.push_back(row.label);
  return labels;
}

TEST(ViewportInfoRows, AnEmptySceneShowsZerosAndADash) {
  UiState ui = UiState::create(ProjectModel{});
  const std::vector<ViewportInfoRow> rows = viewport_info_rows(ui, collect_viewport_info_inputs(ui));
  EXPECT_EQ(labels_of(rows), (std::vector<std::string>{"Scene", "Object", "Selected"}));
  EXPECT_EQ(rows[0].value, "Objects 0 \u00B7 V 0 \u00B7 E 0 \u00B7 Polys 0");
  EXPECT_EQ(rows[1].value, "\u2014");
}

// Every row on: the studio path preview, a status message, a ruler reading
// and an active rotated box.
TEST(ViewportInfoRows, AllNineRowsInOrderWithTheirValues) {
  UiState ui = UiState::create(new_document());
  ASSERT_FALSE(ui.document().model.objects.empty());
  SceneObject& box = writable_document(ui).model.objects[0];
  box.transform.rotation.y = 1.5707964f;
  writable_document(ui).selection.object_ids = {box.id};
  writable_document(ui).selection.active_object_id = box.id;
  ui.session.render_settings.is_studio_renderer_enabled = true;
  ui.session.render_settings.is_diffuse_path_preview_enabled = true;
  ui.session.render_settings.path_trace_samples = 256;
  ui.view.path_preview_progress = PathPreviewProgress{40, 100, PathPreviewStatus::tracing};
  ui.session.status_line = "Extruded 4 faces";
  ui.session.ruler_readout_on = true;
  ui.session.ruler_readout = 12.345f;
  writable_document(ui).model.project_unit = ProjectUnit::millimeters;

  const ViewportInfoInputs inputs = collect_viewport_info_inputs(ui);
  const std::vector<ViewportInfoRow> rows = viewport_info_rows(ui, inputs);
  using Kind = ViewportInfoRow::Kind;
  EXPECT_EQ(labels_of(rows), (std::vector<std::string>{"Path Trace", "Scene", "Operation", "Ruler", "Object",
                                                       "Selected", "Position", "Rotation", "Size"}));
  EXPECT_EQ(rows[0].value, "102/256 spp \u00B7 40%");
  const std::string counts = " \u00B7 V " + std::to_string(box.mesh.vertices.size()) + " \u00B7 E " +
                             std::to_string(box.mesh.edges.size()) + " \u00B7 Polys " +
                             std::to_string(box.mesh.faces.size());
  EXPECT_EQ(rows[1].value, "Objects " + std::to_string(ui.document().model.objects.size()) + counts);
  EXPECT_EQ(rows[2].kind, Kind::accent);
  EXPECT_EQ(rows[2].value, "Extruded 4 faces");
  EXPECT_EQ(rows[3].kind, Kind::accent);
  EXPECT_EQ(rows[3].value, "Distance 12.3 mm");
  EXPECT_EQ(rows[4].value, box.name);
  EXPECT_EQ(rows[5].value, "Objects 1" + counts);
  EXPECT_EQ(rows[7].kind, Kind::angles);
  EXPECT_NEAR(rows[7].xyz[1], 90.0f, 1e-4f);
  EXPECT_EQ(rows[8].xyz, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));  // scale factors
}

// On a clip's frame the box is drawn where the clip puts it, and a staged
// edit moves it again: the read-out follows both, not the stored transform.
TEST(ViewportInfoRows, UnderTheTimelineTheTransformIsThePoseShown) {
  UiState ui = UiState::create(new_document());
  SceneObject& box = writable_document(ui).model.objects[0];
  writable_document(ui).selection.object_ids = {box.id};
  writable_document(ui).selection.active_object_id = box.id;
  const Vector3 stored = box.transform.position;
  const auto position_row = [&] {
    const std::vector<ViewportInfoRow> rows = viewport_info_rows(ui, collect_viewport_info_inputs(ui));
    return rows[std::size(rows) - 3].xyz;
  };
  AnimationCursor cursor;
  cursor.clip_id = Uuid{{1}};
  cursor.frame = 30;
  Transform posed = box.transform;
  posed.position.y = stored.y + 0.75f;
  posed.scale = {2, 2, 2};
  cursor.preview_pose[box.id] = posed;
  set_animation_cursor(writable_document(ui), cursor);
  EXPECT_EQ(position_row(), (std::array<float, 3>{stored.x, stored.y + 0.75f, stored.z}));
  EXPECT_EQ(viewport_info_rows(ui, collect_viewport_info_inputs(ui)).back().xyz, (std::array<float, 3>{2, 2, 2}));

  set_animation_cursor(writable_document(ui), std::nullopt);
  EXPECT_EQ(position_row(), (std::array<float, 3>{stored.x, stored.y, stored.z}));
}

TEST(ViewportInfoRows, HiddenObjectsLeaveTheSceneCountsButNotTheSelection) {
  UiState ui = UiState::create(new_document());
  SceneObject& box = writable_document(ui).model.objects[0];
  box.is_visible = false;
  writable_document(ui).selection.object_ids = {box.id};
  const ViewportInfoInputs inputs = collect_viewport_info_inputs(ui);
  std::uint64_t all_faces = 0;
  for (const SceneObject& object : writable_document(ui).model.objects) all_faces += object.mesh.faces.size();
  EXPECT_EQ(inputs.scene_faces, all_faces - box.mesh.faces.size());
  EXPECT_EQ(inputs.visible_objects.size(), ui.document().model.objects.size() - 1);
  EXPECT_EQ(inputs.selection_faces, box.mesh.faces.size());
}

// The panel as the frame shows it in `viewport`, with a line of rows along
// the bottom.
void show_info_area(const UiState& ui, const std::array<float, 4>& viewport) {
  const ScreenRect view{ImVec2(viewport[0], viewport[1]), ImVec2(viewport[2], viewport[3])};
  show_viewport_info_area(ui, viewport, hud_layout(view, {}), viewport[3] - 100.0f);
}

TEST(ViewportInfoPanel, SitsAtTheTopLeftAtLeast300WideAndChangesNothing) {
  HeadlessGui gui;
  UiState ui = UiState::create(new_document());
  commit_after_each_frame(gui, ui);
  SceneObject& box = writable_document(ui).model.objects[0];
  box.name = "%s%n ##odd";
  box.transform.position.x = std::numeric_limits<float>::quiet_NaN();
  box.transform.scale.y = std::numeric_limits<float>::infinity();
  writable_document(ui).selection.active_object_id = box.id;
  writable_document(ui).selection.object_ids = {box.id};
  ui.session.ruler_readout_on = true;
  ui.session.ruler_readout = std::numeric_limits<float>::quiet_NaN();
  const ProjectModel before = writable_document(ui).model;
  const std::uint64_t revision = writable_document(ui).revision;
  // Too narrow for the panel beside the column at the right: below it.
  const std::array<float, 4> viewport{100.0f, 50.0f, 520.0f, 900.0f};
  for (int i = 0; i < 3; ++i) gui.frame([&] { show_info_area(ui, viewport); });
  const ImGuiWindow* window = ImGui::FindWindowByName("rulka_viewport_info");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->WasActive);
  EXPECT_FLOAT_EQ(window->Pos.x, 112.0f);
  EXPECT_FLOAT_EQ(window->Pos.y, 306.0f) << "below the column at the right, which a view this narrow puts over it";
  EXPECT_FLOAT_EQ(window->Size.x, 300.0f);
  // Narrower than the panel: it is left out, not cut off past the view.
  const std::array<float, 4> narrower{100.0f, 50.0f, 400.0f, 900.0f};
  for (int i = 0; i < 2; ++i) gui.frame([&] { show_info_area(ui, narrower); });
  EXPECT_FALSE(window->WasActive);
  EXPECT_EQ(ui.document().revision, revision);
  EXPECT_EQ(ui.document().model.objects[0].name, before.objects[0].name);
  EXPECT_EQ(ui.document().model.objects.size(), before.objects.size());
}

// The panel's fill hides what lies behind it (grid lines in the top view
// ran through its text at a fifth of black).
TEST(ViewportInfoPanel, TheFillIsNearlyOpaque) {
  HeadlessGui gui;
  UiState ui = UiState::create(new_document());
  const std::array<float, 4> viewport{0.0f, 0.0f, 1600.0f, 900.0f};
  for (int i = 0; i < 3; ++i) gui.frame([&] { show_info_area(ui, viewport); });
  const ImGuiWindow* window = ImGui::FindWindowByName("rulka_viewport_info");
  ASSERT_NE(window, nullptr);
  ASSERT_FALSE(window->DrawList->VtxBuffer.empty());
  // The window's first shape is its background.
  unsigned alpha = 0;
  for (int i = 0; i < std::min(window->DrawList->VtxBuffer.Size, 16); ++i) {
    alpha = std::max(alpha, (window->DrawList->VtxBuffer[i].col >> IM_COL32_A_SHIFT) & 0xFFu);
  }
  EXPECT_GE(alpha, 200u);
}

// The panel is as wide as its status row needs; a longer operation message
// wraps inside it instead of being cut off at its edge.
TEST(ViewportInfoPanel, ALongOperationMessageWrapsInsideThePanel) {
  HeadlessGui gui;
  UiState ui = UiState::create(new_document());
  commit_after_each_frame(gui, ui);
  const std::array<float, 4> viewport{0.0f, 0.0f, 1600.0f, 900.0f};
  const auto height_with = [&](std::string message) {
    ui.session.status_line = std::move(message);
    for (int i = 0; i < 3; ++i) gui.frame([&] { show_info_area(ui, viewport); });
    const ImGuiWindow* window = ImGui::FindWindowByName("rulka_viewport_info");
    EXPECT_NE(window, nullptr);
    if (window == nullptr) return 0.0f;
    EXPECT_LE(window->ContentSize.x, window->ContentRegionRect.GetWidth() + 0.5f);
    return window->Size.y;
  };
  const float short_height = height_with("Done.");
  const float long_height =
      height_with("CSG Subtract committed: 4294967295 faces added, 4294967295 faces removed, and a little more.");
  EXPECT_GT(long_height, short_height + 8.0f);
}

// The summary counts what the selection mode selects; the width never drops
// below 300 and otherwise stays left of the orientation controls.
TEST(ViewportInfoPanel, SummaryCountsTheModeAndWidthIsClamped) {
  HeadlessGui gui;
  UiState ui = UiState::create(new_document());
  commit_after_each_frame(gui, ui);
  writable_document(ui).selection.mode = SelectionMode::face;
  for (std::uint8_t i = 0; i < 200; ++i) {
    Uuid id;
    id.bytes[0] = i;
    writable_document(ui).selection.face_ids.insert(id);
  }
  EXPECT_EQ(selection_summary_text(ui), "Face: 200");
  writable_document(ui).selection.mode = SelectionMode::camera;
  EXPECT_EQ(selection_summary_text(ui), "Camera: 0");
  float roomy = 0.0f, cramped = 0.0f;
  gui.frame([&] {
    roomy = viewport_info_panel_width(ui, {0.0f, 0.0f, 1600.0f, 900.0f});
    cramped = viewport_info_panel_width(ui, {0.0f, 0.0f, 400.0f, 900.0f});
  });
  EXPECT_GE(roomy, 300.0f);
  EXPECT_LE(roomy, 1600.0f - 180.0f - 24.0f);
  EXPECT_EQ(cramped, 300.0f);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// The frame rate is the panel's last row, below the nine read-outs; its
// hover text lists the time of each frame step.
TEST(ViewportInfoPanel, TheLastRowShowsTheMeasuredFrameRate) {
  HeadlessGui gui;
  UiState ui = UiState::create(new_document());
  commit_after_each_frame(gui, ui);
  const std::array<float, 4> viewport{0.0f, 0.0f, 1600.0f, 900.0f};
  const auto window_height = [&](double fps) {
    ui.view.frame_timing.frames_per_second = fps;
    for (int i = 0; i < 3; ++i) gui.frame([&] { show_info_area(ui, viewport); });
    const ImGuiWindow* window = ImGui::FindWindowByName("rulka_viewport_info");
    return window != nullptr ? window->Size.y : 0.0f;
  };
  const float measuring = window_height(0.0);
  ASSERT_GT(measuring, 0.0f);
  EXPECT_EQ(window_height(60.0), measuring) << "one row either way";
  const ImGuiWindow* window = ImGui::FindWindowByName("rulka_viewport_info");
  ASSERT_NE(window, nullptr);
  // The row sits just above the panel's bottom margin; hovering it shows the
  // step times.
  gui.input.mouse_pos = ImVec2(window->Pos.x + 40.0f, window->Pos.y + window->Size.y - 8.0f - 6.0f);
  for (int i = 0; i < 3; ++i) gui.frame([&] { show_info_area(ui, viewport); });
  const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_NE(tooltip, nullptr);
  EXPECT_TRUE(tooltip->Active || tooltip->WasActive);
}

TEST(ViewportInfoPanel, TheFrameShowsItAtTheViewportsTopLeft) {
  HeadlessGui gui;
  UiState ui = UiState::create(new_document());
  commit_after_each_frame(gui, ui);
  ui.view.preferences.animated_buttons = false;
  FrameOutput out;
  gui.frame([&] { out = show_frame(ui, FrameInputs{}); });
  // Hidden while it measures itself on its first frame, so it asks for one more.
  EXPECT_TRUE(take_repaint_request(*gui.context()).has_value());
  gui.frame([&] { out = show_frame(ui, FrameInputs{}); });
  const ImGuiWindow* window = ImGui::FindWindowByName("rulka_viewport_info");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->WasActive);
  EXPECT_FLOAT_EQ(window->Pos.x, out.viewport_rect[0] + 12.0f);
  EXPECT_FLOAT_EQ(window->Pos.y, out.viewport_rect[1] + 12.0f);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Loop Cut on one face has no ring to cut: the status line says why, and
// says where it cuts again once two neighbouring faces are selected.
TEST(ViewportInfoPanel, LoopCutOnOneFaceSaysWhyItCutsNothing) {
  HeadlessGui gui;
  UiState ui = UiState::create(new_document());
  commit_after_each_frame(gui, ui);
  ui.view.preferences.animated_buttons = false;
  const SceneObject& box = writable_document(ui).model.objects.at(0);
  set_selection_mode(writable_document(ui), SelectionMode::face);
  writable_document(ui).selection.object_ids = {box.id};
  writable_document(ui).selection.face_ids = {box.mesh.faces.at(0).id};
  activate_command_tool(ui, CommandId::loop_cut);
  ASSERT_EQ(writable_document(ui).active_tool, CommandId::loop_cut);
  const CommandDescriptor& row = *find_command(CommandId::loop_cut);
  for (int i = 0; i < 3; ++i) gui.frame([&] { show_frame(ui, FrameInputs{}); });
  EXPECT_EQ(format_tool_status(ui, row).status, tr(ui.localizer, "loop-cut-needs-adjacent-faces"));

  // The first face's neighbour: a face sharing two corners with it.
  const Face& first = box.mesh.faces.at(0);
  for (const Face& face : box.mesh.faces) {
    const auto shared = std::ranges::count_if(face.vertex_ids, [&](const Uuid& id) {
      return std::ranges::find(first.vertex_ids, id) != first.vertex_ids.end();
    });
    if (face.id != first.id && shared == 2) {
      writable_document(ui).selection.face_ids.insert(face.id);
      break;
    }
  }
  ASSERT_EQ(writable_document(ui).selection.face_ids.size(), 2u);
  for (int i = 0; i < 3; ++i) gui.frame([&] { show_frame(ui, FrameInputs{}); });
  EXPECT_EQ(format_tool_status(ui, row).status, "Loop cut at 0.50");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
