#pragma once
// The menu bar (File, Edit, Interface, Mode, Actions, Grid), the import and
// export popup's content and the SVG import hand-over. Menus own no state:
// entries change the records they are handed at once, run a document command, or leave a
// request for the shell (a file command, an import or export code).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/core/document/document.hpp"
#include "rulka/ui/state/file_command.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/requests.hpp"
#include "rulka/ui/state/shell_requests.hpp"

namespace rulka {
struct Localizer;
struct SvgSolid;
}  // namespace rulka

namespace rulka::ui {

struct UiState;

void show_menu_bar(UiState& ui);

// The recent projects, newest first, each opening its file; then Clear.
void show_recent_menu(const std::vector<std::filesystem::path>& recent, ShellRequests& shell,
                      const Localizer& localizer);
// Each row asks the shell for its import or export code.
void show_import_export_popup(ShellRequests& shell, const Localizer& localizer);

// Every command of the table, enabled as the document's selection allows;
// in help mode the Collapse entry stays clickable so it can show its help.
void show_actions_menu(const PanelContext& panel, bool help_mode);

// Commands listed in the Actions menu but never enabled there.
bool action_always_disabled(CommandId id);

// The undo and redo buttons, left to right, each naming its step.
void show_history_controls(const Document& document, RequestQueue& requests, bool help_mode,
                           const Localizer& localizer);
// Hover texts of the undo and redo buttons: the step's name, or the plain
// undo / redo text.
std::string undo_step_text(const Document& document, const Localizer& localizer);
std::string redo_step_text(const Document& document, const Localizer& localizer);

// A chosen and read SVG file waits for its options dialog.
void set_svg_import_source(UiState& ui, std::string file_name, std::string file_stem,
                           std::vector<std::uint8_t> contents);

}  // namespace rulka::ui
