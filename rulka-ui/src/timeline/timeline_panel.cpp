/*
 * Draws the animation timeline into a rectangle chosen by the caller, along with the toolbar
 * button that toggles it. Each frame the window draws the header first, then either an offer to
 * create a clip or, for the target clip, the transport, the channel tracks and the pose editor.
 * The order matters, because the header can switch the clip that the lower parts read. View state
 * such as the target clip, the auto key switch and the pending deletion is written straight into
 * TimelineState, while document edits go through helpers that take the PanelContext. The window
 * ends by closing the open undo step once the input is idle.
 */
#include "rulka/ui/timeline/timeline_panel.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/motion.hpp"
#include "rulka/ui/base/shown_text.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"
#include "rulka/ui/tools/tool_table.hpp"
#include "rulka/ui/widgets/messages.hpp"
#include "rulka/ui/widgets/popups.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "timeline/timeline_parts.hpp"
#include "widgets/sidebar_controls.hpp"

namespace rulka::ui {

namespace {

constexpr ImU32 kPanelFillColor = IM_COL32(27, 29, 33, 255);
constexpr ImU32 kAutoKeyRed = IM_COL32(255, 0, 0, 255);

// Takes the place of the transport, tracks and pose editor while the timeline is open without a
// target clip. It offers the create button only when there is an object to animate, and otherwise
// says what to select first.
void show_clip_creation_panel(TimelineState& timeline, const PanelContext& panel) {
  ImGui::Dummy(ImVec2(0.0f, 12.0f));
  if (const SceneObject* object = active_or_first_selected(panel.document)) {
    ImGui::TextUnformatted(
        format_message_args1(panel.localizer, "timeline-ready", {"name", shown_text(object->name)}).c_str());
    const bool clicked = ImGui::Button((tr(panel.localizer, "timeline-create") + "##timeline_create").c_str());
    const ItemResponse response =
        mark_help_target(*ImGui::GetCurrentContext(), last_item_response(clicked), "timeline-animationClips");
    if (response.clicked) create_clip_for_selection(timeline, panel);
    ImGui::TextUnformatted(tr(panel.localizer, "timeline-first-pose").c_str());
  } else {
    ImGui::TextUnformatted(tr(panel.localizer, "timeline-select-object").c_str());
    ImGui::TextUnformatted(tr(panel.localizer, "timeline-then-create").c_str());
  }
}

// The picker's items: "No Clip", then the clips with a track for the
// primary object. Names are drawn as they are, never parsed for "##".
void show_clip_picker_combo(TimelineState& timeline, const PanelContext& panel) {
  // Null when there is no target clip; the box then shows the "no clip" label and that entry is
  // the highlighted one.
  const TransformAnimationClip* current = timeline_target_clip(timeline, panel.document);
  const std::string no_clip = tr(panel.localizer, "timeline-no-clip");
  const std::string shown = shown_text(current != nullptr ? current->name : no_clip);
  ImGui::SetNextItemWidth(std::min(120.0f, ImGui::GetContentRegionAvail().x));
  // The preview is left empty because the name is drawn by hand just below.
  const bool open = ImGui::BeginCombo("##timeline_clip", "");
  {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // The clip rectangle stops one frame height short of the right edge, which is the width of the
    // arrow button, so a long name is cut before it reaches the arrow.
    const ImVec4 clip(min.x, min.y, max.x - ImGui::GetFrameHeight(), max.y);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::GetWindowDrawList()->AddText(
        ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(min.x + style.FramePadding.x, min.y + style.FramePadding.y),
        ImGui::GetColorU32(ImGuiCol_Text), shown.data(), shown.data() + shown.size(), 0.0f, &clip);
  }
  (void)mark_help_target(*ImGui::GetCurrentContext(), last_item_response(false), "timeline-animationClips");
  if (!open) return;
  // A pick of "no clip" is a pick too, so the choice and its clip are apart.
  bool picked = false;
  std::optional<Uuid> picked_clip;
  if (ImGui::Selectable("##no_clip", !current)) picked = true;
  // The offset counts from the start of the line, so the text lands on top of the row with the
  // empty label instead of after it.
  ImGui::SameLine(ImGui::GetStyle().ItemInnerSpacing.x);
  ImGui::TextUnformatted(no_clip.c_str());
  const std::optional<Uuid> primary = selection_primary_object_id(panel.document.selection);
  if (primary) {
    for (const TransformAnimationClip& clip : panel.document.model.animation.clips) {
      // Clips that do not animate the primary object are left out. With no primary object the list
      // holds only the "no clip" entry.
      if (find_object_track(clip, *primary) == nullptr) continue;
      // Each row has the label "##clip", so the clip's ID keeps rows apart even when two clips
      // share a name.
      push_uuid_id(clip.id);
      if (ImGui::Selectable("##clip", current == &clip)) {
        picked = true;
        picked_clip = clip.id;
      }
      ImGui::SameLine(ImGui::GetStyle().ItemInnerSpacing.x);
      ImGui::TextUnformatted(shown_text(clip.name).c_str());
      ImGui::PopID();
    }
  }
  ImGui::EndCombo();
  // Comparing the optionals covers both kinds of pick: "no clip" while none is targeted is equal
  // and resets nothing, while picking it with a clip targeted clears the target.
  if (picked && picked_clip != timeline.target_clip) {
    timeline.target_clip = picked_clip;
    // The frame, playback and selected keys belong to the clip being left, so they are reset along
    // with the target.
    timeline.current_frame = 0;
    timeline.playing = false;
    timeline.selected_keys.clear();
    // Remembers the choice per object. Picking "no clip" leaves an earlier remembered entry in
    // place.
    if (primary && picked_clip) timeline.object_clips[*primary] = *picked_clip;
  }
}

void show_clip_picker(TimelineState& timeline, const PanelContext& panel) {
  show_with_help("timeline-animationClips", [&] { show_clip_picker_combo(timeline, panel); });
}

void show_clip_rename_body(TimelineState& timeline, const PanelContext& panel) {
  ImGui::TextUnformatted(tr(panel.localizer, "timeline-rename").c_str());
  const TransformAnimationClip* clip = timeline_target_clip(timeline, panel.document);
  // The text is read from the clip again each frame, so no draft is kept here; changes go out
  // through rename_target_clip and the done button only closes the popup.
  std::string text = clip != nullptr ? clip->name : std::string();
  ImGui::SetNextItemWidth(-1.0f);
  if (sidebar::input_string("##timeline_rename_text", text)) rename_target_clip(timeline, panel, std::move(text));
  if (ImGui::Button((tr(panel.localizer, "tool-done") + "##timeline_rename_done").c_str())) ImGui::CloseCurrentPopup();
}

// The clip row's items flow along its lines: an item that does not fit
// after the last one starts the next line. No scroll bar over a narrow row.
constexpr float kRowGap = 8.0f;
constexpr float kRowLine = 30.0f;
// Must equal the size of the button that add_timeline_icon_button draws, just as the picker width
// must equal the limit in show_clip_picker_combo. Otherwise the computed line breaks would not
// match what is on screen.
constexpr float kIconWidth = 22.0f;
constexpr float kPickerWidth = 120.0f;

struct RowFlow {
  float width = 0.0f;
  float used = 0.0f;
  int lines = 1;
  bool drawing = true;  // false: only counts the lines
  void next(float item) {
    // Nothing is placed yet, so the item takes the first line even if it is wider than the row,
    // and no SameLine is issued.
    if (used == 0.0f) {
      used = item;
    } else if (used + kRowGap + item <= width) {
      if (drawing) ImGui::SameLine(0.0f, kRowGap);
      used += kRowGap + item;
    } else {
      // Leaving out SameLine is what breaks the line, since ImGui puts the next item on a new one
      // by default.
      used = item;
      ++lines;
    }
  }
};

// Draws the six clip buttons, continuing the caller's flow so that they wrap together with the
// picker before them and the name after them.
void show_timeline_toolbar(TimelineState& timeline, const PanelContext& panel, bool enabled, RowFlow& flow) {
  ImGui::BeginDisabled(!enabled);
  flow.next(kIconWidth);
  const ItemResponse rename = add_timeline_icon_button("\uE3AE", tr(panel.localizer, "timeline-rename"), false);
  (void)show_timeline_rename_popup(rename, [&] { show_clip_rename_body(timeline, panel); });
  flow.next(kIconWidth);
  if (add_timeline_icon_button("\uE4A6", tr(panel.localizer, "timeline-delete-clip"), false).clicked) {
    // Only raises a flag; show_timeline_window draws the confirmation after its own window has
    // ended.
    timeline.confirm_delete_clip = true;
  }
  flow.next(kIconWidth);
  if (add_timeline_icon_button("\uE32C", tr(panel.localizer, "timeline-remove-object"), false).clicked) {
    remove_selected_object_animation(timeline, panel);
  }
  flow.next(kIconWidth);
  const ItemResponse settings = add_timeline_icon_button("\uE434", tr(panel.localizer, "timeline-settings"), false);
  (void)show_timeline_settings_popup(settings, [&] { show_clip_settings(timeline, panel); });
  flow.next(kIconWidth);
  const ItemResponse behavior = add_timeline_icon_button("\uEA9A", tr(panel.localizer, "timeline-behavior"), false);
  (void)show_timeline_behavior_popup(behavior, [&] { show_behavior_editor(timeline, panel); });
  flow.next(kIconWidth);
  if (add_timeline_icon_button("\uE466", tr(panel.localizer, "timeline-preview-all"), timeline.preview_all).clicked) {
    timeline.preview_all = !timeline.preview_all;
  }
  ImGui::EndDisabled();
}

// The width the object's name takes on the row: as written, at most a line.
float name_width(const SceneObject* object, float line) {
  // A width of 0 tells both callers that there is no name to place.
  if (object == nullptr) return 0.0f;
  const std::string name = shown_text(object->name);
  // The cap keeps the counted width within one line. The text itself is not shortened; the
  // header's child window cuts off what sticks out.
  return std::min(ImGui::CalcTextSize(name.c_str()).x, line);
}

// The lines the clip row takes at `width`.
int clip_row_lines(float width, float name) {
  RowFlow flow{.width = width, .drawing = false};
  flow.next(std::min(kPickerWidth, width));
  // The new-clip button plus the six toolbar buttons; a button added to the row must be counted
  // here too.
  for (int i = 0; i < 7; ++i) flow.next(kIconWidth);
  if (name > 0.0f) flow.next(name);
  return flow.lines;
}

// The clip row: the picker and its new-clip button, the clip's six buttons
// and the object's name.
void show_timeline_clip_row(TimelineState& timeline, const PanelContext& panel, float width) {
  RowFlow flow{.width = width};
  flow.next(std::min(kPickerWidth, width));
  show_clip_picker(timeline, panel);
  flow.next(kIconWidth);
  const bool has_primary = selection_primary_object_id(panel.document.selection).has_value();
  // A new clip needs an object to animate, so the button is disabled without a primary selection.
  ImGui::BeginDisabled(!has_primary);
  if (add_timeline_icon_button("\uE3D4", tr(panel.localizer, "timeline-new"), false).clicked) {
    create_clip_for_selection(timeline, panel);
  }
  ImGui::EndDisabled();
  // The target is looked up here, after the picker, because a pick earlier in this frame may have
  // changed it.
  show_timeline_toolbar(timeline, panel, timeline_target_clip(timeline, panel.document) != nullptr, flow);
  const SceneObject* object = active_or_first_selected(panel.document);
  if (const float name = name_width(object, width); name > 0.0f) {
    flow.next(name);
    ImGui::TextUnformatted(shown_text(object->name).c_str());
  }
}

// Draws a button by hand over an invisible one: a filled red glyph while auto key is on, an
// outlined muted one while it is off. The flag flips last, so the new look appears in the next
// frame.
void show_auto_key_toggle(TimelineState& timeline, const PanelContext& panel) {
  const bool clicked = ImGui::InvisibleButton("##timeline_auto_key", ImVec2(22.0f, 22.0f));
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  if (ImGui::IsItemHovered()) {
    // Added before the glyph, so the hover fill lies behind it.
    ImGui::GetWindowDrawList()->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_ButtonHovered), 4.0f);
  }
  const UiFonts fonts = current_ui_fonts();
  draw_glyph(*ImGui::GetWindowDrawList(), timeline.auto_key ? fonts.phosphor_fill : fonts.phosphor_regular, 13.0f,
             ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), timeline.auto_key ? kAutoKeyRed : kMutedColor,
             "\uE3EE");
  const ItemResponse response = attach_hover_help(
      last_item_response(clicked), tr(panel.localizer, timeline.auto_key ? "timeline-auto-on" : "timeline-auto-off"));
  if (response.clicked) timeline.auto_key = !timeline.auto_key;
}

