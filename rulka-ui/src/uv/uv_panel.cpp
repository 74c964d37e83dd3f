/*
 * Draws the UV side panel and reports its clicks. Changes to the document leave as RunUvAction
 * requests pushed to panel.requests, while the panel's own choices, such as projection axis, smart
 * angle, packing options and rename text, are written straight into UvPanelState. Each call of
 * show_uv_panel paints the canvas, takes one snapshot of the selected object's maps, and then
 * draws its sections from that snapshot, so a click in one section cannot alter what a later one
 * sees of the maps. Buttons with text share action_button, which fits the text, marks the help
 * target and pushes the request.
 */
#include "rulka/ui/uv/uv_panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/shown_text.hpp"
#include "rulka/ui/uv/uv_canvas.hpp"
#include "rulka/ui/widgets/messages.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "widgets/sidebar_controls.hpp"

namespace rulka::ui {
namespace {

// Declared ahead of its definition because show_projections needs it for the smart row.
void add_uv_action_button(const PanelContext &panel, std::string_view message_id, UvAction action, bool enabled);

// Both views point at string literals, so the table owns nothing. The id is also the translation
// key and the ImGui id of the button.
struct GlyphRow {
  std::string_view message_id;
  std::string_view glyph;
};

// Glyphs of the action buttons; any other id (the projections) gets U+E464.
constexpr GlyphRow kActionGlyphs[] = {
    {"uv-select-island", "\uE6D0"},
    {"uv-mark", "\uEAE0"},
    {"uv-clear", "\uE21E"},
    {"uv-mark-loop", "\uE2E2"},
    {"uv-clear-loop", "\uE32C"},
    {"uv-clear-all-seams", "\uE4F6"},
    {"uv-unwrap-selection", "\uE69A"},
    {"uv-unwrap-all", "\uEC8C"},
    {"uv-smart", "\uE6B6"},
    {"uv-pack-selection", "\uEC8C"},
    {"uv-pack-all", "\uEC8C"},
    {"uv-rotate", "\uE036"},
    {"uv-fit", "\uE09A"},
    {"uv-flip-u", "\uEB06"},
    {"uv-flip-v", "\uEB04"},
    {"uv-reset", "\uE038"},
    {"uv-copy", "\uE1CA"},
    {"uv-paste", "\uE196"},
};

// Scans the table for an exact match. A misspelt id raises no error, it just shows the fallback
// glyph.
std::string_view action_glyph(std::string_view message_id) {
  for (const GlyphRow &row : kActionGlyphs) {
    if (row.message_id == message_id) return row.glyph;
  }
  return "\uE464";
}

// The definition comes after uv_button_text_size, which it calls and which has to sit outside the
// unnamed namespace.
void action_button(const PanelContext &panel, std::string_view message_id, UvAction action, bool enabled, float width);

constexpr float kSmartButtonWidth = 86.0f;
// Room kept free to the right of the smart angle slider; the degree text is centred in it.
constexpr float kAngleLabelWidth = 38.0f;
// Shared by the action buttons, the rename field and the angle label so that rows line up.
constexpr float kUvRowHeight = 24.0f;

// Projections and packing use these, not the panel's options, when a
// button's meaning is fixed (unwrap).
constexpr UvPackOptions kUnwrapPackOptions{1024, 4, true, true, false};

// What the frame starts from: the selected object's maps as they were
// before any button of this frame ran.
struct PanelSnapshot {
  // A copy rather than a pointer, so the rows drawn from it do not depend on the document staying
  // unchanged. Empty when no UV workspace is found for the selection.
  std::optional<UvWorkspace> workspace;
  // Empty without a workspace or without an active map in it; code that dereferences it has to
  // test it first.
  std::optional<Uuid> active_map_id;
  std::string active_map_name;
  bool has_selected_faces = false;
  bool has_active_map = false;
  bool clipboard_filled = false;
};

// Looks the active map up inside the copied workspace and keeps only its id and name, so no
// pointer into the local copy leaves the function. Without a workspace the id stays empty and the
// name stays an empty string.
PanelSnapshot take_snapshot(const Document &document) {
  PanelSnapshot snapshot;
  if (const UvWorkspace *workspace = selected_object_uv_workspace(document)) snapshot.workspace = *workspace;
  if (snapshot.workspace) {
    if (const UvMap *map = active_uv_map(*snapshot.workspace)) {
      snapshot.active_map_id = map->id;
      snapshot.active_map_name = map->name;
    }
  }
  snapshot.has_active_map = snapshot.active_map_id.has_value();
  snapshot.has_selected_faces = has_selected_uv_faces(document);
  snapshot.clipboard_filled = document.uv_clipboard.has_value();
  return snapshot;
}

// The field follows the active map; typing survives while the map stays.
void keep_rename_text_in_step(UvPanelState &uv, const PanelSnapshot &snapshot) {
  // Two empty ids compare equal, so nothing happens while no map is active. Going from a map to
  // none does differ, and clears the field through the empty snapshot name.
  if (snapshot.active_map_id == uv.uv_last_active_map) return;
  uv.uv_last_active_map = snapshot.active_map_id;
  uv.uv_rename_text = snapshot.active_map_name;
}

void show_heading(const Localizer &localizer) {
  const std::string title = tr(localizer, "uv-title");
  ImGui::TextUnformatted(title.data(), title.data() + title.size());
}

// Paints the active map of the primary selected object only. Nothing is drawn without a primary
// object, when its id is not in the model, or when it has no active map.
void show_canvas(UvPanelState &uv, const Document &document) {
  const std::optional<Uuid> primary = selection_primary_object_id(document.selection);
  if (!primary) return;
  for (const SceneObject &object : document.model.objects) {
    if (object.id != *primary) continue;
    if (const UvMap *map = active_uv_map(object.uv_workspace)) {
      // Created on the first paint and then kept in the panel state, so later frames reuse the
      // same cache.
      if (!uv.uv_canvas_cache) uv.uv_canvas_cache = std::make_shared<UvCanvasCache>();
      paint_uv_canvas(*uv.uv_canvas_cache, document.revision, object.id, object.mesh, *map,
                      document.selection.face_ids);
    }
    return;
  }
}

// Refers to the item submitted last, so it has to follow its button before another item is added.
// It stays quiet in help mode.
void show_tooltip(const std::string &text) {
  if (ImGui::IsItemHovered() && !is_help_mode_on(*ImGui::GetCurrentContext())) {
    // The text goes in as an argument, not as the format, so a percent sign in a translation is
    // shown as it is.
    ImGui::SetTooltip("%s", text.c_str());
  }
}

// A 22 x 22 glyph button at 16 (or `size`) points with an ordinary tooltip.
bool map_icon_button(const Localizer &localizer, const char *id, std::string_view glyph, float size,
                     std::string_view tooltip_id, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  ItemResponse response = sidebar::glyph_button(id, glyph, size, ImGui::GetColorU32(kMutedColor));
  response = mark_help_target(*ImGui::GetCurrentContext(), response, "paintUVTools");
  ImGui::EndDisabled();
  show_tooltip(tr(localizer, tooltip_id));
  // The help marking hands back its own response, so `enabled` is tested again here: a disabled
  // button reports no click whatever that response holds.
  return response.clicked && enabled;
}

// Draws one clickable row per map in the snapshot. A click only queues SetActiveMap; the highlight
// for this frame still follows the snapshot.
void show_map_rows(const PanelContext &panel, const PanelSnapshot &snapshot) {
  if (!snapshot.workspace) return;
  ImGuiContext &context = *ImGui::GetCurrentContext();
  const float glyph_size = 14.0f;
  for (const UvMap &map : snapshot.workspace->maps) {
    // Every row uses the same "uv-map-row" id, so the map's id is pushed to keep them apart. The
    // PopID at the end of the row must match it.
    sidebar::push_object_id(map.id);
    // Read before the invisible button moves the cursor down; the glyph and the name are placed
    // from this corner.
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    // ImGui does not accept an invisible button of zero width, hence the floor of 1.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const float height = sidebar::kGlyphBoxSize;
    // The whole row is one target: glyph, name and the space after them.
    const bool clicked = ImGui::InvisibleButton("uv-map-row", ImVec2(width, height));
    const ItemResponse response = mark_help_target(context, last_item_response(clicked), "paintUVTools");
    ImDrawList &draw = *ImGui::GetWindowDrawList();
    // Filled after the button, whose rectangle it needs, but before glyph and name, so the
    // highlight lies beneath them.
    if (ImGui::IsItemHovered()) {
      draw.AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ImGui::GetColorU32(ImGuiCol_HeaderHovered),
                         4.0f);
    }
    const bool active = snapshot.active_map_id == map.id;
    draw_glyph(draw, current_ui_fonts().phosphor_regular, glyph_size,
               ImVec2(top_left.x + height * 0.5f, top_left.y + height * 0.5f),
               ImGui::GetColorU32(active ? kAccentColor : kMutedColor), active ? "\uE184" : "\uE18A");
    const float text_y = top_left.y + (height - ImGui::GetFontSize()) * 0.5f;
    const std::string shown_name = shown_text(map.name);
    draw.AddText(ImVec2(top_left.x + height + 4.0f, text_y), ImGui::GetColorU32(ImGuiCol_Text), shown_name.data(),
                 shown_name.data() + shown_name.size());
    ImGui::PopID();
    if (response.clicked) panel.requests.push(request::RunUvAction{uv_action::SetActiveMap{map.id}});
  }
}

void show_map_buttons(const PanelContext &panel, const PanelSnapshot &snapshot) {
  const std::string default_name = tr(panel.localizer, "uv-default-name");
  // Measured before the first button moves the cursor, in the window coordinates that SameLine
  // takes.
  const float row_right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  if (map_icon_button(panel.localizer, "uv-add", "\uE3D4", 16.0f, "uv-add", true)) {
    // The flag is all that separates the two requests: false adds a map, true, sent by the
    // duplicate button, copies one. Both carry the translated default name.
    panel.requests.push(request::RunUvAction{uv_action::AddMap{default_name, false}});
  }
  ImGui::SameLine();
  if (map_icon_button(panel.localizer, "uv-duplicate", "\uE1CA", 16.0f, "uv-duplicate", true)) {
    panel.requests.push(request::RunUvAction{uv_action::AddMap{default_name, true}});
  }
  // Puts the delete button against the right edge. In a panel narrower than the button the maximum
  // keeps it from starting left of the row.
  ImGui::SameLine(std::max(row_right - sidebar::kGlyphBoxSize, ImGui::GetCursorPosX()));
  // The last map cannot be deleted from here: one map gives false, two give true.
  const bool can_delete = snapshot.workspace && snapshot.workspace->maps.size() > 1;
  if (map_icon_button(panel.localizer, "uv-delete", "\uE4A6", 16.0f, "uv-delete", can_delete) &&
      snapshot.active_map_id) {
    panel.requests.push(request::RunUvAction{uv_action::DeleteMap{*snapshot.active_map_id}});
  }
}

// ImGui calls this when the edited text changes length. Resizing may move the string's storage, so
// Buf has to be pointed at the new data or ImGui would go on writing to the old block. UserData
// must be the string whose buffer was passed to the input field.
int resize_string(ImGuiInputTextCallbackData *data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto *text = static_cast<std::string *>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

// An empty string counts as blank too, since the search then finds nothing. Only ASCII white space
// is recognised.
bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos; }

void show_rename_row(UvPanelState &uv, const PanelContext &panel, const PanelSnapshot &snapshot) {
  const float row_width = ImGui::GetContentRegionAvail().x;
  const std::string hint = tr(panel.localizer, "uv-rename");
  std::string &text = uv.uv_rename_text;
  // Leaves at least one spare character beyond the text: with size and capacity both 20 it grows
  // to 21 or more. The buffer length given to ImGui is the capacity plus one, for the terminator.
  if (text.capacity() < text.size() + 1) text.reserve(text.size() + 1);
  // The 40 units held back are for the spacing and the icon button on the same line.
  ImGui::SetNextItemWidth(std::max(row_width - 40.0f, 1.0f));
  // Pads the field to the common row height: with a 14 point font the padding is (24 - 14) / 2 = 5
  // above and below, 24 in all.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x,
                                                         std::max((kUvRowHeight - ImGui::GetFontSize()) * 0.5f, 0.0f)));
  // Enter ends editing and reports it; Escape only ends editing.
  const bool entered = ImGui::InputTextWithHint(
      "##uv-rename", hint.c_str(), text.data(), text.capacity() + 1,
      ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackResize, resize_string, &text);
  ImGui::PopStyleVar();
  ImGui::SameLine();
  const bool clicked =
      map_icon_button(panel.localizer, "uv-rename-button", "\uE186", 14.0f, "uv-rename", !is_blank(text));
  // Sends the text untrimmed, together with the id from the snapshot, so the request names the
  // very map whose field was shown. Without an active map nothing is sent.
  if ((clicked || entered) && snapshot.active_map_id) {
    panel.requests.push(request::RunUvAction{uv_action::RenameMap{text, *snapshot.active_map_id}});
  }
}

