/*
 * Works out the program's settings folder from two environment values, the XDG one first and the
 * home folder second; it only builds a path, and does not create the folder or look whether it
 * exists.
 */
#include "rulka/platform/user_folders.hpp"

#include <cstdlib>

namespace rulka::platform {
namespace {

// XDG asks to ignore relative values; an empty one counts as unset.
std::optional<std::filesystem::path> absolute_folder(const char* value) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path folder(value);
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> user_settings_folder_from(const char* xdg_config_home, const char* home) {
  if (auto config = absolute_folder(xdg_config_home)) return *config / kUserFolderName;
  // With "cfg" as the relative XDG value and "/home/u" as home, this gives
  // /home/u/.config/AstevaRulka.
  if (auto user_home = absolute_folder(home)) return *user_home / ".config" / kUserFolderName;
  return std::nullopt;
}

std::optional<std::filesystem::path> user_settings_folder() {
  return user_settings_folder_from(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

}  // namespace rulka::platform
