/*
 * Checks how preference values become text, are read back, and are saved when they change.
 * preferences_text and load_preferences are tested on strings alone, while
 * read_preferences_at_startup and save_preferences work on real files in a temporary folder with
 * scripted dialogs. A Preferences object carries the path and the last known values, and saving
 * compares new values against those to decide whether to write. The last test ties this to the
 * interface, whose own starting values must agree with the stored defaults.
 */
#include "preferences_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app.hpp"
#include "rulka/base/atomic_write.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::app {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;

// The exact text is fixed, including key order, two-space indent and the lack of a final newline.
TEST(PreferencesFile, DefaultsAreWrittenByteForByte) {
  EXPECT_EQ(preferences_text({}),
            "{\n"
            "  \"animated_buttons\": true,\n"
            "  \"action_layout\": \"Full\",\n"
            "  \"viewport_info\": true,\n"
            "  \"component_xray\": false,\n"
            "  \"show_pivots\": false,\n"
            "  \"video_feedback\": false\n"
            "}");
  // Each of the six fields is the opposite of its default or another layout, so a field the writer
  // or reader skipped would come back as the default and fail the comparison.
  PreferenceValues other{.animated_buttons = false,
                         .action_layout = ActionLayout::icons,
                         .viewport_info = false,
                         .component_xray = true,
                         .show_pivots = true,
                         .video_feedback = true};
  EXPECT_EQ(*load_preferences(preferences_text(other)), other);
}

// Reading is strict about what it knows and lenient about what it does not: one bad value refuses
// the whole text, while a missing key takes its default.
TEST(PreferencesFile, ReadRules) {
  const PreferenceValues defaults;
  PreferenceValues pivots;
  pivots.show_pivots = true;
  PreferenceValues names;
  names.action_layout = ActionLayout::names;
  PreferenceValues array_values;
  array_values.animated_buttons = false;
  array_values.action_layout = ActionLayout::icons;
  struct Case {
    const char* text;
    std::optional<PreferenceValues> want;  // none: the file is refused
  };
  // Unknown keys are ignored, but a repeated key is refused even if unknown. Layout names are
  // case-sensitive and may also come as an object with that one name set to null. An array fills
  // the fields in order, so [false, "Icons"] sets the first two and leaves four at their defaults;
  // seven items are one too many for six fields. Space around the object is accepted, other text
  // after it is not.
  const Case cases[] = {
      {R"({"show_pivots": true})", pivots},
      {R"(  {"show_pivots": true, "future": {"a": [1, null]}}  )", pivots},
      {R"({"animated_buttons": 1})", std::nullopt},
      {R"({"animated_buttons": null})", std::nullopt},
      {R"({"action_layout": "names"})", std::nullopt},
      {R"({"action_layout": "Names"})", names},
      {R"({"action_layout": {"Names": null}})", names},
      {R"({"action_layout": {"Names": 1}})", std::nullopt},
      {R"({"action_layout": {"Names": null, "Full": null}})", std::nullopt},
      {R"({"show_pivots": true, "show_pivots": true})", std::nullopt},
      {R"({"x": 1, "x": 2})", std::nullopt},
      {R"([false, "Icons"])", array_values},
      {"[]", defaults},
      {R"([true, "Full", true, false, false, false, true])", std::nullopt},
      {"{}", defaults},
      {"{} x", std::nullopt},
      {"", std::nullopt},
      {"true", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = load_preferences(c.text);
    if (c.want) {
      // Must be an ASSERT, because the next line reads the value and there is none after a
      // refusal.
      ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().message;
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      EXPECT_FALSE(got.has_value()) << c.text;
    }
  }
}

// Each layout keeps its stored name and number: files written before the
// layout became an enum read as they did, and are written the same.
TEST(PreferencesFile, LayoutsKeepTheirStoredNames) {
  struct Row {
    const char* name;
    ActionLayout layout;
    int number;
  };
  const Row rows[] = {
      {"Full", ActionLayout::full, 0}, {"Names", ActionLayout::names, 1}, {"Icons", ActionLayout::icons, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(static_cast<int>(row.layout), row.number);
    // Spelled out by hand and not made with preferences_text, so renaming a layout in both the
    // reader and the writer would still fail here.
    const std::string old_file = std::string(R"({"animated_buttons": true, "action_layout": ")") + row.name +
                                 R"(", "viewport_info": true, "component_xray": false, "show_pivots": false, )" +
                                 R"("video_feedback": false})";
    const auto loaded = load_preferences(old_file);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->action_layout, row.layout);
    PreferenceValues values;
    values.action_layout = row.layout;
    EXPECT_NE(preferences_text(values).find(std::string("\"action_layout\": \"") + row.name + "\""), std::string::npos);
  }
}

