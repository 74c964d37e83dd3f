#pragma once
// Shared internals of the edit module.
#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "edit/id_index.hpp"
#include "edit/journal.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/edit/document_edit.hpp"

namespace rulka::edit_detail {

using Status = std::expected<void, EditError>;

// apply_edit with the overwritten values moved into `journal` (when given)
// so that the caller can take the application back. A failing batch rolls
// back its own members before it returns.
Status apply_journaled(Document& document, const DocumentEdit& edit, Journal* journal);

// The inverse of a kind other than Batch, read from the document.
std::expected<DocumentEdit, EditError> inverse_of_single(const Document& document, const DocumentEdit& forward);

// Builds the inverse of `forward` and applies it to the document, journaled,
// member by member for batches (each member's inverse sees what the earlier
// members did). On failure the caller rolls the journal back.
std::expected<DocumentEdit, EditError> simulate_edit(Document& document, const DocumentEdit& forward,
                                                     Journal& journal);

// The position of each entry's object (first match by id), or the first
// entry's object id that names none.
template <class Entry>
std::expected<std::vector<std::size_t>, EditError> locate_objects(std::span<const SceneObject> objects,
                                                                  std::span<const Entry> entries) {
  const FirstIndexById<SceneObject> index(objects, entries.size());
  std::vector<std::size_t> positions;
  positions.reserve(entries.size());
  for (const Entry& entry : entries) {
    const auto position = index.find(entry.object_id);
    if (!position) return std::unexpected(EditError{entry.object_id});
    positions.push_back(*position);
  }
  return positions;
}

}  // namespace rulka::edit_detail
