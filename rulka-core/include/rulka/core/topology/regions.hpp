#pragma once
// Which faces or edges hang together. Faces join through a shared side
// (EdgeKey), edges through a shared vertex. Elements listed twice, or
// sharing an id, count as one. All run in time linear in the input.
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The listed faces split into side-connected regions; faces outside the list
// never join regions, and a face of fewer than two corners is a region of
// its own. Regions come in the order of their first listed face.
std::vector<IdSet> group_faces_into_regions(std::span<const Face> faces);

// The same grouping as a region number per listed face (regions numbered in
// that order from 0); `region_count` receives how many there are. For hot
// paths that would only map the id sets back onto their faces.
std::vector<std::uint32_t> number_face_regions(std::span<const Face* const> faces, std::uint32_t& region_count);
// The same numbers with the corners already numbered: `corner_vertex` holds
// one number per corner of the listed faces, face after face, equal exactly
// where the corner ids are equal (e.g. the vertices' list positions).
std::vector<std::uint32_t> number_face_regions(std::span<const Face* const> faces,
                                               std::span<const std::uint32_t> corner_vertex,
                                               std::uint32_t& region_count);

// The listed edges split into vertex-connected groups, in the order of each
// group's first listed edge; within a group, breadth-first from that edge.
// Only edges with exactly two vertex ids can be reached from another edge.
std::vector<std::vector<Uuid>> group_connected_edges(std::span<const Edge> edges);

// The start edge and every listed edge joined to it through shared vertices
// (any vertex of any edge); empty when the start id is not listed.
IdSet collect_connected_edges(const Uuid& start_edge_id, std::span<const Edge> edges);

// The faces of the mesh side-connected to one member of `face_ids`: the
// first face of the mesh, in mesh order, whose id is in the set (the
// smallest id of the set when none is a face). Other members are not seeds.
IdSet collect_connected_faces(const Mesh& mesh, const IdSet& face_ids);

}  // namespace rulka
