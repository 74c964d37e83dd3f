#pragma once
// The document side of a transform gizmo drag, and the live symmetry switch.
//
// A drag is a gesture (edit/gesture.hpp): one undo step however many
// pointer steps it takes.
//   GizmoDrag drag = *begin_gizmo_drag(document, center);   // at drag start
//   apply_gizmo_drag(document, drag, operation);            // every pointer step
//   end_gizmo_drag(document, drag);   or   cancel_gizmo_drag(document, drag);
// Each step recomputes the result from the drag's start values, so steps
// never accumulate error, and commits as a step of the drag's gesture, so a
// drag never merges with what came before or after, in whatever mode it runs
// (the gizmo also acts in scene mode, where no tool interaction can be
// opened).
//
// Live symmetry: with symmetry axes on, a vertex drag also moves the mirror
// partner of every dragged vertex: for each combination of the axes, the
// first vertex of the same object in mesh order, not dragged itself, whose
// start position lies within 1e-4 of the dragged vertex's start position
// mirrored on those axes. Partners are found once, when the drag begins,
// through a spatial hash, so a drag step costs time linear in the moved
// vertices and partners moved in one step are still found in the next.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/command/transform_snapshot.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/edit/gesture.hpp"
#include "rulka/core/geometry/transform_operation.hpp"

namespace rulka {

// A vertex that mirrors a dragged vertex. Its new position is the dragged
// vertex's new object-space position negated on the masked axes.
struct SymmetryPartner {
  std::size_t source = 0;        // index into the snapshot's vertices
  Uuid vertex_id;                // of the source's object
  std::uint8_t mirror_mask = 0;  // bit 0 x, bit 1 y, bit 2 z
  friend constexpr bool operator==(const SymmetryPartner&, const SymmetryPartner&) = default;
};

// The partners of the snapshot's vertices in `model`, one per partner vertex
// in the order it is first found (dragged vertices in order, then the axis
// combinations x, y, xy, z, xz, yz, xyz of the enabled axes); when several
// dragged vertices claim one partner, the last one moves it. Empty for an
// object snapshot or no axes.
std::vector<SymmetryPartner> find_symmetry_partners(const ProjectModel& model, const TransformSnapshot& snapshot);

struct GizmoDrag {
  TransformSnapshot snapshot;
  std::vector<SymmetryPartner> partners;
  GestureSerial gesture = 0;  // whose steps the drag commits
};

// Takes the snapshot of the selection for `center` and the symmetry
// partners, and begins the drag's gesture. Nothing, and nothing changed, when
// the selection gives nothing to transform.
std::optional<GizmoDrag> begin_gizmo_drag(Document& document, TransformCenter center);

// One pointer step: the operation applied to the drag's start values (object
// transforms in object and scene mode, vertex positions in the component
// modes, partners included), committed as SetObjectTransforms or
// SetVertexPositions as a step of the drag's gesture. Under an animation cursor the
// objects are placed in their posed state and the commit stages overrides.
// An object or vertex of the snapshot that is gone fails with the object's
// id and changes nothing; an empty snapshot changes nothing.
[[nodiscard]] EditOutcome apply_gizmo_drag(Document& document, const GizmoDrag& drag,
                                           const TransformOperation& operation);

// Keeps what the drag did (nothing when it came back where it began); the
// next commit opens a new undo step.
void end_gizmo_drag(Document& document, const GizmoDrag& drag);

// Takes back what the drag did: its undo step is undone and both stacks are
// put back as the drag found them; staged overrides are dropped in any case.
// False when the drag's gesture had ended already (a command ran meanwhile:
// its step stays, as that command's does).
bool cancel_gizmo_drag(Document& document, const GizmoDrag& drag);

// The largest |(p - pivot) . unit(axis)| over the snapshot's world points
// (the dragged vertices, or every vertex of the dragged objects); 0 when
// nothing can be measured or an object or vertex is gone.
float selection_extent_along_axis(const Document& document, const TransformSnapshot& snapshot, Vector3 axis);

// Switch one axis (0 X, 1 Y, 2 Z) on or off; true when the set changed.
// Symmetry is not part of the history: the revision rises, nothing else
// changes.
bool set_symmetry_axis(Document& document, std::uint8_t axis, bool enabled);
// Switches every axis off; true when any was on.
bool disable_symmetry(Document& document);

}  // namespace rulka
