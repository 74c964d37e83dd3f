#pragma once
// The actions panel: the commands the selection allows, in two groups, as
// rich rows (full layout) or large buttons (names and icons layouts). A row
// reports its command; the caller runs it after the list is drawn.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/core/command/command_table.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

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
bool action_may_act(CommandId id);
// Opaque tint of a command's icon.
ImU32 action_tint(CommandId id);

// One group: title, then one row per command; the clicked command.
std::optional<CommandId> show_action_group(std::string_view title_id,
                                           const std::vector<const CommandDescriptor*>& commands, CommandId active_tool,
                                           const Localizer& localizer);
// The full layout of the `available` commands (available_commands), with
// the CSG preview switch (in `view`) and the last boolean panel message.
// `footer` draws the active tool's footer between the groups.
void show_actions_full(const std::vector<const CommandDescriptor*>& available, ViewState& view,
                       const std::optional<std::string>& boolean_panel_message, const PanelContext& panel,
                       const std::function<void()>& footer);
// Names (`names` true) or icons layout; writes the clicked command.
void show_actions_compact(const ActionGroups& groups, bool names, CommandId active_tool, const Localizer& localizer,
                          std::optional<CommandId>& clicked);

}  // namespace rulka::ui
