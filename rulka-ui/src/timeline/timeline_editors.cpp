// Pose editor, key menu, clip settings and channel behaviours.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "internal/angles.hpp"
#include "rulka/base/float.hpp"
#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/document/animation_cursor_ops.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/scene_queries.hpp"
#include "rulka/ui/timeline/timeline_panel.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"
#include "rulka/ui/widgets/messages.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "timeline/timeline_parts.hpp"

namespace rulka::ui {

namespace {

// The index is the TransformChannel value cast to an integer, so the order must follow that enum.
// The behaviour editor also walks the indices 0 to 2 and casts them back.
constexpr const char* kChannelLabels[3] = {"timeline-position", "timeline-rotation", "timeline-scale"};
// An entry's index is cast to and from KeyInterpolation, so reordering entries would store a
// different mode than the one picked.
constexpr const char* kInterpolationLabels[5] = {"timeline-stepped", "timeline-linear", "timeline-ease-in",
                                                 "timeline-ease-out", "timeline-ease-in-out"};
// Indexed by ChannelBehaviorMode in the same way, for both the mode before the keys and the mode
// after them.
constexpr const char* kBehaviorLabels[4] = {"timeline-constant", "timeline-repeat", "timeline-oscillate",
                                            "timeline-offset-repeat"};

// A combo of translated choices; the picked index when another was chosen.
std::optional<std::uint8_t> show_choice_combo(const Localizer& localizer, const char* id, float width,
                                              std::uint8_t value, std::span<const char* const> labels) {
  // A value past the end of the labels falls back to the first label in the closed box. The open
  // list still compares against the raw value: with 5 labels and a value of 7, no entry is
  // highlighted and picking entry 0 counts as a change.
  const std::size_t shown = value < labels.size() ? value : 0;
  ImGui::SetNextItemWidth(width);
  std::optional<std::uint8_t> picked;
  if (ImGui::BeginCombo(id, tr(localizer, labels[shown]).c_str())) {
    for (std::size_t i = 0; i < labels.size(); ++i) {
      // The index is the ID scope, so two choices whose translations read the same stay separate
      // items.
      ImGui::PushID(static_cast<int>(i));
      // Clicking the entry that is already current returns nothing, so callers may treat any
      // result as a real change and edit without comparing again.
      if (ImGui::Selectable(tr(localizer, labels[i]).c_str(), i == value) && i != value) {
        picked = static_cast<std::uint8_t>(i);
      }
      ImGui::PopID();
    }
    // ImGui wants EndCombo only after a BeginCombo that returned true, hence its place inside the
    // branch.
    ImGui::EndCombo();
  }
  return picked;
}

// The caller supplies the ID because the selected keys and the clip settings both use this combo;
// each passes its own "##" name.
std::optional<std::uint8_t> show_interpolation_combo(const Localizer& localizer, const char* id, std::uint8_t value) {
  return show_with_help("timeline-interpolation",
                        [&] { return show_choice_combo(localizer, id, 124.0f, value, kInterpolationLabels); });
}

// Draws one read-only triple in a box of fixed width, shrinking the text when it is too long. The
// text goes straight to the draw list, so its length never moves the neighbouring rows.
void show_pose_row(const Localizer& localizer, const char* message, Vector3 values, float box_width) {
  const std::string text =
      format_message_args3(localizer, message, {"x", format_pose_number(values.x)}, {"y", format_pose_number(values.y)},
                           {"z", format_pose_number(values.z)});
  ImFont* font = ImGui::GetFont();
  // Measures the text at the full size of 10 pixels; the scale below is relative to that width.
  const float measured = font->CalcTextSizeA(10.0f, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
  // For a box of 112, a text measuring 140 gives 0.8 and is drawn at 8 pixels. One measuring 200
  // would need 0.56, but stops at 0.72, or 7.2 pixels, and runs past the box. The lower bound of 1
  // on the measured width keeps an empty text from dividing by zero.
  const float size = 10.0f * std::clamp(box_width / std::max(measured, 1.0f), 0.72f, 1.0f);
  // Reserves the space and is the item that the hover help below attaches to, since text in a draw
  // list is not an item.
  ImGui::Dummy(ImVec2(box_width, 26.0f));
  const ImVec2 min = ImGui::GetItemRectMin();
  // Centres the text vertically in the 26 pixel box: at 8 pixels the offset is 9.
  ImGui::GetWindowDrawList()->AddText(font, size, ImVec2(min.x, min.y + (26.0f - size) * 0.5f), kMutedColor,
                                      text.data(), text.data() + text.size());
  (void)attach_hover_help(last_item_response(false), tr(localizer, "timeline-current-pose"));
}

// Edits the value of a single key. Rotations are stored in radians but shown and typed in degrees,
// so the fields work on a scaled copy that is converted back only after an edit.
void show_key_value_editor(TimelineState& timeline, const PanelContext& panel, const PoseTarget& target) {
  const bool rotation = target.channel == TransformChannel::rotation;
  const float scale = rotation ? kDegreesPerRadian : 1.0f;
  std::array<float, 3> shown{target.key.value.x * scale, target.key.value.y * scale, target.key.value.z * scale};
  const bool edited = show_with_help("timeline-timelineKey", [&] {
    bool changed = false;
    ImGui::BeginGroup();
    const char* axes[3] = {"axis-x", "axis-y", "axis-z"};
    for (int axis = 0; axis < 3; ++axis) {
      // The three fields share the label "##value"; the axis number in the ID stack tells them
      // apart.
      ImGui::PushID(axis);
      ImGui::TextUnformatted(tr(panel.localizer, axes[axis]).c_str());
      ImGui::SameLine();
      ImGui::SetNextItemWidth(64.0f);
      // Equal minimum and maximum mean no limits to ImGui, so negative values and angles beyond a
      // full turn can be entered.
      changed |= ImGui::DragFloat("##value", &shown[static_cast<std::size_t>(axis)], 0.01f, 0.0f, 0.0f, "%.3f");
      ImGui::PopID();
      if (axis < 2) ImGui::SameLine();
    }
    ImGui::EndGroup();
    return changed;
  });
  if (!edited) return;
  // The inverse of the scale used for display: 90 degrees goes back as about 1.5708 radians.
  // Position and scale pass through with a factor of 1. All three axes are sent together,
  // whichever one was edited.
  const float back = rotation ? kRadiansPerDegree : 1.0f;
  const Vector3 value{shown[0] * back, shown[1] * back, shown[2] * back};
  // Commit only a real change: a value re-derived from degrees, or a NaN
  // compared with itself, must not commit every frame.
  if (same_bits(value.x, target.key.value.x) && same_bits(value.y, target.key.value.y) &&
      same_bits(value.z, target.key.value.z)) {
    return;
  }
  // A value that is not finite is refused; the field shows the stored one
  // again next frame.
  (void)set_key_value(timeline, panel, target.channel, target.key.id, value);
}

// Shows a summary of the selected keys, then the controls that move them and change their
// interpolation. The object is used only for its name and may be null, in which case a generic
// label stands in.
void show_selected_keys(TimelineState& timeline, const PanelContext& panel, const TransformAnimationClip& clip,
                        const SceneObject* object) {
  // Everything below reads this list, collected once from the clip it was given. Later code may
  // index entry 0 because an empty list returns early.
  const std::vector<PoseTarget> keys = collect_pose_targets(clip.tracks, timeline.selected_keys);
  if (keys.empty()) {
    ImGui::TextUnformatted(tr(panel.localizer, "timeline-no-selection").c_str());
    return;
  }
  const std::string name = object != nullptr ? object->name : tr(panel.localizer, "timeline-object");
  const std::string summary =
      keys.size() == 1
          ? format_message_args2(
                panel.localizer, "timeline-single-key", {"name", name},
                {"channel", tr(panel.localizer, kChannelLabels[static_cast<std::size_t>(keys[0].channel)])})
          : format_message_args2(panel.localizer, "timeline-key-count", {"name", name},
                                 {"count", std::to_string(keys.size())});
  ImGui::TextUnformatted(summary.c_str());

  // Frame field: only when every selected key sits on one frame.
  const std::int32_t first_frame = keys[0].key.frame;
  // Keys on different frames have no common number to show. The field then displays the first
  // key's frame but is disabled.
  const bool one_frame =
      std::all_of(keys.begin(), keys.end(), [&](const PoseTarget& key) { return key.key.frame == first_frame; });
  std::int64_t frame = first_frame;
  const std::int64_t low = 0;
  // A negative duration is treated as 0, so the upper limit never falls below the lower one, which
  // the clamp further down requires.
  const std::int64_t high = std::max(0, clip.duration_frames);
  const auto frame_row = [&](bool enabled) {
    ImGui::BeginDisabled(!enabled);
    ImGui::BeginGroup();
    ImGui::TextUnformatted(tr(panel.localizer, "timeline-frame-label").c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80.0f);
    // AlwaysClamp also applies the limits to numbers typed into the field, which ImGui otherwise
    // lets through.
    const bool changed = ImGui::DragScalar("##timeline_key_frame", ImGuiDataType_S64, &frame, 0.2f, &low, &high, "%lld",
                                           ImGuiSliderFlags_AlwaysClamp);
    ImGui::EndGroup();
    ImGui::EndDisabled();
    return changed;
  };
  const bool frame_changed = show_with_help("timeline-keyFrame", [&] { return frame_row(one_frame); });
  if (frame_changed && one_frame) {
    // The field holds an absolute frame, but keys are moved by a distance. With all keys on frame
    // 12 and a drag to 15, the offset is 3 and the whole selection moves by it.
    const std::int64_t offset = std::clamp<std::int64_t>(frame, low, high) - first_frame;
    if (offset != 0) nudge_selected_keys(timeline, panel, static_cast<std::int32_t>(offset));
  }
  ImGui::SameLine();
  // These two move by a relative step, so they also work when the selected keys are on different
  // frames and the field above is disabled.
  for (const auto& [glyph, hover, offset] :
       {std::tuple{"\uE32A", "timeline-earlier", -1}, std::tuple{"\uE3D4", "timeline-later", 1}}) {
    if (add_timeline_icon_button(glyph, tr(panel.localizer, hover), false).clicked) {
      // Closing the step before and after the move makes each click its own undo step; otherwise
      // it could merge with the edit before or after it.
      end_animation_step(panel.requests);
      nudge_selected_keys(timeline, panel, offset);
      end_animation_step(panel.requests);
    }
    ImGui::SameLine();
  }
  // Ends the line that the last SameLine in the loop left open.
  ImGui::NewLine();
  // The value fields need one definite value, so they are left out when several keys are selected.
  if (keys.size() == 1) show_key_value_editor(timeline, panel, keys[0]);
  if (const std::optional<std::uint8_t> picked = show_interpolation_combo(
          panel.localizer, "##timeline_selected_interpolation", static_cast<std::uint8_t>(keys[0].key.interpolation))) {
    // With several keys selected, the combo shows the first key's mode, while a pick is applied to
    // the selection as a whole.
    set_selected_keys_interpolation(timeline, panel, static_cast<KeyInterpolation>(*picked));
  }
}

}  // namespace

void show_pose_editor(TimelineState& timeline, const PanelContext& panel, const TransformAnimationClip& clip) {
  const SceneObject* object = active_or_first_selected(panel.document);
  if (object != nullptr) {
    // The cursor handed over this frame already holds the sampled poses;
    // sample again only when the frame or clip changed since.
    const std::optional<AnimationCursor>& cursor = panel.document.animation_cursor;
    // The object's own transform is the fallback for both paths below, used when neither has a
    // sampled pose for this object.
    Transform pose = object->transform;
    if (cursor && timeline.target_clip == cursor->clip_id && timeline.current_frame == cursor->frame) {
      pose = transform_override_for(panel.document, object->id).value_or(object->transform);
    } else {
      // The cursor belongs to the start of the frame. The transport and tracks are drawn before
      // this editor and may have moved the current frame meanwhile, so the pose is sampled again
      // to match them.
      const IdMap<Transform> poses = evaluate_timeline_pose(timeline, panel.document);
      if (const auto posed = poses.find(object->id); posed != poses.end()) pose = posed->second;
    }
    // Converted for display only; the sampled pose is never written back from here.
    const Vector3 degrees{pose.rotation.x * kDegreesPerRadian, pose.rotation.y * kDegreesPerRadian,
                          pose.rotation.z * kDegreesPerRadian};
    show_pose_row(panel.localizer, "timeline-pose-position", pose.position, 112.0f);
    ImGui::SameLine();
    show_pose_row(panel.localizer, "timeline-pose-rotation", degrees, 132.0f);
    ImGui::SameLine();
    show_pose_row(panel.localizer, "timeline-pose-scale", pose.scale, 112.0f);
    ImGui::Separator();
  }
  show_selected_keys(timeline, panel, clip, object);
  struct SelectButton {
    const char* glyph;
    const char* hover;
    int action;
  };
  for (const SelectButton& button :
       {SelectButton{"\uE1EC", "timeline-select-frame", 0}, SelectButton{"\uEC8C", "timeline-select-all", 1},
        SelectButton{"\uE4F6", "timeline-clear-selection", 2}}) {
    // The action number is the ID scope, since the icon button builds its own ID from the glyph
    // alone.
    ImGui::PushID(button.action);
    if (add_timeline_icon_button(button.glyph, tr(panel.localizer, button.hover), false).clicked) {
      if (button.action == 0) select_keys_at_current_frame(timeline, panel.document);
      if (button.action == 1) select_all_object_keys(timeline, panel.document);
      // Clears the panel's selection state only; the keys in the document stay.
      if (button.action == 2) timeline.selected_keys.clear();
    }
    ImGui::PopID();
    ImGui::SameLine();
  }
  ImGui::NewLine();
}

// Draws the contents of the key popup and must run between BeginPopup and EndPopup, because it
// closes the current popup itself.
void show_key_menu(TimelineState& timeline, const PanelContext& panel) {
  struct Item {
    const char* message;
    const char* topic;
    KeyMenuCommand command;
  };
  const Item items[] = {{"timeline-cut", "timeline-cutKeys", KeyMenuCommand::cut},
                        {"timeline-copy", "timeline-copyKeys", KeyMenuCommand::copy},
                        {"timeline-paste", "timeline-pasteKeys", KeyMenuCommand::paste},
                        {"timeline-delete-keys", "timeline-deleteKeys", KeyMenuCommand::remove}};
  ImGuiContext& context = *ImGui::GetCurrentContext();
  const bool help = is_help_mode_on(context);
  for (const Item& item : items) {
    // Sets the delete entry apart from the clipboard entries.
    if (item.command == KeyMenuCommand::remove) ImGui::Separator();
    // Help mode enables each entry, so that the topic of a command that cannot run now can still
    // be opened.
    const bool enabled = help || key_menu_command_enabled(timeline, panel.document, item.command);
    ImGui::BeginDisabled(!enabled);
    // The message key after "##" is not drawn, but keeps the IDs distinct if two translations
    // happen to match.
    const std::string label = tr(panel.localizer, item.message) + "##" + item.message;
    // ImGui would close the popup on any click; this flag leaves that to the explicit calls below.
    const bool clicked = ImGui::Selectable(label.c_str(), false, ImGuiSelectableFlags_DontClosePopups);
    ImGui::EndDisabled();
    if (help) {
      // Help mode only names the topic; nothing is edited.
      (void)mark_help_target(context, last_item_response(clicked), item.topic);
      if (clicked) {
        request_help_topic(context, item.topic);
        ImGui::CloseCurrentPopup();
      }
      // Skips the command below, so a click in help mode can never cut, paste or delete.
      continue;
    }
    if (clicked) {
      run_key_menu_command(timeline, panel, item.command);
      ImGui::CloseCurrentPopup();
    }
  }
}

void show_clip_settings(TimelineState& timeline, const PanelContext& panel) {
  const TransformAnimationClip* clip = timeline_target_clip(timeline, panel.document);
  if (clip == nullptr) return;
  // Both numbers are widened to 64 bits to match the S64 fields, and narrowed again only after
  // clamping.
  std::int64_t fps = clip->frame_rate;
  std::int64_t duration = clip->duration_frames;
  ImGui::TextUnformatted(tr(panel.localizer, "timeline-settings").c_str());
  ImGui::TextUnformatted(tr(panel.localizer, "timeline-fps").c_str());
  ImGui::SameLine();
  const std::int64_t fps_low = 1, fps_high = 240;
  ImGui::SetNextItemWidth(90.0f);
  bool fps_changed = ImGui::DragScalar("##timeline_fps", ImGuiDataType_S64, &fps, 0.2f, &fps_low, &fps_high, "%lld",
                                       ImGuiSliderFlags_AlwaysClamp);
  // A typed number applies when it is entered, not at each keystroke.
  (void)typed_box_value(fps_changed, fps);
  ImGui::TextUnformatted(tr(panel.localizer, "timeline-duration").c_str());
  ImGui::SameLine();
  // The upper limit is the largest 32-bit value, so a clamped duration fits the type it is cast to
  // below.
  const std::int64_t duration_low = 1, duration_high = std::numeric_limits<std::int32_t>::max();
  ImGui::SetNextItemWidth(90.0f);
  bool duration_changed = ImGui::DragScalar("##timeline_duration", ImGuiDataType_S64, &duration, 0.5f, &duration_low,
                                            &duration_high, "%lld", ImGuiSliderFlags_AlwaysClamp);
  (void)typed_box_value(duration_changed, duration);
  ImGui::SameLine();
  ImGui::TextUnformatted(tr(panel.localizer, "timeline-frames").c_str());
  // A field that reports a change but holds the stored number causes no edit. Both numbers go in
  // one call, so editing either one also passes on the other.
  if ((fps_changed || duration_changed) && (fps != clip->frame_rate || duration != clip->duration_frames)) {
    // The clamp comes before the cast, so a rate of 300 becomes 240 and nothing wraps on
    // narrowing.
    set_clip_timing(timeline, panel, static_cast<std::int32_t>(std::clamp(fps, fps_low, fps_high)),
                    static_cast<std::int32_t>(std::clamp(duration, duration_low, duration_high)));
  }
  ImGui::TextUnformatted(tr(panel.localizer, "timeline-new-keys").c_str());
  ImGui::SameLine();
  // Applies to keys written later; no edit.
  if (const std::optional<std::uint8_t> picked = show_interpolation_combo(
          panel.localizer, "##timeline_new_interpolation", static_cast<std::uint8_t>(timeline.new_key_interpolation))) {
    timeline.new_key_interpolation = static_cast<KeyInterpolation>(*picked);
  }
}

// Edits how each channel behaves before its first and after its last key. Without a target clip, a
// primary object or a track for that object in the clip, it draws nothing.
void show_behavior_editor(TimelineState& timeline, const PanelContext& panel) {
  const TransformAnimationClip* clip = timeline_target_clip(timeline, panel.document);
  const std::optional<Uuid> primary = selection_primary_object_id(panel.document.selection);
  if (clip == nullptr || !primary) return;
  const ObjectTransformTrack* track = find_object_track(*clip, *primary);
  if (track == nullptr) return;
  // The combos write into this copy, so the document's track stays untouched until the copy is
  // handed over at the end.
  ObjectTransformTrack edited = *track;
  ImGui::TextUnformatted(tr(panel.localizer, "timeline-behavior").c_str());
  ImGui::TextUnformatted(tr(panel.localizer, "timeline-behavior-help").c_str());
  if (ImGui::BeginTable("timeline_behaviors", 3)) {
    ImGui::TableNextRow();
    // The heading row starts at column 1, leaving the space above the channel names empty.
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(tr(panel.localizer, "timeline-pre").c_str());
    ImGui::TableSetColumnIndex(2);
    ImGui::TextUnformatted(tr(panel.localizer, "timeline-post").c_str());
    for (std::uint8_t channel = 0; channel < 3; ++channel) {
      // A reference into the copied track, so assigning pre or post below changes the copy
      // directly.
      AnimationChannelBehavior& behavior = channel_behavior(edited, static_cast<TransformChannel>(channel));
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::TextUnformatted(tr(panel.localizer, kChannelLabels[channel]).c_str());
      // The channel number makes the IDs unique within the table: "##0pre", "##0post", "##1pre"
      // and so on.
      const std::string pre_id = "##" + std::to_string(channel) + "pre";
      const std::string post_id = "##" + std::to_string(channel) + "post";
      ImGui::TableSetColumnIndex(1);
      if (const auto picked = show_choice_combo(panel.localizer, pre_id.c_str(), 110.0f,
                                                static_cast<std::uint8_t>(behavior.pre), kBehaviorLabels)) {
        behavior.pre = static_cast<ChannelBehaviorMode>(*picked);
      }
      ImGui::TableSetColumnIndex(2);
      if (const auto picked = show_choice_combo(panel.localizer, post_id.c_str(), 110.0f,
                                                static_cast<std::uint8_t>(behavior.post), kBehaviorLabels)) {
        behavior.post = static_cast<ChannelBehaviorMode>(*picked);
      }
    }
    ImGui::EndTable();
  }
  // Runs each frame the editor is drawn, with an unchanged copy when nothing was picked.
  set_object_track(timeline, panel, edited);
}

}  // namespace rulka::ui
