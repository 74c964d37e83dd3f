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
#include "rulka/ui/widgets/help_bodies.hpp"
#include "rulka/ui/widgets/messages.hpp"
#include "rulka/ui/widgets/popups.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "timeline/timeline_parts.hpp"
#include "widgets/sidebar_controls.hpp"

namespace rulka::ui {

namespace {

constexpr ImU32 kPanelFillColor = IM_COL32(27, 29, 33, 255);
constexpr ImU32 kAutoKeyRed = IM_COL32(255, 0, 0, 255);

void show_clip_creation_panel(UiState& ui) {
  ImGui::Dummy(ImVec2(0.0f, 12.0f));
  if (const SceneObject* object = active_or_first_selected(ui.document())) {
    ImGui::TextUnformatted(
        format_message_args1(ui.localizer, "timeline-ready", {"name", shown_text(object->name)}).c_str());
    const bool clicked = ImGui::Button((tr(ui.localizer, "timeline-create") + "##timeline_create").c_str());
    const ItemResponse response =
        mark_help_target(*ImGui::GetCurrentContext(), last_item_response(clicked), "timeline-animationClips");
    if (response.clicked) create_clip_for_selection(ui);
    ImGui::TextUnformatted(tr(ui.localizer, "timeline-first-pose").c_str());
  } else {
    ImGui::TextUnformatted(tr(ui.localizer, "timeline-select-object").c_str());
    ImGui::TextUnformatted(tr(ui.localizer, "timeline-then-create").c_str());
  }
}

// The picker's items: "No Clip", then the clips with a track for the
// primary object. Names are drawn as they are, never parsed for "##".
void show_clip_picker(UiState& ui) {
  if (help_mode_now()) {
    section_with_help("timeline-animationClips", [&] {
      (void)clip_picker_help_body(ui.localizer, ui.document().model.animation.clips, ui.timeline.target_clip);
    });
    return;
  }
  const TransformAnimationClip* current = timeline_target_clip(ui);
  const std::string no_clip = tr(ui.localizer, "timeline-no-clip");
  const std::string shown = shown_text(current != nullptr ? current->name : no_clip);
  ImGui::SetNextItemWidth(120.0f);
  const bool open = ImGui::BeginCombo("##timeline_clip", "");
  {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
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
  ImGui::SameLine(ImGui::GetStyle().ItemInnerSpacing.x);
  ImGui::TextUnformatted(no_clip.c_str());
  const std::optional<Uuid> primary = selection_primary_object_id(ui.document().selection);
  if (primary) {
    for (const TransformAnimationClip& clip : ui.document().model.animation.clips) {
      if (find_object_track(clip, *primary) == nullptr) continue;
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
  if (picked && picked_clip != ui.timeline.target_clip) {
    ui.timeline.target_clip = picked_clip;
    ui.timeline.current_frame = 0;
    ui.timeline.playing = false;
    ui.timeline.selected_keys.clear();
    if (primary && picked_clip) ui.timeline.object_clips[*primary] = *picked_clip;
  }
}

void show_clip_rename_body(UiState& ui) {
  ImGui::TextUnformatted(tr(ui.localizer, "timeline-rename").c_str());
  const TransformAnimationClip* clip = timeline_target_clip(ui);
  std::string text = clip != nullptr ? clip->name : std::string();
  ImGui::SetNextItemWidth(-1.0f);
  if (sidebar::input_string("##timeline_rename_text", text)) rename_target_clip(ui, std::move(text));
  if (ImGui::Button((tr(ui.localizer, "tool-done") + "##timeline_rename_done").c_str())) ImGui::CloseCurrentPopup();
}

void show_timeline_toolbar(UiState& ui, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  const ItemResponse rename = add_timeline_icon_button("\uE3AE", tr(ui.localizer, "timeline-rename"), false);
  (void)show_timeline_rename_popup(rename, [&] { show_clip_rename_body(ui); });
  ImGui::SameLine();
  if (add_timeline_icon_button("\uE4A6", tr(ui.localizer, "timeline-delete-clip"), false).clicked) {
    ui.timeline.confirm_delete_clip = true;
  }
  ImGui::SameLine();
  if (add_timeline_icon_button("\uE32C", tr(ui.localizer, "timeline-remove-object"), false).clicked) {
    remove_selected_object_animation(ui);
  }
  ImGui::SameLine();
  const ItemResponse settings = add_timeline_icon_button("\uE434", tr(ui.localizer, "timeline-settings"), false);
  (void)show_timeline_settings_popup(settings, [&] { show_clip_settings(ui); });
  ImGui::SameLine();
  const ItemResponse behavior = add_timeline_icon_button("\uEA9A", tr(ui.localizer, "timeline-behavior"), false);
  (void)show_timeline_behavior_popup(behavior, [&] { show_behavior_editor(ui); });
  ImGui::SameLine();
  if (add_timeline_icon_button("\uE466", tr(ui.localizer, "timeline-preview-all"), ui.timeline.preview_all).clicked) {
    ui.timeline.preview_all = !ui.timeline.preview_all;
  }
  ImGui::EndDisabled();
}

void show_timeline_clip_row(UiState& ui) {
  show_clip_picker(ui);
  ImGui::SameLine();
  const bool has_primary = selection_primary_object_id(ui.document().selection).has_value();
  ImGui::BeginDisabled(!has_primary);
  if (add_timeline_icon_button("\uE3D4", tr(ui.localizer, "timeline-new"), false).clicked) {
    create_clip_for_selection(ui);
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  show_timeline_toolbar(ui, timeline_target_clip(ui) != nullptr);
  if (const SceneObject* object = active_or_first_selected(ui.document())) {
    ImGui::SameLine();
    ImGui::TextUnformatted(shown_text(object->name).c_str());
  }
}

void show_auto_key_toggle(UiState& ui) {
  const bool clicked = ImGui::InvisibleButton("##timeline_auto_key", ImVec2(22.0f, 22.0f));
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  if (ImGui::IsItemHovered()) {
    ImGui::GetWindowDrawList()->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_ButtonHovered), 4.0f);
  }
  const UiFonts fonts = current_ui_fonts();
  draw_glyph(*ImGui::GetWindowDrawList(), ui.timeline.auto_key ? fonts.phosphor_fill : fonts.phosphor_regular, 13.0f,
             ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), ui.timeline.auto_key ? kAutoKeyRed : kMutedColor,
             "\uE3EE");
  const ItemResponse response = attach_hover_help(
      last_item_response(clicked), tr(ui.localizer, ui.timeline.auto_key ? "timeline-auto-on" : "timeline-auto-off"));
  if (response.clicked) ui.timeline.auto_key = !ui.timeline.auto_key;
}

void show_timeline_header(UiState& ui) {
  if (add_timeline_icon_button("\uE4F6", tr(ui.localizer, "timeline-close"), false).clicked) {
    toggle_timeline(ui);
    return;
  }
  ImGui::SameLine();
  (void)sidebar::glyph_label("\uE792", 13.0f, kMutedColor);
  ImGui::SameLine();
  const float width = std::max(ImGui::GetContentRegionAvail().x - 100.0f, 120.0f);
  ImGui::BeginChild("timeline_header_scroll", ImVec2(width, 30.0f), false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
  show_timeline_clip_row(ui);
  ImGui::EndChild();
  ImGui::SameLine();
  show_auto_key_toggle(ui);
  ImGui::SameLine();
  ImGui::BeginDisabled(timeline_target_clip(ui) == nullptr);
  if (add_timeline_icon_button("\uE1EC", tr(ui.localizer, "timeline-add-key"), false).clicked) add_transform_key(ui);
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (sidebar::glyph_button("##timeline_key_menu", "\uE208", 13.0f, kMutedColor).clicked) {
    ImGui::OpenPopup("timeline_key_menu");
  }
  if (ImGui::BeginPopup("timeline_key_menu")) {
    show_key_menu(ui);
    ImGui::EndPopup();
  }
}

void show_delete_clip_dialog(UiState& ui) {
  constexpr const char* kId = "rulka_timeline_delete";
  // Only the two buttons end it: the modal has no close button, and should
  // anything close it while the confirmation is pending, it comes back.
  if (!ImGui::IsPopupOpen(kId)) ImGui::OpenPopup(kId);
  if (!ImGui::BeginPopupModal(kId, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) return;
  ImGui::TextUnformatted(tr(ui.localizer, "timeline-delete-title").c_str());
  ImGui::TextUnformatted(tr(ui.localizer, "timeline-delete-message").c_str());
  if (ImGui::Button((tr(ui.localizer, "file-cancel") + "##timeline_delete_cancel").c_str())) {
    ui.timeline.confirm_delete_clip = false;
  }
  ImGui::SameLine();
  if (ImGui::Button((tr(ui.localizer, "timeline-delete-clip") + "##timeline_delete_confirm").c_str())) {
    remove_selected_object_animation(ui);
    ui.timeline.confirm_delete_clip = false;
  }
  if (!ui.timeline.confirm_delete_clip) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

TimelineLayout show_timeline_inspector(UiState& ui, float content_width) {
  TimelineLayout layout;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 6.0f));
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(content_width, 0.0f));
  show_timeline_header(ui);
  const TransformAnimationClip* clip = ui.timeline.timeline_open ? timeline_target_clip(ui) : nullptr;
  if (ui.timeline.timeline_open && clip == nullptr) {
    show_clip_creation_panel(ui);
  } else if (clip != nullptr) {
    // The panel may change the library below; draw from this frame's copy.
    const TransformAnimationClip shown = *clip;
    const std::optional<Uuid> primary = selection_primary_object_id(ui.document().selection);
    show_timeline_transport(ui, timeline_key_frames(ui, shown, primary), shown.duration_frames);
    if (primary) {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 2.0f));
      for (std::uint8_t channel = 0; channel < 3; ++channel) {
        layout.tracks[channel] = show_channel_track(ui, static_cast<TransformChannel>(channel), shown, *primary);
      }
      ImGui::PopStyleVar();
    }
    ImGui::BeginChild("timeline_inspector", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NoBackground);
    show_pose_editor(ui, shown);
    ImGui::EndChild();
  }
  ImGui::EndGroup();
  ImGui::PopStyleVar();
  return layout;
}

}  // namespace

