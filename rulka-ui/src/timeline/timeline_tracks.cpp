// Transport row and channel tracks.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "rulka/core/animation/animation_model.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/repaint.hpp"
#include "rulka/ui/timeline/timeline_panel.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"
#include "rulka/ui/widgets/messages.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "timeline/timeline_parts.hpp"

namespace rulka::ui {

namespace {

// Indexed, like the labels below, by the numeric value of TransformChannel, so both lists must
// keep the order of that enum.
constexpr ImU32 kChannelColors[3] = {IM_COL32(0, 122, 255, 255), IM_COL32(255, 149, 0, 255),
                                     IM_COL32(52, 199, 89, 255)};
constexpr const char* kTrackChannelLabels[3] = {"timeline-position", "timeline-rotation", "timeline-scale"};
constexpr float kTrackHeight = 14.0f;
constexpr float kKeyHalf = 4.5f;
constexpr float kKeyHit = 6.0f;  // half of the 12 px interaction square

// Frame 30 of 120 on a 400 px track lies 100 px from its left edge. The lower limit of 1 prevents
// a division by zero for an empty clip.
float frame_x(float x0, float width, std::int32_t frame, std::int32_t duration) {
  return x0 + width * static_cast<float>(frame) / static_cast<float>(std::max(1, duration));
}

// The key the context menu was opened on, kept in the track's storage.
void store_menu_key(const Uuid& key) {
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  for (int part = 0; part < 4; ++part) {
    std::int32_t word = 0;
    // Lowest byte first: the bytes 01 02 03 04 become the word 0x04030201.
    for (int byte = 0; byte < 4; ++byte) word |= std::int32_t{key.bytes[part * 4 + byte]} << (8 * byte);
    storage.SetInt(ImGui::GetID(part == 0   ? "menu_key0"
                                : part == 1 ? "menu_key1"
                                : part == 2 ? "menu_key2"
                                            : "menu_key3"),
                   word);
  }
}

Uuid stored_menu_key() {
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  Uuid key;
  for (int part = 0; part < 4; ++part) {
    // Unsigned, so that the shifts below bring in zeros even when the top bit is set.
    const auto word = static_cast<std::uint32_t>(storage.GetInt(ImGui::GetID(part == 0   ? "menu_key0"
                                                                             : part == 1 ? "menu_key1"
                                                                             : part == 2 ? "menu_key2"
                                                                                         : "menu_key3"),
                                                                0));
    for (int byte = 0; byte < 4; ++byte) key.bytes[part * 4 + byte] = static_cast<std::uint8_t>(word >> (8 * byte));
  }
  return key;
}

void show_key_context_menu(TimelineState& timeline, const PanelContext& panel, const TransformAnimationClip& clip,
                           TransformChannel channel) {
  if (!ImGui::BeginPopup("timeline_key_context")) return;
  const Uuid key = stored_menu_key();
  std::optional<std::int32_t> frame;
  for (const ObjectTransformTrack& candidate : clip.tracks) {
    for (const VectorKeyframe& entry : channel_keys(candidate, channel)) {
      if (entry.id == key) frame = entry.frame;
    }
  }
  if (ImGui::Selectable((tr(panel.localizer, "timeline-select-key") + "##select_key").c_str())) {
    timeline.selected_keys = IdSet{key};
    if (frame) timeline.current_frame = *frame;
  }
  const bool selected = timeline.selected_keys.contains(key);
  const std::string toggle = tr(panel.localizer, selected ? "timeline-remove-selection" : "timeline-add-selection");
  if (ImGui::Selectable((toggle + "##toggle_key").c_str())) {
    if (selected) {
      timeline.selected_keys.erase(key);
    } else {
      timeline.selected_keys.insert(key);
    }
  }
  ImGui::EndPopup();
}

}  // namespace

void show_timeline_transport(TimelineState& timeline, const PanelContext& panel,
                             const std::vector<std::int32_t>& key_frames, std::int32_t duration) {
  struct Button {
    const char* glyph;
    const char* hover;
    TransportButton action;
  };
  const Button buttons[] = {
      {"\uE5A4", "timeline-first", TransportButton::first},
      {"\uE132", "timeline-prev-key", TransportButton::previous_key},
      {"\uE6A8", "timeline-prev-frame", TransportButton::previous_frame},
      {timeline.playing ? "\uE39E" : "\uE3D0", timeline.playing ? "timeline-pause" : "timeline-play",
       TransportButton::play_pause},
      {"\uE46C", "timeline-stop", TransportButton::stop},
      {"\uE6A6", "timeline-next-frame", TransportButton::next_frame},
      {"\uE130", "timeline-next-key", TransportButton::next_key},
      {"\uE5A6", "timeline-last", TransportButton::last},
  };
  for (const Button& button : buttons) {
    // The action identifies the button, because the play/pause button changes its glyph and hover
    // text with the playing state.
    ImGui::PushID(static_cast<int>(button.action));
    if (add_timeline_icon_button(button.glyph, tr(panel.localizer, button.hover), false).clicked) {
      press_transport(timeline, button.action, key_frames, duration);
      // Asks for a repaint right away, since playback moves on only when the interface runs again.
      if (button.action == TransportButton::play_pause) request_repaint(*ImGui::GetCurrentContext());
    }
    ImGui::PopID();
    // Keeps the row on one line, with a wider gap after the last button to set off the frame
    // summary.
    ImGui::SameLine(0.0f, button.action == TransportButton::last ? 8.0f : 2.0f);
  }
  // The text goes through "%s", so a percent sign in a translation is not read as a format.
  ImGui::TextColored(
      ImGui::ColorConvertU32ToFloat4(kMutedColor), "%s",
      format_message_args2(panel.localizer, "timeline-frame-summary", {"frame", std::to_string(timeline.current_frame)},
                           {"end", std::to_string(duration)})
          .c_str());
  ImGui::SameLine();
  // 64-bit so that a clip of up to 2^31 - 1 frames keeps its whole range.
  std::int64_t frame = timeline.current_frame;
  const std::int64_t low = 0;
  // SliderScalar reads value and limits through untyped pointers, so all three must be 64-bit to
  // match the data type passed to it. A negative duration leaves only frame 0.
  const std::int64_t high = std::max(0, duration);
  const bool changed = show_with_help("timeline-timelineScrubber", [&] {
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 20.0f));
    const bool moved = ImGui::SliderScalar("##timeline_frame", ImGuiDataType_S64, &frame, &low, &high, "%lld",
                                           ImGuiSliderFlags_AlwaysClamp);
    return attach_hover_help_text(last_item_response(false, moved), tr(panel.localizer, "timeline-frame")).changed;
  });
  if (changed) {
    // Both limits come from 32-bit values, so the clamped frame fits the cast.
    timeline.current_frame = static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, low, high));
    timeline.playing = false;
  }
}

