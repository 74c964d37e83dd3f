/*
 * Draws controls as they appear inside help: each body opens an InertRegion, then submits the same
 * kind of widget as the live control, so it can be looked at but not operated. The bodies keep the
 * signatures of working controls, with values by reference and a result that tells of a change.
 * Helpers here also turn interpolation numbers and clip ids into the text shown for them.
 */
#include "rulka/ui/widgets/help_bodies.hpp"

#include <imgui.h>

#include <algorithm>

#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/shown_text.hpp"
#include "rulka/ui/widgets/messages.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "widgets/sidebar_controls.hpp"

namespace rulka::ui {
namespace {

// Indexed by the interpolation number, so the order here must follow those numbers.
constexpr std::array<std::string_view, 5> kInterpolationMessages{
    "timeline-stepped", "timeline-linear", "timeline-ease-in", "timeline-ease-out", "timeline-ease-in-out"};

void text(const std::string& value) { ImGui::TextUnformatted(value.data(), value.data() + value.size()); }

// A selectable whose text is drawn by us: names may hold "%" or "##".
bool named_selectable(const std::string& whole_name, bool selected) {
  // The label passed to Selectable is only an id. The name is painted over the row afterwards,
  // centred on its height, so nothing in it is read as an id or a format.
  const std::string name = shown_text(whole_name);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::Selectable("##option", selected);
  const float y = at.y + (ImGui::GetItemRectSize().y - ImGui::GetFontSize()) * 0.5f;
  ImGui::GetWindowDrawList()->AddText(ImVec2(at.x, y), ImGui::GetColorU32(ImGuiCol_Text), name.data(),
                                      name.data() + name.size());
  return clicked;
}

}  // namespace

bool help_mode_now() { return is_help_mode_on(*ImGui::GetCurrentContext()); }

// Input is off for as long as the object lives. As a scope object it also ends the region on early
// returns, such as the one in clip_picker_help_body.
InertRegion::InertRegion() {
  ImGui::BeginDisabled(true);
  ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
}

// Undone in the reverse order of the constructor; ImGui keeps the two on separate stacks and
// expects both balanced.
InertRegion::~InertRegion() {
  ImGui::PopStyleVar();
  ImGui::EndDisabled();
}

bool light_color_help_body(const Localizer& localizer, std::array<std::uint8_t, 4>& color) {
  const InertRegion inert;
  return show_color_row(localizer, color);
}

bool scene_slider_help_body(const Localizer& localizer, std::string_view key, float& value, float minimum,
                            float maximum) {
  const InertRegion inert;
  text(tr(localizer, "scene-node-" + std::string(key)));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1.0f);
  const std::string id = "##scene-node-" + std::string(key);
  return ImGui::SliderFloat(id.c_str(), &value, minimum, maximum, "%.3f", ImGuiSliderFlags_AlwaysClamp);
}

// A number past the table falls back to the first entry: 7 gives "timeline-stepped", 1 gives
// "timeline-linear".
std::string_view interpolation_message(std::uint8_t interpolation) {
  return kInterpolationMessages[interpolation < kInterpolationMessages.size() ? interpolation : 0];
}

