#pragma once
// The recent-projects list: project file paths, newest first, at most ten,
// kept across runs as a compact JSON array of strings in the per-user
// folder. Every failure here is silent: a damaged or missing file reads as
// an empty list and is replaced by the next write.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rulka::format {

inline constexpr std::size_t kMaxRecentProjects = 10;
inline constexpr std::string_view kRecentProjectsFileName = "recent-projects.json";

// The list's file in the per-user folder; none when there is no such folder.
std::optional<std::filesystem::path> recent_projects_path();

// The first ten paths of a file holding one JSON array of strings (white
// space around it allowed); anything else, or an unreadable file, gives an
// empty list.
std::vector<std::filesystem::path> read_recent_projects(const std::filesystem::path& file);
std::vector<std::filesystem::path> parse_recent_projects(std::string_view text);

enum class RecentProjectsError : std::uint8_t { InvalidUtf8Path };
std::string_view recent_projects_error_text(RecentProjectsError error);  // "path contains invalid UTF-8 characters"

// "[" + the paths as JSON strings separated by "," + "]"; a path that is not
// valid UTF-8 fails the whole text.
std::expected<std::string, RecentProjectsError> recent_projects_text(std::span<const std::filesystem::path> projects);

// Puts `project` first, dropping entries equal to it (compared component by
// component) and any beyond the tenth.
void add_recent_project(std::vector<std::filesystem::path>& projects, const std::filesystem::path& project);

// Writes the list to `file` (its folder made first) through the atomic
// write, leaving out paths that are not valid UTF-8; does nothing without a
// file, and ignores every failure.
void save_recent_projects(const std::optional<std::filesystem::path>& file,
                          std::span<const std::filesystem::path> projects);

// After a save or an open: `current` (when there is one) goes first, then the
// list is written, even when nothing changed.
void push_recent_project(std::vector<std::filesystem::path>& projects,
                         const std::optional<std::filesystem::path>& current,
                         const std::optional<std::filesystem::path>& file);

}  // namespace rulka::format
