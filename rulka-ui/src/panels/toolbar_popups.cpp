/*
 * Draws the bodies of the toolbar's popups and setting groups: symmetry, face visibility,
 * transform centre and axis, selection, view lock, grid and subdivision. The functions run each
 * frame in immediate mode, reading the document and the tool options and drawing from them.
 * Settings of the interface are written straight into the references passed in, while changes to
 * the document are pushed as requests onto a queue, so the document itself is never written here.
 * Functions that close the current popup must be called while that popup is being drawn.
 */
#include "rulka/ui/panels/toolbar_popups.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/command/subdivision_commands.hpp"
#include "rulka/core/command/visibility_commands.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"
#include "rulka/ui/widgets/messages.hpp"
#include "rulka/ui/widgets/messages_toolbar.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

// Takes the place of a row's own glyph in choice_body while that row is the current choice.
constexpr const char* kCurrentGlyph = "\uE186";

// The body's opacity for as long as it draws: the popup's opening opacity.
struct OpacityScope {
  explicit OpacityScope(float opacity) {
    // The finite check comes first because std::clamp passes NaN through; a non-finite opacity
    // counts as fully opaque. For example 1.3 becomes 1 and -0.2 becomes 0.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f);
  }
  // Pops the one style variable the constructor pushed. A copy would pop a second time and
  // unbalance ImGui's style stack, hence the deleted copy operations.
  ~OpacityScope() { ImGui::PopStyleVar(); }
  OpacityScope(const OpacityScope&) = delete;
  OpacityScope& operator=(const OpacityScope&) = delete;
};

// A full-width, 30-high entry of a popup list.
bool list_button(const std::string& text, bool current, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  // The current entry wears the pressed colour even at rest. The same flag guards the push and the
  // pop, so the colour stack stays balanced.
  if (current) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
  const bool clicked = ImGui::Button(text.c_str(), ImVec2(ImGui::GetContentRegionAvail().x, 30.0f));
  if (current) ImGui::PopStyleColor();
  ImGui::EndDisabled();
  return clicked && enabled;
}

std::string glyph_label(std::string_view glyph, const std::string& label) { return std::string(glyph) + "  " + label; }

// Ends a drag in progress (its steps stay one undo step).
void end_gizmo_interaction(const std::optional<GizmoDragRecord>& gizmo_drag, RequestQueue& requests) {
  if (gizmo_drag) requests.push(request::GizmoEnd{});
}

// The label is a localization key, translated when the row is drawn; the glyph is shown as it
// stands.
struct ChoiceRow {
  const char* label;
  const char* glyph;
};

// Row i stands for the choice numbered i.
template <class Choice>
void choice_body(float opacity, Choice& field, const std::optional<GizmoDragRecord>& gizmo_drag, RequestQueue& requests,
                 const Localizer& localizer, std::span<const ChoiceRow> rows) {
  const OpacityScope opacity_scope(opacity);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The field is compared by its underlying number, so the order of the rows has to follow the
    // numeric values of the enum. Clicking the third row stores 2.
    const bool current = static_cast<std::size_t>(field) == i;
    ImGui::PushID(static_cast<int>(i));
    if (list_button(glyph_label(current ? kCurrentGlyph : rows[i].glyph, tr(localizer, rows[i].label)), current,
                    true)) {
      // The new choice is stored first, then a running drag is ended, then the popup closes.
      // Clicking the row that is already current goes through the same steps, so it also ends a
      // drag.
      field = static_cast<Choice>(i);
      end_gizmo_interaction(gizmo_drag, requests);
      ImGui::CloseCurrentPopup();
    }
    ImGui::PopID();
  }
}

