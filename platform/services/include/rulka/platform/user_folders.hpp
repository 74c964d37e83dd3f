#pragma once
// The per-user folder of the program, where its settings files live (the
// preferences, the recent-projects list). This is the one place that maps it
// onto the XDG layout: $XDG_CONFIG_HOME/AstevaRulka, or
// ~/.config/AstevaRulka when XDG_CONFIG_HOME is unset, empty or relative.
#include <filesystem>
#include <optional>
#include <string_view>

namespace rulka::platform {

inline constexpr std::string_view kUserFolderName = "AstevaRulka";

// From the process environment; none when neither variable gives an
// absolute folder.
std::optional<std::filesystem::path> user_settings_folder();

// The same rule over given values (null for an unset variable).
std::optional<std::filesystem::path> user_settings_folder_from(const char* xdg_config_home, const char* home);

}  // namespace rulka::platform
