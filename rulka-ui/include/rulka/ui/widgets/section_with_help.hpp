#pragma once
// A part of the interface explained as a whole. Outside help mode the body is
// drawn exactly as a plain call would draw it. In help mode the body runs in
// a disabled group (faded once, controls inside not faded again) and one
// target over the group's rectangle asks for the section's topic on a click,
// unless a control inside already asked for its own, more specific topic.
//
//   const bool changed = section_with_help("diffusePathPreview", [&] {
//     return ImGui::Checkbox("Path Tracing", &flag);
//   });
//
// A control explained by its section (`show_with_help`) is the same control
// in help mode too, drawn inert: its region disabled without fading, so it
// looks as usual while only the section's help target reacts, and it reports
// no change.
#include <string_view>
#include <type_traits>
#include <utility>

namespace rulka::ui {

namespace detail {
// Opens the disabled group of a section in help mode; true when help mode is
// on (then end_help_section must follow).
bool begin_help_section(std::string_view topic);
void end_help_section(std::string_view topic);
}  // namespace detail

// Whether help mode is on in the current ImGui context.
bool help_mode_now();

// Disables the region for its lifetime and keeps its colours.
class InertRegion {
 public:
  InertRegion();
  ~InertRegion();
  InertRegion(const InertRegion&) = delete;
  InertRegion& operator=(const InertRegion&) = delete;
};

template <class Body>
auto section_with_help(std::string_view topic, Body&& body) -> std::invoke_result_t<Body&> {
  if (!detail::begin_help_section(topic)) return body();
  if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
    body();
    detail::end_help_section(topic);
  } else {
    auto value = body();
    detail::end_help_section(topic);
    return value;
  }
}

// `control` inside the section of `topic`: as it is outside help mode; in
// help mode drawn inert, its result a default one (nothing changed, nothing
// chosen).
template <class Control>
auto show_with_help(std::string_view topic, Control&& control) -> std::invoke_result_t<Control&> {
  using Result = std::invoke_result_t<Control&>;
  if (!help_mode_now()) return section_with_help(topic, control);
  return section_with_help(topic, [&]() -> Result {
    const InertRegion inert;
    if constexpr (std::is_void_v<Result>) {
      control();
    } else {
      (void)control();
      return Result{};
    }
  });
}

}  // namespace rulka::ui
