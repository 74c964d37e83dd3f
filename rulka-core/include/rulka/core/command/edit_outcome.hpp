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
  // The document would pass one of its limits (document_limits.hpp); refused
  // before the result was computed, or by the commit.
  beyond_limit = 3,
};

struct CommandFailure {
  CommandFailureKind kind = CommandFailureKind::missing_object;
  Uuid object_id;                 // missing_object only
  DocumentLimitExceeded limit{};  // beyond_limit only

  CommandFailure() = default;
  // A commit failure passes through handlers unchanged.
  CommandFailure(const EditError& error)  // NOLINT(google-explicit-constructor)
      : kind(error.beyond_limit ? CommandFailureKind::beyond_limit : CommandFailureKind::missing_object),
        object_id(error.object_id),
        limit(error.beyond_limit.value_or(DocumentLimitExceeded{})) {}
  CommandFailure(CommandFailureKind failure_kind, const Uuid& id = Uuid{}) : kind(failure_kind), object_id(id) {}
  CommandFailure(const DocumentLimitExceeded& exceeded)  // NOLINT(google-explicit-constructor)
      : kind(CommandFailureKind::beyond_limit), limit(exceeded) {}
  friend bool operator==(const CommandFailure&, const CommandFailure&) = default;
};

// Fixed English texts for the status line: "object <id> does not exist",
// "internal error: entered unreachable code: mesh command validated above",
// "the subdivision preview would hold more than 1048576 faces", "the
// document would hold 4239872 faces, more than 4194304". The interface
// shows the Fluent message of a limit instead (document_limit_message_id).
std::string command_failure_text(const CommandFailure& failure);

// The message of the English resource for a limit, with the arguments `size`
// and `limit`: "edit-limit-faces" ... "edit-limit-atlas-texels".
const char* document_limit_message_id(DocumentMeasure measure);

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
