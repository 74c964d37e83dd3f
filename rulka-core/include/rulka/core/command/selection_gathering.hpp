#pragma once
// What the selection reaches in the selected objects, read before a command
// acts. Each walks the objects in document order; a selected object gives at
// most one group of results. Reading only.
#include <cstdint>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/command/viewport_pick.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"

namespace rulka {

// One selected object and the faces an appearance command acts on.
struct FaceTarget {
  Uuid object_id;
  IdSet face_ids;
  friend bool operator==(const FaceTarget&, const FaceTarget&) = default;
};

// Object mode: every face. Face mode: the selected faces. Paint mode: the
// selected faces, or every face while no face is selected anywhere. Other
// modes: nothing. Objects without a target face are left out.
std::vector<FaceTarget> collect_material_assignments(const Document& document);

// Every vertex the selection moves, with its current position, each once, in
// mesh order: all of an object's vertices in object mode, the selected
// vertices, the ends of the selected edges, the corners of the selected
// faces; nothing in paint, camera and scene mode.
std::vector<VertexPositionEntry> collect_tool_records(const Document& document);

// The crease of every selected edge of every selected object, in edge
// order (the caller averages them).
std::vector<float> collect_selected_edge_creases(const Document& document);

// The pick when it still names something selectable in `target_mode`: a
// visible object (its own flag) whose mesh holds the picked element, of the
// kind the mode takes (`pick_kind_for_mode`). Empty, or the one pick.
std::vector<ViewportPick> collect_valid_picks(const Document& document, const ViewportPick& pick,
                                              SelectionMode target_mode);

}  // namespace rulka
