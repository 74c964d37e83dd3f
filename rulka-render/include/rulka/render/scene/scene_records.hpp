#pragma once
// The renderer's CPU snapshot of the scene: the drawn faces in the flat form
// placed in the world, the drawn vertices and edges, the pivots and the scene
// nodes (cameras, lights and other objects with components). Picking, region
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
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/scene_components.hpp"
#include "rulka/core/evaluation/flat_mesh.hpp"
#include "rulka/core/scene/object_world_transform.hpp"
#include "rulka/core/scene/parent_chain.hpp"

namespace rulka::render {

// One world-space triangle of a drawn face with the ids it names, as
// split_paint_cells gives the pieces of a painted cell. The drawn triangles
// themselves are kept in the flat form (DrawnMesh).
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

// The world x and z the grid must cover: [-4, 4] grown by every vertex of
// every drawn object. Taken from the scene snapshot, not per frame.
struct GridExtent {
  float min_x = -4.0f;
  float max_x = 4.0f;
  float min_z = -4.0f;
  float max_z = 4.0f;
  friend constexpr bool operator==(const GridExtent&, const GridExtent&) = default;
};

// An object with components, as the overlays draw and picking finds it.
struct SceneNodeRecord {
  Uuid object_id;
  ObjectWorldTransform world_transform;
  SceneComponents components;
  friend bool operator==(const SceneNodeRecord&, const SceneNodeRecord&) = default;
};

inline constexpr std::uint32_t kNoVertexBase = 0xFFFFFFFFu;

// A number no placed form had before.
std::uint64_t next_placed_serial();

// What the cage and display triangles of one object share: its flat form
// (object space, shared with the cache it came from) placed in the world.
struct PlacedMesh {
  // Tells this placed form from every other made in the process: what was
  // built from it can be known for its own after it is gone.
  std::uint64_t serial = next_placed_serial();
  std::shared_ptr<const FlatMesh> flat;
  // The world position of each vertex the flat corners name
  // (flat->corner_vertices); for the stored mesh bit for bit the vertex
  // records' positions.
  std::vector<Vector3> world;
  // The flat triangles in face order (the flat form groups them by
  // material): triangle k of the object is flat triangle order[k]. Empty
  // when the two orders agree.
  std::vector<std::uint32_t> order;
  // The coordinates as drawn, per flat vertex, when they differ from
  // flat->uvs: the active UV map's, or 0 for a face whose own list does not
  // fit its corners when there is no map. Empty otherwise.
  std::vector<Vector2> uvs;
};

// Placed forms kept per object beside the flat forms they place, for the
// revision they were last used at: taken again while the flat form is the
// same and places its vertices at the same world positions, with the face
// ids of the mesh it was made from.
struct PlacedMeshCache {
  struct Entry {
    std::uint64_t revision = 0;
    std::shared_ptr<const PlacedMesh> placed;
    std::shared_ptr<const std::vector<Uuid>> face_ids;
  };
  IdMap<Entry> entries;
};

// The drawn triangles of one object: fan triangles of its faces in face
// order, each corner placed through `placed`. Ids are kept only as a pick
// reports them: per stored face (the flat form's source faces index
// `face_ids`), shared by the cage and display of the object.
struct DrawnMesh {
  Uuid object_id;
  std::shared_ptr<const PlacedMesh> placed;
  std::shared_ptr<const std::vector<Uuid>> face_ids;
  std::vector<Vector3> range_colours;  // base colour of each flat material range
  // Whether the paint grids of its stored faces are drawn over it (the
  // display of an object without a material atlas, with material colours).
  bool paint_grids = false;
  // Whether the flat faces are stored faces; subdivided faces are not (a
  // selection names the cage faces they come from).
  bool stored_faces = true;
  // Whether the synchronisation found no two of `face_ids` alike (false when
  // it did not look).
  bool face_ids_distinct = false;
  // Sync-built meshes of the stored mesh: the vertex record of the vertex a
  // corner names is vertex_base + that index.
  std::uint32_t vertex_base = kNoVertexBase;

  std::size_t triangle_count() const { return placed && placed->flat ? placed->flat->triangle_count() : 0; }
  // The flat triangle that is triangle k in face order.
  std::uint32_t flat_triangle(std::size_t k) const {
    return placed->order.empty() ? static_cast<std::uint32_t>(k) : placed->order[k];
  }
};

// A list of drawn triangles across objects: runs in document order, one
// per drawn object (lists made by hand may hold several runs of an
// object). Triangle i of the list is triangle i - first_triangle[m] of
// run m.
struct DrawList {
  std::vector<DrawnMesh> meshes;
  std::vector<std::size_t> first_triangle{0};  // per run, and the total last

