#include "rulka/core/command/edit_outcome.hpp"

#include <string>

#include "rulka/core/evaluation/evaluate_mesh.hpp"

namespace rulka {

std::string command_failure_text(const CommandFailure& failure) {
  switch (failure.kind) {
    case CommandFailureKind::missing_object: return edit_error_text(EditError{failure.object_id});
    case CommandFailureKind::internal_error:
      return "internal error: entered unreachable code: mesh command validated above";
    case CommandFailureKind::preview_too_large:
      return "the subdivision preview would hold more than " + std::to_string(kSubdivisionPreviewFaceBudget) + " faces";
  }
  return "internal error: unknown command failure";
}

EditOutcome outcome_of_commit(const CommitResult& result) {
  if (!result) return failed_outcome(result.error());
  return EditSuccess{result->changed};
}

}  // namespace rulka
