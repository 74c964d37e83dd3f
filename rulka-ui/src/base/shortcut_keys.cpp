/*
 * Decides which shortcut text a command shows: its own text counts only if it parses as a Shift
 * key or the command is in the key tables.
 */
#include "rulka/ui/base/shortcut_keys.hpp"

#include <algorithm>

namespace rulka::ui {
namespace {

bool bound_by_tables(CommandId id) {
  const auto has = [id](const CommandKey& entry) { return entry.command == id; };
  if (std::any_of(kPlainCommandKeys.begin(), kPlainCommandKeys.end(), has)) return true;
  if (std::any_of(kToolKeys.begin(), kToolKeys.end(), has)) return true;
  for (const SymbolLine& line : kSymbolLines) {
    for (const std::optional<SymbolKey>& symbol : line) {
      if (symbol && symbol->command == id) return true;
    }
  }
  // Relies on the Ctrl+digit commands having consecutive enum values from the first one on.
  const int digit = static_cast<int>(id) - static_cast<int>(kFirstCtrlDigitCommand);
  return digit >= 0 && digit < kCtrlDigitCount;
}

}  // namespace

// Returns the key after "Shift+"; a name that key_from_name does not know gives no key.
std::optional<Key> shift_row_key(const CommandDescriptor& command) {
  constexpr std::string_view kShiftPrefix = "Shift+";
  if (!command.shortcut || command.shortcut->size() < 6 || !command.shortcut->starts_with(kShiftPrefix)) {
    return std::nullopt;
  }
  return key_from_name(command.shortcut->substr(kShiftPrefix.size()));
}

std::optional<std::string_view> shortcut_label(const CommandDescriptor& command) {
  // Comes first, so this label ignores the descriptor's own text.
  if (command.id == CommandId::delete_selection) return "Del";
  if (!command.shortcut) return std::nullopt;
  if (shift_row_key(command) || bound_by_tables(command.id)) return command.shortcut;
  return std::nullopt;
}

}  // namespace rulka::ui
