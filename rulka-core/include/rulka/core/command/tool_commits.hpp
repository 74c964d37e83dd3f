#pragma once
// The Apply of the modal tools that replace object meshes. Each runs one
// algorithm on every selected object (document order) with the ids of that
// object's own selected elements, commits the new meshes as one undo step of
// its own and installs the selection that follows with the tool that stays
// open (its own id) or Move (0, which ends the tool).
//
// A rejected gate, or no object changed, is success without a change and
// touches nothing, the stored coalescing key included. A failure only when
// an object vanished before the commit; the selection then stays.
//
// The live previews run these very commits on a scratch document.
#include <cstdint>
#include <span>

#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// Edge or face mode; |amount| above 1e-6, the sign kept. Selects the new
// edges or faces; Extrude stays open.
[[nodiscard]] EditOutcome commit_extrude(Document& document, float amount, bool per_face);

// The viewport's extrude handle: the same on one object only, the active
// object when it is selected, else any selected object. An object that is
// gone is no failure here.
[[nodiscard]] EditOutcome commit_extrude_gizmo(Document& document, float amount, bool per_face);

// Face mode, a finite height (zero passes). Selects the arch faces; ends.
[[nodiscard]] EditOutcome commit_arc(Document& document, std::uint8_t segments, float height, std::uint8_t direction);

// Any mode; an object whose loops moved no vertex is left out. Keeps the
// selection; ends.
[[nodiscard]] EditOutcome commit_circlify(Document& document, float influence, bool preserve_surface,
                                          bool regular_spacing);

// Face mode, amount finite and above 0. Selects the inset faces; Inset stays
// open.
[[nodiscard]] EditOutcome commit_inset(Document& document, float amount, bool region);

// Edge mode, a finite amount (zero passes), with the document's symmetry
// axes. Selects the slid edges; Edge Slide stays open.
[[nodiscard]] EditOutcome commit_edge_slide(Document& document, float amount);

// Edge mode cuts across the selected edges; face mode runs the cut
// lengthwise through the selected strip. Ends in face mode with the new
// faces selected; ends.
[[nodiscard]] EditOutcome commit_loop_cut(Document& document, float position, bool mirror);

// Why Loop Cut finds nothing to cut in the selection, as a Fluent message id
// for the status line, or nullptr when some selected object has a ring to
// cut (or the mode is neither edge nor face). Face mode:
// "loop-cut-needs-adjacent-faces" when no two selected quads share a side (a
// lone quad lies on two rings and does not say which to cut); edge mode:
// "loop-cut-needs-quad-edges" when no selected edge is a side of a quad.
// Reads the whole meshes: for a refusal, not for every frame.
const char* loop_cut_selection_issue(const Document& document);

// Object mode: whole meshes, the selection kept as it was. Face mode: the
// selected faces, then the new faces selected. |thickness| above 1e-6; the
// sign chooses the side. Ends.
[[nodiscard]] EditOutcome commit_solidify(Document& document, float thickness);

// Face mode, a finite amount that is not zero. Selects the moved faces, with
// the one selected object active; Push/Pull stays open.
[[nodiscard]] EditOutcome commit_push_pull(Document& document, float amount);

// The Cut tool: two points split the face along their segment, three or
// more cut the region they outline as one new face. The object and face must
// be selected (face mode). A missing object is a failure. Cut stays open.
[[nodiscard]] EditOutcome commit_tool_mesh_change(Document& document, const Uuid& object_id, const Uuid& face_id,
                                                  std::span<const Vector3> points);

}  // namespace rulka
