#pragma once
// The menu bar (File, Edit, Interface, Mode, Actions, Grid), the import and
// export popup's content and the SVG import hand-over. Menus own no state:
// entries change UiState at once, run a document command, or leave a
// request for the shell (a file command, an import or export code).
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/core/document/document.hpp"
#include "rulka/ui/state/file_command.hpp"
#include "rulka/ui/state/requests.hpp"
#include "rulka/ui/state/shell_requests.hpp"

namespace rulka {
struct Localizer;
struct SvgSolid;
}  // namespace rulka

namespace rulka::ui {

struct UiState;

void show_menu_bar(UiState& ui);
void show_menus(UiState& ui);

void show_file_menu(UiState& ui);
// One File entry raising `command`; "Ctrl+" + key text as its shortcut.
void add_file_menu_item(UiState& ui, std::string_view message_id, std::string_view key_text, FileCommand command,
                        bool enabled);
void show_recent_menu(UiState& ui);
std::optional<InterchangeRequest> show_export_submenu(const Localizer& localizer);
void show_import_export_popup(UiState& ui);

// Whether undo or redo ran, which may have brought back another selection
// mode.
void show_edit_menu(const Document& document, RequestQueue& requests, const Localizer& localizer);
void show_interface_menu(bool& animated_buttons, bool& viewport_info, bool& video_feedback, const Localizer& localizer);
void show_mode_menu(UiState& ui);
void show_actions_menu(UiState& ui);
void show_grid_menu(std::uint32_t& grid_subdivisions, const Localizer& localizer);

// Commands listed in the Actions menu but never enabled there.
bool action_always_disabled(CommandId id);

// The undo and redo buttons and the history indicator, left to right;
// whether undo or redo ran.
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