// Draws the track and handles its input in one pass, in an order that matters: keys, context menu,
// the track's own button, then the current frame line. Edits go out as requests, while the frame
// and key selection change in `timeline` at once.
ScreenRect show_channel_track(TimelineState& timeline, const PanelContext& panel, TransformChannel channel,
                              const TransformAnimationClip& clip, const Uuid& primary) {
  const auto index = static_cast<std::size_t>(channel);
  // The three tracks use the same widget names, such as "##track", and this scope keeps their ids
  // apart.
  ImGui::PushID(static_cast<int>(index));
  ImGuiContext& context = *ImGui::GetCurrentContext();
  const ImGuiIO& io = ImGui::GetIO();
  ImDrawList& draw_list = *ImGui::GetWindowDrawList();

  // Label slot, 54 x 14, at 11 px.
  const std::string label = tr(panel.localizer, kTrackChannelLabels[index]);
  ImGui::Dummy(ImVec2(54.0f, kTrackHeight));
  const ImVec2 label_min = ImGui::GetItemRectMin();
  draw_list.AddText(ImGui::GetFont(), 11.0f, ImVec2(label_min.x, label_min.y + 1.0f), kMutedColor, label.data(),
                    label.data() + label.size());
  ImGui::SameLine();

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // ImGui does not accept an invisible button of zero width, so a very narrow panel still gets 1
  // px.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float x0 = origin.x, x1 = origin.x + width;
  const float y0 = origin.y, y1 = origin.y + kTrackHeight;
  const float cy = (y0 + y1) * 0.5f;
  const std::int32_t duration = clip.duration_frames;
  const ImVec2 mouse = io.MousePos;
  // The vertical test is the same for every key of the row, so it is made once, before the loop.
  const bool pointer_on_row = mouse.y >= cy - kKeyHit && mouse.y <= cy + kKeyHit;

  draw_list.AddLine(ImVec2(x0, cy), ImVec2(x1, cy), IM_COL32(255, 255, 255, 41), 2.0f);

  // Keys first: the earlier item wins the pointer over the track beneath.
  bool key_interaction = false;
  // Read before the loop, because submitting a key's button can change the active item partway
  // through.
  const ImGuiID active_id = ImGui::GetActiveID();
  const ObjectTransformTrack* track = find_object_track(clip, primary);
  if (track != nullptr) {
    const std::vector<VectorKeyframe>& keys = channel_keys(*track, channel);
    const bool dragging = timeline.key_drag.has_value();
    for (const VectorKeyframe& key : keys) {
      const float x = frame_x(x0, width, key.frame, duration);
      const bool selected = timeline.selected_keys.contains(key.id);
      // Drawn before the checks that skip a key, so keys that take no input this time are still
      // visible.
      draw_list.AddQuadFilled(ImVec2(x, cy - kKeyHalf), ImVec2(x + kKeyHalf, cy), ImVec2(x, cy + kKeyHalf),
                              ImVec2(x - kKeyHalf, cy), selected ? IM_COL32_WHITE : kChannelColors[index]);
      // Only keys under the pointer, or the one being dragged, take part in
      // interaction: a track may hold thousands of keys.
      const bool grabbed = dragging && timeline.key_drag->grabbed_key == key.id;
      const bool hit = pointer_on_row && std::abs(mouse.x - x) <= kKeyHit;
      // With no active item, a key away from the pointer is dismissed here without the cost of
      // computing its id.
      if (!grabbed && !hit && active_id == 0) continue;
      push_uuid_id(key.id);
      // A key pressed earlier must go on being submitted even when the pointer has left it; ImGui
      // drops an active item that is not submitted, and the press would be lost. The id has to be
      // computed inside the key's own scope to match.
      const bool pressed = active_id != 0 && active_id == ImGui::GetID("##key");
      if (!grabbed && !hit && !pressed) {
        ImGui::PopID();
        continue;
      }
      ImGui::SetCursorScreenPos(ImVec2(x - kKeyHit, cy - kKeyHit));
      const bool released =
          ImGui::InvisibleButton("##key", ImVec2(2.0f * kKeyHit, 2.0f * kKeyHit),
                                 ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
      // These queries refer to the last submitted item, so they come directly after the button,
      // before any help widget can take its place.
      const bool active = ImGui::IsItemActive();
      const bool hovered = ImGui::IsItemHovered();  // not while the track is being scrubbed
      const bool deactivated = ImGui::IsItemDeactivated();
      const bool right_click = ImGui::IsItemClicked(ImGuiMouseButton_Right);
      ItemResponse response = last_item_response(released);
      ImGui::PopID();
      if (response.hovered) {
        response =
            attach_hover_help(response, format_message_args2(panel.localizer, "timeline-key-help", {"channel", label},
                                                             {"frame", std::to_string(key.frame)}));
      }
      response = mark_help_target(context, response, "timeline-timelineKey");
      // Collected over all the keys, because one that is hovered or held must keep the track below
      // from scrubbing.
      key_interaction |= hovered || active;
      if (!response.enabled) continue;
      const float threshold = io.MouseDragThreshold;
      // ImGui keeps the greatest distance since the press, squared, for the left button. With a
      // threshold of 6 px the limit is 36, and a pointer that went 10 px away and came back still
      // does not count as a click.
      const bool moved = io.MouseDragMaxDistanceSqr[0] >= threshold * threshold;
      // The button accepts both mouse buttons, so releasing the right one has to be kept from
      // selecting the key as a left click does.
      if (response.clicked && !moved && !ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
        timeline.current_frame = key.frame;
        timeline.playing = false;
        timeline.selected_keys = IdSet{key.id};
      }
      if (right_click && response.enabled && !is_help_mode_on(context)) {
        store_menu_key(key.id);
        // Opened after the key's PopID, in the channel's scope, because show_key_context_menu
        // looks up the popup name in that same scope.
        ImGui::OpenPopup("timeline_key_context");
      }
      // IsMouseDragging turns true only beyond the drag threshold, so a slightly shaky click does
      // not start a drag.
      if (active && ImGui::IsMouseDown(ImGuiMouseButton_Left) && ImGui::IsMouseDragging(ImGuiMouseButton_Left) &&
          !timeline.key_drag) {
        begin_key_drag(timeline, panel, key.id, key.frame);
      }
      // Not an alternative to the block above: the pass that begins a drag also applies its first
      // offset.
      if (active && timeline.key_drag && timeline.key_drag->grabbed_key == key.id) {
        // A threshold of 0 gives the full distance from the press point, which is the total that
        // update_key_drag expects.
        update_key_drag(timeline, panel.requests, ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0.0f).x, width);
      }
      if (deactivated && timeline.key_drag && timeline.key_drag->grabbed_key == key.id)
        end_key_drag(timeline, panel.requests);
    }
  }
  show_key_context_menu(timeline, panel, clip, channel);

  // The track: a click or drag scrubs unless a key has the pointer.
  ImGui::SetCursorScreenPos(origin);
  (void)ImGui::InvisibleButton("##track", ImVec2(width, kTrackHeight));
  const ItemResponse track_response = mark_help_target(context, last_item_response(false), "timeline-timelineScrubber");
  if (ImGui::IsItemActive() && track_response.enabled && !key_interaction && !timeline.key_drag &&
      !is_help_mode_on(context)) {
    const std::int32_t frame = frame_at_track_position(mouse.x, x0, width, duration);
    // Holding the pointer still changes nothing, but a press on the current frame during playback
    // still stops it.
    if (frame != timeline.current_frame || timeline.playing) {
      timeline.current_frame = frame;
      timeline.playing = false;
    }
  }

  // Comes after the input handling, so the line shows a frame just set by a click, drag or scrub,
  // and lies on top of the keys.
  const float xp = frame_x(x0, width, timeline.current_frame, duration);
  draw_list.AddLine(ImVec2(xp, y0 - 1.0f), ImVec2(xp, y1 + 1.0f), kAccentColor, 1.5f);
  ImGui::PopID();
  // Covers the track alone, without the label, so its left and right edges correspond to frame 0
  // and the duration.
  return ScreenRect{ImVec2(x0, y0), ImVec2(x1, y1)};
}

}  // namespace rulka::ui
