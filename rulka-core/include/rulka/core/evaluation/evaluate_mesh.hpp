#pragma once
// The mesh that is drawn and exported: the stored mesh with the hidden faces
// taken out and the subdivision preview applied. Computed anew on every call;
// nothing is cached and the inputs are never changed.
#include <cstdint>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/scene_object.hpp"

namespace rulka {

// Hidden faces: when `hidden_faces` names a face of the mesh, the start mesh
// has a fresh id, every vertex, the other faces unchanged and the edges those
// faces walk (each keeping its id and crease). Otherwise it is the mesh
// itself, ids and creases included.
//
// Then min(level, 3) Catmull-Clark steps. Each turns every usable face (3 or
// more corners, all of them vertices) of n corners into n quads, keeps the
// old vertex ids in order, and appends one point per edge (in order of first
// appearance in the face walk) and one per face. Open edges stay sharp, an
// edge of crease c keeps the fraction c of its sharpness on both halves, and
// a vertex on three fully sharp edges stays put. Quads keep the winding,
// material and interpolated corner coordinates of their face, never its
// paint grid; faces, edges, new vertices and the mesh get fresh ids. Unusable
// faces are dropped, and a mesh with no usable face comes back as it started.
//
// Linear in the number of corners: ids are resolved once into index arrays,
// and every later step works on indices only.
Mesh evaluate_mesh(const Mesh& mesh, std::uint8_t level, const IdSet& hidden_faces);

// The mesh renderers and exporters use: evaluate_mesh of the object's mesh,
// subdivision level and hidden faces.
Mesh evaluated_object_mesh(const SceneObject& object);

}  // namespace rulka
