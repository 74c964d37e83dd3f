#pragma once
// The directions in which the Extrude tool grows faces and boundary edges.
// The middle of a mesh is its centroid: the mean position of all its
// vertices, used or not.
#include <optional>
#include <span>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The mean of the vertex positions (the origin for no vertices).
Vector3 mesh_centroid(std::span<const Vertex> vertices);

// The face's unit normal, negated when it points towards `centroid` (a dot
// product of exactly 0 keeps the winding's normal). Nothing when a corner has
// no position or the polygon is degenerate.
std::optional<Vector3> outward_face_normal(const Face& face, const IdMap<Vector3>& positions, Vector3 centroid);

// True when some edge of the mesh is in the set and every such edge is used
// by exactly one face side.
bool all_edges_open(const Mesh& mesh, const IdSet& edge_ids);

// Per selected boundary edge, the unit direction it grows in: away from its
// face within the face's plane, else along the face's outward normal, else
// away from the mesh centroid square to the edge; always turned away from the
// centroid. Nothing when a selected edge is not a boundary edge or no edge
// gets a direction.
std::optional<IdMap<Vector3>> extrude_edge_directions(const Mesh& mesh, const IdSet& edge_ids);

// Per vertex of the selected boundary edges, the unit direction its copy
// moves in when the edges are extruded: the normalised sum of the directions
// of the selected edges at the vertex (vertices where they cancel, squared
// length 1e-6 or less, get none). Nothing when the edges cannot be extruded
// or no vertex gets a direction.
std::optional<IdMap<Vector3>> extrude_vertex_directions(const Mesh& mesh, const IdSet& edge_ids);

}  // namespace rulka