// The close button's flip, if pressed (see flip_timeline).
std::optional<bool> show_timeline_header(TimelineState& timeline, const PanelContext& panel) {
  if (add_timeline_icon_button("\uE4F6", tr(panel.localizer, "timeline-close"), false).clicked) {
    // Returns at once, so the rest of the header is not drawn in the frame the close button is
    // pressed.
    return flip_timeline(timeline, panel);
  }
  ImGui::SameLine();
  (void)sidebar::glyph_label("\uE792", 13.0f, kMutedColor);
  ImGui::SameLine();
  // Leaves 100 pixels for the auto key, add key and menu buttons on the right, but never goes
  // below 120, the full width of the picker.
  const float width = std::max(ImGui::GetContentRegionAvail().x - 100.0f, 120.0f);
  // BeginChild needs its height before the row is drawn, so the lines are counted first with the
  // same width. Two lines give a height of 60.
  const int lines = clip_row_lines(width, name_width(active_or_first_selected(panel.document), width));
  ImGui::BeginChild("timeline_header_scroll", ImVec2(width, static_cast<float>(lines) * kRowLine), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  show_timeline_clip_row(timeline, panel, width);
  ImGui::EndChild();
  ImGui::SameLine();
  show_auto_key_toggle(timeline, panel);
  ImGui::SameLine();
  // A key can only go into an existing clip, so the button is disabled without a target.
  ImGui::BeginDisabled(timeline_target_clip(timeline, panel.document) == nullptr);
  if (add_timeline_icon_button("\uE1EC", tr(panel.localizer, "timeline-add-key"), false).clicked)
    add_transform_key(timeline, panel);
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (sidebar::glyph_button("##timeline_key_menu", "\uE208", 13.0f, kMutedColor).clicked) {
    // OpenPopup and BeginPopup must use the same name at the same ID level, or the menu would
    // never appear.
    ImGui::OpenPopup("timeline_key_menu");
  }
  if (ImGui::BeginPopup("timeline_key_menu")) {
    show_key_menu(timeline, panel);
    ImGui::EndPopup();
  }
  return std::nullopt;
}

// Runs each frame while confirm_delete_clip is set. Both buttons clear the flag, and the popup
// closes in that same frame.
void show_delete_clip_dialog(TimelineState& timeline, const PanelContext& panel) {
  constexpr const char* kId = "rulka_timeline_delete";
  // Only the two buttons end it: the modal has no close button, and should
  // anything close it while the confirmation is pending, it comes back.
  if (!ImGui::IsPopupOpen(kId)) ImGui::OpenPopup(kId);
  // On a false return EndPopup must not be called, so the function leaves here.
  if (!ImGui::BeginPopupModal(kId, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) return;
  ImGui::TextUnformatted(tr(panel.localizer, "timeline-delete-title").c_str());
  ImGui::TextUnformatted(tr(panel.localizer, "timeline-delete-message").c_str());
  if (ImGui::Button((tr(panel.localizer, "file-cancel") + "##timeline_delete_cancel").c_str())) {
    timeline.confirm_delete_clip = false;
  }
  ImGui::SameLine();
  if (ImGui::Button((tr(panel.localizer, "timeline-delete-clip") + "##timeline_delete_confirm").c_str())) {
    remove_selected_object_animation(timeline, panel);
    timeline.confirm_delete_clip = false;
  }
  // Has to come before EndPopup, because it acts on the popup currently being drawn.
  if (!timeline.confirm_delete_clip) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

TimelineLayout show_timeline_inspector(TimelineState& timeline, const PanelContext& panel, float content_width) {
  TimelineLayout layout;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 6.0f));
  ImGui::BeginGroup();
  // An invisible item of zero height that stretches the group to the full content width, however
  // narrow the header is.
  ImGui::Dummy(ImVec2(content_width, 0.0f));
  layout.flipped = show_timeline_header(timeline, panel);
  // Looked up after the header, which may have closed the timeline or switched the clip. While the
  // timeline is closed this is null and nothing is drawn below the header.
  const TransformAnimationClip* clip =
      timeline.timeline_open ? timeline_target_clip(timeline, panel.document) : nullptr;
  if (timeline.timeline_open && clip == nullptr) {
    show_clip_creation_panel(timeline, panel);
  } else if (clip != nullptr) {
    // The panel may change the library below; draw from this frame's copy.
    const TransformAnimationClip shown = *clip;
    const std::optional<Uuid> primary = selection_primary_object_id(panel.document.selection);
    show_timeline_transport(timeline, panel, timeline_key_frames(panel.document, shown, primary),
                            shown.duration_frames);
    if (primary) {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 2.0f));
      // The channel number is both the enum value and the slot in the layout. Without a primary
      // object the slots keep their defaults.
      for (std::uint8_t channel = 0; channel < 3; ++channel) {
        layout.tracks[channel] =
            show_channel_track(timeline, panel, static_cast<TransformChannel>(channel), shown, *primary);
      }
      ImGui::PopStyleVar();
    }
    // A size of 0 takes all the space that is left. Unlike the header's child window, this one may
    // scroll when the pose editor does not fit.
    ImGui::BeginChild("timeline_inspector", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NoBackground);
    show_pose_editor(timeline, panel, shown);
    ImGui::EndChild();
  }
  ImGui::EndGroup();
  ImGui::PopStyleVar();
  return layout;
}

}  // namespace

