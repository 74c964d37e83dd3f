/*
 * Keeps a list of project paths, newest first, as a JSON array of strings in the user settings
 * folder. Reading is silent: a file that cannot be read or is not such an array gives an empty
 * list. An update changes the caller's list in memory and then writes the whole list out. Save
 * failures are not reported, so the file can lag behind the list in memory.
 */
#include <algorithm>
#include <system_error>

#include "rulka/base/atomic_write.hpp"
#include "rulka/format/json/json.hpp"
#include "rulka/format/recent/recent_projects.hpp"
#include "rulka/platform/user_folders.hpp"
#include "text/utf8.hpp"

namespace rulka::format {

std::optional<std::filesystem::path> recent_projects_path() {
  auto folder = platform::user_settings_folder();
  if (!folder) return std::nullopt;
  return *folder / kRecentProjectsFileName;
}

std::vector<std::filesystem::path> parse_recent_projects(std::string_view text) {
  auto value = parse_json(text);
  if (!value) return {};
  const auto* array = std::get_if<JsonArray>(&value->value);
  if (array == nullptr) return {};
  std::vector<std::filesystem::path> projects;
  for (const JsonValue& element : *array) {
    const auto* path = std::get_if<std::string>(&element.value);
    // One element that is not a string discards the whole list, even when it stands past the
    // limit, as the loop checks on to the end.
    if (path == nullptr) return {};
    if (projects.size() < kMaxRecentProjects) projects.emplace_back(*path);
  }
  return projects;
}

std::vector<std::filesystem::path> read_recent_projects(const std::filesystem::path& file) {
  auto text = read_file(file);
  if (!text) return {};
  return parse_recent_projects(*text);
}

std::string_view recent_projects_error_text(RecentProjectsError error) {
  switch (error) {
    case RecentProjectsError::InvalidUtf8Path: return "path contains invalid UTF-8 characters";
  }
  return "path contains invalid UTF-8 characters";
}

// Fails as a whole on the first path that is not UTF-8. An empty list gives "[]".
std::expected<std::string, RecentProjectsError> recent_projects_text(std::span<const std::filesystem::path> projects) {
  std::string text = "[";
  for (std::size_t i = 0; i < projects.size(); ++i) {
    const std::string& native = projects[i].native();
    if (!is_valid_utf8(native)) return std::unexpected(RecentProjectsError::InvalidUtf8Path);
    if (i > 0) text.push_back(',');
    append_json_string(text, native);
  }
  text.push_back(']');
  return text;
}

void add_recent_project(std::vector<std::filesystem::path>& projects, const std::filesystem::path& project) {
  // Erasing first moves a known project to the front: adding C to A, B, C gives C, A, B. Paths
  // compare as written, without asking the file system. project must not refer into projects,
  // whose elements shift here.
  std::erase_if(projects, [&](const std::filesystem::path& entry) { return entry == project; });
  projects.insert(projects.begin(), project);
  if (projects.size() > kMaxRecentProjects) projects.resize(kMaxRecentProjects);
}

void save_recent_projects(const std::optional<std::filesystem::path>& file,
                          std::span<const std::filesystem::path> projects) {
  if (!file) return;
  std::error_code ignored;
  if (file->has_parent_path()) std::filesystem::create_directories(file->parent_path(), ignored);
  // One path that is not UTF-8 must not keep the whole list from being
  // written ever again: only that entry is left out of the file.
  std::vector<std::filesystem::path> writable;
  writable.reserve(projects.size());
  for (const std::filesystem::path& project : projects) {
    if (is_valid_utf8(project.native())) writable.push_back(project);
  }
  // The list was filtered above, so the UTF-8 check inside passes.
  auto text = recent_projects_text(writable);
  if (!text) return;
  (void)write_file_atomically(*file, *text);
}

void push_recent_project(std::vector<std::filesystem::path>& projects,
                         const std::optional<std::filesystem::path>& current,
                         const std::optional<std::filesystem::path>& file) {
  // Without a current project the list is still saved, unchanged.
  if (current) add_recent_project(projects, *current);
  save_recent_projects(file, projects);
}

}  // namespace rulka::format
