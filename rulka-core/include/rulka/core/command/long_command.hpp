#pragma once
// Which edits run off the frame. A long edit computes on a helper thread from
// a copy of what it reads while the window keeps drawing, shows its progress
// and can be cancelled; its result commits on the main thread as one undo
// step (the interface's commit step runs this, rulka/ui/commit/long_edit.hpp).
// Each long command comes in three steps for it: prepare (reads the document,
// copies what the work reads), compute (pure, any thread, checks for a
// cancel) and commit; the synchronous command is the three in a row, so both
// ways give the same document, ids included.
//
// Whether an edit is long is decided by the size of its input, never by how
// long it takes on this machine, so that what happens never depends on the
// machine's speed. The sizes below are estimates of the work in microseconds
// on a slow machine (four times what an optimised build took on one core of
// the machine the benchmarks ran on); an edit is long from kLongEditWork,
// about a third of a second, on.
#include <cstdint>

#include "rulka/core/document/document.hpp"

namespace rulka {

inline constexpr std::uint64_t kLongEditWork = 300'000;

// Subtract of the selected pair: the target and cutter faces.
std::uint64_t csg_subtract_work(const Document& document);
// Bevel of the selection: the faces of the objects it rebuilds times the
// square of the segments.
std::uint64_t bevel_work(const Document& document, float amount, std::uint8_t segments);
// Array: the faces of all copies.
std::uint64_t array_work(const Document& document, std::uint32_t count);
// Freeze Sub-D: the faces of the frozen meshes.
std::uint64_t freeze_subdivision_work(const Document& document);
// Subdivide: the faces of the selected objects.
std::uint64_t subdivide_work(const Document& document);

}  // namespace rulka