ItemResponse add_timeline_icon_button(std::string_view glyph, std::string_view hover_text, bool active) {
  // The glyph's bytes are the button's ID, so buttons with the same glyph need different ID
  // scopes. The new-clip and move-later buttons share a glyph but sit in separate child windows.
  ImGui::PushID(glyph.data(), glyph.data() + glyph.size());
  const bool clicked = ImGui::InvisibleButton("##timeline_icon", ImVec2(22.0f, 22.0f));
  ImGui::PopID();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ImDrawList& draw_list = *ImGui::GetWindowDrawList();
  if (ImGui::IsItemHovered()) draw_list.AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_ButtonHovered), 4.0f);
  draw_glyph(draw_list, current_ui_fonts().phosphor_regular, 13.0f,
             ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f),
             ImGui::GetColorU32(active ? ImGui::ColorConvertU32ToFloat4(kAccentColor) : ImVec4(1, 1, 1, 1)), glyph);
  return attach_hover_help_text(last_item_response(clicked), hover_text);
}

// Draws the button and only reports the click; changing the open state is up to the caller.
bool show_timeline_toggle_button(const TimelineState& timeline, const PanelContext& panel, bool help_mode) {
  // A modal tool (one with a footer of its own) works on the document as
  // it is: its live preview would fight the animated pose.
  const ToolRow* tool = find_tool_row(panel.document.active_tool);
  const bool modal_tool = tool != nullptr && tool->footer != FooterGroup::none;
  // An open timeline can always be closed, and help mode keeps the button clickable. Only opening
  // is blocked by a modal tool, and a tool that is not in the table does not count as modal.
  const bool enabled = timeline.timeline_open || help_mode || !modal_tool;
  ImGui::BeginDisabled(!enabled);
  const IconText icon = icon_text_regular("\uE792");
  // The icon may come without a font of its own; the pop below repeats this test so that pushes
  // and pops stay balanced.
  if (icon.font != nullptr) ImGui::PushFont(icon.font);
  ImGui::PushStyleColor(ImGuiCol_Text, timeline.timeline_open ? kAccentColor : kMutedColor);
  const bool clicked = ImGui::Button((icon.text + "##animation").c_str(), ImVec2(32.0f, 28.0f));
  ImGui::PopStyleColor();
  if (icon.font != nullptr) ImGui::PopFont();
  const ItemResponse response =
      attach_hover_help(last_item_response(clicked),
                        tr(panel.localizer, timeline.timeline_open ? "timeline-close" : "toolbar-animation"));
  ImGui::EndDisabled();
  return response.clicked;
}

