#pragma once
// Running a one-shot mesh command by its id.
#include <cstdint>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// Whether `id` is run through run_mesh_command: relax, subdivide, split
// edge, merge, connect, fill, bridge, triangulate, flip and recalculate
// normals, weld, remove degenerates, fill holes, cleanup, join, the three
// mirrors and the six symmetrizes.
bool is_mesh_command(std::uint8_t id);

// Any other id, or a command not available for the document's selection,
// gives success without a change and leaves the document alone, its stored
// coalescing key included. Otherwise the stored key is cleared (the command
// is an undo step of its own even when it then commits nothing) and the
// command's handler runs; mirrors and symmetrizes work in object space.
[[nodiscard]] EditOutcome run_mesh_command(Document& document, std::uint8_t id);

}  // namespace rulka