// A command button of the symmetry popup: title, description as hover
// text, 54 x 30, enabled when the command is available.
void command_button(const PanelContext& panel, bool help_mode, CommandId id) {
  const CommandDescriptor* descriptor = find_command(id);
  // An id missing from the command table draws no button.
  if (descriptor == nullptr) return;
  const bool available = is_command_available(*descriptor, panel.document, panel.document.selection);
  const std::string title = tr_or_fallback(panel.localizer, format_action_title_key(*descriptor), descriptor->label);
  ImGui::PushID(static_cast<int>(id));
  // In help mode an unavailable command keeps an enabled button. Such a button can therefore
  // report a click, which is why availability is tested again before the request is pushed.
  ImGui::BeginDisabled(!available && !help_mode);
  const bool clicked = ImGui::Button(title.c_str(), ImVec2(54.0f, 30.0f));
  ImGui::EndDisabled();
  const ItemResponse response =
      attach_hover_help(last_item_response(clicked), tr(panel.localizer, format_action_description_key(*descriptor)));
  ImGui::PopID();
  // The command is queued, not run here, so the rest of the popup is still drawn from the
  // unchanged document.
  if (response.clicked && available) panel.requests.push(request::RunCommand{id});
}

void command_row(const PanelContext& panel, bool help_mode, std::initializer_list<CommandId> ids) {
  bool first = true;
  for (CommandId id : ids) {
    // SameLine goes before each button but the first, so the last one ends its line and whatever
    // follows the row starts on a new one.
    if (!first) ImGui::SameLine();
    first = false;
    command_button(panel, help_mode, id);
  }
}

// Here the id is a localization key for the caption, not an ImGui id.
void separator_caption(const Localizer& localizer, const char* id) {
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  ImGui::Separator();
  (void)muted_label(tr(localizer, id));
}

// Draws the on/off button of one live symmetry axis, numbered 0 to 2 for X, Y and Z. Whether it
// looks lit is read from the model each frame, so a click changes the look only once the queued
// request has been carried out.
void add_live_symmetry_toggle(const PanelContext& panel, std::uint8_t axis) {
  struct AxisLook {
    const char* label;
    const char* hover;
    ImU32 text, fill, outline;
  };
  static constexpr AxisLook kAxes[3] = {
      {"X", "symmetry-live-x", IM_COL32(242, 41, 36, 255), IM_COL32(39, 7, 6, 41), IM_COL32(82, 14, 12, 87)},
      {"Y", "symmetry-live-y", IM_COL32(59, 209, 87, 255), IM_COL32(9, 33, 14, 41), IM_COL32(20, 71, 30, 87)},
      {"Z", "symmetry-live-z", IM_COL32(61, 122, 255, 255), IM_COL32(10, 20, 41, 41), IM_COL32(21, 41, 87, 87)},
  };
  // Guards the table lookup and the cast below: a number above 2 draws nothing.
  if (axis > 2) return;
  const AxisLook& look = kAxes[axis];
  const bool on = panel.document.model.symmetry.axes.contains(static_cast<SymmetryAxis>(axis));
  // The look table holds premultiplied colours; ImGui blends straight alpha.
  const auto straight = [](ImU32 premultiplied) {
    // Dividing by alpha undoes the premultiplication. The X fill (39, 7, 6, 41) has a red of
    // 39/41, about 0.95 or 243 of 255, with alpha kept at 41/255, about 0.16.
    const ImVec4 c = ImGui::ColorConvertU32ToFloat4(premultiplied);
    // An alpha of zero holds no colour to recover and would divide by zero, so it yields plain
    // transparent.
    return c.w > 0.0f ? ImVec4(c.x / c.w, c.y / c.w, c.z / c.w, c.w) : ImVec4(0, 0, 0, 0);
  };
  const ImVec4 fill = on ? straight(look.fill) : ImGui::ColorConvertU32ToFloat4(kChipFill);
  // The table's text colours have full alpha, where premultiplied and straight values are the
  // same, so they skip the conversion.
  ImGui::PushStyleColor(ImGuiCol_Text,
                        on ? ImGui::ColorConvertU32ToFloat4(look.text) : ImGui::GetStyleColorVec4(ImGuiCol_Text));
  // Normal, hovered and pressed share one fill, so the colour tells whether the axis is on and
  // does not shift under the mouse.
  ImGui::PushStyleColor(ImGuiCol_Button, fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill);
  ImGui::PushStyleColor(ImGuiCol_Border, on ? straight(look.outline) : ImGui::ColorConvertU32ToFloat4(kChipOutline));
  // ImGui draws a button's outline only when the frame border has a width, so the border colour
  // above depends on this.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  const bool clicked = ImGui::Button(look.label, ImVec2(42.0f, 30.0f));
  ImGui::PopStyleVar();
  // The count must match the five colours pushed above: text, the three button fills and the
  // border.
  ImGui::PopStyleColor(5);
  if (attach_hover_help(last_item_response(clicked), tr(panel.localizer, look.hover)).clicked) {
    // Asks for the opposite of the state read at the start of this call.
    panel.requests.push(request::SetSymmetryAxis{axis, !on});
  }
}
}  // namespace

