// The viewport info panel: chips, the tool's status with the selection
// summary, and the read-out rows. Display only: nothing here edits.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "internal/angles.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/document/animation_cursor_ops.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/render/scene/scene_geometry.hpp"
#include "rulka/ui/base/repaint.hpp"
#include "rulka/ui/base/scene_queries.hpp"
#include "rulka/ui/base/shown_text.hpp"
#include "rulka/ui/dialogs/view_controls.hpp"
#include "rulka/ui/dialogs/viewport_info.hpp"
#include "rulka/ui/hud/hud_frames.hpp"
#include "rulka/ui/hud/tool_status.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/messages.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {
// Declared ahead because show_viewport_info_panel calls it before its definition further down.
void show_viewport_info(const UiState& ui, const ViewportInfoInputs& inputs);
}  // namespace

namespace {

constexpr ImU32 kViewportInfoFill = IM_COL32(24, 26, 30, 224);
// Used both to measure the status row for the panel width and to draw it, so the two agree.
constexpr float kStatusTextSize = 12.0f;
// Equals the 11 px at which add_info_chip draws. Change both together, or the panel width is
// worked out from chip texts of another size.
constexpr float kChipTextSize = 11.0f;

float text_width(float size, const std::string& text) {
  return ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str()).x;
}

// A label of `size` px in a box of `width` x 16, clipped to it.
void text_box(const std::string& text, float size, ImU32 color, float width) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 max(pos.x + width, pos.y + 16.0f);
  // Longer text is cut at the box edge, and the item below still takes exactly `width`, so a long
  // status cannot push the summary aside or widen the panel.
  const ImVec4 clip(pos.x, pos.y, max.x, max.y);
  ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), size, ImVec2(pos.x, pos.y + (16.0f - size) * 0.5f), color,
                                      text.c_str(), nullptr, 0.0f, &clip);
  ImGui::Dummy(ImVec2(width, 16.0f));
}

// Adds onto the totals passed in without resetting them, so an empty list leaves them as they
// were. The pointers are followed unchecked and must not be null.
void sum_counts(const std::vector<const SceneObject*>& objects, std::uint64_t& vertices, std::uint64_t& edges,
                std::uint64_t& faces) {
  for (const SceneObject* object : objects) {
    vertices += object->mesh.vertices.size();
    edges += object->mesh.edges.size();
    faces += object->mesh.faces.size();
  }
}

// Counts what the current mode selects, whatever ids the other sets still hold. Face and paint
// mode share the face set; camera and scene mode have nothing to count. The return after the
// switch covers a value outside the listed modes.
std::uint64_t selected_element_count(const SelectionState& selection) {
  switch (selection.mode) {
    case SelectionMode::object: return selection.object_ids.size();
    case SelectionMode::vertex: return selection.vertex_ids.size();
    case SelectionMode::edge: return selection.edge_ids.size();
    case SelectionMode::face:
    case SelectionMode::paint: return selection.face_ids.size();
    case SelectionMode::camera:
    case SelectionMode::scene: return 0;
  }
  return 0;
}

// The tool's status line and, right of it, the selection summary in grey.
void show_status_row(const UiState& ui) {
  const CommandDescriptor* row = find_command(ui.document().active_tool);
  const std::string status = row != nullptr ? format_tool_status(ui, *row).status : std::string();
  const std::string summary = selection_summary_text(ui);
  // Rounded up with 2 px to spare so that the clip box does not shave the last letter of the
  // summary.
  const float secondary = std::ceil(text_width(kStatusTextSize, summary)) + 2.0f;
  const float available = ImGui::GetContentRegionAvail().x;
  // The summary gets its full width first and the status takes the rest: 300 px available with a
  // summary of 83 leaves 300 - 83 - 8 = 209. In a tight panel the status still keeps 40 px.
  text_box(status, kStatusTextSize, ImGui::GetColorU32(ImGuiCol_Text), std::max(available - secondary - 8.0f, 40.0f));
  ImGui::SameLine(0.0f, 8.0f);
  text_box(summary, kStatusTextSize, kChipGrey, secondary);
}

}  // namespace

