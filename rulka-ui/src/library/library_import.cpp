/*
 * Merges a source project, with an optional active object, into the editor's project through the
 * library merge command, handing it fallback names for object, material and layer in the user's
 * language.
 */
#include "rulka/ui/library/library_import.hpp"

#include "rulka/core/command/library_merge.hpp"
#include "rulka/localization/localizer.hpp"

namespace rulka::ui {

CommitResult apply_library_import(UiState& ui, const ProjectModel& source, const std::optional<Uuid>& active_object) {
  const LibraryFallbackNames names{.object = tr(ui.localizer, "library-object"),
                                   .material = tr(ui.localizer, "library-material"),
                                   .layer = tr(ui.localizer, "library-layer")};
  return commit_library_merge(ui.editor, source, active_object, names);
}

}  // namespace rulka::ui