void show_symmetry_popup(float opacity, ToolOptions& tools, const PanelContext& panel, bool help_mode) {
  // The guard lives until the function returns, so the opacity covers all the widgets below,
  // including those drawn by the helpers.
  const OpacityScope opacity_scope(opacity);
  ImGui::PushID("symmetry");
  ImGui::TextUnformatted(("\uE0A0 " + tr(panel.localizer, "symmetry-live")).c_str());
  // The button that turns symmetry off appears only while at least one axis is on.
  if (!panel.document.model.symmetry.axes.empty()) {
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 26.0f));
    const bool clicked = ImGui::Button("\uE4F6##disable", ImVec2(26.0f, 24.0f));
    if (attach_hover_help(last_item_response(clicked), tr(panel.localizer, "symmetry-disable")).clicked) {
      panel.requests.push(request::DisableSymmetry{});
    }
  }
  for (std::uint8_t axis = 0; axis < 3; ++axis) {
    if (axis > 0) ImGui::SameLine();
    add_live_symmetry_toggle(panel, axis);
  }
  separator_caption(panel.localizer, "symmetry-origin");
  // The two chips act as a pair of radio buttons. They set a tool option directly and push no
  // request.
  if (add_option_chip(tr(panel.localizer, "symmetry-origin-local"), tools.symmetry_origin == SymmetryOrigin::local,
                      99.0f, 30.0f)
          .clicked) {
    tools.symmetry_origin = SymmetryOrigin::local;
  }
  ImGui::SameLine();
  // Lit for any value other than local, so exactly one of the two chips is lit when neither is
  // clicked.
  if (add_option_chip(tr(panel.localizer, "symmetry-origin-world"), tools.symmetry_origin != SymmetryOrigin::local,
                      99.0f, 30.0f)
          .clicked) {
    tools.symmetry_origin = SymmetryOrigin::world;
  }
  separator_caption(panel.localizer, "symmetry-symmetrize");
  command_row(panel, help_mode, {CommandId::symmetrize_x, CommandId::symmetrize_y, CommandId::symmetrize_z});
  command_row(panel, help_mode,
              {CommandId::symmetrize_negative_x, CommandId::symmetrize_negative_y, CommandId::symmetrize_negative_z});
  // The mirror commands are offered only while whole objects are being selected; the symmetrize
  // rows above show in each mode.
  if (panel.document.selection.mode == SelectionMode::object) {
    separator_caption(panel.localizer, "symmetry-mirror");
    command_row(panel, help_mode, {CommandId::mirror_x, CommandId::mirror_y, CommandId::mirror_z});
  }
  ImGui::PopID();
}