// Gathers the objects and totals once, so that the rows can be built without walking the scene
// again. The result holds pointers to scene objects, not copies, so collect it anew for each frame
// and do not keep it across a change to the model.
ViewportInfoInputs collect_viewport_info_inputs(const UiState& ui) {
  ViewportInfoInputs inputs;
  const ProjectModel& model = ui.document().model;
  inputs.visible_objects = collect_visible_objects(model.objects);
  sum_counts(inputs.visible_objects, inputs.scene_vertices, inputs.scene_edges, inputs.scene_faces);
  inputs.active_object = active_or_first_selected(ui.document());
  // Goes by the selected object ids in every selection mode. In vertex mode these totals therefore
  // still cover the whole meshes of the selected objects, while selection_summary_text counts the
  // single vertices.
  inputs.selected_objects = render::collect_objects_in_id_set(model.objects, ui.document().selection.object_ids);
  sum_counts(inputs.selected_objects, inputs.selection_vertices, inputs.selection_edges, inputs.selection_faces);
  return inputs;
}

// The labels are looked up by the mode's number, so their order has to follow the SelectionMode
// enum. Three selected faces in face mode give the face label followed by ": 3"; a number past the
// table leaves the label empty but keeps the count.
std::string selection_summary_text(const UiState& ui) {
  constexpr const char* kModes[7] = {"selection-object", "selection-vertex", "selection-edge", "selection-face",
                                     "selection-paint",  "selection-camera", "selection-scene"};
  const auto mode = static_cast<std::size_t>(ui.document().selection.mode);
  const std::string label = mode < std::size(kModes) ? tr(ui.localizer, kModes[mode]) : std::string();
  return label + ": " + std::to_string(selected_element_count(ui.document().selection));
}

// Measures the tool's status, the summary and the chip texts at their drawing sizes and leaves the
// final width to viewport_info_width. The width is needed before the window begins, because both
// its place and its size limits depend on it. Without a known tool the status and chips count as
// zero wide.
float viewport_info_panel_width(const UiState& ui, const std::array<float, 4>& viewport) {
  float status_width = 0.0f;
  std::array<float, 4> chips{};
  if (const CommandDescriptor* row = find_command(ui.document().active_tool)) {
    const ToolStatusTexts texts = format_tool_status(ui, *row);
    status_width = text_width(kStatusTextSize, texts.status);
    // In the order in which show_viewport_info_chips draws them: tool, snap, gizmo, axis.
    chips = {text_width(kChipTextSize, texts.tool_chip), text_width(kChipTextSize, texts.snap_chip),
             text_width(kChipTextSize, texts.gizmo_chip), text_width(kChipTextSize, texts.axis_chip)};
  }
  return viewport_info_width(status_width, text_width(kStatusTextSize, selection_summary_text(ui)), chips,
                             ScreenRect{ImVec2(viewport[0], viewport[1]), ImVec2(viewport[2], viewport[3])});
}

namespace {
// The body of the area `rulka_viewport_info`: the chip row, the status row,
// a separator and the info rows.
void show_viewport_info_panel(const UiState& ui, const ViewportInfoInputs& inputs, float panel_width) {
  // The 20 px are the window's side padding of 10 px, twice: a panel of 320 leaves 300 for its
  // items. Change it along with the padding in show_viewport_info_area.
  ImGui::PushItemWidth(panel_width - 20.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 8.0f));
  show_viewport_info_chips(ui.document(), ui.tools, ui.view, ui.localizer);
  show_status_row(ui);
  ImGui::Separator();
  ImGui::BeginGroup();
  show_viewport_info(ui, inputs);
  ImGui::EndGroup();
  ImGui::PopStyleVar();
  ImGui::PopItemWidth();
}
}  // namespace

