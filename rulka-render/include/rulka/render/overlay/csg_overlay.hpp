#pragma once
// The preview of a boolean subtraction while exactly two visible objects
// are selected in object mode: the polygons where the cutter cuts the
// target, or the faces of the result. The polygons are cached in world
// space and rebuilt only when the shown document, the selection or the mode
// changes; each frame only projects them.
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/render/frame/viewport_camera.hpp"
#include "rulka/render/gl/viewport_types.hpp"

namespace rulka::render {

// Names the document shown: its revision and, while a tool preview is shown
// in its place, that preview's generation (0 without). Never an address: a
// new preview can live where an old one did.
struct CsgDocumentKey {
  std::uint64_t revision = 0;
  std::uint64_t preview_generation = 0;
  friend constexpr bool operator==(const CsgDocumentKey&, const CsgDocumentKey&) = default;
};

struct CsgOverlayCache {
  std::vector<std::vector<Vector3>> polygons;   // world space, closed loops
  std::optional<SelectionState> selection_key;  // none: never built, or cleared by sync_scene
  CsgDocumentKey document_key;
  bool show_result = false;  // true: result faces; false: cut polygons
};

// Rebuilds when the key, the selection (sets compared as sets) or the mode
// changed, else does nothing. The target is the active object when it is
// one of the two, else the first of them in document order; each is placed
// by its own transform only, as the subtract command places it.
void update_csg_overlay_cache(CsgOverlayCache& cache, const ProjectModel& model, const CsgDocumentKey& key,
                              const SelectionState& selection, bool show_result);

// Fan fills (depth lowered 0.0005) and 1-pixel outlines of the cached
// polygons: at most 9 vertices per polygon point.
std::vector<OverlayVertex> build_csg_overlay_vertices(const CsgOverlayCache& cache, const ViewportCamera& camera,
                                                      const ViewportRect& rect);

// Total points over the cached polygons.
std::uint64_t csg_overlay_point_count(const CsgOverlayCache& cache);

}  // namespace rulka::render
