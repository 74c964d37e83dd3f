#pragma once
// The weld of a mesh built face by face, for edits that know its layout.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"

namespace rulka {

// What weld_face_listed_mesh numbered of its result: face f's corners are
// the vertex list positions corners[first[f] .. first[f + 1]), and the side
// from corner c is edge side_edges[c].
struct FaceListedNumbering {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> corners;
  std::vector<std::uint32_t> side_edges;
};

// weld_coincident_vertices_mesh(mesh, {}, tolerance) of a mesh whose faces
// own their vertices: face f's corners are the vertices first[f] ..
// first[f + 1] in order (first has one entry more than the faces), every
// vertex id is unique, and edge c is the side from corner c to the next
// corner of its face. Nothing is looked up by id. With `kept`, each edge of
// the result's old edge (its list position, kNoIndex for a fresh one) goes
// there. `copy_of[i]`, when given, may name an earlier vertex at the very
// same position as vertex i (kNoIndex: none known), which spares i the
// search; the result is the same with or without it. With `edge_ids`,
// mesh.edges is not read: edge c has the id edge_ids[c] and crease 0. With
// `numbering`, the result's numbering goes there.
std::optional<Mesh> weld_face_listed_mesh(const Mesh& mesh, const std::vector<std::uint32_t>& first, float tolerance,
                                          std::vector<std::uint32_t>* kept = nullptr,
                                          std::span<const std::uint32_t> copy_of = {},
                                          std::span<const Uuid> edge_ids = {},
                                          FaceListedNumbering* numbering = nullptr);

}  // namespace rulka
