#pragma once
// How the selection follows a committed edit that changes which objects
// exist. Undo and redo restore stored selections instead.
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"

namespace rulka {

// After MergeProject: the edit's selection. After ImportSvg: the imported
// objects in object mode, the first active; an open tool interaction ends
// without restoring anything and the active tool becomes move. After a
// CreateObjects of at least one object: the last listed object alone, active,
// in object mode; the active tool becomes move. After DeleteObjects: the
// selection sanitised. A batch runs this for each member in order. Other
// kinds leave everything alone.
void update_selection_after_edit(Document& document, const DocumentEdit& forward);

}  // namespace rulka