void show_face_visibility_popup(float opacity, const Document& document, RequestQueue& requests,
                                const Localizer& localizer) {
  using Kind = request::FaceVisibility::Kind;
  const OpacityScope opacity_scope(opacity);
  ImGui::PushID("face-visibility");
  // The buttons only record the choice. The request is pushed and the popup closed in one place,
  // after the three have been drawn.
  std::optional<Kind> chosen;
  if (list_button(glyph_label("\uE224", tr(localizer, "selection-hide-selected")), false,
                  can_hide_selected(document))) {
    chosen = Kind::hide_selected;
  }
  if (list_button(glyph_label("\uE224", tr(localizer, "selection-hide-unselected")), false,
                  can_hide_unselected(document))) {
    chosen = Kind::hide_unselected;
  }
  ImGui::Separator();
  // Enabled only while the document has hidden content, just as the two entries above depend on
  // their own checks against the document.
  if (list_button(glyph_label("\uE220", tr(localizer, "selection-reveal-all")), false, has_hidden_content(document))) {
    chosen = Kind::reveal_all;
  }
  if (chosen) {
    requests.push(request::FaceVisibility{*chosen});
    ImGui::CloseCurrentPopup();
  }
  ImGui::PopID();
}

void show_transform_center_popup(float opacity, TransformCenter& transform_center,
                                 const std::optional<GizmoDragRecord>& gizmo_drag, RequestQueue& requests,
                                 const Localizer& localizer) {
  // The order of the rows decides the stored value: clicking the second one writes 1 into
  // transform_center.
  static constexpr ChoiceRow kRows[] = {{"transform-center-origin", "\uE3D4"},
                                        {"transform-center-selection", "\uE1D8"},
                                        {"transform-center-active", "\uE47C"}};
  ImGui::PushID("transform-center");
  choice_body(opacity, transform_center, gizmo_drag, requests, localizer, kRows);
  ImGui::PopID();
}

void show_transform_axis_popup(float opacity, TransformAxisSpace& transform_axis,
                               const std::optional<GizmoDragRecord>& gizmo_drag, RequestQueue& requests,
                               const Localizer& localizer) {
  // As in the transform centre popup, a row's position is the value stored, here from 0 for world
  // to 3 for view.
  static constexpr ChoiceRow kRows[] = {{"transform-axis-world", "\uE288"},
                                        {"transform-axis-local", "\uE1DA"},
                                        {"transform-axis-selection", "\uE1D8"},
                                        {"transform-axis-view", "\uE1D6"}};
  ImGui::PushID("transform-axis");
  choice_body(opacity, transform_axis, gizmo_drag, requests, localizer, kRows);
  ImGui::PopID();
}

namespace {
// Draws the button that clears the selection and reports a click only when there is something to
// clear. Its number 28 continues the run that show_selection_controls passes for its other
// buttons, 21 to 24 and 25 to 27.
bool add_deselect_button(bool anything_selected, const Localizer& localizer) {
  ImGui::BeginDisabled(!anything_selected);
  const bool clicked = add_mode_button(28, tr(localizer, "selection-deselect"), false);
  ImGui::EndDisabled();
  return clicked && anything_selected;
}
}  // namespace

void show_selection_controls(const Document& document, RequestQueue& requests, SelectionTool& selection_tool,
                             SelectionChange& selection_operation, const Localizer& localizer) {
  static constexpr const char* kTools[4] = {"selection-click", "selection-drag", "selection-lasso", "selection-box"};
  static constexpr const char* kOperations[3] = {"selection-remove", "selection-add", "selection-replace"};
  // The operations are mapped through this table, so their buttons may stand in a different order
  // from the enum. The tools have no such table: kTools must follow the numeric order of
  // SelectionTool.
  static constexpr SelectionChange kOperationOrder[3] = {SelectionChange::remove, SelectionChange::add,
                                                         SelectionChange::replace};
  ImGui::PushID("selection-controls");
  // Four mode buttons fit the box's 194 points only a little closer together.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, ImGui::GetStyle().ItemSpacing.y));
  // Three gaps of 4 take 12 of the 194 points, which leaves 45.5 for each of the four buttons.
  for (std::uint8_t i = 0; i < 4; ++i) {
    if (i > 0) ImGui::SameLine();
    const auto tool = static_cast<SelectionTool>(i);
    if (add_mode_button(static_cast<std::uint8_t>(21 + i), tr(localizer, kTools[i]), selection_tool == tool)) {
      selection_tool = tool;
    }
  }
  // Two lines: the tools, then the combine modes.
  for (std::uint8_t i = 0; i < 3; ++i) {
    if (i > 0) ImGui::SameLine();
    const SelectionChange operation = kOperationOrder[i];
    if (add_mode_button(static_cast<std::uint8_t>(25 + i), tr(localizer, kOperations[i]),
                        selection_operation == operation)) {
      selection_operation = operation;
    }
  }
  // Deselect joins the three combine modes, so the second line also holds four buttons.
  ImGui::SameLine();
  const SelectionState& selection = document.selection;
  // The four id lists are checked whatever the selection mode, so ids of another kind also keep
  // the button enabled.
  const bool anything = !selection.object_ids.empty() || !selection.vertex_ids.empty() || !selection.edge_ids.empty() ||
                        !selection.face_ids.empty();
  if (add_deselect_button(anything, localizer)) requests.push(request::ClearSelection{});
  ImGui::PopStyleVar();
  ImGui::PopID();
}

