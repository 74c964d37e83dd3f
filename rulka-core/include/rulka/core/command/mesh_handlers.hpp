#pragma once
// The one-shot mesh commands that run one algorithm object by object
// (handler_frame.hpp). Each returns success without a change and touches
// nothing when its mode gate, its selection or its algorithm gives nothing;
// a failure only when an object vanished before the commit.
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// Vertex and face mode only: the selected vertices, or the corners of the
// selected faces, relaxed with strength 0.35; the selection stays.
[[nodiscard]] EditOutcome relax_vertices(Document& document);
// Object mode: every face; face mode: the selected faces. Face mode selects
// the new faces; object mode keeps the objects.
[[nodiscard]] EditOutcome subdivide_selection(Document& document);
// Subdivide in three steps, so that a long one can run on a helper thread
// (long_command.hpp); subdivide_selection is the three in a row.
struct SubdivideJob {
  struct Object {
    Uuid id;
    Mesh mesh;
    UvWorkspace uv_workspace;
  };
  SelectionState selection;
  std::vector<Object> objects;  // the selected objects, in document order
};
// The faces of the objects Subdivide would visit (0 in other modes).
std::uint64_t subdivide_selection_faces(const Document& document);
// Why the subdivided meshes would not fit the document's limits
// (edit_limits.hpp), told before they are computed.
std::optional<CommandFailure> subdivide_selection_refusal(const Document& document);
// None in a mode Subdivide does nothing in, or when the result would not fit
// (the synchronous command tells why); reads only.
std::optional<SubdivideJob> prepare_subdivide_selection(const Document& document);
// Pure, on any thread; checks for a cancel and reports its progress. The
// new meshes bring their UV maps along, which the commit takes as they are.
MeshCommandEdit compute_subdivide_selection(const SubdivideJob& job);
[[nodiscard]] EditOutcome commit_subdivide_selection(Document& document, const SubdivideJob& job, MeshCommandEdit edit);
// Ends in vertex mode with the new midpoints selected.
[[nodiscard]] EditOutcome split_selected_edges(Document& document);
// Ends in face mode with the triangles selected.
[[nodiscard]] EditOutcome triangulate_selection(Document& document);
// The selected faces turned over; the selection stays.
[[nodiscard]] EditOutcome flip_normals(Document& document);
// Face mode: only the selected faces may flip, and the flipped ones end up
// selected. Other modes: every face; the selection stays.
[[nodiscard]] EditOutcome recalculate_normals(Document& document);
// Vertex mode: the selected vertices; other modes: every vertex. Ends in
// vertex mode with the survivors that absorbed others selected.
[[nodiscard]] EditOutcome weld_vertices(Document& document);
// Ends in object mode with the changed objects selected.
[[nodiscard]] EditOutcome remove_degenerate_faces_command(Document& document);
// Object mode: every hole, then face mode with the new faces selected. Edge
// mode: the holes touching the selected edges; the edges stay selected.
[[nodiscard]] EditOutcome fill_holes(Document& document);
// Object mode: weld, remove degenerates, orient; ends in object mode.
[[nodiscard]] EditOutcome cleanup_mesh(Document& document);

}  // namespace rulka