bool interpolation_combo_help_body(const Localizer& localizer, const char* id, std::uint8_t& interpolation) {
  const InertRegion inert;
  const std::uint8_t before = interpolation;
  ImGui::SetNextItemWidth(124.0f);
  if (ImGui::BeginCombo(id, tr(localizer, interpolation_message(interpolation)).c_str())) {
    for (std::uint8_t i = 0; i < kInterpolationMessages.size(); ++i) {
      // The index as id keeps two entries apart even if a language translates them alike.
      ImGui::PushID(i);
      if (ImGui::Selectable(tr(localizer, kInterpolationMessages[i]).c_str(), i == interpolation)) interpolation = i;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  // Choosing the entry that was already set is not a change.
  return interpolation != before;
}

// A target id that matches none of the clips reads the same as having no target: both give the
// "timeline-no-clip" text.
std::string clip_picker_text(const Localizer& localizer, std::span<const TransformAnimationClip> clips,
                             const std::optional<Uuid>& target_clip) {
  if (target_clip) {
    for (const TransformAnimationClip& clip : clips) {
      if (clip.id == *target_clip) return shown_text(clip.name);
    }
  }
  return tr(localizer, "timeline-no-clip");
}

// The result has two levels. An empty outer optional means nothing was picked; a set outer one
// with an empty inner one means "no clip" was picked.
std::optional<std::optional<Uuid>> clip_picker_help_body(const Localizer& localizer,
                                                         std::span<const TransformAnimationClip> clips,
                                                         const std::optional<Uuid>& target_clip) {
  const InertRegion inert;
  const std::string shown = clip_picker_text(localizer, clips, target_clip);
  ImGui::SetNextItemWidth(120.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The preview stays empty and the name is painted below instead, so a "##" inside it is shown
  // too.
  const bool open = ImGui::BeginCombo("##timeline_clip", "");
  {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Clips the name one frame height before the right edge, where the combo's square arrow button
    // sits.
    const ImVec4 clip(at.x, at.y, ImGui::GetItemRectMax().x - ImGui::GetFrameHeight(), ImGui::GetItemRectMax().y);
    ImGui::GetWindowDrawList()->AddText(
        ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(at.x + style.FramePadding.x, at.y + style.FramePadding.y),
        ImGui::GetColorU32(ImGuiCol_Text), shown.data(), shown.data() + shown.size(), 0.0f, &clip);
  }
  if (!open) return std::nullopt;
  std::optional<std::optional<Uuid>> picked;
  ImGui::PushID("no-clip");
  // The inner type is spelled out so that the outer optional becomes set; a plain nullopt would
  // report no choice.
  if (named_selectable(tr(localizer, "timeline-no-clip"), !target_clip)) picked = std::optional<Uuid>{};
  ImGui::PopID();
  for (const TransformAnimationClip& clip : clips) {
    sidebar::push_object_id(clip.id);
    // Each clip is scoped by its own id, because every row uses the same "##option" label and
    // names may repeat.
    if (named_selectable(clip.name, target_clip == clip.id)) picked = clip.id;
    ImGui::PopID();
  }
  ImGui::EndCombo();
  return picked;
}

// With no key frames the answer is true, as nothing contradicts it.
bool every_key_at_frame(std::span<const std::int32_t> key_frames, std::int32_t current_frame) {
  return std::all_of(key_frames.begin(), key_frames.end(), [&](std::int32_t frame) { return frame == current_frame; });
}

void key_frame_nav_help_body(std::span<const std::int32_t> key_frames, std::int32_t current_frame,
                             const std::function<void(bool)>& key_frame_row) {
  const InertRegion inert;
  const bool at_frame = every_key_at_frame(key_frames, current_frame);
  ImGui::BeginGroup();
  // The row can be used only when all keys lie on the current frame, and the same answer is handed
  // to the callback.
  ImGui::BeginDisabled(!at_frame);
  key_frame_row(at_frame);
  ImGui::EndDisabled();
  ImGui::EndGroup();
}

bool timeline_key_xyz_help_body(const Localizer& localizer, std::array<float, 3>& value) {
  const InertRegion inert;
  constexpr std::array<const char*, 3> kAxes{"axis-x", "axis-y", "axis-z"};
  bool changed = false;
  ImGui::BeginGroup();
  for (std::size_t axis = 0; axis < kAxes.size(); ++axis) {
    ImGui::PushID(static_cast<int>(axis));
    text(tr(localizer, kAxes[axis]));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(64.0f);
    // Equal limits of 0 mean no limits to DragFloat. The shared "##value" label is kept unique by
    // the axis index pushed above.
    changed |= ImGui::DragFloat("##value", &value[axis], 0.01f, 0.0f, 0.0f, "%.3f");
    ImGui::PopID();
    if (axis + 1 < kAxes.size()) ImGui::SameLine();
  }
  ImGui::EndGroup();
  return changed;
}

bool brush_size_help_body(float& size) {
  const InertRegion inert;
  // At least one pixel, since ImGui reads a zero or negative item width as something other than a
  // size.
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  return ImGui::SliderFloat("##paint-brush-size", &size, 1.0f, 128.0f, "", ImGuiSliderFlags_AlwaysClamp);
}

// The help is attached between the checkbox and its title, while the checkbox is still the last
// item; moving it below the text would tie it to the title.
bool path_preview_toggle_help_body(const Localizer& localizer, bool& preview, bool enabled) {
  const InertRegion inert;
  ImGui::BeginDisabled(!enabled);
  const bool changed = add_checkbox("##trace_preview", &preview);
  (void)attach_hover_help(last_item_response(changed, changed), tr(localizer, "trace-preview-help"));
  ImGui::SameLine();
  text(tr(localizer, "trace-preview-title"));
  ImGui::EndDisabled();
  return changed;
}

// The frame is edited as a 64-bit copy and written back only on a change, which also stops
// playback.
bool timeline_scrubber_help_body(const Localizer& localizer, std::int32_t& frame, std::int32_t highest, bool& playing) {
  const InertRegion inert;
  std::int64_t value = frame;
  const std::int64_t low = 0;
  // A negative highest gives the range 0 to 0. Both bounds come from 32-bit values, so the clamped
  // result fits back into frame.
  const std::int64_t high = std::max(0, highest);
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 20.0f));
  const bool changed =
      ImGui::SliderScalar("##timeline_frame", ImGuiDataType_S64, &value, &low, &high, "", ImGuiSliderFlags_AlwaysClamp);
  (void)attach_hover_help_text(last_item_response(false, changed), tr(localizer, "timeline-frame"));
  if (changed) {
    frame = static_cast<std::int32_t>(std::clamp(value, low, high));
    playing = false;
  }
  return changed;
}

void csg_subtract_help_body(UiState& ui) {
  const InertRegion inert;
  show_csg_preview_status(ui);
}

}  // namespace rulka::ui
