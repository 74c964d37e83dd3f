#pragma once
// The boundary edges of one UV map, per face corner, for callers that walk
// every face each frame (the UV canvas). Same edges as
// `collect_uv_boundary_edges` (marked seams plus coordinate discontinuities),
// but found on dense vertex and edge numbers instead of id-keyed ordered
// maps, and each face's map entry is looked up once.
//
// A caller that rebuilds after every edit keeps one `UvFaceCornerBoundaries`
// and passes it back in: its memory is reused, and while the faces' ids and
// corner ids stay the same (an edit of the map, or of vertex positions) the
// vertex and edge numbering of the last call is reused too, so only the map
// is read again.
#include <cstdint>
#include <vector>

#include "rulka/base/id_index_table.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"

namespace rulka {

// Id to a dense number (first seen, first numbered), key and number side by
// side: the canvas loops probe mostly hits.
using UvIdNumbering = IdIndexTable<IdTableLayout::packed>;

struct UvFaceCornerBoundaries {
  // Per face: its entry in the map when complete (one coordinate per corner),
  // else null. Points into the map: valid while the map is unchanged.
  std::vector<const std::vector<Vector2>*> map_entries;
  // Per face: the first coordinate of that entry, or null. Read without
  // visiting the map's nodes again.
  std::vector<const Vector2*> entry_points;
  // faces + 1 offsets into `boundary`; every face has one slot per corner.
  std::vector<std::uint32_t> face_start;
  // Slot of corner i: 1 when the edge from corner i to corner i + 1 (cyclic)
  // is a boundary edge of the map.
  std::vector<char> boundary;

  bool is_boundary(std::size_t face, std::size_t corner) const { return boundary[face_start[face] + corner] != 0; }

  // Working memory, kept between calls. Everything here but `first_side`
  // depends only on the faces' ids and corner ids.
  struct Work {
    std::uint64_t numberings = 0;              // rises each time the tables below are redone
    bool numbered = false;                     // the tables below belong to `face_ids` and `corner_ids`
    std::vector<Uuid> face_ids;                // per face, in mesh order
    std::vector<Uuid> corner_ids;              // per corner: its vertex id
    std::vector<std::size_t> homes;            // per corner (or face): a home slot, hashed ahead of its look-up
    UvIdNumbering vertices;                    // vertex id -> vertex number
    UvIdNumbering faces;                       // face id -> face number (shared ids share one)
    std::vector<std::uint32_t> face_number;    // per face
    std::vector<std::uint32_t> corner_vertex;  // per corner: its vertex number
    std::vector<std::uint32_t> corner_edge;    // per corner: the number of edge i -> i + 1
    // Edges in compressed rows by their smaller vertex number.
    std::vector<std::uint32_t> row_start;  // vertices + 1
    std::vector<std::uint32_t> row_end;    // per row: one past its last filled slot
    std::vector<std::uint32_t> row_high;   // per slot: the larger vertex number
    std::vector<std::uint32_t> row_edge;   // per slot: the edge number
    std::uint32_t edge_count = 0;
    // Per call.
    struct Entry {
      const std::vector<Vector2>* coordinates = nullptr;
      const Vector2* points = nullptr;
      std::size_t size = 0;
    };
    std::vector<Entry> number_entry;  // per face number
    struct MapNode {
      Uuid face_id;
      Entry entry;
    };
    std::vector<MapNode> map_nodes;  // the map's entries, read in one walk
    struct FirstSide {
      Vector2 low{};
      Vector2 high{};
      bool seen = false;
    };
    std::vector<FirstSide> first_side;  // per edge
    std::vector<char> edge_boundary;    // per edge
  };
  Work work;
};

// Fills `out` for `mesh` and `map`, reusing what `out` holds.
void uv_face_corner_boundaries(const Mesh& mesh, const UvMap& map, UvFaceCornerBoundaries& out);
UvFaceCornerBoundaries uv_face_corner_boundaries(const Mesh& mesh, const UvMap& map);

}  // namespace rulka
