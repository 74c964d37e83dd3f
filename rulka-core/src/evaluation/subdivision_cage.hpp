#pragma once
// The working form of the subdivision preview: a polygon mesh by indices,
// with its edges found once and kept in order of first appearance. Ids are
// only attached when the result is turned back into a `Mesh`.
//
// Notation: a vertex "slot" is an index into `positions`; corners, edges and
// faces name slots. A slot's topology is that of `canonical[slot]` (records
// may repeat a vertex id; every corner then names the last record with it).
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::detail {

// Corner coordinates of faces whose own list does not fit their corners,
// made once per corner count.
class DefaultUvLayouts {
 public:
  const std::vector<Vector2>& of(std::size_t corners);

 private:
  std::vector<std::vector<Vector2>> cached_ = std::vector<std::vector<Vector2>>(64);
  std::vector<Vector2> other_;
};

struct SubdivisionCage {
  std::vector<Vector3> positions;          // per slot
  std::vector<std::uint32_t> canonical;    // per slot, or empty when no id repeats
  std::vector<std::uint32_t> face_start;   // faces + 1 entries into the corner arrays
  std::vector<std::uint32_t> corners;      // slot of each corner
  std::vector<std::uint32_t> corner_edge;  // edge of the side from a corner to the next
  std::vector<Vector2> corner_uvs;         // one per corner
  std::vector<std::uint32_t> face_origin;  // index of the stored face it descends from

  // Edges, in order of first appearance in the face walk (faces in order,
  // corners in order).
  std::vector<std::array<std::uint32_t, 2>> edge_ends;   // in the direction first walked
  std::vector<std::uint32_t> edge_uses;                  // face sides that walk it
  std::vector<std::array<std::uint32_t, 2>> edge_faces;  // the first two faces that walk it
  std::vector<float> edge_crease;                        // in [0, 1]

  std::size_t face_count() const { return face_start.size() - 1; }
  std::uint32_t slot_topology(std::uint32_t slot) const { return canonical.empty() ? slot : canonical[slot]; }
};

// The cage of a stored mesh: every vertex record becomes a slot (in order),
// the usable faces (3 or more corners, every corner a vertex) its faces, and
// each walked edge takes the largest positive crease stored for its pair.
// Nothing when no face is usable.
std::optional<SubdivisionCage> build_subdivision_cage(const Mesh& mesh);

// Its slots and faces alone, without edges: all that flattening a mesh as it
// is (no step) reads, and without `with_uvs` no corner coordinates either.
// Faces named in `skipped` count as absent: face origins number the faces
// kept, and `kept_index`, when given, receives each kept face's index in
// `mesh.faces`. Nothing when no kept face is usable.
std::optional<SubdivisionCage> build_cage_faces(const Mesh& mesh, const IdSet* skipped,
                                                std::vector<std::uint32_t>* kept_index, bool with_uvs);

// One Catmull-Clark step with creases: every face of n corners becomes n
// quads; old slots keep their index, then come one edge point per edge (in
// edge order) and one face point per face. Without `for_another_step` the
// result only serves flattening and has no edges: every edge array and
// `corner_edge` stay empty.
SubdivisionCage subdivide_cage(const SubdivisionCage& cage, bool for_another_step);

// The last step, straight to records: the quads, points and edges of
// subdivide_cage. Slots below the source's vertex count keep the source's
// vertex ids; newer slots, then every face, then every edge, then the mesh
// get fresh ids, in that order; faces take the material of the stored face
// they descend from.
Mesh subdivide_cage_to_mesh(const SubdivisionCage& cage, const Mesh& source);

// Whether the hidden set names a face of the mesh, and the start mesh of the
// evaluation when it does (defined with evaluate_mesh).
bool hides_any_face(const Mesh& mesh, const IdSet& hidden_faces);
Mesh without_hidden_faces(const Mesh& mesh, const IdSet& hidden_faces);

}  // namespace rulka::detail
