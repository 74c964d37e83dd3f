#pragma once
// The flat form of an evaluated mesh, for drawing, picking and export: plain
// arrays an upload or a file writer can take as they are. Built from the
// subdivision's index arrays; no id is made or looked up per evaluated
// element.
//
// Layout: one flat vertex per corner of every drawn face (faces in the order
// of evaluate_mesh's result, corners in order), so a vertex carries its
// face's normal and its corner's coordinates. Faces with fewer than 3
// corners or a corner without a vertex are not drawn (but see
// FlatMeshOptions). Each drawn face of n corners is a fan from its first
// corner: (0, 1, 2), (0, 2, 3), ...
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/scene_object.hpp"

namespace rulka {

// Triangles [first_triangle, first_triangle + triangle_count) share one
// material (none for faces without one).
struct FlatMaterialRange {
  std::optional<Uuid> material_id;
  std::uint32_t first_triangle = 0;
  std::uint32_t triangle_count = 0;
  friend bool operator==(const FlatMaterialRange&, const FlatMaterialRange&) = default;
};

struct FlatMesh {
  // Per flat vertex.
  std::vector<Vector3> positions;
  std::vector<Vector3> normals;  // the face's polygon_unit_normal, zero when it has none
  std::vector<Vector2> uvs;      // the face's `uvs` when they fit its corners, else the default layout
  // The index of the corner's vertex in the vertex list of evaluate_mesh's
  // result (at level 0 the mesh's own list, naming the last vertex of a
  // repeated id): corners of one vertex share it, coincident vertices do not.
  std::vector<std::uint32_t> corner_vertices;
  // Three flat vertex indices per triangle. Triangles are grouped by
  // material, the groups in order of the first face with each material, and
  // keep face order inside a group.
  std::vector<std::uint32_t> indices;
  // Per triangle: its face's index in evaluate_mesh's result, and the index
  // of the stored face it comes from (in the mesh that was evaluated).
  std::vector<std::uint32_t> triangle_faces;
  std::vector<std::uint32_t> triangle_source_faces;
  std::vector<FlatMaterialRange> material_ranges;

  std::size_t triangle_count() const { return triangle_faces.size(); }
  friend bool operator==(const FlatMesh&, const FlatMesh&) = default;
};

// The material range that holds triangle `triangle` (a search of the ranges).
std::uint32_t flat_material_range_of(const FlatMesh& flat, std::uint32_t triangle);

// How a face that is not whole is flattened.
struct FlatMeshOptions {
  // Without subdivision, a face of 3 or more corners whose first corner names
  // a vertex keeps the fan triangles whose three corners all do (its flat
  // vertices are its known corners), as the viewport draws a damaged face.
  // By default such a face is not drawn, as the subdivision drops it;
  // subdivided faces are always whole.
  bool keep_placeable_triangles = false;
};

// The flat form of evaluate_mesh(mesh, level, hidden_faces): equal to
// flatten_mesh of that mesh in everything but `triangle_source_faces`.
// Without subdivision nothing is evaluated: the faces not hidden are
// flattened straight from the mesh.
FlatMesh evaluate_flat_mesh(const Mesh& mesh, std::uint8_t level, const IdSet& hidden_faces);
FlatMesh evaluate_flat_mesh(const Mesh& mesh, std::uint8_t level, const IdSet& hidden_faces,
                            const FlatMeshOptions& options);
// As above, into `flat`, whose lists are emptied first and keep their memory
// for the new contents (a large mesh built again touches no fresh pages).
void evaluate_flat_mesh_into(FlatMesh& flat, const Mesh& mesh, std::uint8_t level, const IdSet& hidden_faces,
                             const FlatMeshOptions& options);

// The flat form of a mesh as it is; source faces are its own faces.
FlatMesh flatten_mesh(const Mesh& mesh);

// evaluate_flat_mesh of the object's mesh, preview subdivision level
// (preview_subdivision_level) and hidden faces.
FlatMesh evaluated_object_flat_mesh(const SceneObject& object);
FlatMesh evaluated_object_flat_mesh(const SceneObject& object, const FlatMeshOptions& options);

// The faces of the flat form as a file writer that triangulates them itself
// reads them: the flat vertices of evaluate_flat_mesh face by face in face
// order, by the evaluated vertex each stands on, without what only drawing
// uses (normals, coordinates, triangles by material). Face f owns the flat
// vertices [face_first[f], face_first[f + 1]), at least three, and the flat
// mesh draws it as the fan from its first one; flat vertex c lies at
// vertex_positions[corner_vertices[c]] (evaluate_flat_mesh's positions[c]).
struct FlatFaces {
  std::vector<std::uint32_t> corner_vertices;  // evaluate_flat_mesh's
  std::vector<std::uint32_t> face_first;       // faces + 1 entries (none without a face)
  std::vector<std::uint32_t> source_faces;     // per face: the index of the stored face it comes from
  std::vector<Vector3> vertex_positions;       // of evaluate_mesh's vertices, unused ones included

  std::size_t face_count() const { return source_faces.size(); }
  friend bool operator==(const FlatFaces&, const FlatFaces&) = default;
};

FlatFaces evaluate_flat_faces(const Mesh& mesh, std::uint8_t level, const IdSet& hidden_faces);

// Which flat form of an object a cache keeps: its preview (evaluated at
// preview_subdivision_level, its hidden faces left out), or its cage (its
// stored faces but the hidden ones, as they are).
enum class FlatMeshForm : std::uint8_t { preview, cage };

// The object's flat form of that kind.
FlatMesh object_flat_mesh(const SceneObject& object, FlatMeshForm form, const FlatMeshOptions& options);
void object_flat_mesh_into(FlatMesh& flat, const SceneObject& object, FlatMeshForm form,
                           const FlatMeshOptions& options);

// Flat meshes kept per object, each for the revision of the document it was
// built at (a frame that draws an unchanged document builds none) and,
// where the caller gives one, a fingerprint of what it was built from (an
// edit of one object builds only that object's anew).
struct FlatMeshCache {
  FlatMeshForm form = FlatMeshForm::preview;
  FlatMeshOptions options;
  struct Entry {
    std::uint64_t revision = 0;
    std::optional<std::uint64_t> fingerprint;
    std::shared_ptr<const FlatMesh> mesh;
    std::shared_ptr<FlatMesh> storage;  // the same mesh, for the next one built in its memory
  };
  IdMap<Entry> entries;
};

// The object's flat mesh, built when the cache holds none for the object at
// this revision. `revision` is the document's revision the object was read at.
std::shared_ptr<const FlatMesh> cached_flat_mesh(FlatMeshCache& cache, const SceneObject& object,
                                                 std::uint64_t revision);
// As above, also taking the kept mesh of another revision when it was built
// from inputs of the same fingerprint: the caller's promise that equal
// fingerprints mean an equal mesh, hidden faces and level. The entry's
// memory goes before a new mesh is built in its place.
std::shared_ptr<const FlatMesh> cached_flat_mesh(FlatMeshCache& cache, const SceneObject& object,
                                                 std::uint64_t revision, std::uint64_t fingerprint);

// Drops the entries not built or taken at `revision` (objects that were
// deleted or not drawn since).
void drop_stale_flat_meshes(FlatMeshCache& cache, std::uint64_t revision);

}  // namespace rulka