// Two equal columns, each holding the button drawn by its function.
template <class Left, class Right>
void two_columns(Left &&left, Right &&right) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // With 208 units available and a spacing of 8, each column is (208 - 8) / 2 = 100 wide and the
  // right one starts 108 after the row's left edge.
  const float column = std::max((ImGui::GetContentRegionAvail().x - spacing) * 0.5f, 1.0f);
  const float row_x = ImGui::GetCursorPosX();
  left(column);
  ImGui::SameLine(row_x + column + spacing);
  right(column);
  // An empty right column still ends the row.
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

// The buttons pass true for `enabled` and depend on the disabled scope opened here, because an
// inner BeginDisabled(false) does not lift an outer one.
void show_seam_group(const PanelContext &panel) {
  // Seams are edges: outside edge mode the whole group is inert.
  ImGui::BeginDisabled(panel.document.selection.mode != SelectionMode::edge);
  two_columns([&](float w) { action_button(panel, "uv-mark", uv_action::MarkSeam{false}, true, w); },
              [&](float w) { action_button(panel, "uv-clear", uv_action::ClearSeam{false}, true, w); });
  // The same two actions as the row above with their flag set, which selects the loop variant.
  two_columns([&](float w) { action_button(panel, "uv-mark-loop", uv_action::MarkSeam{true}, true, w); },
              [&](float w) { action_button(panel, "uv-clear-loop", uv_action::ClearSeam{true}, true, w); });
  two_columns([&](float w) { action_button(panel, "uv-clear-all-seams", uv_action::ClearAllSeams{}, true, w); },
              [](float) {});
  ImGui::EndDisabled();
}