// Draws the lock toggle and the two look buttons. The lock flips view_locked at once, while the
// look buttons leave their command in view_request; without such a click view_request keeps the
// value it came with, so the caller must initialise it.
void show_view_lock_row(const Document& document, bool& view_locked, const Localizer& localizer,
                        ViewCommand& view_request) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 4.0f));
  if (add_icon_toggle_button(35, tr(localizer, "viewport-lock-view"), view_locked, true)) view_locked = !view_locked;
  const bool any_object = !document.selection.object_ids.empty();
  // Looking at the selection needs a selected object: the same test sets the button's enabled
  // state and guards its click.
  if (add_icon_toggle_button(36, tr(localizer, "viewport-look-selected"), false, any_object) && any_object) {
    view_request = ViewCommand::look_at_selected;
  }
  if (add_icon_toggle_button(37, tr(localizer, "viewport-look-center"), false, true)) {
    view_request = ViewCommand::look_at_center;
  }
  ImGui::PopStyleVar();
}

// Brings an angle into the range 1 to 180 degrees and rounds it to a tenth: 22.46 becomes 22.5,
// 0.2 becomes 1 and 500 becomes 180. NaN and infinities give 15. Both limits are themselves whole
// tenths, so rounding after the clamp cannot leave the range.
float sanitize_rotation_snap(float degrees) {
  const double value = std::isfinite(degrees) ? std::clamp(static_cast<double>(degrees), 1.0, 180.0) : 15.0;
  return static_cast<float>(std::round(value * 10.0) / 10.0);
}

