#pragma once
// Whether a command may run now, and the commands that may, in display
// order. The interface asks both for every button and menu item every
// frame; the dispatchers ask before running anything.
#include <vector>

#include "rulka/core/command/command_table.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// Reads only; callers pass the document's own selection. Allocates nothing,
// except for `solidify` in face mode with no selected face, which tests each
// selected object's mesh for open edges.
bool is_command_available(const CommandDescriptor& descriptor, const Document& document,
                          const SelectionState& selection);

// Every available row: tools first in the tool order (tools outside it at
// the end of the tools), then one-shot commands in the order of the
// selection mode's command list, those missing from it last; equal keys keep
// table order.
std::vector<const CommandDescriptor*> list_available_commands(const Document& document,
                                                              const SelectionState& selection);

}  // namespace rulka