// The callers fix the meaning of `kind`: 0 planar, 1 box, 2 cylinder, 3 sphere, 4 smart. Only
// smart passes a real angle, in degrees; the others pass 0.
UvAction projection_action(std::uint8_t kind, std::uint8_t axis, float angle, const UvPackOptions &options,
                           bool selection_only) {
  return uv_action::Project{UvProjection{kind, axis, angle}, options, selection_only};
}

void show_projections(UvPanelState &uv, const PanelContext &panel, const PanelSnapshot &snapshot) {
  show_muted_caption(panel.localizer, "uv-projections");
  constexpr const char *kAxes[] = {"axis-x", "axis-y", "axis-z"};
  // The loop index is cast to ToolAxis, so the enum values 0 to 2 must keep the order of kAxes.
  for (std::uint8_t axis = 0; axis < 3; ++axis) {
    if (axis > 0) ImGui::SameLine();
    // ImGui hides what follows "##" but includes it in the id, so the three entries stay distinct
    // even if translations coincide.
    const std::string label = tr(panel.localizer, kAxes[axis]) + "##" + kAxes[axis];
    // The `true` leaves the hidden suffix out of the measurement. The explicit width matters
    // because a Selectable of width 0 would fill the row and leave no place for the next axis.
    const float width = ImGui::CalcTextSize(label.c_str(), nullptr, true).x;
    const bool clicked =
        ImGui::Selectable(label.c_str(), uv.uv_projection_axis == static_cast<ToolAxis>(axis), 0, ImVec2(width, 0.0f));
    if (mark_help_target(*ImGui::GetCurrentContext(), last_item_response(clicked), "paintUVTools").clicked) {
      uv.uv_projection_axis = static_cast<ToolAxis>(axis);
    }
  }
  // The packing controls below may change the options this frame; the
  // projections send them as they stood before.
  const UvPackOptions options = uv.uv_pack_options;
  // Read after the axis selector, so an axis picked in this frame already applies to the buttons
  // below.
  const std::uint8_t axis = std::to_underlying(uv.uv_projection_axis);
  // Having no faces selected does not disable the projections, it only leaves this flag off; what
  // they need is an active map.
  const bool selection_only = snapshot.has_selected_faces;
  const bool enabled = snapshot.has_active_map;
  two_columns(
      [&](float w) {
        action_button(panel, "uv-planar", projection_action(0, axis, 0.0f, options, selection_only), enabled, w);
      },
      [&](float w) {
        // Box sends axis 0 whatever the selector says.
        action_button(panel, "uv-box", projection_action(1, 0, 0.0f, options, selection_only), enabled, w);
      });
  two_columns(
      [&](float w) {
        action_button(panel, "uv-cylinder", projection_action(2, axis, 0.0f, options, selection_only), enabled, w);
      },
      [&](float w) {
        action_button(panel, "uv-sphere", projection_action(3, axis, 0.0f, options, selection_only), enabled, w);
      });

  // Smart row: button, slider, angle label.
  add_uv_action_button(panel, "uv-smart", projection_action(4, axis, uv.uv_smart_angle, options, selection_only),
                       enabled);
  ImGui::SameLine();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // With 150 left after the button and a spacing of 8, the slider gets 150 - 38 - 8 = 104, so the
  // angle label still fits on the line.
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - kAngleLabelWidth - spacing, 1.0f));
  float angle = uv.uv_smart_angle;
  // The empty format hides the slider's own number, as the label beside it shows the value.
  // AlwaysClamp also limits values typed in by keyboard.
  const bool moved = ImGui::SliderFloat("##uv-smart-angle", &angle, 1.0f, 180.0f, "", ImGuiSliderFlags_AlwaysClamp);
  if (mark_help_target(*ImGui::GetCurrentContext(), last_item_response(false, moved), "paintUVTools").changed) {
    // Stores whole degrees: 45.6 becomes 46.
    uv.uv_smart_angle = std::clamp(std::round(angle), 1.0f, 180.0f);
  }
  ImGui::SameLine();
  // Converting NaN or infinity to int is undefined behaviour, so a stored angle that is not finite
  // is shown as 0.
  const float shown = std::isfinite(uv.uv_smart_angle) ? std::round(uv.uv_smart_angle) : 0.0f;
  const std::string degrees = std::to_string(static_cast<int>(shown)) + tr(panel.localizer, "uv-degrees");
  // The Dummy reserves the label's box and the text is then drawn into it by hand: 20 wide text in
  // the 38 wide box starts 9 from its left.
  const ImVec2 label_min = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(kAngleLabelWidth, kUvRowHeight));
  const ImVec2 size = ImGui::CalcTextSize(degrees.c_str());
  ImGui::GetWindowDrawList()->AddText(
      ImVec2(label_min.x + (kAngleLabelWidth - size.x) * 0.5f, label_min.y + (kUvRowHeight - size.y) * 0.5f),
      ImGui::GetColorU32(ImGuiCol_Text), degrees.c_str());
}

