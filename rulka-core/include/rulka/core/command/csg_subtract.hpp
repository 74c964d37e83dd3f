#pragma once
// The Subtract command: with exactly two objects selected in object mode,
// the active one (the target) loses the volume of the other (the cutter),
// which is deleted. Target and cutter are placed in the world through their
// whole parent chains before the subtraction. The target's transform and
// pivot become the identity, its new mesh is expressed for the parent it will
// have afterwards, and each child keeps its place in the world. A mesh
// placed through a mirroring transform (negative determinant) has its faces
// turned, so both are wound outward in the world, and the result is turned
// back for a target that stays under a mirroring parent. Everything is one
// undo step; afterwards only the target is selected.
#include <cstdint>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/animation.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"

namespace rulka {

enum class CsgSubtractStatusKind : std::uint8_t {
  needs_two_objects = 0,      // not two objects in object mode
  missing_objects = 1,        // the selection does not name two distinct scene objects
  needs_visible_objects = 2,  // the target, the cutter or an ancestor of either is hidden
  subtraction_rejected = 3,   // a parent chain that cannot be followed or undone
  committed = 4,
  // Refusals of the subtraction itself, each naming what the user can change.
  cutter_not_closed = 5,
  cutter_inside_out = 6,
  cutter_self_intersecting = 7,
  target_not_closed = 8,
  target_inside_out = 9,
  target_self_intersecting = 10,
  cutter_misses_target = 11,
  result_not_solid = 12,  // the difference would be pieces meeting only along edges or at points
  result_too_fine = 13,   // the difference has parts too small for 32-bit positions
};

struct CsgSubtractStatus {
  CsgSubtractStatusKind kind = CsgSubtractStatusKind::needs_two_objects;
  std::uint64_t added = 0;    // committed only: cutter faces added
  std::uint64_t removed = 0;  // committed only: target faces removed
  friend constexpr bool operator==(const CsgSubtractStatus&, const CsgSubtractStatus&) = default;
};

// "csg-needs-two-objects" ... "csg-subtraction-committed" (whose arguments
// are `added` and `removed`), "csg-cutter-not-closed" ... "csg-cutter-misses-target", "csg-result-not-solid",
// "csg-result-too-fine".
const char* csg_subtract_message_id(CsgSubtractStatusKind kind);

// Statuses other than committed leave the document exactly as it was; a
// commit failure passes through (the stored coalescing key is cleared by
// then) and leaves the selection alone.
[[nodiscard]] std::expected<CsgSubtractStatus, CommandFailure> csg_subtract(Document& document);

// The same in three steps, so that a long subtraction can run on a helper
// thread (long_command.hpp); csg_subtract is the three in a row.
//
// What the subtraction reads, copied from the document: both meshes placed
// in the world, every object's placement, the target's UV workspace and the
// animation.
struct CsgSubtractJob {
  Uuid target_id;
  Uuid cutter_id;
  Mesh target_world;
  Mesh cutter_world;
  std::vector<SceneObject> placements;  // every object in document order: id, transform, pivot, parent
  UvWorkspace target_workspace;
  AnimationLibrary animation;
};
// What commits: the status, and for a committed one the edit.
struct CsgSubtractComputed {
  CsgSubtractStatus status;
  std::optional<DocumentEdit> edit;
  Uuid target_id;
};

// The faces of the selected target and cutter (0 without such a pair): the
// size of the subtraction.
std::uint64_t csg_subtract_faces(const Document& document);
// A refusal the selection decides, or the job; reads only.
std::variant<CsgSubtractStatus, CsgSubtractJob> prepare_csg_subtract(const Document& document);
// The subtraction itself: pure, on any thread. Checks for a cancel
// (rulka/base/work_progress.hpp) and reports its progress.
CsgSubtractComputed compute_csg_subtract(const CsgSubtractJob& job);
// One undo step; afterwards the target alone is selected.
[[nodiscard]] std::expected<CsgSubtractStatus, CommandFailure> commit_csg_subtract(Document& document,
                                                                                   CsgSubtractComputed computed);

}  // namespace rulka
