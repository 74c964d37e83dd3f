#pragma once
// The selection commands, ids 20 to 28: loops, rings, boundaries, connected
// islands, coplanar faces, hard and open edges, grow and shrink. They change
// the selection only: no edit, no history entry; the stored coalescing key is
// cleared when an available command runs.
//
// Every operation shares one scheme: run its walk on each visited object's
// own mesh (the selected objects; for hard and open edges with nothing
// selected, every object whose own flag is visible), and when any walk found
// something, the selection becomes exactly the found elements with their
// objects, in the operation's mode, with no active ids. When nothing is found
// the selection stays as it was.
#include <cstdint>

#include "rulka/core/document/document.hpp"

namespace rulka {

// Runs command `id` (20..28) when it is available for the selection; false
// for any other id, an unavailable command, or no change of the selection.
// A changed selection with a single object and no active object makes that
// object active.
bool run_selection_command(Document& document, std::uint8_t id);

// Each checks its own mode and does nothing when it does not match.
void select_edge_loop(Document& document);
void select_edge_ring(Document& document);
void select_boundary(Document& document);    // face mode: the rim edges, in edge mode
void select_hard_edges(Document& document);  // faces meeting at more than 30 degrees
void select_open_edges(Document& document);
void grow_selection(Document& document);    // vertex, edge or face mode
void shrink_selection(Document& document);  // never empties the selection

}  // namespace rulka
