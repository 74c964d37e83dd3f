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

}  // namespace rulka::ui
