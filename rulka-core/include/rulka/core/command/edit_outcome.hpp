#pragma once
// The result of every committing document command.
#include <cstdint>
#include <expected>
#include <string>

#include "rulka/base/uuid.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/edit/commit.hpp"

namespace rulka {

enum class CommandFailureKind : std::uint8_t {
  missing_object = 0,  // an object the command names is gone (the commit's EditError)
  internal_error = 1,  // a command reached a path that should be impossible: our bug
  // The subdivision previews would hold more faces than their budget
  // (kSubdivisionPreviewFaceBudget); the interface shows
  // "subdivision-preview-too-large".
  preview_too_large = 2,
};

struct CommandFailure {
  CommandFailureKind kind = CommandFailureKind::missing_object;
  Uuid object_id;  // missing_object only

  CommandFailure() = default;
  // A commit failure passes through handlers unchanged.
  CommandFailure(const EditError& error) : object_id(error.object_id) {}  // NOLINT(google-explicit-constructor)
  CommandFailure(CommandFailureKind failure_kind, const Uuid& id = Uuid{}) : kind(failure_kind), object_id(id) {}
  friend bool operator==(const CommandFailure&, const CommandFailure&) = default;
};

// Fixed English texts for the status line: "object <id> does not exist",
// "internal error: entered unreachable code: mesh command validated above",
// "the subdivision preview would hold more than 1048576 faces".
std::string command_failure_text(const CommandFailure& failure);

struct EditSuccess {
  // False: nothing was committed and the selection was not touched.
  // True: one edit was committed and the command installed its selection.
  bool changed = false;
  friend bool operator==(const EditSuccess&, const EditSuccess&) = default;
};

using EditOutcome = std::expected<EditSuccess, CommandFailure>;

inline EditOutcome unchanged_outcome() { return EditSuccess{false}; }
inline EditOutcome changed_outcome() { return EditSuccess{true}; }
inline EditOutcome failed_outcome(CommandFailure failure) { return std::unexpected(failure); }

// The commit's result as an outcome.
[[nodiscard]] EditOutcome outcome_of_commit(const CommitResult& result);

// True for success with a change.
inline bool outcome_changed(const EditOutcome& outcome) { return outcome.has_value() && outcome->changed; }

}  // namespace rulka
