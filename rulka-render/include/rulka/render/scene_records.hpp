#pragma once
// The renderer's CPU snapshot of the scene: world-space triangles of the
// drawn faces, the drawn vertices and edges, the pivots and the scene nodes
// (cameras, lights and other objects with components). Picking, region
// selection, the overlays, the tool handles and framing read only this
// snapshot; it is rebuilt whole by sync_scene when the shown document
// changes, never per frame.
//
// Which objects appear: those whose own and ancestors' visibility is set
// (is_object_drawn) and that can be placed in the world (every ancestor
// found; a parent cycle ends the chain). All lists follow document order,
// then mesh order.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/scene_components.hpp"
#include "rulka/core/scene/object_world_transform.hpp"
#include "rulka/core/scene/parent_chain.hpp"

namespace rulka::render {

// One world-space triangle of a drawn face: corners (first corner, corner k,
// corner k + 1) of the face's fan, so the face's winding is kept.
struct DrawRecord {
  std::array<Vector2, 3> uvs{};              // all 0 when the face's UVs are not one per corner
  std::array<Vector3, 3> positions{};        // world space
  std::array<Vector3, 3> local_positions{};  // object space, of the triangulated mesh
  std::array<Uuid, 3> vertex_ids{};          // corner vertex ids in that mesh
  Vector3 color{};                           // sRGB: base colour times the shade factor
  Uuid object_id;
  Uuid face_id;
  std::optional<Uuid> material_id;
  friend bool operator==(const DrawRecord&, const DrawRecord&) = default;
};

struct VertexRecord {
  Uuid object_id;
  Uuid vertex_id;
  Vector3 position{};  // world space
  friend bool operator==(const VertexRecord&, const VertexRecord&) = default;
};

// An edge with exactly two vertex ids, both found, in stored order.
struct EdgeRecord {
  std::array<Uuid, 2> vertex_ids{};
  Uuid object_id;
  Uuid edge_id;
  std::array<Vector3, 2> positions{};  // world space
  friend bool operator==(const EdgeRecord&, const EdgeRecord&) = default;
};

// An object with components, as the overlays draw and picking finds it.
struct SceneNodeRecord {
  Uuid object_id;
  ObjectWorldTransform world_transform;
  SceneComponents components;
  friend bool operator==(const SceneNodeRecord&, const SceneNodeRecord&) = default;
};

// How the snapshot's lists relate, worked out once per synchronisation for
// region picks: every cage corner and edge end is a vertex record's
// position (the same world point, bit for bit), so a pick projects each
// vertex once; and whether each list names every element once, so a pick
// needs no pass that drops repeats.
//
// It describes the lists sync_scene built. It is taken as describing them
// only while the sizes still match; lists filled by hand should leave it
// empty (the default), and picks then take the general path.
struct CageRecordLinks {
  std::array<std::uint32_t, 3> corners{};  // the vertex records of its corners
  std::uint32_t face = 0;                  // its face in the index's faces (all of a face's records come together)
  friend bool operator==(const CageRecordLinks&, const CageRecordLinks&) = default;
};
// A face with cage records, as a pick names it: read from here rather than
// from the much larger records.
struct PickFace {
  Uuid object_id;
  Uuid face_id;
  friend bool operator==(const PickFace&, const PickFace&) = default;
};
struct SnapshotPickIndex {
  std::vector<CageRecordLinks> cage_links;              // per cage record
  std::vector<PickFace> faces;                          // per face with cage records, in their order
  std::vector<std::array<std::uint32_t, 2>> edge_ends;  // per edge record: vertex records of its ends
  std::size_t vertex_count = 0;                         // vertex records it was built for
  bool built = false;
  bool vertex_ids_once = false;   // each (object, vertex id) in one vertex record
  bool edge_ids_once = false;     // each (object, edge id) in one edge record
  bool face_runs_once = false;    // each (object, face id)'s cage records in one run
  bool object_runs_once = false;  // each object's cage records in one run
};

// The pivot and the pivot moved one unit along the object's local x, y, z,
// all in the world.
using PivotFrame = std::array<Vector3, 4>;

// Fan triangles of every drawn object's faces. `evaluated` takes the
// evaluated mesh (hidden faces removed, subdivision applied) of objects that
// have hidden faces or a subdivision level, else the object's own mesh
// without its hidden faces. `material_colours` colours faces by material (the
// first material is the default, (0.72, 0.76, 0.81) without materials);
// without it every face is (0.78, 0.82, 0.88). Both together also add the
// painted cells of paint grids (split_paint_cells) behind each triangle.
//
// Shade: 0.34 + 0.55 |n . L| for the unit normal n and the fixed light L
// along (-0.45, 0.8, 0.55), two-sided; 0.34 for a degenerate triangle. Faces
// whose first corner is unknown give nothing; an unknown later corner drops
// the triangles that use it.
std::vector<DrawRecord> build_draw_records(const ProjectModel& model, bool evaluated, bool material_colours);

// Every vertex of each drawn object's own mesh.
std::vector<VertexRecord> collect_vertex_records(std::span<const SceneObject> objects, const ObjectIndex& index);
// Every edge of each drawn object's own mesh that has two known ends.
std::vector<EdgeRecord> collect_edge_records(std::span<const SceneObject> objects, const ObjectIndex& index);
// Visible objects (is_object_visible) with components whose world frame can
// be computed, except the render settings' active scene camera.
std::vector<SceneNodeRecord> collect_scene_node_records(const ProjectModel& model);
// Object id -> world pivot, for each drawn object (the first of an id).
IdMap<Vector3> index_world_pivots(std::span<const SceneObject> objects, const ObjectIndex& index);
IdMap<PivotFrame> index_pivot_frames(std::span<const SceneObject> objects, const ObjectIndex& index);

// The two-sided shade factor of a world triangle.
float triangle_shade(Vector3 p0, Vector3 p1, Vector3 p2);

}  // namespace rulka::render