  void append(DrawnMesh mesh);
  void clear();
  std::size_t triangle_count() const { return first_triangle.back(); }
  bool empty() const { return triangle_count() == 0; }
  // The run holding triangle i, and i's number in it.
  std::pair<std::size_t, std::size_t> locate(std::size_t i) const;
};

// One triangle read from a list, as a record held it, with indices for ids.
struct DrawTriangle {
  std::array<Vector2, 3> uvs{};
  std::array<Vector3, 3> positions{};        // world
  std::array<Vector3, 3> local_positions{};  // object space
  std::array<std::uint32_t, 3> vertices{};   // the corners' vertices (flat->corner_vertices)
  std::uint32_t face = 0;                    // its face in evaluate_mesh's result
  std::uint32_t source_face = 0;             // the stored face it comes from
  std::uint32_t range = 0;                   // its flat material range
};
// Triangle k (face order) of a run.
DrawTriangle draw_triangle(const DrawnMesh& mesh, std::size_t k);
// The world corners alone.
std::array<Vector3, 3> triangle_world_corners(const DrawnMesh& mesh, std::size_t k);
// The stored face's id, when the triangle's face is a stored face.
std::optional<Uuid> triangle_face_id(const DrawnMesh& mesh, const DrawTriangle& triangle);
// The id of the stored face the triangle comes from: its own face, or the
// cage face a subdivided face lies on.
std::optional<Uuid> source_face_id(const DrawnMesh& mesh, std::uint32_t source_face);
const std::optional<Uuid>& triangle_material(const DrawnMesh& mesh, const DrawTriangle& triangle);
// Base colour times the shade of the world triangle.
Vector3 triangle_color(const DrawnMesh& mesh, const DrawTriangle& triangle);

// The face order of a flat form's triangles (see PlacedMesh::order): empty
// when it is the flat order already.
std::vector<std::uint32_t> face_order_of(const FlatMesh& flat);

// How the snapshot's lists relate, worked out once per synchronisation for
// region picks: every cage corner and edge end is a vertex record's
// position (the same world point, bit for bit), so a pick projects each
// vertex once; and whether each list names every element once, so a pick
// needs no pass that drops repeats.
//
// It describes the lists sync_scene built. It is taken as describing them
// only while the sizes still match; lists filled by hand should leave it
// empty (the default), and picks then take the general path.
struct CageTriangleLinks {
  std::array<std::uint32_t, 3> corners{};  // the vertex records of its corners
  std::uint32_t face = 0;                  // its face in the index's faces (all of a face's triangles come together)
  friend bool operator==(const CageTriangleLinks&, const CageTriangleLinks&) = default;
};
// A face with cage triangles, as a pick names it: its run in the cage and
// its stored face there.
struct PickFace {
  std::uint32_t mesh = 0;
  std::uint32_t source_face = 0;
  friend bool operator==(const PickFace&, const PickFace&) = default;
};
struct SnapshotPickIndex {
  std::vector<CageTriangleLinks> cage_links;            // per cage triangle
  std::vector<PickFace> faces;                          // per face with cage triangles, in their order
  std::vector<std::array<std::uint32_t, 2>> edge_ends;  // per edge record: vertex records of its ends
  std::size_t vertex_count = 0;                         // vertex records it was built for
  bool built = false;
  bool vertex_ids_once = false;   // each (object, vertex id) in one vertex record
  bool edge_ids_once = false;     // each (object, edge id) in one edge record
  bool face_runs_once = false;    // each (object, face id)'s cage triangles in one run
  bool object_runs_once = false;  // each object's cage triangles in one run
};

// The pivot and the pivot moved one unit along the object's local x, y, z,
// all in the world.
using PivotFrame = std::array<Vector3, 4>;

// Fan triangles of every drawn object's faces. `evaluated` takes the
// evaluated mesh (hidden faces removed, subdivision applied) of objects that
// have hidden faces or a subdivision level, else the object's own mesh
// without its hidden faces. `material_colours` colours faces by material (the
// first material is the default, (0.72, 0.76, 0.81) without materials);
// without it every face is (0.78, 0.82, 0.88). Both together also mark the
// runs whose faces' paint grids are drawn over them (DrawnMesh::paint_grids).
//
// Shade: 0.34 + 0.55 |n . L| for the unit normal n and the fixed light L
// along (-0.45, 0.8, 0.55), two-sided; 0.34 for a degenerate triangle. Faces
// whose first corner is unknown give nothing; an unknown later corner drops
// the triangles that use it.
DrawList build_draw_list(const ProjectModel& model, bool evaluated, bool material_colours);

// The ids a triangle of a list names, resolved: its object and, when its face
// is a stored face, that face.
struct TriangleIds {
  Uuid object_id;
  std::optional<Uuid> face_id;
};
TriangleIds triangle_ids(const DrawList& list, std::size_t triangle);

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