ItemResponse add_timeline_icon_button(std::string_view glyph, std::string_view hover_text, bool active) {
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

void show_timeline_toggle_button(UiState& ui) {
  // Tools whose live previews would fight the animated pose.
  using enum CommandId;
  constexpr std::array<CommandId, 15> kBlockingTools{offset,   align_to_face, flatten,  circlify, push_pull,
                                                     extrude,  inset,         arc,      cut,      lathe,
                                                     loop_cut, edge_slide,    solidify, bevel,    array};
  const CommandId tool = ui.document().active_tool;
  const bool enabled = ui.timeline.timeline_open || ui.help.help_mode ||
                       std::find(kBlockingTools.begin(), kBlockingTools.end(), tool) == kBlockingTools.end();
  ImGui::BeginDisabled(!enabled);
  const IconText icon = icon_text_regular("\uE792");
  if (icon.font != nullptr) ImGui::PushFont(icon.font);
  ImGui::PushStyleColor(ImGuiCol_Text, ui.timeline.timeline_open ? kAccentColor : kMutedColor);
  const bool clicked = ImGui::Button((icon.text + "##animation").c_str(), ImVec2(32.0f, 28.0f));
  ImGui::PopStyleColor();
  if (icon.font != nullptr) ImGui::PopFont();
  const ItemResponse response =
      attach_hover_help(last_item_response(clicked),
                        tr(ui.localizer, ui.timeline.timeline_open ? "timeline-close" : "toolbar-animation"));
  ImGui::EndDisabled();
  if (response.clicked) toggle_timeline(ui);
}

TimelineLayout show_timeline_window(UiState& ui, ScreenRect rect) {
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
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  const TimelineLayout layout = show_timeline_inspector(ui, std::max(0.0f, size.x - 24.0f));
  // A drag whose key vanished under it (undo, another object) still ends.
  if (ui.timeline.key_drag && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) end_key_drag(ui);
  ImGui::End();
  if (ui.timeline.confirm_delete_clip) show_delete_clip_dialog(ui);
  // One press-drag-release, or one focused field, is one undo step. Only the
  // timeline's own key is cleared: other kinds keep their merging rules.
  if (!ImGui::IsAnyMouseDown() && !ImGui::IsAnyItemActive() && animation_step_open(ui.document())) {
    end_animation_step(ui);
  }
  return layout;
}

}  // namespace rulka::ui
