#pragma once
// The actions panel: the commands the selection allows, in two groups, as
// rich rows (full layout) or large buttons (names and icons layouts). A row
// reports its command; the caller runs it after the list is drawn.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "rulka/core/command/command_table.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/ui_state.hpp"

namespace rulka::ui {

inline constexpr std::uint8_t kNoActionClicked = 255;

struct ActionGroups {
  std::vector<const CommandDescriptor*> transform_select;
  std::vector<const CommandDescriptor*> mesh_edit;
};

// Keeps the commands listed in actions, without the symmetrize, material,
// UV, create and rotate-90 commands.
std::vector<const CommandDescriptor*> filter_action_commands(const std::vector<const CommandDescriptor*>& available);
ActionGroups split_action_groups(const std::vector<const CommandDescriptor*>& commands);
// Whether a click on the command's row may run it (resize, rotate, smart
// poly and the material commands never act from this panel).
bool action_may_act(std::uint8_t id);
// Opaque tint of a command's icon.
ImU32 action_tint(std::uint8_t id);

// One group: title, then one row per command; the clicked command or 255.
std::uint8_t show_action_group(std::string_view title_id, const std::vector<const CommandDescriptor*>& commands,
                               std::uint8_t active_tool, const Localizer& localizer);
// The full layout. `footer` draws the active tool's footer between the groups.
void show_actions_full(UiState& ui, const std::function<void()>& footer);
// Names (`names` true) or icons layout; writes the clicked command or 255.
void show_actions_compact(const ActionGroups& groups, bool names, std::uint8_t active_tool, const Localizer& localizer,
                          std::uint8_t& clicked);

}  // namespace rulka::ui
