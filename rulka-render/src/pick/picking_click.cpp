#include "rulka/render/pick/picking.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "picking_internal.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/gl/frame_memory.hpp"
#include "rulka/render/scene/scene_geometry.hpp"

// Click picks: the object, element, surface point or profile point under
// the pointer.

namespace rulka::render {

using namespace pick_detail;

namespace {

constexpr float kVertexRadius = 12.0f;
constexpr float kEdgeRadius = 10.0f;
constexpr float kNodeRadius = 12.0f;

// Round half away from zero to a multiple of the step.
float snap(float v, float step) { return std::round(v / step) * step; }

// A vertex or edge near the pointer, with the place on the screen where its
// occlusion is tested.
struct PickCandidate {
  float distance = 0;
  float depth = 0;
  std::size_t index = 0;
  Vector2 at{};
};

// The winner rule of vertex and edge picks: smaller pixel distance, then
// smaller depth, else the earlier candidate; among those not hidden at their
// own place. Candidates are tried in winner order, so a pick usually tests
// one: the first few by a scan of the triangles, the rest through bins.
std::optional<std::size_t> nearest_in_view(std::vector<PickCandidate>& candidates,
                                           std::span<const PickTriangle> triangles, const ViewportRect& rect,
                                           const OcclusionRule* rule) {
  std::sort(candidates.begin(), candidates.end(), [](const PickCandidate& a, const PickCandidate& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    if (depth_less(a.depth, b.depth) || depth_less(b.depth, a.depth)) return depth_less(a.depth, b.depth);
    return a.index < b.index;
  });
  std::optional<PickTriangleBins> bins;
  int scans = 0;
  for (const PickCandidate& c : candidates) {
    if (rule != nullptr) {
      const Vector2 ndc = ndc_of_pointer(c.at, rect);
      if (!bins && scans < 2) {
        ++scans;
        const std::optional<FrontHit> hit = front_most_triangle(triangles, ndc, 0.0f);
        if (hit && rule->hides(hit->depth, c.depth)) continue;
      } else {
        if (!bins) bins.emplace(triangles);
        if (bins->hides(ndc, c.depth, *rule)) continue;
      }
    }
    return c.index;
  }
  return std::nullopt;
}

// The face of the object a picked triangle names: the first with its id.
// `by_index` when that is the stored face the triangle comes from (no face
// of the mesh repeats an id, `ids_once`), whose corners the drawn face then
// holds; otherwise found by its id.
struct PickedFace {
  const Face* face = nullptr;
  bool by_index = false;
};
PickedFace picked_face(const SceneObject& object, const DrawTriangle& triangle, const Uuid& face_id, bool ids_once) {
  const std::vector<Face>& faces = object.mesh.faces;
  if (ids_once && triangle.source_face < faces.size() && faces[triangle.source_face].id == face_id) {
    return {&faces[triangle.source_face], true};
  }
  const auto found = std::find_if(faces.begin(), faces.end(), [&](const Face& f) { return f.id == face_id; });
  return {found == faces.end() ? nullptr : &*found, false};
}

// The object-space corners of the drawn face of triangle k (face order) of a
// run, in order: the corners that name a vertex, at the position of the last
// vertex of their id, as the flat form holds them.
std::span<const Vector3> drawn_face_corners(const DrawnMesh& mesh, std::size_t k) {
  const PlacedMesh& placed = *mesh.placed;
  const FlatMesh& flat = *placed.flat;
  const std::uint32_t t = mesh.flat_triangle(k);
  const std::uint32_t face = flat.triangle_faces[t];
  std::size_t end = k + 1;
  while (end < mesh.triangle_count() && flat.triangle_faces[mesh.flat_triangle(end)] == face) ++end;
  // A face's flat vertices begin at the apex of its fans and run up to the
  // next face's; its earlier triangles came before.
  std::size_t first = k;
  while (first > 0 && flat.triangle_faces[mesh.flat_triangle(first - 1)] == face) --first;
  const std::uint32_t begin = flat.indices[3 * mesh.flat_triangle(first)];
  const std::size_t stop =
      end < mesh.triangle_count() ? flat.indices[3 * mesh.flat_triangle(end)] : flat.positions.size();
  return std::span<const Vector3>(flat.positions).subspan(begin, stop - begin);
}

}  // namespace

std::optional<Uuid> pick_object(const ViewportRenderer& renderer, const ViewportRect& rect, Vector2 pointer) {
  const SceneNodeRecord* node = nullptr;
  float node_depth = 0;
  for (const SceneNodeRecord& record : renderer.scene_nodes) {
    const ScreenPoint p = project_to_screen(record.world_transform.position, renderer.camera, rect);
    if (!(p.depth >= 0.0f && p.depth < 1.0f)) continue;
    if (!(distance(pixel_of(p), pointer) <= kNodeRadius)) continue;
    if (node == nullptr || p.depth < node_depth) {
      node = &record;
      node_depth = p.depth;
    }
  }
  if (node != nullptr) return node->object_id;

  if (!has_area(rect)) return std::nullopt;
  const auto x0 = static_cast<float>(rect.x);
  const auto y0 = static_cast<float>(rect.y);
  if (!(pointer.x >= x0 && pointer.x <= x0 + static_cast<float>(rect.width) && pointer.y >= y0 &&
        pointer.y <= y0 + static_cast<float>(rect.height))) {
    return std::nullopt;
  }
  const std::optional<std::uint32_t> hit =
      front_most_record(renderer.cage, renderer.camera, ndc_of_pointer(pointer, rect), 0.0f);
  if (!hit) return std::nullopt;
  return triangle_ids(renderer.cage, *hit).object_id;
}

ViewportPick pick_element(const ViewportRenderer& renderer, const ViewportRect& rect, Vector2 pointer,
                          SelectionMode selection_mode) {
  allocation_checkpoint(FrameStage::picking);
  ViewportPick none;
  if (pick_kind_for_mode(selection_mode) == ViewportPick::Kind::object) {
    const std::optional<Uuid> object = pick_object(renderer, rect, pointer);
    if (!object) return none;
    return {ViewportPick::Kind::object, *object, Uuid{}};
  }
  if (selection_mode == SelectionMode::camera) return none;
  if (!has_area(rect) || renderer.cage.empty()) return none;

  const Vector2 pointer_ndc = ndc_of_pointer(pointer, rect);
  if (selection_mode != SelectionMode::vertex && selection_mode != SelectionMode::edge) {
    // A face is found on what is drawn: a subdivided object's smooth faces
    // lie off its cage and name the cage faces they come from.
    const auto& shown = renderer.display.meshes;
    if (std::any_of(shown.begin(), shown.end(), [](const DrawnMesh& mesh) { return !mesh.stored_faces; })) {
      const std::optional<std::uint32_t> hit = front_most_record(renderer.display, renderer.camera, pointer_ndc, 0.0f);
      if (!hit) return none;
      const auto [m, k] = renderer.display.locate(*hit);
      const DrawnMesh& mesh = shown[m];
      const std::optional<Uuid> face =
          source_face_id(mesh, mesh.placed->flat->triangle_source_faces[mesh.flat_triangle(k)]);
      if (!face) return none;
      return {ViewportPick::Kind::face, mesh.object_id, *face};
    }
  }
  const std::vector<PickTriangle> triangles = project_pick_triangles(renderer.cage, renderer.camera);
  const CameraProjector projector(renderer.camera);
  // A vertex or edge is hidden by what lies in front of it where it is
  // drawn, not by the surface under the pointer, which may be a face beside
  // it or nothing at all.
  const std::optional<OcclusionRule> rule =
      picks_see_through(renderer) ? std::nullopt : std::optional<OcclusionRule>(renderer.camera);
  const OcclusionRule* hiding = rule ? &*rule : nullptr;
  std::vector<PickCandidate> candidates;

  if (selection_mode == SelectionMode::vertex) {
    for (std::size_t i = 0; i < renderer.vertex_records.size(); ++i) {
      const ScreenPoint p = project_to_screen(renderer.vertex_records[i].position, projector, rect);
      const float d = distance(pixel_of(p), pointer);
      if (d <= kVertexRadius) candidates.push_back({d, p.depth, i, pixel_of(p)});
    }
    const std::optional<std::size_t> winner = nearest_in_view(candidates, triangles, rect, hiding);
    if (!winner) return none;
    const VertexRecord& record = renderer.vertex_records[*winner];
    return {ViewportPick::Kind::vertex, record.object_id, record.vertex_id};
  }
  if (selection_mode == SelectionMode::edge) {
    for (std::size_t i = 0; i < renderer.edge_records.size(); ++i) {
      const EdgeRecord& record = renderer.edge_records[i];
      const ScreenPoint a = project_to_screen(record.positions[0], projector, rect);
      const ScreenPoint b = project_to_screen(record.positions[1], projector, rect);
      const auto [d, t] = segment_distance(pointer, pixel_of(a), pixel_of(b));
      if (!(d <= kEdgeRadius)) continue;
      // Depth is linear along the drawn segment, so this is the depth of the
      // edge's point nearest the pointer.
      const float depth = a.depth + (b.depth - a.depth) * t;
      candidates.push_back({d, depth, i, pixel_of(a) + (pixel_of(b) - pixel_of(a)) * t});
    }
    const std::optional<std::size_t> winner = nearest_in_view(candidates, triangles, rect, hiding);
    if (!winner) return none;
    const EdgeRecord& record = renderer.edge_records[*winner];
    return {ViewportPick::Kind::edge, record.object_id, record.edge_id};
  }
  const std::optional<FrontHit> front = front_most_triangle(triangles, pointer_ndc, 0.0f);
  if (!front) return none;
  const TriangleIds ids = triangle_ids(renderer.cage, triangles[front->triangle].record);
  if (!ids.face_id) return none;
  return {ViewportPick::Kind::face, ids.object_id, *ids.face_id};
}

std::optional<SurfacePick> pick_surface(const ViewportRenderer& renderer, const ProjectModel& model,
                                        const ViewportRect& rect, Vector2 pointer) {
  allocation_checkpoint(FrameStage::picking);
  if (!has_area(rect)) return std::nullopt;
  const bool perspective = !camera_is_parallel(renderer.camera);
  const CameraProjector projector(renderer.camera);
  // Each vertex of a run once: its view depth and pixel place.
  struct Placed {
    float view_z = 0;
    ScreenPoint screen;
  };
  std::vector<Placed> placed;
  std::optional<std::pair<std::size_t, std::size_t>> best;  // run, triangle
  float best_depth = 0;
  std::array<float, 3> best_weights{};
  for (std::size_t m = 0; m < renderer.cage.meshes.size(); ++m) {
    const DrawnMesh& mesh = renderer.cage.meshes[m];
    if (mesh.triangle_count() == 0) continue;
    const std::vector<Vector3>& world = mesh.placed->world;
    placed.resize(world.size());
    for (std::size_t v = 0; v < world.size(); ++v) {
      const Vector3 view = projector.to_view(world[v]);
      const NdcPoint ndc = projector.to_ndc(view);
      const Vector2 pixel = ndc_to_screen(ndc.x, ndc.y, rect);
      placed[v] = {view.z, {pixel.x, pixel.y, ndc.depth}};
    }
    const FlatMesh& flat = *mesh.placed->flat;
    for (std::size_t k = 0; k < mesh.triangle_count(); ++k) {
      const std::uint32_t t = mesh.flat_triangle(k);
      std::array<ScreenPoint, 3> corners;
      std::array<float, 3> view_z{};
      for (std::size_t c = 0; c < 3; ++c) {
        const Placed& p = placed[flat.corner_vertices[flat.indices[3 * t + c]]];
        corners[c] = p.screen;
        view_z[c] = p.view_z;
      }
      const auto w = weights_in(corners, pointer);
      if (!w || !((*w)[0] >= -1e-4f && (*w)[1] >= -1e-4f && (*w)[2] >= -1e-4f)) continue;
      const float depth = (*w)[0] * corners[0].depth + (*w)[1] * corners[1].depth + (*w)[2] * corners[2].depth;
      if (!(depth >= 0.0f && depth <= 1.0f)) continue;
      std::array<float, 3> weights = *w;
      if (perspective) {
        if (!(view_z[0] < 0 && view_z[1] < 0 && view_z[2] < 0)) continue;
        float sum = 0;
        for (std::size_t c = 0; c < 3; ++c) {
          weights[c] /= -view_z[c];
          sum += weights[c];
        }
        for (float& weight : weights) weight /= sum;
      }
      if (!best || depth_less(depth, best_depth)) {
        best = {m, k};
        best_depth = depth;
        best_weights = weights;
      }
    }
  }
  if (!best) return std::nullopt;
  const DrawnMesh& mesh = renderer.cage.meshes[best->first];
  const DrawTriangle triangle = draw_triangle(mesh, best->second);
  const std::optional<Uuid> face_id = triangle_face_id(mesh, triangle);
  if (!face_id) return std::nullopt;
  const SceneObject* object = find_object(model, mesh.object_id);
  if (object == nullptr) return std::nullopt;
  const PickedFace face = picked_face(*object, triangle, *face_id, renderer.pick_index.face_runs_once);
  if (face.face == nullptr) return std::nullopt;
  // Every corner must name a vertex (the drawn face then has them all).
  std::vector<Vector3> corners;
  if (face.by_index) {
    const std::span<const Vector3> drawn = drawn_face_corners(mesh, best->second);
    if (drawn.size() != face.face->vertex_ids.size()) return std::nullopt;
    corners.assign(drawn.begin(), drawn.end());
  } else {
    std::optional<std::vector<Vector3>> found =
        collect_vertex_positions(face.face->vertex_ids, index_vertex_positions(object->mesh.vertices));
    if (!found) return std::nullopt;
    corners = std::move(*found);
  }
  const std::array<Vector3, 3>& local = triangle.local_positions;
  const Vector3 point = local[0] * best_weights[0] + local[1] * best_weights[1] + local[2] * best_weights[2];
  const std::optional<PolygonFrame> frame = compute_polygon_frame(corners);
  if (!frame) return std::nullopt;
  const Vector2 uv{(dot(point, frame->u_axis) - frame->origin.x) / frame->extent.x,
                   (dot(point, frame->v_axis) - frame->origin.y) / frame->extent.y};
  return SurfacePick{mesh.object_id, *face_id, uv, point};
}

std::optional<FacePointPick> pick_point_on_selected_face(const ViewportRenderer& renderer, const ProjectModel& model,
                                                         std::optional<std::uint64_t> revision,
                                                         const SelectionState& selection, const ViewportRect& rect,
                                                         Vector2 pointer, float grid_step, float snap_radius) {
  allocation_checkpoint(FrameStage::picking);
  if (selection.mode != SelectionMode::face || !has_area(rect)) return std::nullopt;
  // The snapshot's cage is the model's when it was built from it at this
  // revision: a knife point dragged over a large scene builds nothing.
  std::optional<DrawList> fresh;
  if (!revision || renderer.snapshot_revision != revision) fresh = build_draw_list(model, false, true);
  const DrawList& cage = fresh ? *fresh : renderer.cage;
  const std::vector<PickTriangle> triangles =
      pick_triangles_in_pixels(project_pick_triangles(cage, renderer.camera), rect);
  const std::optional<FrontHit> hit = front_most_triangle(triangles, pointer, -1e-4f);
  if (!hit) return std::nullopt;
  const PickTriangle& picked = triangles[hit->triangle];
  const auto [m, k] = cage.locate(picked.record);
  const DrawnMesh& mesh = cage.meshes[m];
  const DrawTriangle triangle = draw_triangle(mesh, k);
  const std::optional<Uuid> face_id = triangle_face_id(mesh, triangle);
  if (!face_id || !selection.object_ids.contains(mesh.object_id) || !selection.face_ids.contains(*face_id)) {
    return std::nullopt;
  }
  const SceneObject* object = find_object(model, mesh.object_id);
  if (object == nullptr) return std::nullopt;
  // The snapshot's own cage names each face once when its index says so.
  const bool ids_once = !fresh && renderer.pick_index.face_runs_once;
  const PickedFace face = picked_face(*object, triangle, *face_id, ids_once);
  if (face.face == nullptr) return std::nullopt;
  // The corners that name a vertex, in order.
  std::vector<Vector3> corners;
  if (face.by_index) {
    const std::span<const Vector3> known = drawn_face_corners(mesh, k);
    corners.assign(known.begin(), known.end());
  } else {
    corners = known_positions_of_ids(face.face->vertex_ids, index_vertex_positions(object->mesh.vertices));
  }
  const ObjectIndex index = index_objects_by_id(model.objects);
  std::optional<std::size_t> snapped;
  float snapped_distance = 0;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const std::optional<Vector3> world = transform_object_point_to_world(corners[i], *object, index);
    if (!world) continue;
    const ScreenPoint p = project_to_screen(*world, renderer.camera, rect);
    const float d = distance(pixel_of(p), pointer);
    if (d <= snap_radius && (!snapped || d < snapped_distance)) {
      snapped = i;
      snapped_distance = d;
    }
  }
  if (snapped) return FacePointPick{mesh.object_id, *face_id, corners[*snapped]};