void show_grid_settings(ToolOptions& tools, const Localizer& localizer) {
  ImGui::PushID("grid-settings");
  bool visible = tools.grid_visible;
  if (add_checkbox(tr(localizer, "grid-title").c_str(), &visible)) tools.grid_visible = visible;
  ImGui::Separator();
  (void)muted_label(tr(localizer, "grid-grid-snap"));
  ImGui::Dummy(ImVec2(0.0f, 2.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 6.0f));
  static constexpr std::uint32_t kSubdivisions[] = {1, 2, 4, 8, 16, 32, 64};
  ImGui::PushID("rulka_grid_subdivision_presets");
  for (std::size_t i = 0; i < std::size(kSubdivisions); ++i) {
    // Starts a new line after four chips: 1, 2, 4, 8 and then 16, 32, 64.
    if (i % 4 != 0) ImGui::SameLine();
    const std::uint32_t preset = kSubdivisions[i];
    if (add_option_chip(std::to_string(preset), tools.grid_subdivisions == preset, 54.0f, 30.0f).clicked) {
      tools.grid_subdivisions = preset;
    }
  }
  ImGui::PopID();
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  ImGui::Separator();
  (void)muted_label(tr(localizer, "grid-rotate-snap"));
  ImGui::Dummy(ImVec2(0.0f, 2.0f));
  ImGui::SetNextItemWidth(76.0f);
  // ImGui makes a framed field as high as the font plus twice this padding, so a 14-point font
  // gets 7 and the field is 28 high. A font above 28 gets no padding rather than a negative one.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      ImVec2(ImGui::GetStyle().FramePadding.x, std::max(0.0f, (28.0f - ImGui::GetFontSize()) * 0.5f)));
  float snap = tools.rotation_snap;
  // The bounds given here limit dragging, but ImGui lets a typed value pass them, so the result
  // goes through sanitize_rotation_snap before it is stored.
  if (ImGui::DragFloat("##rotation", &snap, 1.0f, 1.0f, 180.0f, "%.1f\u00B0", ImGuiSliderFlags_NoRoundToFormat)) {
    tools.rotation_snap = sanitize_rotation_snap(snap);
  }
  ImGui::PopStyleVar();
  ImGui::SameLine();
  if (attach_hover_help(last_item_response(ImGui::SmallButton("\uE32A##decrease")),
                        tr(localizer, "grid-decrease-rotation"))
          .clicked) {
    // At the lower limit the step has no effect: 1 minus 1 is clamped back to 1. The increase
    // button likewise stays at 180.
    tools.rotation_snap = sanitize_rotation_snap(tools.rotation_snap - 1.0f);
  }
  ImGui::SameLine();
  if (attach_hover_help(last_item_response(ImGui::SmallButton("\uE3D4##increase")),
                        tr(localizer, "grid-increase-rotation"))
          .clicked) {
    tools.rotation_snap = sanitize_rotation_snap(tools.rotation_snap + 1.0f);
  }
  static constexpr float kRotations[] = {5.0f, 10.0f, 15.0f, 22.5f, 30.0f, 45.0f, 90.0f, 180.0f};
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 6.0f));
  ImGui::PushID("rulka_rotation_snap_presets");
  for (std::size_t i = 0; i < std::size(kRotations); ++i) {
    if (i % 4 != 0) ImGui::SameLine();
    const float preset = kRotations[i];
    ImGui::PushID(static_cast<int>(i));
    // The tolerance is half of the 0.1 that separates neighbouring sanitized angles. A snap of
    // 22.5 lights its chip, while 22.4 is 0.1 away and lights none.
    if (add_option_chip(grid_angle_text(preset), std::fabs(tools.rotation_snap - preset) <= 0.05f, 54.0f, 30.0f)
            .clicked) {
      // Stored without sanitizing, since the presets already lie between 1 and 180 and have at
      // most one decimal.
      tools.rotation_snap = preset;
    }
    ImGui::PopID();
  }
  ImGui::PopID();
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0.0f, 2.0f));
  // These only show the rotate commands' step.
  const std::string angle = grid_angle_text(tools.rotation_snap);
  // Three equal buttons share the width left after two gaps: 234 points with a spacing of 8 give
  // about 72.7 each. In a narrower area they stay at 72.
  const float axis_width =
      std::max(72.0f, (ImGui::GetContentRegionAvail().x - 2.0f * ImGui::GetStyle().ItemSpacing.x) / 3.0f);
  for (int i = 0; i < 3; ++i) {
    if (i > 0) ImGui::SameLine();
    // The letters X, Y and Z follow each other in the character set, so the index yields the name.
    const char axis[2] = {static_cast<char>('X' + i), '\0'};
    ImGui::PushID(i);
    ImGui::BeginDisabled(true);
    (void)ImGui::Button(tr_grid_rotate_axis(localizer, axis, angle).c_str(), ImVec2(axis_width, 30.0f));
    ImGui::EndDisabled();
    (void)attach_hover_help(last_item_response(false), tr(localizer, "grid-rotate-command-help"));
    ImGui::PopID();
  }
  ImGui::PopID();
}

