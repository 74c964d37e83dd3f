/*
 * Binds toolbar texts to their message ids and argument names, which must match the placeholders
 * in the translations; the formatting itself is left to format_message_args2.
 */
#include "rulka/ui/widgets/messages_toolbar.hpp"

#include "rulka/ui/widgets/messages.hpp"

namespace rulka::ui {

std::string tr_grid_rotate_axis(const Localizer& localizer, std::string_view axis, std::string_view angle) {
  return format_message_args2(localizer, "grid-rotate-axis", {"axis", axis}, {"angle", angle});
}

std::string tr_toolbar_grid_summary(const Localizer& localizer, std::uint32_t subdivision, std::string_view angle) {
  return format_message_args2(localizer, "toolbar-grid-summary", {"subdivision", subdivision}, {"angle", angle});
}

// name_id is itself a message id, translated first and then inserted as the name.
std::string tr_primitive_create_summary(const Localizer& localizer, std::string_view name_id, std::uint16_t segments) {
  return format_message_args2(localizer, "primitive-create-summary", {"name", tr(localizer, name_id)},
                              {"segments", segments});
}

}  // namespace rulka::ui