// Fluent texts may hold '%'; ImGui formats the suffix.
std::string escape_percent(std::string_view text) {
  // Doubles each percent sign, so " %" becomes " %%" and is printed as one.
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

void show_packing(UvPanelState &uv, const PanelContext &panel, const PanelSnapshot &snapshot) {
  ImGuiContext &context = *ImGui::GetCurrentContext();
  show_muted_caption(panel.localizer, "uv-packing");
  // Edits a local copy and writes it back only if the response still says changed after the help
  // marking.
  auto checkbox = [&](const char *id, bool &value) {
    const std::string label = tr(panel.localizer, id) + "##" + id;
    bool shown = value;
    const bool changed = add_checkbox(label.c_str(), &shown);
    if (mark_help_target(context, last_item_response(changed, changed), "paintUVTools").changed) value = shown;
  };
  checkbox("uv-normalize", uv.uv_pack_options.normalize);
  checkbox("uv-rotation", uv.uv_pack_options.allow_rotation);
  checkbox("uv-pack-others", uv.uv_pack_options.pack_to_others);

  const std::string margin_label = tr(panel.localizer, "uv-margin");
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(margin_label.data(), margin_label.data() + margin_label.size());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  const std::string format = "%u" + escape_percent(tr(panel.localizer, "uv-pixels"));
  // A stored margin above 64 is shown as 64, but the option itself is rewritten only once the
  // field is changed.
  std::uint32_t margin = std::min<std::uint32_t>(uv.uv_pack_options.margin_pixels, 64);
  const std::uint32_t low = 0;
  const std::uint32_t high = 64;
  // At 0.2 per pixel, five pixels of dragging move the margin by one. The "%u" in the format has
  // to match the U32 data type.
  const bool changed = ImGui::DragScalar("##uv-margin", ImGuiDataType_U32, &margin, 0.2f, &low, &high, format.c_str(),
                                         ImGuiSliderFlags_AlwaysClamp);
  if (mark_help_target(context, last_item_response(false, changed), "paintUVTools").changed) {
    uv.uv_pack_options.margin_pixels = std::min<std::uint32_t>(margin, 64);
  }

  // Taken after the controls above, so a pack click sends the values as this frame shows them.
  const UvPackOptions options = uv.uv_pack_options;
  two_columns(
      [&](float w) {
        action_button(panel, "uv-pack-selection", uv_action::Pack{options, true}, snapshot.has_selected_faces, w);
      },
      [&](float w) {
        action_button(panel, "uv-pack-all", uv_action::Pack{options, false}, snapshot.has_active_map, w);
      });
}

void show_face_commands(const PanelContext &panel, const PanelSnapshot &snapshot) {
  show_muted_caption(panel.localizer, "uv-title");
  const bool enabled = snapshot.has_selected_faces;
  auto face = [&](const char *id, std::uint8_t command) {
    // The id, command and enabled state are captured by value, because `id` and `command` are
    // parameters that are gone when two_columns calls the returned lambda.
    return [&panel, id, command, enabled](float w) {
      action_button(panel, id, uv_action::TransformFaceUvs{command}, enabled, w);
    };
  };
  // The numbers are CommandId values: action_button casts them back to find the help topic, so
  // they have to follow that enum.
  two_columns(face("uv-rotate", 61), face("uv-fit", 65));
  two_columns(face("uv-flip-u", 62), face("uv-flip-v", 63));
  two_columns(face("uv-reset", 64), face("uv-copy", 66));
  two_columns(
      [&](float w) {
        // Paste also needs a filled UV clipboard, which is why it does not go through the `face`
        // helper.
        action_button(panel, "uv-paste", uv_action::TransformFaceUvs{67},
                      snapshot.has_selected_faces && snapshot.clipboard_filled, w);
      },
      [](float) {});
}

}  // namespace