// Draws the level chips, the edge crease slider and the freeze button. The chips and the slider
// show the readouts held in ToolOptions; the model changes only through the three requests pushed
// here.
void show_subdivision_settings(ToolOptions& tools, const PanelContext& panel) {
  ImGui::PushID("subdivision-settings");
  (void)muted_label(tr(panel.localizer, "subdivision-title"));
  const std::string help = tr(panel.localizer, "subdivision-choose-level");
  for (std::uint8_t level = 0; level <= 3; ++level) {
    if (level > 0) ImGui::SameLine();
    const std::string caption = level == 0 ? tr(panel.localizer, "subdivision-off")
                                           : tr_with_number(panel.localizer, "subdivision-level", "level", level);
    ImGui::PushID(level);
    const ItemResponse chip =
        attach_hover_help(add_option_chip(caption, tools.subdivision_readout == level, 46.0f, 30.0f), help);
    ImGui::PopID();
    // A chip chosen with the keyboard counts the same as one that was clicked.
    if (chip.clicked || chip.activated_by_keyboard) {
      // Off is not remembered, so after going from 2 to 0 the last level is still 2.
      if (level != 0) tools.last_subdivision_level = level;
      panel.requests.push(request::SetSubdivisionLevel{level});
    }
  }
  ImGui::Dummy(ImVec2(0.0f, 2.0f));
  ImGui::Separator();
  (void)muted_label(tr(panel.localizer, "subdivision-edge-crease"));
  ImGui::Dummy(ImVec2(0.0f, 2.0f));
  // Without an average crease for the selection, the slider and the Apply button are disabled.
  const bool crease_enabled = average_selected_edge_crease(panel.document).has_value();
  ImGui::BeginDisabled(!crease_enabled);
  // Taken before the slider runs, so the number beside it shows the value from the start of the
  // frame and follows a drag one frame later. A readout of 0.33 shows as 33%.
  const std::string percent = std::to_string(static_cast<int>(std::lround(tools.crease_readout * 100.0f))) + "%";
  // The slider leaves room for the percentage and one gap. The lower limit of 1 matters because
  // ImGui reads a negative item width as a distance from the right edge.
  ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(percent.c_str()).x -
                                             ImGui::GetStyle().ItemSpacing.x));
  float crease = tools.crease_readout;
  // Snapped only when the user moves it: a refreshed average of 0.33 stays
  // 0.33 until then.
  if (ImGui::SliderFloat("##crease", &crease, 0.0f, 1.0f, "", ImGuiSliderFlags_NoRoundToFormat) &&
      std::isfinite(crease)) {
    // Moving the slider changes only the readout; the edges get the value when Apply is pressed.
    tools.crease_readout = static_cast<float>(snap_to_step(static_cast<double>(std::clamp(crease, 0.0f, 1.0f)), 0.05));
  }
  ImGui::SameLine();
  ImGui::TextUnformatted(percent.c_str());
  const bool apply = ImGui::Button(tr(panel.localizer, "subdivision-crease-apply").c_str(),
                                   ImVec2(ImGui::GetContentRegionAvail().x, 30.0f));
  ImGui::EndDisabled();
  if (attach_hover_help(last_item_response(apply), tr(panel.localizer, "subdivision-crease-help")).clicked &&
      crease_enabled) {
    // Sends the readout as it stands, so pressing Apply without touching the slider sends an
    // unsnapped value such as 0.33.
    panel.requests.push(request::SetEdgeCrease{tools.crease_readout});
  }
  ImGui::Dummy(ImVec2(0.0f, 2.0f));
  ImGui::Separator();
  // One check per frame serves both to disable the button and to guard the request.
  const bool can_freeze = can_freeze_subdivision(panel.document);
  ImGui::BeginDisabled(!can_freeze);
  const bool freeze =
      ImGui::Button(tr(panel.localizer, "subdivision-freeze").c_str(), ImVec2(ImGui::GetContentRegionAvail().x, 30.0f));
  ImGui::EndDisabled();
  if (attach_hover_help(last_item_response(freeze), tr(panel.localizer, "subdivision-freeze-help")).clicked &&
      can_freeze) {
    panel.requests.push(request::FreezeSubdivision{});
  }
  ImGui::PopID();
}

}  // namespace rulka::ui