// Pins the window to the rectangle each frame. The returned layout carries the close button's
// flip, if any, and the results of the channel tracks.
TimelineLayout show_timeline_window(TimelineState& timeline, const PanelContext& panel, ScreenRect rect) {
  const ImVec2 size(rect.max.x - rect.min.x, rect.max.y - rect.min.y);
  ImGui::SetNextWindowPos(rect.min);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12.0f, 8.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, kPanelFillColor);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
  ImGui::Begin("rulka_timeline", nullptr, kFlags);
  // These styles matter only while Begin sets up the window. Popping them here keeps the popups
  // and child windows inside from inheriting them.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  // Takes off the 12 pixels of padding on each side, so a width of 800 leaves 776. A rectangle
  // narrower than the padding gives 0 instead of a negative width.
  const TimelineLayout layout = show_timeline_inspector(timeline, panel, std::max(0.0f, size.x - 24.0f));
  // A drag whose key vanished under it (undo, another object) still ends.
  if (timeline.key_drag && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) end_key_drag(timeline, panel.requests);
  // Called whatever Begin returned, as ImGui requires for windows.
  ImGui::End();
  // Drawn after End, so the modal's ID does not depend on the timeline window.
  if (timeline.confirm_delete_clip) show_delete_clip_dialog(timeline, panel);
  // One press-drag-release, or one focused field, is one undo step. Only the
  // timeline's own key is cleared: other kinds keep their merging rules.
  if (!ImGui::IsAnyMouseDown() && !ImGui::IsAnyItemActive() && animation_step_open(panel.document)) {
    // Waiting for both the mouse and the active item keeps a long drag, or typing in one field,
    // together. The check for an open step avoids sending the request on each idle frame.
    end_animation_step(panel.requests);
  }
  return layout;
}

}  // namespace rulka::ui
