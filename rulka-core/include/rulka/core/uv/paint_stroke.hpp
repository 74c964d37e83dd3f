#pragma once
// The paint brush: every brush sample paints the active material into the
// object's atlas (a segment from the previous sample, else a disc) and into
// the face's paint grid, mirrored across the enabled symmetry axes. A
// segment from a neighbouring face runs to the side the faces share on the
// previous face and on from there on this one, so a stroke has no gap where
// it crosses a seam. Samples change the document at once; the pending UV stroke keeps
// each object's state from before the stroke, and finishing the stroke
// (finish_pending_uv_stroke) makes the whole drag one undo entry.
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// Atlas made by the first sample on an object without one.
inline constexpr std::uint32_t kBrushAtlasResolution = 1024;
inline constexpr std::uint32_t kBrushAtlasMargin = 4;
// Cells per side of the grids the brush writes.
inline constexpr std::uint64_t kBrushGridSubdivisions = 64;

struct PaintStrokeApplied {
  bool changed = false;
  // The sample gave the object's active map a layout to paint on (it had
  // none): the interface says so, since the map's coordinates changed.
  bool laid_out = false;
  // With laid_out: the map had a layout, but some of its faces overlapped.
  bool overlapped = false;
  friend bool operator==(const PaintStrokeApplied&, const PaintStrokeApplied&) = default;
};
// Failure: the object is missing.
using PaintStrokeResult = std::expected<PaintStrokeApplied, EditError>;

// One brush sample at `point` (object-local) on `face_id`; `size` is the brush
// diameter in texels of a 1024-wide atlas. Without an active material, with a
// non-finite size, a hidden or missing face, or a point off the face, nothing
// happens (the pending stroke included).
PaintStrokeResult apply_paint_stroke(Document& document, const Uuid& object_id, const Uuid& face_id, Vector3 point,
                                     float size);

// The UV of a point on a face: the first fan triangle whose barycentric
// weights are all at least -0.001, the point lying within 0.01 of the face's
// plane. `corner_uvs` defaults to the face's own complete uvs, else the map
// default layout; nothing for fewer than 3 corners or a UV count mismatch.
std::optional<Vector2> face_uv_at_point(const Mesh& mesh, const Face& face, Vector3 point,
                                        const std::vector<Vector2>* corner_uvs = nullptr);

}  // namespace rulka
