#pragma once
// Whether a command may run now, and the commands that may, in display
// order. The interface asks both for every button and menu item every
// frame; the dispatchers ask before running anything.
#include <cstdint>
#include <vector>

#include "rulka/core/command/command_table.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// Why a command is not available: the first step of the check that says
// no.
enum class Unavailability : std::uint8_t {
  none = 0,          // available
  no_geometry,       // a selected scene node (camera, light) has no vertices
  in_gizmo,          // resize and rotate, which the transform gizmo does
  wrong_mode,        // the selection mode is not one of the row's
  nothing_selected,  // nothing of the mode is selected (object mode: no visible selected object)
  command_rule,      // the command's own rule (merge, connect, ruler, solidify, ...)
};

Unavailability command_unavailability(const CommandDescriptor& descriptor, const Document& document,
                                      const SelectionState& selection);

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
