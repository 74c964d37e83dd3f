/*
 * Draws the collapsible transform details of the active or first selected object: number fields
 * for position, scale and rotation, and three origin buttons. show_origin_actions copies the
 * object's transform, lets the field editors change the copy, and pushes it as a request when a
 * field reports a change. Control passes from there through show_xyz_editor to
 * show_axis_value_field, and the changes come back as a bit mask with one bit per axis. The
 * document is only read here.
 */
#include "rulka/ui/panels/transform_details.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <string>

#include "internal/angles.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/command/transform_panel.hpp"
#include "rulka/core/document/animation_cursor_ops.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

// Indexed by axis, in the order X, Y, Z.
constexpr ImU32 kAxisFieldColors[3] = {IM_COL32(231, 76, 60, 255), IM_COL32(73, 190, 104, 255),
                                       IM_COL32(72, 128, 231, 255)};

// The origin buttons in their order: to the centre, to the base, reset.
const DocumentRequest kOriginRequests[3] = {
    request::MoveOrigin{OriginPlacement::center},
    request::MoveOrigin{OriginPlacement::base},
    request::ResetOrigin{},
};

bool details_header(ViewState& view, const Localizer& localizer) {
  const std::string caret = view.transform_details_open ? "\uE136" : "\uE13A";
  const std::string label = caret + "  " + tr(localizer, "actions-details") + "##details";
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
  const bool clicked = ImGui::Button(label.c_str());
  ImGui::PopStyleColor();
  // The flag is flipped before it is returned, so the details open or close in the frame of the
  // click.
  if (clicked) view.transform_details_open = !view.transform_details_open;
  return view.transform_details_open;
}

// One framed axis field; true when the user changed the value.
bool show_axis_value_field(char axis, float& value, float step, std::string_view suffix, unsigned color) {
  const char letter[2] = {axis, '\0'};
  ImGui::PushID(letter);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorScreenPos(ImVec2(min.x + 4.0f, min.y + 1.0f));
  ImGui::BeginGroup();
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  ImGui::TextUnformatted(letter);
  ImGui::PopStyleColor();
  ImGui::SameLine(0.0f, 4.0f);
  // Leaves 8 points free at the right of the frame. With a width of 100 from x = 10 and the cursor
  // at 26, the field gets 76 and ends at 102, while the frame ends at 110.
  ImGui::SetNextItemWidth(std::max(1.0f, width - 8.0f - ImGui::GetCursorScreenPos().x + min.x));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  std::string format = suffix.empty() ? "%.2f" : "%.1f";
  for (char c : suffix) {
    format += c;
    // The text becomes a printf format, where a literal percent sign has to be doubled.
    if (c == '%') format += '%';
  }
  float edited = value;
  // Equal bounds of 0 mean no limits to ImGui. A step of 0 or less still needs a drag speed, so
  // 0.01 stands in.
  const bool changed = ImGui::DragFloat("##value", &edited, step > 0.0f ? step : 0.01f, 0.0f, 0.0f, format.c_str(),
                                        ImGuiSliderFlags_NoRoundToFormat);
  // Has to be read before EndGroup, which makes the group the last item. An active field that is
  // being typed into does not count as dragging.
  const ImGuiID id = ImGui::GetItemID();
  const bool dragging = ImGui::IsItemActive() && !ImGui::TempInputIsActive(id);
  ImGui::PopStyleColor();
  ImGui::EndGroup();
  // The frame's height is known only after the group has closed. The cursor then returns to the
  // corner and a Dummy of the frame's size moves the layout past all of it.
  const ImVec2 max(min.x + width, ImGui::GetItemRectMax().y + 1.0f);
  ImGui::GetWindowDrawList()->AddRect(min, max, color, 5.0f, 0, 1.5f);
  ImGui::SetCursorScreenPos(min);
  ImGui::Dummy(ImVec2(width, max.y - min.y));
  ImGui::PopID();
  // ImGui reads a typed 1e39 as infinity: such an entry changes nothing.
  if (!changed || !std::isfinite(edited)) return false;
  if (dragging) edited = static_cast<float>(snap_to_step(static_cast<double>(edited), static_cast<double>(step)));
  // Compared after snapping, so a drag too small to reach the next step reports no change.
  // Comparing bits lets a change from 0.0 to -0.0 count.
  if (std::bit_cast<std::uint32_t>(edited) == std::bit_cast<std::uint32_t>(value)) return false;
  value = edited;
  return true;
}

