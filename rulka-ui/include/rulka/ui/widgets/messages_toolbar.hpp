#pragma once
// Captions of the toolbar and its popups: one function per message, each
// passing its arguments by name (numbers as Fluent numbers, texts as text).
#include <cstdint>
#include <string>
#include <string_view>

#include "rulka/localization/localizer.hpp"

namespace rulka::ui {

// "grid-rotate-axis" with `axis` and `angle`, both texts.
std::string tr_grid_rotate_axis(const Localizer& localizer, std::string_view axis, std::string_view angle);

// "toolbar-grid-summary" with `subdivision` as a number and `angle` as text.
std::string tr_toolbar_grid_summary(const Localizer& localizer, std::uint32_t subdivision, std::string_view angle);

// "primitive-create-summary" with `name` = tr(name_id) as text and
// `segments` as a number.
std::string tr_primitive_create_summary(const Localizer& localizer, std::string_view name_id, std::uint16_t segments);

}  // namespace rulka::ui
