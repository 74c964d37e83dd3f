#pragma once
// The help wrapper of a whole section or row. Outside help mode it draws the
// body as it is. In help mode it draws the same body inert but with its
// normal colours (the region disabled, its disabled opacity 1), and the
// whole rectangle of the section becomes one help target for `topic`.
//
//   section_with_help("paintUVTools", [&] { show_uv_panel(ui); });
#include <functional>
#include <string_view>

namespace rulka::ui {

void section_with_help(std::string_view topic, const std::function<void()> &body);

}  // namespace rulka::ui
