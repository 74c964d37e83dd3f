/*
 * Tests the recent-projects list at three levels: its JSON text, the order rules of the list in
 * memory, and the file that a push or save writes. The text tests work on strings alone. The list
 * tests hand one vector to call after call, so an expectation there builds on the state the
 * earlier calls left, and their steps can't be reordered. Tests that write files do so in a folder
 * of their own under the system's temp directory, removed at the end of the scope.
 */
#include "rulka/format/recent/recent_projects.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include "rulka/base/atomic_write.hpp"
#include "rulka/platform/user_folders.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;

// The process id in the name keeps test runs that go on at the same time apart. Removing the
// folder before creating it clears what an earlier process with the same id may have left.
struct TempFolder {
  fs::path path;
  explicit TempFolder(const std::string& name) {
    path = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  // Takes the error_code form because an exception leaving a destructor would end the whole test
  // program.
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

std::vector<fs::path> paths(std::initializer_list<const char*> texts) {
  std::vector<fs::path> list;
  for (const char* text : texts) list.emplace_back(text);
  return list;
}

TEST(RecentProjectsFile, ReadsOnlyAnArrayOfStrings) {
  struct Case {
    const char* text;
    std::vector<fs::path> want;
  };
  // One element that is not a string, or text after the closing bracket, empties the whole result:
  // ["a",1] gives no entries, not "a". Whitespace around the array is accepted.
  const Case cases[] = {
      {R"(["/a.astevarulka","b"])", paths({"/a.astevarulka", "b"})},
      {" \n [\"x\"] \t\n", paths({"x"})},
      {"[]", {}},
      {R"(["a",1])", {}},
      {R"(["a",null])", {}},
      {R"(["a"] x)", {}},
      {R"(["a"][])", {}},
      {R"({"a":"b"})", {}},
      {R"("a")", {}},
      {"", {}},
      {"[\"a\"", {}},
      {R"(["C:\\Users\\me\\p.astevarulka"])", paths({R"(C:\Users\me\p.astevarulka)"})},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_recent_projects(c.text), c.want) << c.text;
}

TEST(RecentProjectsFile, KeepsTheFirstTen) {
  std::string text = "[";
  // Builds "0" to "10", eleven entries, one over the limit; the comma goes before each entry but
  // the first. The entry dropped is the last one, "10".
  for (int i = 0; i < 11; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
  text += "]";
  const auto list = parse_recent_projects(text);
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), fs::path("0"));
  EXPECT_EQ(list.back(), fs::path("9"));
}

TEST(RecentProjectsFile, TextIsCompactAndEscaped) {
  EXPECT_EQ(*recent_projects_text({}), "[]");
  const auto list = paths({R"(C:\p.astevarulka)", "/home/a \"b\".astevarulka"});
  EXPECT_EQ(*recent_projects_text(list), R"(["C:\\p.astevarulka","/home/a \"b\".astevarulka"])");
  EXPECT_EQ(parse_recent_projects(*recent_projects_text(list)), list);

  // The byte FF can't occur in UTF-8. One such path fails the whole text although "ok" is fine,
  // whereas save_recent_projects leaves the bad path out.
  const std::vector<fs::path> invalid{fs::path("ok"), fs::path(std::string("bad\xFF.astevarulka"))};
  auto text = recent_projects_text(invalid);
  ASSERT_FALSE(text);
  EXPECT_EQ(recent_projects_error_text(text.error()), "path contains invalid UTF-8 characters");
}

TEST(RecentProjectsList, NewestFirstWithoutRepeatsAtMostTen) {
  std::vector<fs::path> list = paths({"a", "b", "c"});
  add_recent_project(list, "b");
  EXPECT_EQ(list, paths({"b", "a", "c"}));
  add_recent_project(list, "dir//b");  // another spelling of another path
  add_recent_project(list, "a");
  EXPECT_EQ(list, paths({"a", "dir//b", "b", "c"}));
  // Paths compare by component, so this matches the "dir//b" entry and moves it to the front
  // instead of adding a fifth. The expectation holds for either spelling for the same reason.
  add_recent_project(list, "dir/b");  // the same components
  EXPECT_EQ(list, paths({"dir/b", "a", "b", "c"}));
  // Twelve additions to a list of four: the four old entries, then "0" and "1", fall off the end,
  // leaving "11" down to "2".
  for (int i = 0; i < 12; ++i) add_recent_project(list, std::to_string(i));
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), fs::path("11"));
  EXPECT_EQ(list.back(), fs::path("2"));
}

TEST(RecentProjectsList, PushWritesTheFileEvenWithoutChange) {
  TempFolder folder("rulka-recent");
  // Only folder.path exists so far; the first push has to create the two folders below it.
  const fs::path file = folder.path / "nested" / "AstevaRulka" / std::string(kRecentProjectsFileName);
  std::vector<fs::path> list;
  push_recent_project(list, fs::path("/p/one.astevarulka"), file);
  push_recent_project(list, fs::path("/p/two.astevarulka"), file);
  EXPECT_EQ(*read_file(file), R"(["/p/two.astevarulka","/p/one.astevarulka"])");
  EXPECT_EQ(read_recent_projects(file), list);

  ASSERT_TRUE(write_file_atomically(file, std::string_view("damaged")));
  EXPECT_TRUE(read_recent_projects(file).empty());
  // No project is added here, yet the file is written again from the list in memory, which
  // replaces the damaged text.
  push_recent_project(list, std::nullopt, file);
  EXPECT_EQ(read_recent_projects(file), list);

  list.clear();
  save_recent_projects(file, list);
  EXPECT_EQ(*read_file(file), "[]");
  // A temporary file left behind by one of the writes would show up here under another name.
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    EXPECT_EQ(entry.path().filename(), fs::path(kRecentProjectsFileName));
  }
}

TEST(RecentProjectsList, FailuresAreSilent) {
  TempFolder folder("rulka-recent-fail");
  EXPECT_TRUE(read_recent_projects(folder.path / "missing.json").empty());
  std::vector<fs::path> list = paths({"a"});
  push_recent_project(list, fs::path("b"), std::nullopt);  // no file: nothing written
  EXPECT_EQ(list, paths({"b", "a"}));

  const fs::path file = folder.path / "recent.json";
  ASSERT_TRUE(write_file_atomically(file, std::string_view(R"(["kept"])")));
  // A path that cannot be written as text is left out; the rest is kept.
  list.insert(list.begin() + 1, fs::path(std::string("\xC0")));
  // The save replaces the old content, so "kept" is gone afterwards.
  save_recent_projects(file, list);
  EXPECT_EQ(read_recent_projects(file), paths({"b", "a"}));
}

TEST(UserFolders, RecentFileLivesInTheUserFolder) {
  const auto folder = platform::user_settings_folder();
  const auto file = recent_projects_path();
  // Where there is no user folder, both must be empty, and the path check below is skipped.
  ASSERT_EQ(folder.has_value(), file.has_value());
  if (file) {
    EXPECT_EQ(*file, *folder / std::string(kRecentProjectsFileName));
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