// Builds the rows as plain data and draws nothing; show_viewport_info draws them in the order they
// are added here. Rows with nothing to tell are left out, except the object row, which shows a
// dash when no object is active.
std::vector<ViewportInfoRow> viewport_info_rows(const UiState& ui, const ViewportInfoInputs& inputs) {
  using Kind = ViewportInfoRow::Kind;
  const Localizer& l = ui.localizer;
  const RenderSettingsWire& settings = ui.session.render_settings;
  std::vector<ViewportInfoRow> rows;
  // Fills the text value and leaves the numbers empty; xyz_row does the reverse. The row's kind
  // tells the drawing loop which of the two to read.
  const auto text_row = [&](Kind kind, const char* glyph, const char* label, std::string value) {
    rows.push_back(ViewportInfoRow{kind, glyph, tr(l, label), std::move(value), {}});
  };
  const auto xyz_row = [&](Kind kind, const char* glyph, const char* label, std::array<float, 3> xyz) {
    rows.push_back(ViewportInfoRow{kind, glyph, tr(l, label), {}, xyz});
  };
  // Both switches are required: the diffuse preview setting can stay on while the studio renderer
  // is off, and then no progress is shown.
  if (settings.is_studio_renderer_enabled && settings.is_diffuse_path_preview_enabled) {
    const PathPreviewProgress& progress = ui.view.path_preview_progress;
    text_row(Kind::plain, "\uE6A2", "trace-progress-title",
             trace_progress_text(l, progress.status, progress.completed, progress.target, settings.path_trace_samples));
  }
  text_row(Kind::plain, "\uEC7C", "viewport-info-scene",
           scene_statistics_text(l, inputs.visible_objects.size(), inputs.scene_vertices, inputs.scene_edges,
                                 inputs.scene_faces));
  if (ui.session.status_line) text_row(Kind::accent, "\uE184", "viewport-info-operation", *ui.session.status_line);
  if (ui.session.ruler_readout_on) {
    const std::string distance = format_length(ui.session.ruler_readout, unit_suffix(ui.document().model.project_unit));
    text_row(Kind::accent, "\uE6B8", "viewport-info-ruler",
             tr_with_string(l, "viewport-ruler-distance", "distance", distance));
  }
  const SceneObject* active = inputs.active_object;
  text_row(Kind::plain, "\uE1DA", "viewport-info-object", active != nullptr ? shown_text(active->name) : "\u2014");
  text_row(Kind::plain, "\uE466", "viewport-info-mesh",
           scene_statistics_text(l, inputs.selected_objects.size(), inputs.selection_vertices, inputs.selection_edges,
                                 inputs.selection_faces));
  if (active != nullptr) {
    // Under the timeline the object stands where the clip or a staged edit
    // puts it, as the viewport draws it and the transform panel reads it.
    const Transform t = transform_override_for(ui.document(), active->id).value_or(active->transform);
    xyz_row(Kind::xyz, "\uE0A4", "viewport-info-position", {t.position.x, t.position.y, t.position.z});
    // Rotation is kept in radians and shown in degrees, so a quarter turn of about 1.571 becomes
    // 90.
    xyz_row(Kind::angles, "\uE094", "viewport-info-rotation",
            {t.rotation.x * kDegreesPerRadian, t.rotation.y * kDegreesPerRadian, t.rotation.z * kDegreesPerRadian});
    // These are the scale factors, not measured extents: an unscaled object gives 1, 1, 1 however
    // large its mesh is.
    xyz_row(Kind::xyz, "\uE6B8", "viewport-info-size", {t.scale.x, t.scale.y, t.scale.z});
  }
  return rows;
}

