/*
 * Merges another project's model into the open document, with localized fallback names for
 * objects, materials and layers, and reports the outcome in the UI.
 */
#include "rulka/ui/commit/library_import.hpp"

#include "rulka/core/command/library_merge.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/commit/command_dispatch.hpp"
#include "rulka/ui/commit/document_access.hpp"

namespace rulka::ui {

CommitResult apply_library_import(UiState& ui, const ProjectModel& source, const std::optional<Uuid>& active_object) {
  const LibraryFallbackNames names{.object = tr(ui.localizer, "library-object"),
                                   .material = tr(ui.localizer, "library-material"),
                                   .layer = tr(ui.localizer, "library-layer")};
  CommitResult merged = commit_library_merge(writable_document(ui), source, active_object, names);
  // Already reported here, so the caller gets the result to act on, not to announce again.
  report_outcome(ui, outcome_of_commit(merged));
  return merged;
}

}  // namespace rulka::ui