// Caption and three axis fields in equal columns. A drag snaps to `step`
// (when above 0); a typed value is kept as typed; a non-finite entry leaves
// the value alone.
AxisChanges show_xyz_editor(std::string_view caption, float& x, float& y, float& z, float step,
                            std::string_view suffix) {
  (void)muted_label(caption);
  AxisChanges changes = 0;
  // Both ends are passed because a string_view need not end in a null. The caption keeps the equal
  // table and field ids of the editors apart.
  ImGui::PushID(caption.data(), caption.data() + caption.size());
  if (ImGui::BeginTable("##xyz", 3, ImGuiTableFlags_SizingStretchSame)) {
    float* values[3] = {&x, &y, &z};
    for (int i = 0; i < 3; ++i) {
      ImGui::TableNextColumn();
      if (show_axis_value_field(static_cast<char>('X' + i), *values[i], step, suffix, kAxisFieldColors[i])) {
        // Bit 0 stands for X, bit 1 for Y and bit 2 for Z, so editing Y alone gives 2.
        changes |= static_cast<AxisChanges>(1u << i);
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopID();
  return changes;
}

// Center, Base, Reset; returns 0, 1, 2 for the clicked one, 255 for none.
std::uint8_t show_origin_buttons(const Localizer& localizer, bool reset_enabled) {
  const bool center = attach_hover_help(last_item_response(ImGui::Button(tr(localizer, "transform-center").c_str())),
                                        tr(localizer, "transform-center-origin-help"))
                          .clicked;
  ImGui::SameLine();
  const bool base = attach_hover_help(last_item_response(ImGui::Button(tr(localizer, "transform-base").c_str())),
                                      tr(localizer, "transform-base-origin-help"))
                        .clicked;
  ImGui::SameLine();
  ImGui::BeginDisabled(!reset_enabled);
  const bool reset = attach_hover_help(last_item_response(ImGui::Button(tr(localizer, "transform-reset").c_str())),
                                       tr(localizer, "transform-reset-origin-help"))
                         .clicked;
  ImGui::EndDisabled();
  // The results index kOriginRequests; 255 lies outside it and fails the caller's test for a value
  // below 3.
  if (center) return 0;
  if (base) return 1;
  if (reset && reset_enabled) return 2;
  return 255;
}
}  // namespace

void show_origin_actions(ViewState& view, const ToolOptions& tools, const PanelContext& panel) {
  ImGui::PushID("transform-details");
  const bool open = details_header(view, panel.localizer);
  if (!open) {
    ImGui::PopID();
    return;
  }
  const SceneObject* object = active_or_first_selected(panel.document);
  if (object == nullptr) {
    (void)muted_label(tr(panel.localizer, "actions-no-selection"));
    ImGui::PopID();
    return;
  }
  const Uuid object_id = object->id;
  const std::string name = object->name;
  // An override for this object takes precedence over its stored transform, so the fields show and
  // edit the overriding values.
  const Transform read = transform_override_for(panel.document, object_id).value_or(object->transform);
  Transform copy = read;
  const CommandId tool = panel.document.active_tool;
  // Move shows all three editors, resize only scale and rotate only rotation. With another tool
  // just the name and the origin buttons remain.
  const bool show_position = tool == CommandId::move;
  const bool show_scale = tool == CommandId::move || tool == CommandId::resize;
  const bool show_rotation = tool == CommandId::move || tool == CommandId::rotate;
  const bool reset_enabled = selection_has_origin_targets(panel.document);
  const float step = grid_step(tools.grid_subdivisions);

  ImGui::Indent(8.0f);
  ImGui::PushItemWidth(-8.0f);
  (void)muted_label(name);
  bool changed = false;
  if (show_position) {
    changed |= show_xyz_editor(tr(panel.localizer, "transform-position"), copy.position.x, copy.position.y,
                               copy.position.z, step, "") != 0;
  }
  if (show_scale) {
    if (show_position) ImGui::Dummy(ImVec2(0.0f, 6.0f));
    changed |= show_xyz_editor(tr(panel.localizer, "transform-scale"), copy.scale.x, copy.scale.y, copy.scale.z, step,
                               "") != 0;
  }
  if (show_rotation) {
    if (show_position || show_scale) ImGui::Dummy(ImVec2(0.0f, 6.0f));
    float degrees[3] = {read.rotation.x * kDegreesPerRadian, read.rotation.y * kDegreesPerRadian,
                        read.rotation.z * kDegreesPerRadian};
    // Rotation drags snap to the rotation step in degrees, whereas position and scale use the grid
    // step.
    const AxisChanges turned = show_xyz_editor(tr(panel.localizer, "transform-rotation"), degrees[0], degrees[1],
                                               degrees[2], tools.rotation_snap, "\u00B0");
    // Only the edited angles go back to radians: the round trip through
    // degrees does not return every float, and must not commit on sight.
    float* radians[3] = {&copy.rotation.x, &copy.rotation.y, &copy.rotation.z};
    for (int i = 0; i < 3; ++i) {
      // A mask of 4 converts Z alone and leaves the X and Y radians exactly as they were read.
      if ((turned & (1u << i)) != 0) *radians[i] = degrees[i] * kRadiansPerDegree;
    }
    changed |= turned != 0;
  }
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  (void)muted_label(tr(panel.localizer, "transform-origin"));
  const std::uint8_t action = show_origin_buttons(panel.localizer, reset_enabled);
  ImGui::PopItemWidth();
  ImGui::Unindent(8.0f);
  ImGui::PopID();

  // A field dragged over several frames is one undo step.
  if (changed) panel.requests.push(request::SetObjectTransform{copy, held_control()});
  // Pushed after the transform, so if both arise in one frame the edited values are queued ahead
  // of the origin change.
  if (action < 3) panel.requests.push(kOriginRequests[action]);
}

}  // namespace rulka::ui
