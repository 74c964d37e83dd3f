#pragma once
// How the process heap treats memory it gets back.
//
// Every edit rebuilds meshes of hundreds of megabytes (the evaluated
// preview, triangulated and mirrored copies) and frees the previous ones. By
// default the allocator hands large blocks straight back to the system, so
// the next edit faults every page in afresh; on virtual machines that first
// touch costs several times the work itself.

namespace rulka {

// Keeps freed memory in the process for the next allocation. Call once at
// start-up, before other threads run.
//
// Where the programs link mimalloc (builds without sanitizers), the heap
// grows into one large reserved range of address space advised for 2 MiB
// pages (as is the block of memory that served the first small blocks
// already), so a first touch maps 2 MiB per fault instead of 4 KiB, and freed
// memory is never decommitted: the process keeps its high-water mark until
// it exits. With the C library's allocator, large blocks come from the heap
// instead of separate mappings and the heap top is only given back beyond
// about 2 GiB of free space. Does nothing where neither control exists.
void keep_heap_warm();

}  // namespace rulka