  // The screen weights in the clipped triangle, carried back to the
  // triangle's own.
  Vector3 weights{};
  for (std::size_t c = 0; c < 3; ++c) weights = weights + picked.record_weights[c] * hit->weights[c];
  const std::array<Vector3, 3>& local_corners = triangle.local_positions;
  const Vector3 local = local_corners[0] * weights.x + local_corners[1] * weights.y + local_corners[2] * weights.z;
  const float step = std::max(grid_step, 1e-6f);
  const Vector3 q{snap(local.x, step), snap(local.y, step), snap(local.z, step)};
  const std::optional<Vector3> normal = first_polygon_normal(corners);
  if (!normal || corners.empty()) return std::nullopt;
  return FacePointPick{mesh.object_id, *face_id, q - *normal * dot(q - corners[0], *normal)};
}

std::optional<Vector2> pick_lathe_profile_point(const ViewportRenderer& renderer, const ViewportRect& rect,
                                                Vector2 pointer, float grid_step) {
  if (!has_area(rect)) return std::nullopt;
  const ViewportCamera& camera = renderer.camera;
  const Vector2 ndc = ndc_of_pointer(pointer, rect);
  Vector3 origin{};
  Vector3 direction{};
  if (camera_is_parallel(camera)) {
    const float m = camera_parallel_half_height(camera);
    origin = {ndc.x * m * camera.aspect, ndc.y * m, 0};
    direction = {0, 0, -1};
  } else {
    const float t = std::tan(camera_half_fov(camera));
    direction = {ndc.x * t * camera.aspect, ndc.y * t, -1};
  }
  const CameraAxes axes = camera_axes(camera);
  const Vector3 eye =
      camera.scene_view ? camera.scene_view->position : camera.target + axes.back * orbit_eye_offset(camera);
  const auto to_world = [&](Vector3 v) { return axes.right * v.x + axes.up * v.y + axes.back * v.z; };
  const Vector3 world_origin = eye + to_world(origin);
  const Vector3 world_direction = to_world(direction);
  if (!(std::abs(world_direction.z) > 1e-6f)) return std::nullopt;
  const float t = -world_origin.z / world_direction.z;
  if (t < 0) return std::nullopt;
  const float step = std::max(grid_step, 1e-6f);
  const auto raise = [&](float v) {
    v = snap(v, step);
    return v <= 0.0f ? 0.0f : v;  // NaN passes through
  };
  return Vector2{raise(world_origin.x + world_direction.x * t), raise(world_origin.y + world_direction.y * t)};
}

}  // namespace rulka::render
