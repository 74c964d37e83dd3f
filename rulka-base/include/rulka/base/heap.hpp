#pragma once
// How the process heap treats memory it gets back.
//
// Every edit rebuilds meshes of hundreds of megabytes (the evaluated
// preview, triangulated and mirrored copies) and frees the previous ones. By
// default the C library hands large blocks straight back to the system and
// trims the top of the heap, so the next edit faults every page in afresh;
// on virtual machines that first touch costs several times the work itself.

namespace rulka {

// Keeps freed memory in the process for the next allocation: large blocks
// come from the heap instead of separate mappings, and the heap top is only
// given back beyond about 2 GiB of free space. Call once at start-up, before
// other threads run. Does nothing where the C library offers no such control.
void keep_heap_warm();

}  // namespace rulka
