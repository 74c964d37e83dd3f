#pragma once
// Help-mode copies of small controls of the sidebar, the timeline, the paint
// HUD and the renderer options. A caller wraps the control in
// `section_with_help` and, while help mode is on, draws it through its body
// here: the body disables its region without fading it (disabled opacity 1)
// and then draws the same control, so it looks as usual but only the
// section's help target reacts. Every body takes what its control takes and
// returns what it returns; since the region is disabled, a changed flag is
// always false in help mode.
//
//   const bool changed = show_with_help_body(
//       "scene-light", [&] { return show_color_row(localizer, color); },
//       [&] { return light_color_help_body(localizer, color); });
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/core/document/animation.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/scene_queries.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"

struct ImGuiContext;

namespace rulka::ui {

bool help_mode_now();

// The wrapped control: `plain` outside help mode, `help` (one of the bodies
// below) inside the section's single help target in help mode.
template <class Plain, class Help>
auto show_with_help_body(std::string_view topic, Plain&& plain, Help&& help) {
  const bool help_mode = help_mode_now();
  return section_with_help(topic, [&] { return help_mode ? help() : plain(); });
}

// Disables the region for its lifetime and keeps its colours.
class InertRegion {
 public:
  InertRegion();
  ~InertRegion();
  InertRegion(const InertRegion&) = delete;
  InertRegion& operator=(const InertRegion&) = delete;
};

// "paint-color" colour row (sRGB, premultiplied alpha).
bool light_color_help_body(const Localizer& localizer, std::array<std::uint8_t, 4>& color);

// Label "scene-node-<key>" and a slider over [minimum, maximum].
bool scene_slider_help_body(const Localizer& localizer, std::string_view key, float& value, float minimum,
                            float maximum);

// The message of an interpolation byte (0 stepped .. 4 ease in-out); an
// unknown byte reads as stepped.
std::string_view interpolation_message(std::uint8_t interpolation);
// Combo `id`, 124 wide, closed text the current interpolation.
bool interpolation_combo_help_body(const Localizer& localizer, const char* id, std::uint8_t& interpolation);

// The picker's closed text: the target clip's name when that clip exists,
// else "timeline-no-clip".
std::string clip_picker_text(const Localizer& localizer, std::span<const TransformAnimationClip> clips,
                             const std::optional<Uuid>& target_clip);
// Combo "timeline_clip", 120 wide, listing "timeline-no-clip" and the clips;
// the choice made this frame (none: nothing chosen).
std::optional<std::optional<Uuid>> clip_picker_help_body(const Localizer& localizer,
                                                         std::span<const TransformAnimationClip> clips,
                                                         const std::optional<Uuid>& target_clip);

// Whether every key frame is `current_frame`; true for no keys.
bool every_key_at_frame(std::span<const std::int32_t> key_frames, std::int32_t current_frame);
// Hands that flag to the timeline's key frame row, drawn in a row that is
// enabled only when the flag is true.
void key_frame_nav_help_body(std::span<const std::int32_t> key_frames, std::int32_t current_frame,
                             const std::function<void(bool)>& key_frame_row);

// "axis-x", "axis-y", "axis-z", each with a drag value (speed 0.01).
bool timeline_key_xyz_help_body(const Localizer& localizer, std::array<float, 3>& value);

// Slider 1..128, whole numbers, no value box.
bool brush_size_help_body(float& size);

// Checkbox "trace-preview-title", enabled only when `enabled`; hover text
// "trace-preview-help".
bool path_preview_toggle_help_body(const Localizer& localizer, bool& preview, bool enabled);

// Frame slider 0..highest without a value box, hover help "timeline-frame";
// a change stops playback.
bool timeline_scrubber_help_body(const Localizer& localizer, std::int32_t& frame, std::int32_t highest, bool& playing);

// The CSG preview status of the actions panel.
void csg_subtract_help_body(UiState& ui);

}  // namespace rulka::ui