// Scales 12 points by the share of the text that fits after 12 units of padding. Width 100 and
// text 110 give 88 / 110 = 0.8, so 9.6 points; width 60 and text 100 give 0.48, raised to 0.72, so
// 8.64. Text is never enlarged, and a ratio that is not finite falls back to 12 before the clamp,
// which could not repair a NaN.
float uv_button_text_size(float width, float text_width_at_12) {
  const float fit = (width - 12.0f) / std::max(text_width_at_12, 1.0f);
  return 12.0f * std::clamp(std::isfinite(fit) ? fit : 1.0f, 0.72f, 1.0f);
}

namespace {

// Draws a button without a label of its own and paints glyph and text over it, which allows a font
// size per button. The click is queued as a request, not run here.
void action_button(const PanelContext &panel, std::string_view message_id, UvAction action, bool enabled, float width) {
  const std::string label = tr(panel.localizer, message_id);
  const std::string text = std::string(action_glyph(message_id)) + " " + label;
  ImFont *font = ImGui::GetFont();
  // Measured at 12 points because uv_button_text_size expects the width at that size.
  const float text_width = font->CalcTextSizeA(12.0f, FLT_MAX, 0.0f, text.c_str()).x;
  const float size = uv_button_text_size(width, text_width);

  ImGui::BeginDisabled(!enabled);
  // Built from the message id rather than the label, so the ImGui id stays the same when the
  // language changes.
  const std::string id = "##" + std::string(message_id);
  const bool clicked = ImGui::Button(id.c_str(), ImVec2(width, kUvRowHeight));
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 text_size = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str());
  ImDrawList &draw = *ImGui::GetWindowDrawList();
  // Text already at the 72 % floor can still be wider than the button, so it is cut at the
  // button's edges.
  draw.PushClipRect(min, ImGui::GetItemRectMax(), true);
  draw.AddText(font, size, ImVec2(min.x + (width - text_size.x) * 0.5f, min.y + (kUvRowHeight - text_size.y) * 0.5f),
               ImGui::GetColorU32(kMutedColor), text.c_str());
  draw.PopClipRect();
  std::string topic = "paintUVTools";
  // Face commands get the help topic of their own command, everything else the common one. This
  // has to read `action` before it is moved into the request below.
  if (const auto *face = std::get_if<uv_action::TransformFaceUvs>(&action)) {
    topic = "action-" + std::string(get_command_identifier(static_cast<CommandId>(face->op)));
  }
  const ItemResponse response = mark_help_target(*ImGui::GetCurrentContext(), last_item_response(clicked), topic);
  ImGui::EndDisabled();
  show_tooltip(label);
  if (response.clicked && enabled) panel.requests.push(request::RunUvAction{std::move(action)});
}

