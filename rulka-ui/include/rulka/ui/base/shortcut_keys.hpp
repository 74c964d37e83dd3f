#pragma once
// Which keys run which commands, and so which shortcut texts the interface
// shows. The shortcut stage (shell/shortcuts.hpp) dispatches from these
// tables, and the menus, the actions list and the help window show a
// command's shortcut text only when a key here reaches that command.
//
// The command table keeps texts for keys that nothing binds (U beside
// Push/Pull, C beside the knife, ":" beside Edge Slide, D beside Duplicate
// and more): they are labels of the table only, and showing them would
// promise keys that do nothing.
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "rulka/core/command/command_table.hpp"
#include "rulka/ui/base/frame_keys.hpp"

namespace rulka::ui {

struct CommandKey {
  Key key = 0;
  CommandId command = CommandId::move;
};

// Plain keys (no modifier held) that dispatch a command, in the plain-key
// group's order: E, F, X and V are tried between the mode and tool keys
// (with O and P beside them), the rest after the tool keys. The actions
// list labels delete "Del", so the Delete key runs it.
inline constexpr std::array<CommandKey, 19> kPlainCommandKeys{{
    // clang-format off
    {U'e', CommandId::extrude},
    {U'f', CommandId::fill},
    {U'x', CommandId::loop_cut},
    {U'v', CommandId::create_cylinder},
    {U'k', CommandId::subdivide},
    {U'j', CommandId::split_edge},
    {U'y', CommandId::triangulate},
    {U'z', CommandId::flip_normals},
    {U'g', CommandId::merge},
    {U'w', CommandId::weld_vertices},
    {U'n', CommandId::bridge},
    {U'8', CommandId::connect},
    {U'9', CommandId::ruler},
    {U'-', CommandId::bevel},
    {U'l', CommandId::lathe},
    {U'[', CommandId::rotate_x_90},
    {U']', CommandId::rotate_y_90},
    {U'\\', CommandId::rotate_z_90},
    {kKeyDelete, CommandId::delete_selection},
    // clang-format on
}};
// How many of kPlainCommandKeys come before the tool keys.
inline constexpr std::size_t kPlainKeysBeforeTools = 4;

// Plain keys that make a tool active without running it as a command.
inline constexpr std::array<CommandKey, 3> kToolKeys{
    {{U'm', CommandId::move}, {U's', CommandId::resize}, {U'r', CommandId::rotate}}};

// Ctrl+1 to Ctrl+7 run the seven selection commands from select_edge_loop on.
inline constexpr CommandId kFirstCtrlDigitCommand = CommandId::select_edge_loop;
inline constexpr int kCtrlDigitCount = 7;

// Typed symbols. Each line is tried on its own, so several lines can fire
// in one frame; within a line the first alternative taken wins. `shifted`:
// the symbol needs Shift with its key (the pattern is Shift); otherwise no
// modifier is asked for and Shift may be held.
struct SymbolKey {
  Key key = 0;
  bool shifted = false;
  CommandId command = CommandId::move;
};
using SymbolLine = std::array<std::optional<SymbolKey>, 3>;
inline constexpr std::array<SymbolLine, 7> kSymbolLines{{
    // clang-format off
    {SymbolKey{U'+', false, CommandId::grow_selection}, SymbolKey{U'_', true, CommandId::shrink_selection}},
    {SymbolKey{U'!', false, CommandId::remove_degenerate_faces}},
    {SymbolKey{U'?', false, CommandId::fill_holes}},
    {SymbolKey{U'~', true, CommandId::cleanup_mesh}},
    {SymbolKey{U'\'', false, CommandId::join}},
    {SymbolKey{U'{', false, CommandId::hide_selected_faces}, SymbolKey{U'}', false, CommandId::unhide_faces}},
    {SymbolKey{U',', false, CommandId::mirror_x}, SymbolKey{U'.', false, CommandId::mirror_y},
     SymbolKey{U'/', false, CommandId::mirror_z}},
    // clang-format on
}};

// The key of a command table row's "Shift+" text, which the shortcut stage
// binds with Shift held: the rest of the text names a key the interface
// knows. None for every other text.
std::optional<Key> shift_row_key(const CommandDescriptor& command);

// The shortcut text shown beside a command: the command table's text when
// a key of the tables above (or its "Shift+" text) reaches the command,
// "Del" for delete, none otherwise.
std::optional<std::string_view> shortcut_label(const CommandDescriptor& command);

}  // namespace rulka::ui
