/*
 * Pins the choice of settings folder: an absolute first path wins, otherwise .config under the
 * home folder serves, and without a usable home there is no folder.
 */
#include "rulka/platform/user_folders.hpp"

#include <gtest/gtest.h>

namespace rulka::platform {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;

TEST(UserFolders, MapsOntoTheXdgConfigFolder) {
  EXPECT_EQ(user_settings_folder_from("/x/config", "/home/u"), fs::path("/x/config/AstevaRulka"));
  EXPECT_EQ(user_settings_folder_from(nullptr, "/home/u"), fs::path("/home/u/.config/AstevaRulka"));
  EXPECT_EQ(user_settings_folder_from("", "/home/u"), fs::path("/home/u/.config/AstevaRulka"));
  // The XDG rules call relative paths invalid, so this one counts as unset.
  EXPECT_EQ(user_settings_folder_from("relative/config", "/home/u"), fs::path("/home/u/.config/AstevaRulka"));
  EXPECT_EQ(user_settings_folder_from(nullptr, nullptr), std::nullopt);
  EXPECT_EQ(user_settings_folder_from(nullptr, "relative"), std::nullopt);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::platform
