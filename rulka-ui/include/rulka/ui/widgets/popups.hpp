#pragma once
// The framed popup that thirteen buttons of the interface open: attached
// below its button, toggled by that button, closed by a click outside, its
// contents fading in over 0.12 s (ease_out_quad). Nothing opens in help
// mode. The open state is ImGui's popup memory; the fade progress lives in
// the window's ImGuiStorage under the popup id combined with
// "opening_animation".
//
//   const ItemResponse button = add_icon_button(56, tr(ui.localizer, "viewport-renderer-options"));
//   show_renderer_options_popup(button, [&] { show_renderer_options_scroll(areas, available); });
#include <cmath>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "rulka/ui/base/help_targets.hpp"

struct ImGuiStyle;

namespace rulka::ui {

inline constexpr double kPopupOpeningSeconds = 0.12;

// x (2 - x): 0 -> 0, 0.5 -> 0.75, 1 -> 1.
constexpr float ease_out_quad(float x) { return x * (2.0f - x); }

// The linear opening progress of one popup.
struct PopupFade {
  float linear = 0.0f;     // 0 closed .. 1 open
  double last_time = 0.0;  // input time of the last step
  bool stepped = false;
};
// Moves the progress towards `open` at 1 / 0.12 per second of input time (at
// once with animations off) and returns ease_out_quad of it.
float step_popup_fade(PopupFade& fade, double now, bool open, bool animations);

// Where a popup of `height` opened by a button spanning [button_top,
// button_bottom] puts its top: `gap` below the button, or above it when it
// would run off the bottom of a screen `screen_height` tall, or else as low
// as its top stays on the screen.
float popup_top(float button_top, float button_bottom, float height, float gap, float screen_height);

namespace detail {

// Decides open or closed for this frame and begins the popup window with
// its look; true when the contents are to be drawn (then end_popup follows).
// `opacity` receives the contents' opacity.
bool begin_animated_popup(std::string_view popup_id, float width, const ItemResponse& button, float& opacity);
void end_animated_popup();
// Pushes the contents' opacity (a non-finite value is ignored).
void push_contents_opacity(float opacity);
void pop_contents_opacity(float opacity);

}  // namespace detail

template <class Contents>
auto show_animated_popup(std::string_view popup_id, float width, const ItemResponse& button, Contents&& contents) {
  using Result = std::invoke_result_t<Contents&>;
  using Answer = std::conditional_t<std::is_void_v<Result>, std::optional<std::monostate>, std::optional<Result>>;
  float opacity = 1.0f;
  if (!detail::begin_animated_popup(popup_id, width, button, opacity)) return Answer{};
  detail::push_contents_opacity(opacity);
  Answer answer;
  if constexpr (std::is_void_v<Result>) {
    contents();
    answer = std::monostate{};
  } else {
    answer = contents();
  }
  detail::pop_contents_opacity(opacity);
  detail::end_animated_popup();
  return answer;
}

// The thirteen instances: popup id and width fixed, contents from the panel
// that opens each.
#define RULKA_ANIMATED_POPUP(name, id, width)                                        \
  template <class Contents>                                                          \
  auto name(const ItemResponse& button, Contents&& contents) {                       \
    return show_animated_popup(id, width, button, std::forward<Contents>(contents)); \
  }
RULKA_ANIMATED_POPUP(show_timeline_rename_popup, "timeline_rename", 242.0f)
RULKA_ANIMATED_POPUP(show_timeline_behavior_popup, "timeline_behavior", 362.0f)
RULKA_ANIMATED_POPUP(show_timeline_settings_popup, "timeline_settings", 242.0f)
RULKA_ANIMATED_POPUP(show_subdivision_settings_popup, "rulka_subdivision_settings", 226.0f)
RULKA_ANIMATED_POPUP(show_interchange_popup, "rulka_import_export", 232.0f)
RULKA_ANIMATED_POPUP(show_preferences_popup, "rulka_preferences", 242.0f)
RULKA_ANIMATED_POPUP(show_renderer_options_popup, "rulka_renderer_options", 320.0f)
RULKA_ANIMATED_POPUP(show_grid_settings_popup, "rulka_grid_settings", 270.0f)
RULKA_ANIMATED_POPUP(show_light_type_popup, "scene-create-light", 180.0f)
RULKA_ANIMATED_POPUP(show_symmetry_popup, "rulka_symmetry_controls", 232.0f)
RULKA_ANIMATED_POPUP(show_face_visibility_popup, "rulka_face_visibility", 214.0f)
RULKA_ANIMATED_POPUP(show_transform_center_popup, "rulka_transform_center", 210.0f)
RULKA_ANIMATED_POPUP(show_axis_space_popup, "rulka_transform_axis_space", 210.0f)
#undef RULKA_ANIMATED_POPUP

// The look the menu bar gives its menus: button padding (2, 0), no frame
// borders, transparent idle buttons, vertical item spacing 5. ImGui has no
// minimum interactive height and no per-menu font size; the menus keep the
// interface font.
void apply_menu_style(ImGuiStyle& style);

}  // namespace rulka::ui
