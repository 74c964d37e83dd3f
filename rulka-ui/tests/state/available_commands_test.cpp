/*
 * Compares the command list kept with the interface state against one made afresh from the
 * document, after a material command, an undo and a cleared selection. Each step commits one
 * request before comparing, so a list left from the step before would show up.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "rulka/core/command/availability.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

bool lists(const std::vector<const CommandDescriptor*>& commands, CommandId id) {
  return std::ranges::any_of(commands, [&](const CommandDescriptor* row) { return row->id == id; });
}

// The kept list is never stale: after every committed change of the model or
// the selection it equals a fresh listing.
TEST(AvailableCommands, FollowEveryCommittedChange) {
  UiState ui = UiState::create(new_document());
  // Captures the state by reference, so each call lists from the document as it is at that moment.
  const auto fresh = [&] { return list_available_commands(ui.document(), ui.document().selection); };
  const auto commit = [&](DocumentRequest request) {
    ui.session.requests.push(std::move(request));
    (void)commit_requests(ui);
  };
  EXPECT_EQ(available_commands(ui), fresh());
  EXPECT_FALSE(lists(available_commands(ui), CommandId::clear_material));

  commit(request::AppearanceCommand{CommandId::apply_material});
  EXPECT_EQ(available_commands(ui), fresh());
  EXPECT_TRUE(lists(available_commands(ui), CommandId::clear_material));

  commit(request::Undo{});
  EXPECT_EQ(available_commands(ui), fresh());
  EXPECT_FALSE(lists(available_commands(ui), CommandId::clear_material));

  // The new document must start with something selected; otherwise the check after clearing would
  // pass without proving anything.
  EXPECT_TRUE(lists(available_commands(ui), CommandId::delete_selection));
  commit(request::ClearSelection{});
  EXPECT_EQ(available_commands(ui), fresh());
  EXPECT_FALSE(lists(available_commands(ui), CommandId::delete_selection));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
