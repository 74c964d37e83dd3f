#pragma once
// The mesh an export reads for one object: the faces of the flat form of
// its evaluated mesh (evaluate_flat_faces), and for each face the index of
// the stored face it comes from. Ids stay in the object's records; a writer
// that needs a stored face's paint grid, material or atlas coordinates
// reaches it by that index.
//
// Notation: a corner is a flat vertex, c in [0, corner_total()), standing on
// the evaluated vertex corner_vertices[c]; face f owns the corners
// [face_first[f], face_first[f + 1]), at least three, and its triangles are
// the fan (first, first + i, first + i + 1), which is how the flat form
// triangulates it.
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/evaluation/flat_mesh.hpp"
#include "rulka/format/export/placement.hpp"

namespace rulka::format::detail {

struct ExportMesh {
  FlatFaces flat;
  bool subdivided = false;  // faces are subdivision quads: no paint grids

  std::size_t face_count() const { return flat.face_count(); }
  std::uint32_t first_corner(std::size_t face) const { return flat.face_first[face]; }
  std::uint32_t corner_count(std::size_t face) const { return flat.face_first[face + 1] - flat.face_first[face]; }
  std::uint32_t source_face(std::size_t face) const { return flat.source_faces[face]; }
  std::size_t corner_total() const { return flat.corner_vertices.size(); }
  // The local position of corner c.
  Vector3 corner_position(std::size_t c) const { return flat.vertex_positions[flat.corner_vertices[c]]; }
  // The local positions of the face's corners, in order, into `out`.
  void corner_positions(std::size_t face, std::vector<Vector3>& out) const {
    out.clear();
    for (const std::uint32_t v : vertices(face)) out.push_back(flat.vertex_positions[v]);
  }
  // Vertices of the face's corners in the evaluated mesh.
  std::span<const std::uint32_t> vertices(std::size_t face) const {
    return {flat.corner_vertices.data() + first_corner(face), corner_count(face)};
  }
};

// world_position of every vertex of the evaluated mesh, in order (those no
// face uses included, as the corners index them).
std::vector<Vector3> world_vertex_positions(const ExportMesh& mesh, const ExportPlacement& placement);
// The same in export space (to_export_space).
std::vector<Vector3> export_vertex_positions(const ExportMesh& mesh, const ExportPlacement& placement);

// Whether six decimals would crush the shape: a side of a face (corners
// `corners`, face f's at corners[first[f]] up to corners[first[f + 1]], at
// `placed`) shorter than ten millionths of a unit, where the rounding
// would move its ends by a tenth of its length, but not zero. The text formats write such an object's points in text
// that reads back as the same floats, and every other as before.
bool has_tiny_sides(std::span<const Vector3> placed, std::span<const std::uint32_t> corners,
                    std::span<const std::uint32_t> first);
inline bool has_tiny_sides(const ExportMesh& mesh, std::span<const Vector3> placed) {
  return has_tiny_sides(placed, mesh.flat.corner_vertices, mesh.flat.face_first);
}

// The stored mesh without its hidden faces (no subdivision preview).
ExportMesh stored_export_mesh(const SceneObject& object);
// The evaluated mesh: hidden faces removed, subdivision preview applied.
ExportMesh evaluated_export_mesh(const SceneObject& object);

// The visible objects (visible_export_objects) and their stored meshes: what
// the textured writers and their bake read. An object shown with its
// subdivision preview comes as the viewport draws it: a copy (same id,
// name, transform and parent) whose stored mesh is the preview, each quad
// in its face's material with its interpolated coordinates and no paint
// grid, hidden faces already left out.
struct StoredExportScene {
  std::vector<const SceneObject*> objects;
  std::vector<ExportMesh> meshes;    // one per object
  std::deque<SceneObject> previews;  // the copies `objects` points to
};
StoredExportScene stored_export_scene(const ProjectModel& model);

}  // namespace rulka::format::detail
