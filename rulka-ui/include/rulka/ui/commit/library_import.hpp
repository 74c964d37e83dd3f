#pragma once
// A downloaded library project merged into the open document (the card's
// Merge button): one "Merge Project" undo step, or nothing when the merge
// would leave the scene content as it is. A refused merge shows why in the
// status line.
#include <optional>

#include "rulka/base/uuid.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

// `active_object` is the downloaded project's saved active object. Unnamed
// items take the translated "library-object", "library-material" and
// "library-layer" names.
[[nodiscard]] CommitResult apply_library_import(UiState& ui, const ProjectModel& source,
                                                const std::optional<Uuid>& active_object);

}  // namespace rulka::ui
