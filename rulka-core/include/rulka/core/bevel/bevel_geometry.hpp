#pragma once
// What every bevel builder shares: the result it hands back, the working
// record that collects its new vertices and faces, the record of a face side
// on a bevelled edge, and the acceptance test for candidate meshes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/id_index_table.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// One object's bevel: the new mesh (it keeps the input mesh's id) and the
// faces the command selects afterwards in edge and face mode.
struct BevelResult {
  Mesh mesh;
  IdSet result_faces;
};

// The faces of `BevelGeometry::faces` by side key, built on demand so that a
// corner patch finds the face owning an arc side without scanning every face.
// Entries may be stale (a face edited in place); lookups verify them.
// Sides are filed under their key's hash in an open-addressing table: a
// shared hash only merges two keys' lists, and lookups verify every entry
// anyway. Each hash's entries form a list through `entries` (no list
// allocated per key).
struct BevelSideIndex {
  struct Entry {
    std::size_t face_index;
    std::size_t next;  // 1 + position of the previous entry, 0 at the end
  };
  std::vector<std::size_t> slot_hash;   // power-of-two size
  std::vector<std::size_t> slot_first;  // 1 + position of the latest entry; 0: slot free
  std::size_t used_slots = 0;
  std::vector<Entry> entries;
  std::size_t indexed_faces = 0;  // faces[0, indexed_faces) are entered
};

// Vertex id -> position for one bevel run: the shared id table (growing)
// over a flat list of points, made on the first entry. Looked up for every
// corner of every new face; nothing observes an order.
class BevelPositions {
 public:
  BevelPositions();
  BevelPositions(const BevelPositions& other);
  BevelPositions(BevelPositions&& other) noexcept;
  BevelPositions& operator=(const BevelPositions& other);
  BevelPositions& operator=(BevelPositions&& other) noexcept;
  ~BevelPositions();

  void reserve(std::size_t count);
  // The position of `id`, added as zero when new; assigning replaces it.
  Vector3& operator[](const Uuid& id);
  // The position of `id`; throws std::out_of_range when it has none.
  const Vector3& at(const Uuid& id) const;
  std::size_t size() const { return points_.size(); }

 private:
  std::unique_ptr<IdIndexTable<>> index_;  // id -> index into points_; null while empty
  std::vector<Vector3> points_;
};

// The working record of one bevel run.
struct BevelGeometry {
  std::vector<Vertex> vertices;  // in the order added
  std::vector<Face> faces;       // in the order added
  BevelPositions positions;      // every vertex the run may refer to
  // False: the builder hands every position along with its id (the object
  // bevel), and add_vertex leaves `positions` empty.
  bool track_positions = true;
  Vector3 centroid{};         // mean of the input mesh's vertex positions
  BevelSideIndex side_index;  // see first_face_with_side
};

// The face side on a bevelled edge: a -> b in the face's winding, and the new
// vertices replacing a and b in that face.
struct SideRecord {
  std::optional<Uuid> material;
  Uuid a;
  Uuid b;
  Uuid a_offset;
  Uuid b_offset;
};

// Mean of the vertex positions, summed as 32-bit floats in list order (used
// or not); zero for no vertices.
Vector3 mesh_vertex_centroid(const Mesh& mesh);

// An empty geometry with the mesh's centroid; with `with_positions` its
// positions start as the mesh's vertex positions (later duplicates win).
BevelGeometry new_bevel_geometry(const Mesh& mesh, bool with_positions);

void add_vertex(BevelGeometry& geometry, const Vertex& vertex);
Vertex add_vertex_at(BevelGeometry& geometry, Vector3 position);
// A new_face (quad UVs for quads, else the circle layout) with the material;
// no test is made.
void add_face(BevelGeometry& geometry, std::vector<Uuid> ids, const std::optional<Uuid>& material);
// A face whose normal points away from the centroid (circle-layout UVs);
// dropped when its corners have no normal. Every id must have a position.
void add_outward_face(BevelGeometry& geometry, std::vector<Uuid> ids, const std::optional<Uuid>& material);
// The same with the corners' positions given (points[i] must be the position
// of ids[i]), for builders that hold them already: no table look-ups.
void add_outward_face(BevelGeometry& geometry, std::vector<Uuid> ids, std::span<const Vector3> points,
                      const std::optional<Uuid>& material);
// polygon_uv_layout(corners), made once per corner count and thread.
const std::vector<Vector2>& bevel_circle_uvs(std::size_t corners);

// Index in geometry.faces of the first face (list order) with 3 or more
// corners that holds a and b as consecutive corners, in either order.
std::optional<std::size_t> first_face_with_side(BevelGeometry& geometry, const Uuid& a, const Uuid& b);
// Enters the current sides of faces[index] (after an in-place edit).
void reindex_bevel_face(BevelGeometry& geometry, std::size_t index);

// True when every side key of the faces is used by exactly two face sides
// (no faces counts as closed).
bool faces_are_closed(std::span<const Face> faces);

// validate_mesh, and with `require_closed` every side used exactly twice,
// once each way (no face wound against its neighbours).
bool check_bevel_candidate(const Mesh& candidate, bool require_closed);
// The result when present, with result faces, and passing the check.
std::optional<BevelResult> finish_bevel_candidate(std::optional<BevelResult> result, bool require_closed);

// The old vertices in `used`, in order, then the new ones in `used`.
std::vector<Vertex> collect_used_vertices(const IdSet& used, std::span<const Vertex> old_vertices,
                                          std::span<const Vertex> new_vertices);

}  // namespace rulka
