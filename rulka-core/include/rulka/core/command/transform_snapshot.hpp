#pragma once
// What a transform gizmo drag moves and the frame it works in, taken from
// the current selection when the drag starts (and by the routine that places
// the gizmo). Reading only: the document is not changed.
#include <cstdint>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"

namespace rulka {

// The interface's transform centre setting. Values other than origin and
// selection act as active.
enum class TransformCenter : std::uint8_t { origin = 0, selection = 1, active = 2 };

enum class TransformSnapshotKind : std::uint8_t { objects = 0, components = 1, none = 2 };

struct TransformSnapshot {
  TransformSnapshotKind kind = TransformSnapshotKind::none;
  Vector3 center{};   // world space: the pivot of the drag
  Vector3 extents{};  // world bounding-box size of the moved geometry, each at least 1e-4
  // Starting values, as the SetObjectTransforms / SetVertexPositions entries a
  // drag step builds from them: objects for kind objects, vertices (object
  // space) for kind components; both empty for none.
  std::vector<ObjectTransformEntry> objects;
  std::vector<VertexPositionEntry> vertices;
  friend bool operator==(const TransformSnapshot&, const TransformSnapshot&) = default;
};

// Object and scene mode: the transforms of the selected objects that have no
// selected ancestor (children move with them). Vertex, edge and face mode:
// the positions of the vertices the component selection moves, over all
// objects. Paint and camera mode, or nothing to move: none. Under an
// animation cursor everything is read in the posed state.
TransformSnapshot capture_transform_snapshot(const Document& document, TransformCenter center);

// Whether capture_transform_snapshot finds something to move (its kind is
// not none, whatever the centre). Cheap for large component selections: it
// stops at the first moved vertex instead of collecting them all.
bool has_transform_pivot(const Document& document);

}  // namespace rulka
