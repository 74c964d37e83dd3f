#pragma once
// The six interface preferences kept between runs, in a small pretty-printed
// JSON file in the per-user folder. The file is read once at start-up (any
// failure gives the defaults, silently) and written after a frame in which
// the interface changed one of the values.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "rulka/platform/dialogs.hpp"
#include "rulka/ui/base/ui_choices.hpp"

namespace rulka::app {

inline constexpr std::string_view kPreferencesFileName = "preferences.json";

// Stored by name: "Full", "Names", "Icons".
using ActionLayout = ui::ActionLayout;

// In file order; the JSON keys are the field names. The stored form is the
// interface's live copies, field for field.
using PreferenceValues = ui::InterfacePreferences;

struct Preferences {
  std::optional<std::filesystem::path> path;  // none: nothing is ever written
  PreferenceValues values;
};

struct PreferencesError {
  std::string message;
};

// Reads a preferences file: one object (unknown keys skipped with their
// values, missing keys defaulted) or an array of at most six values in key
// order. Booleans only as true or false; the layout as "Full", "Names" or
// "Icons" (exact case) or as {"Full": null}. A repeated key, a value of the
// wrong kind or any syntax error fails the whole file.
[[nodiscard]] std::expected<PreferenceValues, PreferencesError> load_preferences(std::string_view text);

// The file's text: two-space indentation, no line break at the end.
std::string preferences_text(const PreferenceValues& values);

// The per-user folder's preferences file; none without a per-user folder.
std::optional<std::filesystem::path> preferences_path();

// Start-up: the path, and the values read from it or the defaults.
Preferences read_preferences_at_startup(std::optional<std::filesystem::path> path);

enum class PreferencesSave : std::uint8_t { unchanged, saved, no_path, failed };

// After each frame, with the interface's live values. Equal values: nothing.
// Otherwise the record takes them (also when the write then fails, so a
// failure is reported once and retried only after the next change), the
// folder is made and the file written atomically. A failure shows one error
// box: title "toolbar-preferences", text "preferences-save-error".
[[nodiscard]] PreferencesSave save_preferences(Preferences& preferences, const PreferenceValues& live,
                                               const platform::Dialogs& dialogs);

}  // namespace rulka::app
