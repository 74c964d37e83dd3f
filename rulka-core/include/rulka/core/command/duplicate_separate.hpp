#pragma once
// Duplicate and Separate: new objects made from the selected objects or
// faces. Copies keep their source's placement, layer, parent and display
// settings, their UVs and which of their faces are hidden; each run is one
// undo step.
#include <string>
#include <string_view>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// The name without a trailing counter: the text before the last space when
// that space is not the first character and the rest reads as an unsigned
// 32-bit decimal (an optional leading '+') of at least 2; else the name.
std::string name_without_trailing_counter(std::string_view name);

// Object mode: each selected object is copied whole, named after its base
// name, with its components (references among the copies moved to the
// copies) and its transform tracks in every clip. Face mode: the selected
// faces of each selected object become a new object "<name> Copy". The
// copies are appended and become the selection, in object mode; the active
// object is the first copy in face mode, the copy when exactly one was made
// in object mode, else none.
[[nodiscard]] EditOutcome duplicate_selection(Document& document);

// Face mode with one selected object: its selected faces move into a new
// object "<name> Part", appended after all objects. Fails with the object's
// id when it is missing.
[[nodiscard]] EditOutcome separate_faces(Document& document);

}  // namespace rulka