// The process id and the test name keep parallel runs apart. Create it inside a test body, since
// the name comes from the running test. Leftovers under the same name are removed first, so each
// test begins with an empty folder.
struct TempFolder {
  fs::path path;
  TempFolder() {
    path = fs::temp_directory_path() / ("rulka-prefs-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempFolder() { fs::remove_all(path); }
};

TEST(PreferencesFile, WritesOnlyOnAChangeAndReportsAFailureOnce) {
  TempFolder folder;
  platform::ScriptedDialogs script;
  const platform::Dialogs dialogs = script.dialogs();
  // Neither the file nor its parent folder exists yet, so the values are the defaults and the
  // first real save has to create the folder.
  Preferences preferences = read_preferences_at_startup(folder.path / "AstevaRulka" / "preferences.json");
  EXPECT_EQ(preferences.values, PreferenceValues{});

  EXPECT_EQ(save_preferences(preferences, preferences.values, dialogs), PreferencesSave::unchanged);
  EXPECT_FALSE(fs::exists(*preferences.path));

  PreferenceValues live;
  live.component_xray = true;
  EXPECT_EQ(save_preferences(preferences, live, dialogs), PreferencesSave::saved);
  EXPECT_EQ(*read_file(*preferences.path), preferences_text(live));
  EXPECT_EQ(read_preferences_at_startup(preferences.path).values, live);

  // A folder that cannot be made: one error box, the values kept, no retry
  // until the next change.
  ASSERT_TRUE(write_file_atomically(folder.path / "blocker", std::string_view("file")));
  // The parent of this path is an ordinary file, so no folder can be made there and the write
  // fails whatever rights the user has.
  preferences.path = folder.path / "blocker" / "preferences.json";
  live.show_pivots = true;
  EXPECT_EQ(save_preferences(preferences, live, dialogs), PreferencesSave::failed);
  EXPECT_EQ(preferences.values, live);
  // The failed save still took over the new values, so the same values now count as unchanged.
  // That is what keeps the error box from coming back on each frame.
  EXPECT_EQ(save_preferences(preferences, live, dialogs), PreferencesSave::unchanged);
  ASSERT_EQ(script.count<platform::MessageRequest>(), 1);
  const auto& box = std::get<platform::MessageRequest>(script.requests[0]);
  EXPECT_EQ(box.title, "Preferences");
  EXPECT_EQ(box.text, "The preferences could not be saved.");
  EXPECT_EQ(box.level, platform::MessageLevel::error);

  // A damaged file reads as the defaults.
  ASSERT_TRUE(write_file_atomically(folder.path / "bad.json", std::string_view("{\"show_pivots\": 1}")));
  EXPECT_EQ(read_preferences_at_startup(folder.path / "bad.json").values, PreferenceValues{});
  EXPECT_EQ(read_preferences_at_startup(std::nullopt).path, std::nullopt);
}

// A first run: a fresh interface holds the stored defaults, so its first
// frame writes no file, and a stored choice reaches the interface whole.
TEST(PreferencesFile, AFreshInterfaceWritesNothingOnItsFirstFrame) {
  TempFolder folder;
  platform::ScriptedDialogs script;
  Preferences preferences = read_preferences_at_startup(folder.path / "AstevaRulka" / "preferences.json");
  ui::UiState ui = ui::UiState::create(new_document());
  // The defaults live in two places, the interface state and PreferenceValues. If they drifted
  // apart, a first run would write a file before the user had changed anything.
  EXPECT_EQ(preference_values(ui), preferences.values);
  EXPECT_EQ(save_preferences(preferences, preference_values(ui), script.dialogs()), PreferencesSave::unchanged);
  EXPECT_FALSE(fs::exists(*preferences.path));

  // Each field differs from its default, so one that is not applied, or not read back, shows up as
  // a mismatch.
  const PreferenceValues stored{.animated_buttons = false,
                                .action_layout = ActionLayout::names,
                                .viewport_info = false,
                                .component_xray = true,
                                .show_pivots = true,
                                .video_feedback = true};
  apply_preference_values(ui, stored);
  EXPECT_EQ(preference_values(ui), stored);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