namespace {
// The frame rate and mean frame time the shell measured, with each frame
// step's time as hover text.
void show_frame_rate_row(const UiState& ui) {
  // The group makes the whole row one item, so the hover text answers over the glyph, label and
  // value alike.
  ImGui::BeginGroup();
  show_info_row("\uE628", tr(ui.localizer, "viewport-fps-label"), frame_rate_text(ui.localizer, ui.view.frame_timing));
  ImGui::EndGroup();
  (void)attach_hover_help_text(last_item_response(false),
                               frame_timing_diagnostics_text(ui.localizer, ui.view.frame_timing));
}

// The info rows: path-trace progress, scene, last operation, ruler, active
// object, selection, and the active object's position, rotation and size;
// then the frame rate (show_frame_rate_row).
void show_viewport_info(const UiState& ui, const ViewportInfoInputs& inputs) {
  using Kind = ViewportInfoRow::Kind;
  // Rows stand 5 px apart, closer than the 8 px between the panel's sections; the push ends with
  // this function.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 5.0f));
  for (const ViewportInfoRow& row : viewport_info_rows(ui, inputs)) {
    switch (row.kind) {
      case Kind::plain: show_info_row(row.glyph, row.label, row.value); break;
      case Kind::accent: show_info_row_accent(row.glyph, row.label, row.value); break;
      case Kind::xyz:
      // Both kinds share one call and differ in its last argument, which marks the numbers as
      // angles.
      case Kind::angles:
        show_info_row_xyz(row.glyph, row.label, Vector3{row.xyz[0], row.xyz[1], row.xyz[2]}, row.kind == Kind::angles);
        break;
    }
  }
  show_frame_rate_row(ui);
  ImGui::PopStyleVar();
}
}  // namespace

// Finds a place for the panel, then draws it as a window fitted to its content. Placing needs the
// size before this frame's layout exists, so the width is computed from the texts and the height
// comes from the window's previous layout. When the setting is off, the tool is unknown or no
// place is found, it returns before Begin and nothing is shown.
void show_viewport_info_area(const UiState& ui, const std::array<float, 4>& viewport, const HudLayout& layout,
                             float floor, std::span<const ScreenRect> beside) {
  if (!ui.view.preferences.viewport_info || find_command(ui.document().active_tool) == nullptr) return;
  const float width = viewport_info_panel_width(ui, viewport);
  // Its content's height as it was last laid out (also while left out);
  // the first frame measures it.
  const ImGuiWindow* last = ImGui::FindWindowByName("rulka_viewport_info");
  // Content plus padding above and below: 180 px of rows with 8 px of padding make 196. Before the
  // window has ever existed the height is 0.
  const float height = last != nullptr ? last->ContentSize.y + 2.0f * last->WindowPadding.y : 0.0f;
  const ScreenRect view{ImVec2(viewport[0], viewport[1]), ImVec2(viewport[2], viewport[3])};
  const std::optional<ImVec2> place = viewport_info_place(view, layout, ImVec2(width, height), floor, beside);
  if (!place) return;
  // Keeps the panel's bottom edge at least 12 px above `floor`: a floor of 700 and a top at 100
  // allow 588 px.
  const float max_height = floor - 12.0f - place->y;
  // Collected only once a place is known, so a panel that is left out costs no walk through the
  // scene.
  const ViewportInfoInputs inputs = collect_viewport_info_inputs(ui);
  ImGui::SetNextWindowPos(*place);
  // Equal minimum and maximum widths pin the width, leaving auto-resize to fit the height alone.
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, max_height));
  // Nearly opaque: at a fifth of black the grid lines of the top view ran
  // through its small text.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, kViewportInfoFill);
  ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(255, 255, 255, 26));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10.0f, 8.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoFocusOnAppearing;
  if (ImGui::Begin("rulka_viewport_info", nullptr, kFlags)) show_viewport_info_panel(ui, inputs, width);
  // A fitted area stays hidden on the frame it appears while it measures
  // itself: ask for the next frame so it shows without waiting for input.
  if (ImGui::IsWindowAppearing()) request_repaint(*ImGui::GetCurrentContext());
  // Called even when Begin returns false, as ImGui requires for windows, unlike popups, where
  // EndPopup follows only a true result.
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

}  // namespace rulka::ui
