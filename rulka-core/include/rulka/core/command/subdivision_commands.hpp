#pragma once
// The subdivision preview level of the selected objects, freezing that
// preview into the cage, and edge creases. Every commit is an undo step of
// its own; a command that finds nothing to change touches nothing (not the
// stored coalescing key, not the active tool) and reports no change.
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"

namespace rulka {

// `level` (at most 3) on every selected object with faces whose level
// differs. Nothing in camera mode. A change closes the active tool.
[[nodiscard]] EditOutcome set_subdivision_level(Document& document, std::uint8_t level);

// The next level after the highest selected one: 0 after 3, 1 with no
// selected object.
[[nodiscard]] EditOutcome cycle_subdivision_level(Document& document);

// None with an empty object set; else the highest level of the selected
// objects (0 when none of the ids names an object).
std::optional<std::uint8_t> highest_subdivision_level(const Document& document);

// Object or scene mode, and some selected object previews subdivision.
bool can_freeze_subdivision(const Document& document);

// Not in camera mode; some selected object has a face.
bool any_selected_object_has_faces(const Document& document);

// Replaces every selected previewing object's cage by its evaluated mesh
// (hidden faces dropped), with no hidden faces and level 0, in one step;
// the selected objects stay selected in object mode.
[[nodiscard]] EditOutcome freeze_subdivision(Document& document);

// Freeze Sub-D in three steps, so that a long one can run on a helper thread
// (long_command.hpp); freeze_subdivision is the three in a row.
struct FreezeSubdivisionJob {
  struct Object {
    Uuid id;
    Mesh mesh;
    std::uint8_t level = 0;
    IdSet hidden_faces;
    UvWorkspace uv_workspace;
  };
  IdSet frozen_selection;
  std::optional<Uuid> active;
  std::vector<Object> objects;  // the selected previewing objects, in document order
};
// The faces the frozen meshes will hold (0 when nothing would freeze).
std::uint64_t freeze_subdivision_faces(const Document& document);
// Why the frozen meshes would not fit the document's limits
// (edit_limits.hpp), told before they are computed.
std::optional<CommandFailure> freeze_subdivision_refusal(const Document& document);
// None when nothing would freeze, or when the result would not fit (the
// synchronous command tells why); reads only.
std::optional<FreezeSubdivisionJob> prepare_freeze_subdivision(const Document& document);
// The evaluated meshes as one batch: pure, on any thread; checks for a
// cancel and reports its progress. The new meshes bring their UV maps
// along, which the commit takes as they are.
DocumentEdit compute_freeze_subdivision(const FreezeSubdivisionJob& job);
[[nodiscard]] EditOutcome commit_freeze_subdivision(Document& document, const FreezeSubdivisionJob& job,
                                                    DocumentEdit frozen);

// Edge mode: `crease` (non-finite as 0, clamped to [0, 1]) on every selected
// edge that differs from it by more than 1e-6.
[[nodiscard]] EditOutcome set_selected_edge_crease(Document& document, float crease);

// Edge mode: the mean crease of the selected edges (objects in document
// order, edges in mesh order); none without edges or beyond 65535 of them.
std::optional<float> average_selected_edge_crease(const Document& document);

}  // namespace rulka
