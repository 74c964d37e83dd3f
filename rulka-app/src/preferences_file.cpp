/*
 * Turns the interface preferences into JSON text and back, and ties both to a file at start-up and
 * after a change. load_preferences accepts an object or an array and maps each known value to an
 * index in `kKeys`, which read_field turns into a field; preferences_text writes the object form.
 * The `Preferences` record holds the values last read or last offered for saving, and
 * save_preferences compares the live ones with it to decide whether to write.
 */
#include "preferences_file.hpp"

#include <array>
#include <set>
#include <system_error>

#include "documents.hpp"
#include "rulka/base/atomic_write.hpp"
#include "rulka/format/json/reader.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/platform/user_folders.hpp"

namespace rulka::app {
namespace {

using format::JsonReader;

// Indexed by the enumerator's value in both directions, so the order here must follow
// ActionLayout: "Names" at 1 is read as the enumerator of value 1 and written back from it.
constexpr std::array<std::string_view, 3> kLayoutNames = {"Full", "Names", "Icons"};
// The position is the field index read_field expects and also the place in the array form, so
// reordering changes what an array file means.
constexpr std::array<std::string_view, 6> kKeys = {"animated_buttons", "action_layout", "viewport_info",
                                                   "component_xray",   "show_pivots",   "video_feedback"};

PreferencesError from_json(const format::JsonError& error) { return {format::json_error_text(error)}; }

std::expected<ActionLayout, PreferencesError> layout_named(std::string_view name) {
  for (std::size_t i = 0; i < kLayoutNames.size(); ++i) {
    if (kLayoutNames[i] == name) return static_cast<ActionLayout>(i);
  }
  return std::unexpected(PreferencesError{"unknown action layout \"" + std::string(name) + "\""});
}

// "Full", or the enum written as an object: {"Full": null}.
std::expected<ActionLayout, PreferencesError> read_layout(JsonReader& reader) {
  if (reader.peek() == JsonReader::Next::String) {
    auto name = reader.read_string();
    if (!name) return std::unexpected(from_json(name.error()));
    return layout_named(*name);
  }
  if (auto begun = reader.begin_object("an action layout"); !begun) return std::unexpected(from_json(begun.error()));
  auto key = reader.next_key();
  if (!key) return std::unexpected(from_json(key.error()));
  if (!*key) return std::unexpected(PreferencesError{"empty action layout object"});
  auto layout = layout_named(**key);
  if (!layout) return layout;
  auto null = reader.try_null();
  if (!null) return std::unexpected(from_json(null.error()));
  if (!*null) return std::unexpected(PreferencesError{"an action layout object holds null"});
  // Asking for another key also steps past the closing brace; without it the caller would go on
  // from inside this object.
  auto end = reader.next_key();
  if (!end) return std::unexpected(from_json(end.error()));
  if (*end) return std::unexpected(PreferencesError{"an action layout object has one member"});
  return layout;
}

std::expected<void, PreferencesError> read_field(JsonReader& reader, std::size_t index, PreferenceValues& values) {
  if (index == 1) {
    auto layout = read_layout(reader);
    if (!layout) return std::unexpected(layout.error());
    values.action_layout = *layout;
    return {};
  }
  auto flag = reader.read_bool();
  if (!flag) return std::unexpected(from_json(flag.error()));
  // Slot 1 is the layout, dealt with above, so its null pointer is never written through.
  bool* fields[] = {&values.animated_buttons, nullptr,
                    &values.viewport_info,    &values.component_xray,
                    &values.show_pivots,      &values.video_feedback};
  *fields[index] = *flag;
  return {};
}

}  // namespace

// The values start as defaults and are returned only if the whole text is read without error, so
// one bad entry discards the good ones before it. In array form `[false, "Icons"]` sets the first
// two fields and leaves the other four at their defaults.
std::expected<PreferenceValues, PreferencesError> load_preferences(std::string_view text) {
  JsonReader reader(text);
  PreferenceValues values;
  if (reader.peek() == JsonReader::Next::Array) {
    if (auto begun = reader.begin_array("struct Preferences"); !begun) return std::unexpected(from_json(begun.error()));
    for (std::size_t index = 0;; ++index) {
      auto more = reader.next_element();
      if (!more) return std::unexpected(from_json(more.error()));
      if (!*more) break;
      if (index >= kKeys.size()) return std::unexpected(PreferencesError{"more than six preference values"});
      if (auto read = read_field(reader, index, values); !read) return std::unexpected(read.error());
    }
  } else {
    if (auto begun = reader.begin_object("struct Preferences"); !begun) {
      return std::unexpected(from_json(begun.error()));
    }
    // Holds unknown keys too, so a repeated one fails the file even though its values would be
    // skipped.
    std::set<std::string, std::less<>> seen;
    for (;;) {
      auto key = reader.next_key();
      if (!key) return std::unexpected(from_json(key.error()));
      if (!*key) break;
      // The reader keeps the last of two equal keys; this file refuses them.
      if (!seen.emplace(**key).second) {
        return std::unexpected(PreferencesError{"duplicate field `" + std::string(**key) + "`"});
      }
      std::size_t index = kKeys.size();
      for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (kKeys[i] == **key) index = i;
      }
      if (index == kKeys.size()) {
        // The value has to be consumed even though it is not wanted, or the next next_key would
        // meet it instead of a key.
        if (auto skipped = reader.skip_value(); !skipped) return std::unexpected(from_json(skipped.error()));
        continue;
      }
      if (auto read = read_field(reader, index, values); !read) return std::unexpected(read.error());
    }
  }
  if (auto finished = reader.finish(); !finished) return std::unexpected(from_json(finished.error()));
  return values;
}