// One action button as wide as the region left (86 for "uv-smart"), 24
// high: glyph, space, translated label, shrunk to fit down to 72 % of 12
// points. A help target; its click runs `action`.
void add_uv_action_button(const PanelContext &panel, std::string_view message_id, UvAction action, bool enabled) {
  const float width = message_id == "uv-smart" ? kSmartButtonWidth : std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  action_button(panel, message_id, std::move(action), enabled, width);
}
}  // namespace

void show_uv_panel(UvPanelState &uv, const PanelContext &panel) {
  show_heading(panel.localizer);
  show_canvas(uv, panel.document);
  const PanelSnapshot snapshot = take_snapshot(panel.document);
  // Has to run before the rename row is drawn, or the field would show the previous map's name
  // after a switch.
  keep_rename_text_in_step(uv, snapshot);

  show_muted_caption(panel.localizer, "uv-selection");
  add_uv_action_button(panel, "uv-select-island", uv_action::SelectIsland{}, snapshot.has_selected_faces);

  show_muted_caption(panel.localizer, "uv-maps");
  show_map_rows(panel, snapshot);
  show_map_buttons(panel, snapshot);
  show_rename_row(uv, panel, snapshot);

  show_muted_caption(panel.localizer, "uv-seams");
  bool show_seams = uv.uv_show_seams;
  const std::string seams_label = tr(panel.localizer, "uv-show-seams") + "##uv-show-seams";
  const bool toggled = add_checkbox(seams_label.c_str(), &show_seams);
  if (mark_help_target(*ImGui::GetCurrentContext(), last_item_response(toggled, toggled), "paintUVTools").changed) {
    uv.uv_show_seams = show_seams;
  }
  show_seam_group(panel);

  show_muted_caption(panel.localizer, "uv-unwrap");
  two_columns(
      [&](float w) {
        // The two flags swap between the buttons: false and true for the selection, true and false
        // for everything. Both use the fixed packing options, so the packing controls do not
        // affect them.
        action_button(panel, "uv-unwrap-selection", uv_action::Unwrap{kUnwrapPackOptions, false, true},
                      snapshot.has_selected_faces, w);
      },
      [&](float w) {
        action_button(panel, "uv-unwrap-all", uv_action::Unwrap{kUnwrapPackOptions, true, false},
                      snapshot.has_active_map, w);
      });
  show_projections(uv, panel, snapshot);
  show_packing(uv, panel, snapshot);
  show_face_commands(panel, snapshot);
}

}  // namespace rulka::ui
