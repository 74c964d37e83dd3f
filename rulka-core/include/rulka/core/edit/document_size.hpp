#pragma once
// The document's size as its limits count it (document_limits.hpp), for the
// commands that refuse an edit before computing it. The history records the
// size at each commit, so this measures every object only when no commit has
// since the last change made outside the history.
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_limits.hpp"

namespace rulka {

DocumentSize document_size(const Document& document);

}  // namespace rulka
