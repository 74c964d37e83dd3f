#pragma once
// The mesh that is drawn and exported: the stored mesh with the hidden faces
// taken out and the subdivision preview applied. Computed anew on every call;
// nothing is cached and the inputs are never changed.
#include <cstdint>
#include <span>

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
// hidden faces and preview_subdivision_level.
Mesh evaluated_object_mesh(const SceneObject& object);

// The highest subdivision step a preview takes; a higher level acts as it.
inline constexpr std::uint8_t kMaxSubdivisionLevel = 3;

// The subdivision preview's budget, counted in what the program holds for
// the previews of one document together. A preview face is a quad, two
// drawn triangles, and a drawn triangle costs the program at most
// kPreviewBytesPerTriangle at its peak across the flat and placed forms, the
// studio's vertices and clip lanes and the pick data (the renderer's
// BM_PreviewMemory benchmarks measure about 460 bytes; its tests hold it
// below the constant). Each level multiplies the faces by about four (level
// 3 of a 20,000-face grid once took 6.5 GB). The memory budget keeps the
// program within about 1.5 GB whatever a file within the load limits asks
// for: a level beyond it is refused, and a preview that an edit of its mesh
// makes outgrow it is shown at a level that fits.
inline constexpr std::uint64_t kPreviewBytesPerTriangle = 512;
inline constexpr std::uint64_t kSubdivisionPreviewMemoryBudget = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kSubdivisionPreviewFaceBudget =
    kSubdivisionPreviewMemoryBudget / (2 * kPreviewBytesPerTriangle);
static_assert(kSubdivisionPreviewFaceBudget == std::uint64_t{1} << 20);

// The faces evaluate_mesh gives at `level` (0 to 3; higher acts as 3),
// counted without building them: faces of 3 or more corners become one quad
// per corner, then four per step. Hidden faces are counted (an upper bound).
// Saturates.
std::uint64_t subdivision_preview_faces(const Mesh& mesh, std::uint8_t level);

// The faces of all previews of `objects`: objects at level 0 hold none.
std::uint64_t preview_faces_of(std::span<const SceneObject> objects);

// The level an object's preview is built at: its own, lowered until the
// preview alone fits kSubdivisionPreviewFaceBudget.
std::uint8_t preview_subdivision_level(const SceneObject& object);

}  // namespace rulka
