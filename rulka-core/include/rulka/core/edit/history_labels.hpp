#pragma once
// Fluent message ids that name history entries in the Undo and Redo menus.
#include <cstdint>
#include <optional>
#include <string_view>

#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"

namespace rulka {

// The message id naming a forward edit ("history-transform", ...). A batch
// is "history-visibility" when it only changes visibility (also when empty),
// else "history-edit".
std::string_view history_label(const DocumentEdit& forward);

// The message id naming a step that `command` made, from one table: a
// mesh command's step is "history-edit" whatever kind of edit it commits
// (new meshes also bring their UV maps up to date, which makes them UV
// edits). None for a command that makes no step.
std::optional<std::string_view> command_history_label(CommandId command);

// Where the history stands, for crediting the steps made from there.
struct HistoryMark {
  std::uint64_t states_made = 0;
};
HistoryMark history_mark(const Document& document);

// Credits the undo entries recorded since `since` that name no command yet
// to `command`, which made them:
//
//   const HistoryMark since = history_mark(document);
//   run_the_command(document);
//   credit_undo_steps(document, since, id);
void credit_undo_steps(Document& document, HistoryMark since, CommandId command);

// The label of the top undo / redo entry: its command's, else its forward
// edit's; none on an empty stack.
std::optional<std::string_view> undo_label(const Document& document);
std::optional<std::string_view> redo_label(const Document& document);

}  // namespace rulka
