/*
 * Pins down the contents of the command table and the lookups around it. Some tests walk the id
 * range to check that rows, bytes and identifiers agree with one another, and others compare
 * chosen fields with literal values. Adding, removing or renumbering a command, or changing its
 * shortcut, heading or listing, therefore means updating the numbers here.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "rulka/core/command/command_table.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(CommandTable, EveryIdButSmartPolyHasItsOwnRowInOrder) {
  std::span<const CommandDescriptor> table = command_table();
  ASSERT_EQ(table.size(), 80u);
  // The loop covers every byte value. Ids 0 to 80 are 81 values, and leaving out 33 gives the 80
  // rows expected above.
  for (int id = 0; id < 256; ++id) {
    const CommandDescriptor* row = find_command(static_cast<std::uint8_t>(id));
    if (id == 33 || id > 80) {
      EXPECT_EQ(row, nullptr) << id;
    } else {
      // This one has to stop the test, since the lines after it read through the pointer.
      ASSERT_NE(row, nullptr) << id;
      EXPECT_EQ(static_cast<int>(row->id), id);
      EXPECT_FALSE(row->modes.empty()) << id;
    }
  }
}

// Identifiers are checked over the whole id count, not over the rows, so smart_poly has one
// although it has no row.
TEST(CommandTable, IdentifiersRoundTripAndAreDistinct) {
  std::set<std::string> seen;
  for (int id = 0; id < kCommandIdCount; ++id) {
    const std::string_view identifier = get_command_identifier(static_cast<CommandId>(id));
    ASSERT_FALSE(identifier.empty()) << id;
    EXPECT_TRUE(seen.insert(std::string(identifier)).second) << identifier;
    EXPECT_EQ(command_id_from_identifier(identifier), static_cast<CommandId>(id));
  }
  EXPECT_EQ(get_command_identifier(CommandId::smart_poly), "smartPoly");
  EXPECT_EQ(get_command_identifier(CommandId::rotate_z_90), "rotateZ90");
  EXPECT_EQ(get_command_identifier(CommandId::rotate_uv_90), "rotateUV90");
  EXPECT_EQ(get_command_identifier(CommandId::delete_selection), "delete");
  // One past the last id gives an empty identifier here, and no id at all in the byte lookup
  // below.
  EXPECT_EQ(get_command_identifier(static_cast<CommandId>(81)), "");
  // The lookup is case-sensitive: rotateUV90 is known, rotateUv90 is not.
  EXPECT_EQ(command_id_from_identifier("rotateUv90"), std::nullopt);
  EXPECT_EQ(command_id_from_byte(80), CommandId::rotate_z_90);
  EXPECT_EQ(command_id_from_byte(81), std::nullopt);
}

// The keys are built around the identifier, not the enumerator name, hence applyMaterial and not
// apply_material.
TEST(CommandTable, MessageKeys) {
  EXPECT_EQ(format_action_description_key(*find_command(CommandId::move)), "action-move-description");
  EXPECT_EQ(format_action_title_key(*find_command(CommandId::apply_material)), "action-applyMaterial-title");
}

TEST(CommandTable, RowsWithoutShortcutsHeadingsOrListing) {
  // Gathering ids into sets makes a failure print the complete lists, which shows at once which
  // row differs.
  std::set<int> no_shortcut, headed, unlisted, tools;
  for (const CommandDescriptor& row : command_table()) {
    const int id = static_cast<int>(row.id);
    if (!row.shortcut) no_shortcut.insert(id);
    if (row.panel_title) headed.insert(id);
    if (!row.listed_in_actions) unlisted.insert(id);
    if (!row.one_shot) tools.insert(id);
  }
  EXPECT_EQ(no_shortcut, (std::set<int>{1, 4, 6, 7, 17, 76, 77}));
  EXPECT_EQ(headed, (std::set<int>{0, 1, 2, 3, 5, 7}));
  EXPECT_EQ(unlisted, (std::set<int>{29, 30}));
  EXPECT_EQ(tools, (std::set<int>{0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 36, 37, 56, 68, 76}));
}

TEST(CommandTable, SpotChecksOfRowContents) {
  const CommandDescriptor& rotate_z = *find_command(CommandId::rotate_z_90);
  // The escaped literal is a single backslash.
  EXPECT_EQ(rotate_z.shortcut, "\\");
  const CommandDescriptor& bevel = *find_command(CommandId::bevel);
  EXPECT_EQ(bevel.toolbar_slot, 13);
  EXPECT_EQ(bevel.gizmo_slot, 7);
  EXPECT_EQ(bevel.label, "Bevel");
  const CommandDescriptor& box = *find_command(CommandId::create_box);
  EXPECT_EQ(box.modes.size(), 7u);
  EXPECT_FALSE(box.needs_selection);
  const CommandDescriptor& preview = *find_command(CommandId::subdivision_preview);
  EXPECT_FALSE(command_accepts_mode(preview, SelectionMode::camera));
  EXPECT_TRUE(command_accepts_mode(preview, SelectionMode::scene));
  // Display text is independent of the enumerator: resize is headed Scale, and cut is labelled
  // Knife.
  EXPECT_EQ(find_command(CommandId::resize)->panel_title, "Scale");
  EXPECT_EQ(find_command(CommandId::cut)->label, "Knife");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
