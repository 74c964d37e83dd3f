/*
 * Builds the overlay that shows what subtracting one selected object from another cuts or leaves.
 * Polygons are computed in world space and kept in a cache, which is rebuilt when the document
 * key, the selection or the shown mode changes. Each call for vertices projects the cached
 * polygons with the given camera, so a moved camera needs no new subtraction. The cache has to be
 * updated before vertices are built from it.
 */
#include "rulka/render/overlay/csg_overlay.hpp"

#include <algorithm>
#include <span>

#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/scene/world_space_mesh.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/scene/scene_geometry.hpp"

namespace rulka::render {
namespace {

struct Style {
  Vector3 fill;
  float fill_alpha;
  Vector3 outline;
  float outline_alpha;
};
constexpr Style kCutStyle{{1.0f, 1.0f, 0.37f}, 0.16f, {1.0f, 1.0f, 0.37f}, 0.92f};
constexpr Style kResultStyle{{0.25f, 0.62f, 1.0f}, 0.13f, {0.55f, 0.78f, 1.0f}, 0.65f};

// Whether every triangle of the fan from the first point turns the way the
// polygon does. A cut outline with a dent (a cutter's cap lying in the face
// adds points inside the cap's rim) otherwise fans over ground outside it.
bool fans_from_first_point(std::span<const Vector3> polygon) {
  // The cross products of neighbouring points add up to twice the polygon's area vector, so a dent
  // does not change which way it points.
  Vector3 normal{};
  for (std::size_t i = 0; i < polygon.size(); ++i) normal += cross(polygon[i], polygon[(i + 1) % polygon.size()]);
  for (std::size_t j = 1; j + 1 < polygon.size(); ++j) {
    if (dot(cross(polygon[j] - polygon[0], polygon[j + 1] - polygon[0]), normal) < 0.0f) return false;
  }
  return true;
}

// Needs exactly two visible objects in object mode and gives no polygons otherwise. The active
// object is the target when it is part of the selection; if not, the first collected object is.
std::vector<std::vector<Vector3>> build_polygons(const ProjectModel& model, const SelectionState& selection,
                                                 bool show_result) {
  if (selection.mode != SelectionMode::object || selection.object_ids.size() != 2) return {};
  const std::vector<const SceneObject*> pair = collect_objects_in_id_set(model.objects, selection.object_ids);
  if (pair.size() != 2 || !is_object_visible(model, *pair[0]) || !is_object_visible(model, *pair[1])) return {};
  Uuid target_id = pair[0]->id;
  if (selection.active_object_id && selection.object_ids.contains(*selection.active_object_id)) {
    target_id = *selection.active_object_id;
  }
  const bool first = pair[0]->id == target_id;
  const bool second = pair[1]->id == target_id;
  // Equal flags mean that both or neither object has the target id, as with a repeated id, so no
  // cutter can be told apart.
  if (first == second) return {};
  const SceneObject& target = first ? *pair[0] : *pair[1];
  const SceneObject& cutter = first ? *pair[1] : *pair[0];
  const Mesh target_mesh = world_space_object_mesh(target);
  const Mesh cutter_mesh = world_space_object_mesh(cutter);
  if (!show_result) return csg_face_cut_polygons(target_mesh, cutter_mesh);

  const SubtractionResult result = subtract_mesh(target_mesh, cutter_mesh);
  if (!result.changed) return {};
  std::vector<std::vector<Uuid>> loops;
  loops.reserve(result.mesh.faces.size());
  for (const Face& face : result.mesh.faces) loops.push_back(face.vertex_ids);
  return collect_loop_positions(loops, index_vertex_positions(result.mesh.vertices));
}

}  // namespace

// The model is not compared, so an edit reaches the overlay only through a different `key`. An
// empty result is cached too and is not recomputed.
void update_csg_overlay_cache(CsgOverlayCache& cache, const ProjectModel& model, const CsgDocumentKey& key,
                              const SelectionState& selection, bool show_result) {
  if (cache.selection_key && cache.document_key == key && *cache.selection_key == selection &&
      cache.show_result == show_result) {
    return;
  }
  cache.selection_key = selection;
  cache.document_key = key;
  cache.show_result = show_result;
  cache.polygons = build_polygons(model, selection, show_result);
}

std::uint64_t csg_overlay_point_count(const CsgOverlayCache& cache) {
  std::uint64_t points = 0;
  for (const auto& polygon : cache.polygons) points += polygon.size();
  return points;
}

std::vector<OverlayVertex> build_csg_overlay_vertices(const CsgOverlayCache& cache, const ViewportCamera& camera,
                                                      const ViewportRect& rect) {
  const Style& style = cache.show_result ? kResultStyle : kCutStyle;
  std::vector<OverlayVertex> out;
  // Upper bound: a polygon of n points takes 3n vertices for a fan from its centre and 6n for its
  // outline, so a quad takes 12 + 24 = 36.
  out.reserve(9 * csg_overlay_point_count(cache));
  std::vector<NdcPoint> projected;
  const CameraProjector projector(camera);
  for (const std::vector<Vector3>& polygon : cache.polygons) {
    projected.clear();
    for (const Vector3& p : polygon) projected.push_back(projector.world_to_ndc(p));
    const auto fill = [&](const NdcPoint& p) {
      // Depth moves 0.0005 towards zero so that the fill does not tie with the surface it lies on,
      // and stops at 0.
      return OverlayVertex{{p.x, p.y, std::max(p.depth - 0.0005f, 0.0f)}, style.fill, style.fill_alpha};
    };
    if (cache.show_result || fans_from_first_point(polygon)) {
      for (std::size_t j = 1; j + 1 < projected.size(); ++j) {
        out.insert(out.end(), {fill(projected[0]), fill(projected[j]), fill(projected[j + 1])});
      }
    } else {
      // A cut outline is sorted by angle around its centre, so it is
      // star-shaped from there: a fan from the centre fills exactly what the
      // outline draws.
      Vector3 sum{};
      for (const Vector3& p : polygon) sum += p;
      // The mean is taken in world space and then projected, since perspective does not keep
      // averages. The size is at least 3 here: smaller polygons have no triangle to test and take
      // the first branch.
      const NdcPoint centre = projector.world_to_ndc(sum / static_cast<float>(polygon.size()));
      for (std::size_t j = 0; j < projected.size(); ++j) {
        out.insert(out.end(), {fill(centre), fill(projected[j]), fill(projected[(j + 1) % projected.size()])});
      }
    }
    const std::size_t n = projected.size();
    for (std::size_t i = 0; i < n; ++i) {
      const NdcPoint& a = projected[i];
      const NdcPoint& b = projected[(i + 1) % n];
      const Vector2 pa = ndc_to_screen(a.x, a.y, rect);
      const Vector2 pb = ndc_to_screen(b.x, b.y, rect);
      const std::size_t before = out.size();
      push_screen_segment_quad(out, {pa.x, pa.y, a.depth}, {pb.x, pb.y, b.depth}, 1.0f, style.outline, rect);
      // Sets the alpha of just the vertices this side added, which start at `before`.
      for (std::size_t k = before; k < out.size(); ++k) out[k].alpha = style.outline_alpha;
    }
  }
  return out;
}

}  // namespace rulka::render
