/*
 * Turns what went wrong in a command into text or a message id, and what a commit returned into
 * the outcome a command hands back. Both switches end in a plain return instead of a default case,
 * so a value outside the listed ones still gets an answer.
 */
#include "rulka/core/command/edit_outcome.hpp"

#include <string>

#include "rulka/core/evaluation/evaluate_mesh.hpp"

namespace rulka {

std::string command_failure_text(const CommandFailure& failure) {
  switch (failure.kind) {
    // The id, like the limit below, is wrapped in an EditError, so both read the same as when an
    // edit itself reports them.
    case CommandFailureKind::missing_object: return edit_error_text(EditError{failure.object_id});
    case CommandFailureKind::internal_error:
      return "internal error: entered unreachable code: mesh command validated above";
    case CommandFailureKind::preview_too_large:
      return "the subdivision preview would hold more than " + std::to_string(kSubdivisionPreviewFaceBudget) + " faces";
    case CommandFailureKind::beyond_limit: return edit_error_text(EditError{failure.limit});
  }
  return "internal error: unknown command failure";
}

const char* document_limit_message_id(DocumentMeasure measure) {
  switch (measure) {
    case DocumentMeasure::faces: return "edit-limit-faces";
    case DocumentMeasure::vertices: return "edit-limit-vertices";
    case DocumentMeasure::edges: return "edit-limit-edges";
    case DocumentMeasure::vertex_references: return "edit-limit-vertex-references";
    case DocumentMeasure::uv_entries: return "edit-limit-uv-entries";
    case DocumentMeasure::uv_corners: return "edit-limit-uv-corners";
    case DocumentMeasure::paint_cells: return "edit-limit-paint-cells";
    case DocumentMeasure::atlas_texels: return "edit-limit-atlas-texels";
    case DocumentMeasure::manifest_bytes: return "edit-limit-manifest-bytes";
  }
  return "edit-limit-faces";
}

EditOutcome outcome_of_commit(const CommitResult& result) {
  // A refused commit becomes a failure carrying its error. A commit that altered nothing is still
  // a success, with `changed` false.
  if (!result) return failed_outcome(result.error());
  return EditSuccess{result->changed};
}

}  // namespace rulka