// The keys must be spelled as in `kKeys`: load_preferences would skip a differing one as unknown
// and leave its field at the default.
std::string preferences_text(const PreferenceValues& values) {
  const auto flag = [](bool value) { return value ? "true" : "false"; };
  std::string text = "{\n";
  text += "  \"animated_buttons\": " + std::string(flag(values.animated_buttons)) + ",\n";
  // The remainder keeps the index inside the table for a value outside the enum: 4 would give 1,
  // "Names".
  text += "  \"action_layout\": \"" + std::string(kLayoutNames[static_cast<std::size_t>(values.action_layout) % 3]) +
          "\",\n";
  text += "  \"viewport_info\": " + std::string(flag(values.viewport_info)) + ",\n";
  text += "  \"component_xray\": " + std::string(flag(values.component_xray)) + ",\n";
  text += "  \"show_pivots\": " + std::string(flag(values.show_pivots)) + ",\n";
  text += "  \"video_feedback\": " + std::string(flag(values.video_feedback)) + "\n}";
  return text;
}

std::optional<std::filesystem::path> preferences_path() {
  auto folder = platform::user_settings_folder();
  if (!folder) return std::nullopt;
  return *folder / std::string(kPreferencesFileName);
}

Preferences read_preferences_at_startup(std::optional<std::filesystem::path> path) {
  // The path is kept even when reading fails, so a later change can still be saved there.
  Preferences preferences{.path = std::move(path), .values = {}};
  if (!preferences.path) return preferences;
  auto text = read_file(*preferences.path);
  if (!text) return preferences;
  if (auto values = load_preferences(*text)) preferences.values = *values;
  return preferences;
}

PreferencesSave save_preferences(Preferences& preferences, const PreferenceValues& live,
                                 const platform::Dialogs& dialogs) {
  if (live == preferences.values) return PreferencesSave::unchanged;
  preferences.values = live;
  if (!preferences.path) return PreferencesSave::no_path;
  std::error_code error;
  // A bare file name has no folder to make. The error_code form reports a failed creation in
  // `error` instead of throwing, and the write is then not tried.
  if (preferences.path->has_parent_path()) std::filesystem::create_directories(preferences.path->parent_path(), error);
  if (!error && write_file_atomically(*preferences.path, preferences_text(live))) return PreferencesSave::saved;
  const Localizer& localizer = *english_localizer();
  if (dialogs.message_box) {
    dialogs.message_box({.level = platform::MessageLevel::error,
                         .title = tr(localizer, "toolbar-preferences"),
                         .text = tr(localizer, "preferences-save-error"),
                         .buttons = platform::MessageButtons::ok,
                         .labels = {},
                         .owned_by_main_window = false});
  }
  return PreferencesSave::failed;
}

}  // namespace rulka::app
