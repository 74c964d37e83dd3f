#include "rulka/render/picking.hpp"

#include "recent_projections.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_set>

#include "rulka/base/float.hpp"
#include "rulka/base/prefetch.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/render/scene_geometry.hpp"
#include "rulka/render/screen_projection.hpp"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace rulka::render {
namespace {

constexpr float kVertexRadius = 12.0f;
constexpr float kEdgeRadius = 10.0f;
constexpr float kNodeRadius = 12.0f;
// What hides an element: see OcclusionRule. The least step keeps rounding of
// interpolated depths (a few units in the last place near 1) from hiding a
// point that lies on the surface.
constexpr double kHiddenFraction = 0.01;
constexpr float kLeastDepthSlack = 2e-6f;

// Interpolating inside a triangle rounds below its least corner depth by
// less than a millionth of it (weights that sum to 1 within a few units in
// the last place, three products, two sums): a bound under every depth the
// triangle gives. It must stay below the least step of hiding.
float interpolation_floor(float least) {
  if (!(least < std::numeric_limits<float>::infinity())) return least;
  return least - (std::abs(least) * 1e-6f + 1e-30f);
}

// The same above the greatest corner depth.
float interpolation_ceiling(float most) {
  if (!(most > -std::numeric_limits<float>::infinity())) return most;
  return most + (std::abs(most) * 1e-6f + 1e-30f);
}

// A triangle's bounds grown a little, so that a point its weights accept
// through rounding on a border still falls inside: x min, x max, y min,
// y max. Bounds of NaN corners contain nothing (min above max).
[[gnu::always_inline]] inline std::array<float, 4> padded_bounds(const std::array<ScreenPoint, 3>& c) {
  const float x_min = std::min({c[0].x, c[1].x, c[2].x});
  const float x_max = std::max({c[0].x, c[1].x, c[2].x});
  const float y_min = std::min({c[0].y, c[1].y, c[2].y});
  const float y_max = std::max({c[0].y, c[1].y, c[2].y});
  if (!(x_min <= x_max && y_min <= y_max)) return {1, 0, 1, 0};
  const float pad_x = (x_max - x_min) * 1e-4f + 1e-6f;
  const float pad_y = (y_max - y_min) * 1e-4f + 1e-6f;
  return {x_min - pad_x, x_max + pad_x, y_min - pad_y, y_max + pad_y};
}

// Depths compare in the total order of floats, so a NaN depth has a place.
bool depth_less(float a, float b) { return std::strong_order(a, b) < 0; }

float dot2(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }

// Region results are kept unique by (kind, object, element).
// A set local to one call and never iterated: ids are mixed cheaply instead
// of through the keyed id hash.
std::uint64_t id_bits(const Uuid& id) {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::memcpy(&a, id.bytes.data(), 8);
  std::memcpy(&b, id.bytes.data() + 8, 8);
  return a ^ (b * 0x9E3779B97F4A7C15ull);
}
std::uint64_t pick_hash(const ViewportPick& pick) {
  const std::uint64_t h = id_bits(pick.object_id) * 0xC2B2AE3D27D4EB4Full ^ id_bits(pick.element_id) ^
                          static_cast<std::uint64_t>(pick.kind);
  return h ^ (h >> 29);
}

// Open addressing over indices into the result list, each slot with the
// upper hash bits so that most probes never touch the list; grown at half
// load. The list must hold no repeats when the set is made.
class PickSet {
 public:
  explicit PickSet(const std::vector<ViewportPick>& list) : list_(list) {
    if (!list.empty()) grow();
  }
  // True when the pick was not yet listed (the caller then appends it).
  bool insert(const ViewportPick& pick) {
    if (2 * (list_.size() + 1) > slots_.size()) grow();
    const std::uint64_t h = pick_hash(pick);
    std::size_t i = h & (slots_.size() - 1);
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    while (slots_[i].index != kEmpty) {
      if (slots_[i].tag == tag && list_[slots_[i].index] == pick) return false;
      i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = {static_cast<std::uint32_t>(list_.size()), tag};
    return true;
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  struct Slot {
    std::uint32_t index = kEmpty;
    std::uint32_t tag = 0;
  };
  const std::vector<ViewportPick>& list_;
  std::vector<Slot> slots_;
  // Rebuilt from the list itself, so it also indexes a list given at
  // construction.
  void grow() {
    std::size_t size = std::max<std::size_t>(64, slots_.size() * 2);
    while (size < 2 * (list_.size() + 1)) size *= 2;
    slots_.assign(size, Slot{});
    for (std::size_t k = 0; k < list_.size(); ++k) {
      const std::uint64_t h = pick_hash(list_[k]);
      std::size_t i = h & (slots_.size() - 1);
      while (slots_[i].index != kEmpty) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = {static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(h >> 32)};
    }
  }
};

void add_once(std::vector<ViewportPick>& out, PickSet& seen, const ViewportPick& pick) {
  if (seen.insert(pick)) out.push_back(pick);
}

// Drops every pick listed earlier in `list`, keeping the first of each in
// place: what appending each unless already present gives, with the table's
// slots fetched ahead of their probes (a region over a large mesh inserts
// hundreds of thousands of picks into a table far larger than the caches).
void keep_first_of_each(std::vector<ViewportPick>& list) {
  const std::size_t n = list.size();
  if (n < 2) return;
  std::size_t size = 64;
  while (size < 2 * n) size *= 2;
  const std::size_t mask = size - 1;
  std::vector<std::uint64_t> hashes(n);
  for (std::size_t i = 0; i < n; ++i) hashes[i] = pick_hash(list[i]);
  struct Slot {
    std::uint32_t index = 0xFFFFFFFFu;
    std::uint32_t tag = 0;
  };
  std::vector<Slot> slots(size);
  constexpr std::size_t kAhead = 16;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) prefetch_for_read(&slots[hashes[i + kAhead] & mask]);
    const std::uint64_t h = hashes[i];
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    std::size_t s = h & mask;
    bool listed = false;
    while (slots[s].index != 0xFFFFFFFFu) {
      if (slots[s].tag == tag && list[slots[s].index] == list[i]) {
        listed = true;
        break;
      }
      s = (s + 1) & mask;
    }
    if (listed) continue;
    // Slots index the kept prefix, which later probes compare against.
    slots[s] = {static_cast<std::uint32_t>(kept), tag};
    list[kept++] = list[i];
  }
  list.resize(kept);
}

Vector2 ndc_of_pointer(Vector2 pointer, const ViewportRect& rect) {
  return {screen_to_ndc_x(pointer.x, rect), screen_to_ndc_y(pointer.y, rect)};
}

bool has_area(const ViewportRect& rect) { return rect.width != 0 && rect.height != 0; }

// Barycentric weights of p in (a, b, c): w0 for a, w1 for b, w2 for c;
// nothing for a degenerate triangle.
std::optional<std::array<float, 3>> weights_in(const std::array<ScreenPoint, 3>& t, Vector2 p) {
  const Vector2 a{t[0].x, t[0].y};
  const Vector2 ab = Vector2{t[1].x, t[1].y} - a;
  const Vector2 ac = Vector2{t[2].x, t[2].y} - a;
  const float area = cross2(ab, ac);
  if (!(std::abs(area) > kFloatEpsilon)) return std::nullopt;
  const Vector2 ap = p - a;
  const float w1 = cross2(ap, ac) / area;
  const float w2 = cross2(ab, ap) / area;
  return std::array<float, 3>{1.0f - w1 - w2, w1, w2};
}

std::optional<FrontHit> hit_of(const PickTriangle& triangle, std::size_t index, Vector2 point, float tolerance) {
  const auto w = weights_in(triangle.corners, point);
  if (!w || !((*w)[0] >= tolerance && (*w)[1] >= tolerance && (*w)[2] >= tolerance)) return std::nullopt;
  const float depth =
      (*w)[0] * triangle.corners[0].depth + (*w)[1] * triangle.corners[1].depth + (*w)[2] * triangle.corners[2].depth;
  return FrontHit{index, depth, *w};
}

ScreenPoint ndc_point(const NdcPoint& p) { return {p.x, p.y, p.depth}; }

// Sutherland-Hodgman against clip z >= 0 (depth >= 0), in homogeneous clip
// space where the projection is linear.
struct ClipCorner {
  ClipPoint clip;
  ScreenPoint ndc;
  Vector3 weights;
  bool inside = false;
};

struct CornerProjection {
  Vector3 view;
  ScreenPoint ndc;
  std::uint32_t front = 0;  // a whole word, so copies move in aligned pieces
};

CornerProjection project_corner(const Vector3& p, const CameraProjector& camera) {
  const Vector3 view = camera.to_view(p);
  return CornerProjection{view, ndc_point(camera.to_ndc(view)), camera.in_front(view) ? 1u : 0u};
}

// Appends the part of record `index`, given its projected corners, in front
// of the near plane.
void append_projected(std::vector<PickTriangle>& out, const CornerProjection& c0, const CornerProjection& c1,
                      const CornerProjection& c2, std::uint32_t index, const CameraProjector& camera) {
  const unsigned inside = c0.front + c1.front + c2.front;
  if (inside == 3) {
    out.push_back({{c0.ndc, c1.ndc, c2.ndc}, {Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, 0, 1}}, index});
    return;
  }
  if (inside == 0) return;
  const std::array<const CornerProjection*, 3> given{&c0, &c1, &c2};
  std::array<ClipCorner, 3> corners;
  for (std::size_t i = 0; i < 3; ++i) {
    corners[i] = {camera.to_clip(given[i]->view), given[i]->ndc,
                  Vector3{i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f}, given[i]->front != 0};
  }
  std::array<ClipCorner, 4> polygon;
  std::size_t count = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const ClipCorner& a = corners[i];
    const ClipCorner& b = corners[(i + 1) % 3];
    if (a.inside) polygon[count++] = a;
    if (a.inside != b.inside) {
      const float t = a.clip.z / (a.clip.z - b.clip.z);
      const auto mix = [t](float x, float y) { return x + (y - x) * t; };
      ClipCorner c;
      c.clip = {mix(a.clip.x, b.clip.x), mix(a.clip.y, b.clip.y), 0.0f, mix(a.clip.w, b.clip.w)};
      c.ndc = {c.clip.x / c.clip.w, c.clip.y / c.clip.w, 0.0f};
      c.weights = a.weights + (b.weights - a.weights) * t;
      c.inside = true;
      polygon[count++] = c;
    }
  }
  for (std::size_t k = 1; k + 1 < count; ++k) {
    out.push_back({{polygon[0].ndc, polygon[k].ndc, polygon[k + 1].ndc},
                   {polygon[0].weights, polygon[k].weights, polygon[k + 1].weights},
                   index});
  }
}

// Appends the record's part in front of the near plane; `record_ndc`, when
// given, receives its three corners unclipped. Corners shared with the
// records just before come from `recent`.
void append_clipped(std::vector<PickTriangle>& out, const DrawRecord& record, std::uint32_t index,
                    const CameraProjector& camera, detail::RecentProjections<CornerProjection>& recent,
                    std::array<ScreenPoint, 3>* record_ndc) {
  const auto project = [&](const Vector3& p) { return project_corner(p, camera); };
  const CornerProjection c0 = recent.get(record.positions[0], project);
  const CornerProjection c1 = recent.get(record.positions[1], project);
  const CornerProjection c2 = recent.get(record.positions[2], project);
  if (record_ndc != nullptr) *record_ndc = {c0.ndc, c1.ndc, c2.ndc};
  append_projected(out, c0, c1, c2, index, camera);
}

float distance(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance from p to the segment a-b and the parameter of the closest point.
std::pair<float, float> segment_distance(Vector2 p, Vector2 a, Vector2 b) {
  const Vector2 ab = b - a;
  const float length_squared = dot2(ab, ab);
  float t = 0;
  if (length_squared > kFloatEpsilon) t = std::clamp(dot2(p - a, ab) / length_squared, 0.0f, 1.0f);
  return {distance(p, a + ab * t), t};
}

Vector2 pixel_of(const ScreenPoint& p) { return {p.x, p.y}; }

// Round half away from zero to a multiple of the step.
float snap(float v, float step) { return std::round(v / step) * step; }

}  // namespace

std::vector<OverlayVertex> project_draw_records_to_clip(std::span<const DrawRecord> records,
                                                        const ViewportCamera& camera) {
  std::vector<OverlayVertex> out;
  out.reserve(records.size() * 3);
  const CameraProjector projector(camera);
  for (const DrawRecord& record : records) {
    for (const Vector3& p : record.positions) {
      const NdcPoint ndc = projector.world_to_ndc(p);
      out.push_back({{ndc.x, ndc.y, ndc.depth}, {}, 1.0f});
    }
  }
  return out;
}

std::vector<PickTriangle> project_pick_triangles(std::span<const DrawRecord> records, const ViewportCamera& camera) {
  std::vector<PickTriangle> out;
  out.reserve(records.size());
  const CameraProjector projector(camera);
  detail::RecentProjections<CornerProjection> recent;
  for (std::size_t i = 0; i < records.size(); ++i) {
    append_clipped(out, records[i], static_cast<std::uint32_t>(i), projector, recent, nullptr);
  }
  return out;
}

std::vector<PickTriangle> pick_triangles_in_pixels(std::vector<PickTriangle> triangles, const ViewportRect& rect) {
  for (PickTriangle& triangle : triangles) {
    for (ScreenPoint& corner : triangle.corners) {
      const Vector2 pixel = ndc_to_screen(corner.x, corner.y, rect);
      corner.x = pixel.x;
      corner.y = pixel.y;
    }
  }
  return triangles;
}

std::optional<FrontHit> front_most_triangle(std::span<const PickTriangle> triangles, Vector2 point, float tolerance) {
  std::optional<FrontHit> best;
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const std::optional<FrontHit> hit = hit_of(triangles[i], i, point, tolerance);
    if (hit && (!best || depth_less(hit->depth, best->depth))) best = hit;
  }
  return best;
}

bool picks_see_through(const ViewportRenderer& renderer) {
  return renderer.component_xray ||
         (renderer.display_mode == 1 && !renderer.studio.settings.is_studio_renderer_enabled);
}

namespace {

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
  const std::vector<PickTriangle> triangles = project_pick_triangles(renderer.cage_records, renderer.camera);
  const std::optional<FrontHit> hit = front_most_triangle(triangles, ndc_of_pointer(pointer, rect), 0.0f);
  if (!hit) return std::nullopt;
  return renderer.cage_records[triangles[hit->triangle].record].object_id;
}

ViewportPick pick_element(const ViewportRenderer& renderer, const ViewportRect& rect, Vector2 pointer,
                          std::uint8_t selection_mode) {
  ViewportPick none;
  if (selection_mode == 0 || selection_mode > 5) {
    const std::optional<Uuid> object = pick_object(renderer, rect, pointer);
    if (!object) return none;
    return {ViewportPick::Kind::object, *object, Uuid{}};
  }
  if (selection_mode == 5) return none;
  if (!has_area(rect) || renderer.cage_records.empty()) return none;

  const Vector2 pointer_ndc = ndc_of_pointer(pointer, rect);
  const std::vector<PickTriangle> triangles = project_pick_triangles(renderer.cage_records, renderer.camera);
  const CameraProjector projector(renderer.camera);
  // A vertex or edge is hidden by what lies in front of it where it is
  // drawn, not by the surface under the pointer, which may be a face beside
  // it or nothing at all.
  const std::optional<OcclusionRule> rule =
      picks_see_through(renderer) ? std::nullopt : std::optional<OcclusionRule>(renderer.camera);
  const OcclusionRule* hiding = rule ? &*rule : nullptr;
  std::vector<PickCandidate> candidates;

  if (selection_mode == 1) {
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
  if (selection_mode == 2) {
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
  const DrawRecord& record = renderer.cage_records[triangles[front->triangle].record];
  return {ViewportPick::Kind::face, record.object_id, record.face_id};
}

std::optional<SurfacePick> pick_surface(const ViewportRenderer& renderer, const ProjectModel& model,
                                        const ViewportRect& rect, Vector2 pointer) {
  if (!has_area(rect)) return std::nullopt;
  const bool perspective = !camera_is_parallel(renderer.camera);
  const CameraProjector projector(renderer.camera);
  std::optional<std::size_t> best_record;
  float best_depth = 0;
  std::array<float, 3> best_weights{};
  for (std::size_t i = 0; i < renderer.cage_records.size(); ++i) {
    const DrawRecord& record = renderer.cage_records[i];
    std::array<ScreenPoint, 3> corners;
    std::array<float, 3> view_z{};
    for (std::size_t k = 0; k < 3; ++k) {
      const Vector3 view = projector.to_view(record.positions[k]);
      view_z[k] = view.z;
      const NdcPoint ndc = projector.to_ndc(view);
      const Vector2 pixel = ndc_to_screen(ndc.x, ndc.y, rect);
      corners[k] = {pixel.x, pixel.y, ndc.depth};
    }
    const auto w = weights_in(corners, pointer);
    if (!w || !((*w)[0] >= -1e-4f && (*w)[1] >= -1e-4f && (*w)[2] >= -1e-4f)) continue;
    const float depth = (*w)[0] * corners[0].depth + (*w)[1] * corners[1].depth + (*w)[2] * corners[2].depth;
    if (!(depth >= 0.0f && depth <= 1.0f)) continue;
    std::array<float, 3> weights = *w;
    if (perspective) {
      if (!(view_z[0] < 0 && view_z[1] < 0 && view_z[2] < 0)) continue;
      float sum = 0;
      for (std::size_t k = 0; k < 3; ++k) {
        weights[k] /= -view_z[k];
        sum += weights[k];
      }
      for (float& weight : weights) weight /= sum;
    }
    if (!best_record || depth_less(depth, best_depth)) {
      best_record = i;
      best_depth = depth;
      best_weights = weights;
    }
  }
  if (!best_record) return std::nullopt;
  const DrawRecord& record = renderer.cage_records[*best_record];
  const SceneObject* object = find_object(model, record.object_id);
  if (object == nullptr) return std::nullopt;
  const auto face = std::find_if(object->mesh.faces.begin(), object->mesh.faces.end(),
                                 [&](const Face& f) { return f.id == record.face_id; });
  if (face == object->mesh.faces.end()) return std::nullopt;
  const std::optional<std::vector<Vector3>> corners =
      collect_vertex_positions(face->vertex_ids, index_vertex_positions(object->mesh.vertices));
  if (!corners) return std::nullopt;
  const Vector3 point = record.local_positions[0] * best_weights[0] + record.local_positions[1] * best_weights[1] +
                        record.local_positions[2] * best_weights[2];
  const std::optional<PolygonFrame> frame = compute_polygon_frame(*corners);
  if (!frame) return std::nullopt;
  const Vector2 uv{(dot(point, frame->u_axis) - frame->origin.x) / frame->extent.x,
                   (dot(point, frame->v_axis) - frame->origin.y) / frame->extent.y};
  return SurfacePick{record.object_id, record.face_id, uv, point};
}

std::optional<FacePointPick> pick_point_on_selected_face(const ViewportRenderer& renderer, const ProjectModel& model,
                                                         const SelectionState& selection, const ViewportRect& rect,
                                                         Vector2 pointer, float grid_step, float snap_radius) {
  if (selection.mode != SelectionMode::face || !has_area(rect)) return std::nullopt;
  const std::vector<DrawRecord> records = build_draw_records(model, false, true);
  const std::vector<PickTriangle> triangles =
      pick_triangles_in_pixels(project_pick_triangles(records, renderer.camera), rect);
  const std::optional<FrontHit> hit = front_most_triangle(triangles, pointer, -1e-4f);
  if (!hit) return std::nullopt;
  const PickTriangle& triangle = triangles[hit->triangle];
  const DrawRecord& record = records[triangle.record];
  if (!selection.object_ids.contains(record.object_id) || !selection.face_ids.contains(record.face_id)) {
    return std::nullopt;
  }
  const SceneObject* object = find_object(model, record.object_id);
  if (object == nullptr) return std::nullopt;
  const auto face = std::find_if(object->mesh.faces.begin(), object->mesh.faces.end(),
                                 [&](const Face& f) { return f.id == record.face_id; });
  if (face == object->mesh.faces.end()) return std::nullopt;

  const IdMap<Vector3> positions = index_vertex_positions(object->mesh.vertices);
  const std::vector<Vector3> corners = known_positions_of_ids(face->vertex_ids, positions);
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
  if (snapped) return FacePointPick{record.object_id, record.face_id, corners[*snapped]};

  // The screen weights in the clipped triangle, carried back to the record's.
  Vector3 weights{};
  for (std::size_t k = 0; k < 3; ++k) weights = weights + triangle.record_weights[k] * hit->weights[k];
  const Vector3 local = record.local_positions[0] * weights.x + record.local_positions[1] * weights.y +
                        record.local_positions[2] * weights.z;
  const float step = std::max(grid_step, 1e-6f);
  const Vector3 q{snap(local.x, step), snap(local.y, step), snap(local.z, step)};
  const std::optional<Vector3> normal = first_polygon_normal(corners);
  if (!normal || corners.empty()) return std::nullopt;
  return FacePointPick{record.object_id, record.face_id, q - *normal * dot(q - corners[0], *normal)};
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

// ---- Region selection ----

namespace {

// A box region's sides, x min, x max, y min, y max (it has points).
std::array<float, 4> box_sides(const SelectionRegion& region) {
  const Vector2 f = region.points.front();
  const Vector2 l = region.points.back();
  return {std::min(f.x, l.x) - region.radius, std::max(f.x, l.x) + region.radius, std::min(f.y, l.y) - region.radius,
          std::max(f.y, l.y) + region.radius};
}

bool in_sides(const std::array<float, 4>& sides, Vector2 q) {
  return sides[0] <= q.x && q.x <= sides[1] && sides[2] <= q.y && q.y <= sides[3];
}

// Whether a ray from q towards +x crosses the lasso side from pi to pj.
bool ray_crosses(Vector2 q, Vector2 pi, Vector2 pj) {
  return (q.y < pi.y) != (q.y < pj.y) && q.x < (q.y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y) + pi.x;
}

}  // namespace

bool region_contains_point(const SelectionRegion& region, Vector2 q) {
  const std::vector<Vector2>& points = region.points;
  switch (region.shape) {
    case 0:
      return std::any_of(points.begin(), points.end(), [&](Vector2 p) { return distance(p, q) <= region.radius; });
    case 1: return !points.empty() && in_sides(box_sides(region), q);
    case 2: {
      if (points.size() < 3) return false;
      bool inside = false;
      for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        if (ray_crosses(q, points[i], points[j])) inside = !inside;
      }
      if (inside) return true;
      float nearest = std::numeric_limits<float>::infinity();
      for (std::size_t i = 0; i < points.size(); ++i) {
        nearest = std::min(nearest, segment_distance(q, points[i], points[(i + 1) % points.size()]).first);
      }
      return nearest <= region.radius;
    }
    default: return false;
  }
}

namespace {

// region_contains_point with what a region's test needs worked out once: a
// box's sides; for a drag path its points, and for a lasso its sides, filed
// in the cells of a grid within reach of which they lie, and the lasso's
// sides also in bands of rows they span, so that a test reads only the few
// near it instead of the whole path. The answers are region_contains_point's
// own, the same comparisons made on fewer candidates: a point or side left
// out lies beyond the radius (or misses the point's row) by more than
// rounding can bridge. A region with a non-finite point or radius is handed
// to region_contains_point itself.
class RegionTest {
 public:
  explicit RegionTest(const SelectionRegion& region) : region_(region) {
    const std::vector<Vector2>& points = region.points;
    const float radius = region.radius;
    if (region.shape == 1) {
      if (!points.empty()) box_ = box_sides(region);
      box_only_ = true;
      return;
    }
    if (region.shape != 0 && region.shape != 2) return;
    if (region.shape == 2 && points.size() < 3) return;
    float lo_x = std::numeric_limits<float>::infinity(), hi_x = -lo_x, lo_y = lo_x, hi_y = -lo_x;
    for (const Vector2 p : points) {
      if (!(std::isfinite(p.x) && std::isfinite(p.y))) {
        direct_ = true;
        return;
      }
      lo_x = std::min(lo_x, p.x);
      hi_x = std::max(hi_x, p.x);
      lo_y = std::min(lo_y, p.y);
      hi_y = std::max(hi_y, p.y);
    }
    if (!std::isfinite(radius) || points.empty()) {
      direct_ = true;
      return;
    }
    // Beyond the radius by this, no rounding of a distance brings a point
    // back within it.
    const float size = std::max({std::abs(lo_x), std::abs(hi_x), std::abs(lo_y), std::abs(hi_y), 1.0f});
    const float reach = std::max(radius, 0.0f) + 1e-2f + size * 1e-5f;
    box_ = {lo_x - reach, hi_x + reach, lo_y - reach, hi_y + reach};
    const std::size_t n = points.size();
    const double width = static_cast<double>(box_[1]) - box_[0];
    const double height = static_cast<double>(box_[3]) - box_[2];
    columns_ = static_cast<int>(std::clamp(std::sqrt(static_cast<double>(n) * width / height), 1.0, 256.0));
    rows_ = static_cast<int>(std::clamp(static_cast<double>(n) / columns_, 1.0, 256.0));
    x_scale_ = columns_ / width;
    y_scale_ = rows_ / height;
    // Drag: each point in the cells its reach touches. Lasso: each side, by
    // the index of its first end, in the cells its bounds' reach touches,
    // and in the bands of rows its ends span.
    std::vector<std::array<int, 4>> spans(n);
    for (std::size_t i = 0; i < n; ++i) {
      const Vector2 a = points[i];
      const Vector2 b = region.shape == 0 ? a : points[(i + 1) % n];
      spans[i] = {column_of(std::min(a.x, b.x) - reach), column_of(std::max(a.x, b.x) + reach),
                  row_of(std::min(a.y, b.y) - reach), row_of(std::max(a.y, b.y) + reach)};
    }
    // Long sides across the grid would fill it many times over: such a
    // lasso is tested as it comes.
    std::size_t filed = 0;
    for (const std::array<int, 4>& span : spans) {
      filed += static_cast<std::size_t>(span[1] - span[0] + 1) * static_cast<std::size_t>(span[3] - span[2] + 1);
    }
    if (filed > 16 * n + 4096) {
      direct_ = true;
      return;
    }
    file(cell_starts_, cell_items_, static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_),
         [&](auto&& add) {
           for (std::size_t i = 0; i < n; ++i) {
             for (int r = spans[i][2]; r <= spans[i][3]; ++r) {
               for (int c = spans[i][0]; c <= spans[i][1]; ++c) add(cell(c, r), i);
             }
           }
         });
    if (region.shape == 2) {
      file(band_starts_, band_items_, static_cast<std::size_t>(rows_), [&](auto&& add) {
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
          const float top = std::min(points[i].y, points[j].y);
          const float bottom = std::max(points[i].y, points[j].y);
          for (int r = row_of(top); r <= row_of(bottom); ++r) add(static_cast<std::size_t>(r), i);
        }
      });
    }
  }

  // A box, the usual region, is tested here; the other shapes out of line.
  [[gnu::always_inline]] bool contains(Vector2 q) const { return box_only_ ? in_sides(box_, q) : path_contains(q); }
  // Whether contains is in_sides(box(), q).
  bool is_box() const { return box_only_; }
  const std::array<float, 4>& box() const { return box_; }

 private:
  [[gnu::noinline]] bool path_contains(Vector2 q) const {
    if (direct_) return region_contains_point(region_, q);
    const bool in_box = in_sides(box_, q);
    if (region_.shape == 1 || !in_box || cell_starts_.empty()) return in_box && region_.shape == 1;
    const std::vector<Vector2>& points = region_.points;
    const std::size_t n = points.size();
    const std::size_t at = cell(column_of(q.x), row_of(q.y));
    if (region_.shape == 0) {
      for (std::uint32_t k = cell_starts_[at]; k < cell_starts_[at + 1]; ++k) {
        if (distance(points[cell_items_[k]], q) <= region_.radius) return true;
      }
      return false;
    }
    // Every side the ray from q crosses spans q's row, so lies in its band.
    bool inside = false;
    const auto band = static_cast<std::size_t>(row_of(q.y));
    for (std::uint32_t k = band_starts_[band]; k < band_starts_[band + 1]; ++k) {
      const std::size_t i = band_items_[k];
      if (ray_crosses(q, points[i], points[i == 0 ? n - 1 : i - 1])) inside = !inside;
    }
    if (inside) return true;
    for (std::uint32_t k = cell_starts_[at]; k < cell_starts_[at + 1]; ++k) {
      const std::size_t i = cell_items_[k];
      if (segment_distance(q, points[i], points[(i + 1) % n]).first <= region_.radius) return true;
    }
    return false;
  }

  const SelectionRegion& region_;
  bool box_only_ = false;
  bool direct_ = false;
  // The box's sides; for the other shapes the path's bounds grown by the
  // reach (outside them nothing is within the radius, and a lasso's sides
  // cross a ray from there an even number of times).
  std::array<float, 4> box_{1, 0, 1, 0};
  int columns_ = 1;
  int rows_ = 1;
  double x_scale_ = 1;
  double y_scale_ = 1;
  std::vector<std::uint32_t> cell_starts_;
  std::vector<std::uint32_t> cell_items_;
  std::vector<std::uint32_t> band_starts_;
  std::vector<std::uint32_t> band_items_;

  // Monotone, so that bounds and points agree; values outside clamp.
  int column_of(float x) const {
    const double f = (static_cast<double>(x) - box_[0]) * x_scale_;
    if (!(f >= 0.0)) return 0;
    return f >= columns_ ? columns_ - 1 : static_cast<int>(f);
  }
  int row_of(float y) const {
    const double f = (static_cast<double>(y) - box_[2]) * y_scale_;
    if (!(f >= 0.0)) return 0;
    return f >= rows_ ? rows_ - 1 : static_cast<int>(f);
  }
  std::size_t cell(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
  }
  // Files items in slots by counting: `each` calls add(slot, item) for
  // every pair, and is called twice.
  template <class Each>
  static void file(std::vector<std::uint32_t>& starts, std::vector<std::uint32_t>& items, std::size_t slots,
                   Each&& each) {
    starts.assign(slots + 1, 0);
    each([&](std::size_t slot, std::size_t) { ++starts[slot + 1]; });
    for (std::size_t i = 0; i < slots; ++i) starts[i + 1] += starts[i];
    items.resize(starts[slots]);
    std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
    each([&](std::size_t slot, std::size_t item) { items[fill[slot]++] = static_cast<std::uint32_t>(item); });
  }
};

}  // namespace

std::optional<float> front_depth_at_point(std::span<const PickTriangle> triangles, const ViewportRect& rect,
                                          Vector2 point) {
  const std::optional<FrontHit> hit = front_most_triangle(triangles, ndc_of_pointer(point, rect), 0.0f);
  if (!hit) return std::nullopt;
  return hit->depth;
}

PickTriangleBins::PickTriangleBins(std::span<const PickTriangle> triangles) : triangles_(triangles) {
  // The grid spans the triangles' bounds within a margin around the
  // viewport (what lies outside falls into the border bins), with about one
  // triangle per bin: a framed mesh often fills only a band of the screen.
  float lo_x = 1.5f, hi_x = -1.5f, lo_y = 1.5f, hi_y = -1.5f;
  for (const PickTriangle& t : triangles) {
    for (const ScreenPoint& c : t.corners) {
      if (!(std::abs(c.x) <= 1.5f && std::abs(c.y) <= 1.5f)) continue;
      lo_x = std::min(lo_x, c.x);
      hi_x = std::max(hi_x, c.x);
      lo_y = std::min(lo_y, c.y);
      hi_y = std::max(hi_y, c.y);
    }
  }
  if (!(lo_x < hi_x && lo_y < hi_y)) {
    lo_x = lo_y = -1.0f;
    hi_x = hi_y = 1.0f;
  }
  const double target_bins = std::clamp(static_cast<double>(triangles.size()), 1.0, 4.0e6);
  const double aspect = static_cast<double>(hi_x - lo_x) / static_cast<double>(hi_y - lo_y);
  columns_ = static_cast<int>(std::clamp(std::sqrt(target_bins * aspect), 1.0, 2048.0));
  rows_ = static_cast<int>(std::clamp(target_bins / columns_, 1.0, 2048.0));
  x0_ = lo_x;
  y0_ = lo_y;
  x_scale_ = static_cast<float>(columns_) / (hi_x - lo_x);
  y_scale_ = static_cast<float>(rows_) / (hi_y - lo_y);
  packed_.resize(triangles.size());

  // Bounds grown a little, so that a point the weights accept through
  // rounding on a border still reaches the triangle's bins.
  floor_columns_ = (columns_ + 1) / 2;
  depth_floor_.assign(static_cast<std::size_t>(floor_columns_) * static_cast<std::size_t>((rows_ + 1) / 2),
                      std::numeric_limits<float>::infinity());
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const auto& c = triangles[i].corners;
    std::array<float, 4>& b = packed_[i].bounds;
    for (const ScreenPoint& corner : c) odd_depths_ = odd_depths_ || !std::isfinite(corner.depth);
    b = padded_bounds(c);
    if (!(b[0] <= b[1] && b[2] <= b[3])) continue;  // NaN corners contain nothing
    // Interpolated depths can round a few units in the last place below
    // the least corner; the floor stays under them.
    float least = std::numeric_limits<float>::infinity();
    for (const ScreenPoint& corner : c) least = corner.depth < least ? corner.depth : least;
    const float floor = interpolation_floor(least);
    const int c1 = column_of(b[1]) / 2;
    const int r1 = row_of(b[3]) / 2;
    for (int r = row_of(b[2]) / 2; r <= r1; ++r) {
      float* row = depth_floor_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(floor_columns_);
      for (int col = column_of(b[0]) / 2; col <= c1; ++col) row[col] = std::min(row[col], floor);
    }
  }
}

// The member lists, built at the first point that needs them: a region whose
// elements all lie near the front surface never does.
void PickTriangleBins::build_members() const {
  if (members_built_) return;
  members_built_ = true;
  const auto bins = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
  for (std::size_t i = 0; i < triangles_.size(); ++i) packed_[i].corners = triangles_[i].corners;
  const auto each_bin = [&](std::size_t i, auto&& visit) {
    const std::array<float, 4>& b = packed_[i].bounds;
    if (!(b[0] <= b[1] && b[2] <= b[3])) return;
    const int c1 = column_of(b[1]);
    const int r1 = row_of(b[3]);
    for (int r = row_of(b[2]); r <= r1; ++r) {
      for (int col = column_of(b[0]); col <= c1; ++col) visit(static_cast<std::size_t>(r * columns_ + col));
    }
  };
  std::vector<std::uint32_t> counts(bins, 0);
  for (std::size_t i = 0; i < triangles_.size(); ++i) each_bin(i, [&](std::size_t bin) { ++counts[bin]; });
  starts_.assign(bins + 1, 0);
  for (std::size_t b = 0; b < bins; ++b) starts_[b + 1] = starts_[b] + counts[b];
  members_.resize(starts_[bins]);
  std::vector<std::uint32_t> fill(starts_.begin(), starts_.end() - 1);
  for (std::size_t i = 0; i < triangles_.size(); ++i) {
    each_bin(i, [&](std::size_t bin) { members_[fill[bin]++] = static_cast<std::uint32_t>(i); });
  }
}

// Monotone in x (NaN and infinities clamp), so bounds and points agree.
int PickTriangleBins::column_of(float x) const {
  const float f = (x - x0_) * x_scale_;
  if (!(f >= 0.0f)) return 0;
  if (f >= static_cast<float>(columns_)) return columns_ - 1;
  return static_cast<int>(f);
}

int PickTriangleBins::row_of(float y) const {
  const float f = (y - y0_) * y_scale_;
  if (!(f >= 0.0f)) return 0;
  if (f >= static_cast<float>(rows_)) return rows_ - 1;
  return static_cast<int>(f);
}

std::optional<float> PickTriangleBins::front_depth(Vector2 p) const {
  return front_depth_in(static_cast<std::size_t>(row_of(p.y) * columns_ + column_of(p.x)), p);
}

bool PickTriangleBins::hides(Vector2 p, float depth, const OcclusionRule& rule) const {
  const int row = row_of(p.y);
  const int column = column_of(p.x);
  const auto bin = static_cast<std::size_t>(row * columns_ + column);
  const auto cell = static_cast<std::size_t>((row / 2) * floor_columns_ + column / 2);
  // Every front depth D here is at least the floor, so depth <=
  // hidden_beyond(floor) <= hidden_beyond(D) (it is monotone): not hidden.
  // A NaN depth is never hidden, either way.
  if (!(depth > rule.hidden_beyond(depth_floor_[cell]))) return false;
  if (odd_depths_) return rule.hides(front_depth_in(bin, p), depth);
  return hidden_in(bin, p, depth, rule);
}

// With finite corner depths, the front-most depth D at a point hides
// `depth` exactly when some triangle there does (hidden_beyond is monotone
// and D is one of them), so the search stops at the first.
bool PickTriangleBins::hidden_in(std::size_t bin, Vector2 p, float depth, const OcclusionRule& rule) const {
  build_members();
  const auto hides_at = [&](std::uint32_t i) {
    const std::array<ScreenPoint, 3>& c = packed_[i].corners;
    const auto w = weights_in(c, p);
    if (!w || !((*w)[0] >= 0.0f && (*w)[1] >= 0.0f && (*w)[2] >= 0.0f)) return false;
    return depth > rule.hidden_beyond((*w)[0] * c[0].depth + (*w)[1] * c[1].depth + (*w)[2] * c[2].depth);
  };
  for (std::uint32_t k = starts_[bin]; k < starts_[bin + 1]; ++k) {
    const std::uint32_t i = members_[k];
    const std::array<float, 4>& b = packed_[i].bounds;
    if (!(p.x >= b[0] && p.x <= b[1] && p.y >= b[2] && p.y <= b[3])) continue;
    if (hides_at(i)) return true;
  }
  return false;
}

OcclusionRule::OcclusionRule(const ViewportCamera& camera) {
  const ClipPlanes planes = camera_clip_planes(camera);
  near_ = planes.near_plane;
  far_ = planes.far_plane;
  parallel_ = camera_is_parallel(camera);
  if (parallel_) {
    // Depth is linear in distance: (1 + distance / f) / 2 for the orbit
    // view, (distance - n) / (f - n) for a scene camera.
    const double per_unit = camera.scene_view ? 1.0 / (far_ - near_) : 0.5 / far_;
    const auto slack = static_cast<float>(kHiddenFraction * camera_parallel_half_height(camera) * per_unit);
    parallel_slack_ = std::max(slack, kLeastDepthSlack);
  } else {
    slack_per_distance_ = kHiddenFraction * std::tan(static_cast<double>(camera_half_fov(camera)));
  }
}

float OcclusionRule::hidden_beyond(float surface) const {
  if (parallel_ || std::isnan(surface)) return surface + parallel_slack_;
  // Depth f/(f-n) - fn/((f-n)w) at distance w, inverted.
  const double f = far_;
  const double n = near_;
  const double rest = f - static_cast<double>(surface) * (f - n);    // fn / w
  if (!(rest > 0.0)) return std::numeric_limits<float>::infinity();  // at or past infinity
  const double beyond = f * n / rest * (1.0 + slack_per_distance_);
  const auto depth = static_cast<float>(f / (f - n) - f * n / ((f - n) * beyond));
  return std::max(depth, surface + kLeastDepthSlack);
}

std::optional<float> PickTriangleBins::front_depth_in(std::size_t bin, Vector2 p) const {
  build_members();
  std::optional<float> best;
  for (std::uint32_t k = starts_[bin]; k < starts_[bin + 1]; ++k) {
    const Packed& t = packed_[members_[k]];
    const std::array<float, 4>& b = t.bounds;
    if (!(p.x >= b[0] && p.x <= b[1] && p.y >= b[2] && p.y <= b[3])) continue;
    const std::array<ScreenPoint, 3>& c = t.corners;
    const auto w = weights_in(c, p);
    if (!w || !((*w)[0] >= 0.0f && (*w)[1] >= 0.0f && (*w)[2] >= 0.0f)) continue;
    const float depth = (*w)[0] * c[0].depth + (*w)[1] * c[1].depth + (*w)[2] * c[2].depth;
    if (!best || depth_less(depth, *best)) best = depth;
  }
  return best;
}

namespace {

// The least and deepest finite depth noted, and whether one was not finite.
struct DepthRange {
  float least = std::numeric_limits<float>::infinity();
  float deepest = -std::numeric_limits<float>::infinity();
  bool odd = false;
  void note(float depth) {
    if (!std::isfinite(depth)) {
      odd = true;
      return;
    }
    least = std::min(least, depth);
    deepest = std::max(deepest, depth);
  }
};

// A covered element whose occlusion is to be decided, listed at the same
// index as in the list of covered elements: its place and its depth.
struct PendingPoint {
  Vector2 ndc;
  float depth = 0;
};

// The rule's limits at sampled surfaces between the least and the deepest
// depth of the triangles, so that most comparisons with a limit need no
// division: hidden_beyond is monotone, so for a surface between samples
// s_j and s_j+1 its limit lies between theirs. With a few samples per hiding
// step (depths of a framed scene span a small range), the bounds settle
// nearly every comparison; the rest ask the rule.
class HidingTable {
 public:
  HidingTable(const OcclusionRule& rule, float least, float deepest) : rule_(rule) {
    if (!(std::isfinite(least) && std::isfinite(deepest) && least < deepest)) return;
    first_ = least;
    scale_ = static_cast<double>(kSamples) / (static_cast<double>(deepest) - least);
    surfaces_.resize(kSamples + 2);
    limits_.resize(kSamples + 2);
    for (std::size_t j = 0; j < surfaces_.size(); ++j) {
      surfaces_[j] = static_cast<float>(first_ + static_cast<double>(j) / scale_);
      limits_[j] = rule.hidden_beyond(surfaces_[j]);
    }
  }
  // Exactly `depth > rule.hidden_beyond(surface)`.
  bool hides(float surface, float depth) const {
    const std::size_t j = bracket(surface);
    if (j != kNone) {
      if (!(depth > limits_[j])) return false;
      if (depth > limits_[j + 1]) return true;
    }
    return depth > rule_.hidden_beyond(surface);
  }
  // At most the rule's limit behind the surface: what nothing at or above
  // can be hidden by.
  float limit_below(float surface) const {
    const std::size_t j = bracket(surface);
    return j != kNone ? limits_[j] : rule_.hidden_beyond(surface);
  }
  // At least the rule's limit behind the surface: what everything beyond
  // is hidden by.
  float limit_above(float surface) const {
    const std::size_t j = bracket(surface);
    return j != kNone ? limits_[j + 1] : rule_.hidden_beyond(surface);
  }

 private:
  static constexpr std::size_t kSamples = 4096;
  static constexpr std::size_t kNone = ~std::size_t{0};
  const OcclusionRule& rule_;
  double first_ = 0;
  double scale_ = 0;
  std::vector<float> surfaces_;  // ascending
  std::vector<float> limits_;    // the rule's at each, so ascending too
  // The sample j with s_j <= surface <= s_j+1 (checked, so rounding of
  // the index cannot matter), else kNone.
  std::size_t bracket(float surface) const {
    const double f = (static_cast<double>(surface) - first_) * scale_;
    if (!(f >= 0.0 && f < static_cast<double>(kSamples))) return kNone;
    const auto j = static_cast<std::size_t>(f);
    return surfaces_[j] <= surface && surface <= surfaces_[j + 1] ? j : kNone;
  }
};

// Four lanes of floats and of their comparisons, through the compiler's
// vector types: each lane rounds as the scalar operation does.
using Floats4 = float __attribute__((vector_size(16)));
using Lanes4 = std::int32_t __attribute__((vector_size(16)));

Floats4 splat(float v) { return Floats4{v, v, v, v}; }

// The greater of each lane, for values that are never NaN.
Floats4 lane_max(Floats4 a, Floats4 b) {
#if defined(__SSE2__)
  return std::bit_cast<Floats4>(_mm_max_ps(std::bit_cast<__m128>(a), std::bit_cast<__m128>(b)));
#else
  return a > b ? a : b;
#endif
}

// Bit l set where lane l of a comparison holds.
unsigned lane_bits(Lanes4 m) {
#if defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(std::bit_cast<__m128i>(m))));
#else
  return (m[0] != 0 ? 1u : 0u) | (m[1] != 0 ? 2u : 0u) | (m[2] != 0 ? 4u : 0u) | (m[3] != 0 ? 8u : 0u);
#endif
}

// The bounds of pending points' places with finite x and y (the others
// lie inside no triangle), gathered as they are listed.
struct PlaceBounds {
  float lo_x = std::numeric_limits<float>::infinity();
  float hi_x = -std::numeric_limits<float>::infinity();
  float lo_y = std::numeric_limits<float>::infinity();
  float hi_y = -std::numeric_limits<float>::infinity();
  void add(Vector2 p) {
    if (!(std::isfinite(p.x) && std::isfinite(p.y))) return;
    lo_x = std::min(lo_x, p.x);
    hi_x = std::max(hi_x, p.x);
    lo_y = std::min(lo_y, p.y);
    hi_y = std::max(hi_y, p.y);
  }
};

// The N corners of four elements, corner k of element l in lane l of
// x[k], y[k] and depth[k].
template <std::size_t N>
struct LaneCorners {
  std::array<Floats4, N> x;
  std::array<Floats4, N> y;
  std::array<Floats4, N> depth;
};

// `corners_of(l)` gives element l's N point indices into `points`.
template <std::size_t N, class CornersOf>
LaneCorners<N> lane_corners(const std::vector<ScreenPoint>& points, CornersOf&& corners_of) {
  std::array<std::array<float, 4>, N> x;
  std::array<std::array<float, 4>, N> y;
  std::array<std::array<float, 4>, N> depth;
  for (std::size_t l = 0; l < 4; ++l) {
    const auto& corners = corners_of(l);
    for (std::size_t k = 0; k < N; ++k) {
      const ScreenPoint& p = points[corners[k]];
      x[k][l] = p.x;
      y[k][l] = p.y;
      depth[k][l] = p.depth;
    }
  }
  LaneCorners<N> out;
  for (std::size_t k = 0; k < N; ++k) {
    std::memcpy(&out.x[k], x[k].data(), sizeof(Floats4));
    std::memcpy(&out.y[k], y[k].data(), sizeof(Floats4));
    std::memcpy(&out.depth[k], depth[k].data(), sizeof(Floats4));
  }
  return out;
}

// A grid over the pending points' bounds. Monotone, with NaN and
// out-of-grid values clamped, so a triangle's bounds and the points agree.
struct PointGrid {
  float lo_x = 0, lo_y = 0, x_scale = 0, y_scale = 0;
  float last_column = 0, last_row = 0;
  int columns = 1, rows = 1;
  // Each rounding step is monotone.
  int column_of(float x) const { return static_cast<int>(std::min(last_column, std::max(0.0f, (x - lo_x) * x_scale))); }
  int row_of(float y) const { return static_cast<int>(std::min(last_row, std::max(0.0f, (y - lo_y) * y_scale))); }
};

// Marks the pending points some triangle hides. The points are binned on a
// grid over their bounds and each triangle visits the points under its
// padded bounds (as PickTriangleBins pads them), so every point meets every
// triangle that can contain it: with finite corner depths the same answer
// as asking PickTriangleBins::hides per point, at a pass over the triangles
// instead of a search per point. Points are tested four at a time, without
// branches per point or per hidden point (which one would mispredict): a
// point once hidden gets depth -inf, so no triangle tests it again, and the
// hidden are read off at the end. A row of bins under a triangle is skipped
// or tested whole, in one loop over its points (the bins of a row lie one
// after another), since each loop's end is a branch the processor cannot
// foresee. So rows cost more than columns: about one bin per point, each
// twice as tall as wide.
template <class ForEachTriangle>
void mark_hidden_points(std::span<const PendingPoint> pending, const PlaceBounds& places, std::vector<char>& hidden,
                        const HidingTable& limits, ForEachTriangle&& for_each_triangle) {
  const float lo_x = places.lo_x, hi_x = places.hi_x, lo_y = places.lo_y, hi_y = places.hi_y;
  if (!(lo_x <= hi_x && lo_y <= hi_y)) return;
  const double width = std::max(static_cast<double>(hi_x) - lo_x, 1e-9);
  const double height = std::max(static_cast<double>(hi_y) - lo_y, 1e-9);
  const double cells = std::clamp(static_cast<double>(pending.size()), 1.0, 4.0e6);
  PointGrid grid;
  grid.columns = static_cast<int>(std::clamp(1.4 * std::sqrt(cells * width / height), 1.0, 2048.0));
  grid.rows = static_cast<int>(std::clamp(cells / grid.columns, 1.0, 2048.0));
  grid.lo_x = lo_x;
  grid.lo_y = lo_y;
  grid.x_scale = static_cast<float>(grid.columns / width);
  grid.y_scale = static_cast<float>(grid.rows / height);
  grid.last_column = static_cast<float>(grid.columns - 1);
  grid.last_row = static_cast<float>(grid.rows - 1);
  const auto bins = static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows);
  std::vector<std::uint32_t> starts(bins + 1, 0);
  std::vector<std::uint32_t> bin_of(pending.size(), 0xFFFFFFFFu);
  for (std::size_t i = 0; i < pending.size(); ++i) {
    const Vector2 p = pending[i].ndc;
    // Outside every triangle, or never deeper than a limit.
    if (!(std::isfinite(p.x) && std::isfinite(p.y)) || !(pending[i].depth > -std::numeric_limits<float>::infinity())) {
      continue;
    }
    bin_of[i] = static_cast<std::uint32_t>(grid.row_of(p.y) * grid.columns + grid.column_of(p.x));
    ++starts[bin_of[i] + 1];
  }
  for (std::size_t b = 0; b < bins; ++b) starts[b + 1] += starts[b];
  // Each bin's points in one run, a list per field, with room for a last
  // group of four read past the end (depth -inf: never tested). Filled
  // below, so left unset here: they run to megabytes.
  const std::size_t count = starts[bins];
  const auto xs = std::make_unique_for_overwrite<float[]>(count + 3);
  const auto ys = std::make_unique_for_overwrite<float[]>(count + 3);
  const auto depths = std::make_unique_for_overwrite<float[]>(count + 3);
  const auto slots = std::make_unique_for_overwrite<std::uint32_t[]>(count);
  for (std::size_t k = count; k < count + 3; ++k) {
    xs[k] = 0.0f;
    ys[k] = 0.0f;
    depths[k] = -std::numeric_limits<float>::infinity();
  }
  // Per bin, apart from its run (most visits read nothing else): at least
  // the depth of its deepest point still to settle, -inf when none.
  std::vector<float> deepest(bins + 3, -std::numeric_limits<float>::infinity());
  {
    std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
    for (std::size_t i = 0; i < pending.size(); ++i) {
      if (bin_of[i] == 0xFFFFFFFFu) continue;
      const std::uint32_t k = fill[bin_of[i]]++;
      xs[k] = pending[i].ndc.x;
      ys[k] = pending[i].ndc.y;
      depths[k] = pending[i].depth;
      slots[k] = static_cast<std::uint32_t>(i);
      deepest[bin_of[i]] = std::max(deepest[bin_of[i]], depths[k]);
    }
  }
  // Held by value in the visit and copied there into locals: its stores
  // copy bytes, which could reach the closure's fields.
  float* const bin_deepest = deepest.data();
  const std::uint32_t* const runs = starts.data();
  float* const point_depths = depths.get();
  const float* const point_xs = xs.get();
  const float* const point_ys = ys.get();
  const float grid_lo_x = lo_x, grid_hi_x = hi_x, grid_lo_y = lo_y, grid_hi_y = hi_y;
  const Lanes4 kLaneIndex{0, 1, 2, 3};
  for_each_triangle([=, &limits](const std::array<ScreenPoint, 3>& c) {
    float* const deepest_of = bin_deepest;
    float* const depths_of = point_depths;
    const float* const xs_of = point_xs;
    const float* const ys_of = point_ys;
    const std::uint32_t* const runs_of = runs;
    const auto [b0, b1, b2, b3] = padded_bounds(c);
    if (!(b0 <= b1 && b2 <= b3)) return;                                                      // NaN corners
    if (!(b0 <= grid_hi_x && b1 >= grid_lo_x && b2 <= grid_hi_y && b3 >= grid_lo_y)) return;  // misses every point
    // No depth the triangle gives lies below the interpolation floor, and
    // hidden_beyond is monotone: no point at or above its limit there is
    // hidden here, which for most triangles at the back is every point.
    // The limit starts at a bound below it and is looked up, with the rest
    // of the set-up, at the first row with a point beyond that.
    const float floor = interpolation_floor(std::min({c[0].depth, c[1].depth, c[2].depth}));
    float limit = floor + kLeastDepthSlack;
    bool set_up = false;
    Floats4 a_x{}, a_y{}, ab_x{}, ab_y{}, ac_x{}, ac_y{}, areas{};
    // Beyond the rule's limit at the ceiling every point the triangle holds
    // is hidden, with no need of its depth there.
    Floats4 sure{};
    const int col0 = grid.column_of(b0);
    const int col1 = grid.column_of(b1);
    const int row0 = grid.row_of(b2);
    const int row1 = grid.row_of(b3);
    const auto span = static_cast<std::size_t>(col1 - col0 + 1);
    const Lanes4 in_span = kLaneIndex < static_cast<std::int32_t>(span);
    for (int r = row0; r <= row1; ++r) {
      const std::size_t first = static_cast<std::size_t>(r) * static_cast<std::size_t>(grid.columns) +
                                static_cast<std::size_t>(col0);
      // The deepest of the row's bins under the triangle, four read at once
      // when they fit (the list has room past its end).
      Floats4 bounds4;
      std::memcpy(&bounds4, deepest_of + first, sizeof bounds4);
      float row_deepest = -std::numeric_limits<float>::infinity();
      if (span <= 4) {
        const Floats4 in = in_span ? bounds4 : splat(-std::numeric_limits<float>::infinity());
        row_deepest = std::max(std::max(in[0], in[1]), std::max(in[2], in[3]));
      } else {
        for (std::size_t j = 0; j < span; ++j) row_deepest = std::max(row_deepest, deepest_of[first + j]);
      }
      if (!(row_deepest > limit)) continue;
      if (!set_up) {
        set_up = true;
        // The weights' set-up as weights_in makes it.
        const Vector2 a{c[0].x, c[0].y};
        const Vector2 ab = Vector2{c[1].x, c[1].y} - a;
        const Vector2 ac = Vector2{c[2].x, c[2].y} - a;
        const float area = cross2(ab, ac);
        if (!(std::abs(area) > kFloatEpsilon)) return;  // its weights accept no point
        a_x = splat(a.x), a_y = splat(a.y), ab_x = splat(ab.x), ab_y = splat(ab.y);
        ac_x = splat(ac.x), ac_y = splat(ac.y), areas = splat(area);
        limit = std::max(limit, limits.limit_below(floor));
        sure = splat(limits.limit_above(interpolation_ceiling(std::max({c[0].depth, c[1].depth, c[2].depth}))));
        if (!(row_deepest > limit)) continue;
      }
      // The row's bins lie one after another, and so do their runs: one
      // loop over all their points. Lanes past the end hold the next bins'
      // points (or padding at -inf): a hide there is as right as anywhere,
      // and their depths only loosen the bound kept below.
      const std::uint32_t end = runs_of[first + span];
      const Floats4 limits4 = splat(limit);
      Floats4 most = splat(-std::numeric_limits<float>::infinity());
      for (std::uint32_t k = runs_of[first]; k < end; k += 4) {
        Floats4 depth;
        std::memcpy(&depth, depths_of + k, sizeof depth);
        Floats4 x;
        Floats4 y;
        std::memcpy(&x, xs_of + k, sizeof x);
        std::memcpy(&y, ys_of + k, sizeof y);
        // weights_in's arithmetic, lane by lane.
        const Floats4 ap_x = x - a_x;
        const Floats4 ap_y = y - a_y;
        const Floats4 w1 = (ap_x * ac_y - ap_y * ac_x) / areas;
        const Floats4 w2 = (ab_x * ap_y - ab_y * ap_x) / areas;
        const Floats4 w0 = 1.0f - w1 - w2;
        const Lanes4 inside = (depth > limits4) & (w0 >= 0.0f) & (w1 >= 0.0f) & (w2 >= 0.0f);
        // Points short of the sure limit ask the rule, rarely.
        const Lanes4 hides = inside & (depth > sure);
        const Floats4 kept = hides ? splat(-std::numeric_limits<float>::infinity()) : depth;
        std::memcpy(depths_of + k, &kept, sizeof kept);
        most = lane_max(most, kept);
        unsigned ask = lane_bits(inside & ~hides);
        if (ask == 0) [[likely]] continue;
        const Floats4 d = w0 * c[0].depth + w1 * c[1].depth + w2 * c[2].depth;
        for (; ask != 0; ask &= ask - 1) {
          const auto l = static_cast<std::uint32_t>(std::countr_zero(ask));
          if (limits.hides(d[l], depth[l])) depths_of[k + l] = -std::numeric_limits<float>::infinity();
        }
      }
      // Nothing left in these bins lies deeper than what was kept (the rule
      // may since have hidden some): a bound for each, without a branch.
      const float left = std::max(std::max(most[0], most[1]), std::max(most[2], most[3]));
      if (span <= 4) {
        const Floats4 lowered = in_span & (splat(left) < bounds4) ? splat(left) : bounds4;
        std::memcpy(deepest_of + first, &lowered, sizeof lowered);
      } else {
        for (std::size_t j = 0; j < span; ++j) deepest_of[first + j] = std::min(deepest_of[first + j], left);
      }
    }
  });
  // A point is hidden once its depth is -inf: binned points had more. Each
  // slot is binned once at most.
  for (std::size_t k = 0; k < count; ++k) hidden[slots[k]] = depths[k] > -std::numeric_limits<float>::infinity() ? 0 : 1;
}

// Whether the renderer's pick index still describes its lists.
bool pick_index_fits(const ViewportRenderer& renderer) {
  const SnapshotPickIndex& index = renderer.pick_index;
  return index.built && index.cage_links.size() == renderer.cage_records.size() &&
         index.edge_ends.size() == renderer.edge_records.size() && index.vertex_count == renderer.vertex_records.size();
}

}  // namespace

std::vector<ViewportPick> pick_elements_in_region(const ViewportRenderer& renderer, const ViewportRect& rect,
                                                  const SelectionRegion& region, std::uint8_t selection_mode) {
  // Covered, unhidden elements are listed in order with repeats, which one
  // pass then drops (keeping the first): the same list as adding each unless
  // already present. The pass is left out when the snapshot knows its list
  // names each element once.
  std::vector<ViewportPick> out;
  const bool see_through = picks_see_through(renderer);
  const CameraProjector camera(renderer.camera);
  const std::span<const DrawRecord> records = renderer.cage_records;
  if (has_area(rect) && !region.points.empty() && !records.empty() && selection_mode != 5) {
    // With the index, every corner and edge end is a vertex record's point:
    // each is projected once, and the same projection serves the triangles,
    // the vertices, the edges and the faces.
    const bool linked = pick_index_fits(renderer);
    const SnapshotPickIndex& links = renderer.pick_index;
    std::vector<CornerProjection> points;
    // The triangles' depth range, for the table of the rule's limits
    // (pieces cut at the near plane may fall outside it; the table then
    // asks the rule), and whether some depth is not finite.
    DepthRange corner_depths;
    std::vector<ScreenPoint> screen;  // per point: project_to_screen's answer
    if (linked) {
      // Appended rather than zeroed and then overwritten: the lists run to
      // megabytes.
      const std::span<const VertexRecord> vertices = renderer.vertex_records;
      points.reserve(vertices.size());
      screen.reserve(vertices.size());
      const auto add = [&](const CornerProjection& p) {
        points.push_back(p);
        const Vector2 pixel = ndc_to_screen(p.ndc.x, p.ndc.y, rect);
        screen.push_back({pixel.x, pixel.y, p.ndc.depth});
      };
      // Four at a time, each lane as project_corner has it: its divisions
      // cost as much for four as for one. The depth range of the corners in
      // front of the near plane is taken on the way.
      Floats4 least4 = splat(std::numeric_limits<float>::infinity());
      Floats4 deepest4 = -least4;
      Lanes4 odd4{};
      std::size_t i = 0;
      for (; i + 4 <= vertices.size(); i += 4) {
        Coords3<Floats4> world;
        for (std::size_t l = 0; l < 4; ++l) {
          const Vector3& p = vertices[i + l].position;
          world.x[l] = p.x;
          world.y[l] = p.y;
          world.z[l] = p.z;
        }
        const Coords3<Floats4> view = camera.to_view(world);
        const Coords3<Floats4> ndc = camera.to_ndc(view);
        const Lanes4 front = camera.in_front(view);
        const Lanes4 finite = (ndc.z - ndc.z) == 0.0f;
        const Lanes4 counted = front & finite;
        odd4 |= front & ~finite;
        least4 = counted & (ndc.z < least4) ? ndc.z : least4;
        deepest4 = counted & (deepest4 < ndc.z) ? ndc.z : deepest4;
        for (std::size_t l = 0; l < 4; ++l) {
          add({{view.x[l], view.y[l], view.z[l]}, {ndc.x[l], ndc.y[l], ndc.z[l]}, front[l] != 0 ? 1u : 0u});
        }
      }
      for (std::size_t l = 0; l < 4; ++l) {
        corner_depths.least = std::min(corner_depths.least, least4[l]);
        corner_depths.deepest = std::max(corner_depths.deepest, deepest4[l]);
        corner_depths.odd = corner_depths.odd || odd4[l] != 0;
      }
      for (; i < vertices.size(); ++i) {
        add(project_corner(vertices[i].position, camera));
        if (points.back().front != 0) corner_depths.note(points.back().ndc.depth);
      }
    }
    // Faces and objects are placed by their records' corners, which the
    // triangles' projection already gives.
    const bool by_records = selection_mode != 1 && selection_mode != 2;
    std::vector<std::array<ScreenPoint, 3>> record_ndc(by_records && !linked ? records.size() : 0);
    // Without the index, one pass over the records gives their corners and,
    // unless x-ray, the triangles that hide.
    std::vector<PickTriangle> triangles;
    std::vector<PickTriangle> pieces;
    if (!linked && (!see_through || by_records)) {
      detail::RecentProjections<CornerProjection> recent;
      std::vector<PickTriangle>& kept = see_through ? pieces : triangles;
      for (std::size_t i = 0; i < records.size(); ++i) {
        // Records are large and only their corners are read here.
        if (i + 8 < records.size()) prefetch_for_read(&records[i + 8].positions);
        if (see_through) kept.clear();
        append_clipped(kept, records[i], static_cast<std::uint32_t>(i), camera, recent,
                       by_records ? &record_ndc[i] : nullptr);
      }
    }
    // Every covered element is listed in order (by index); unless x-ray,
    // which of them are hidden is decided together afterwards.
    const OcclusionRule rule(renderer.camera);
    std::vector<std::uint32_t> covered;
    std::vector<PendingPoint> pending;
    PlaceBounds places;
    // At most one per element: room made once, as a region over a large mesh
    // covers most of them.
    const std::size_t elements = selection_mode == 1   ? renderer.vertex_records.size()
                                 : selection_mode == 2 ? renderer.edge_records.size()
                                                       : records.size();
    covered.reserve(elements);
    if (!see_through) pending.reserve(elements);
    // An element covered at a place in normalised device coordinates.
    const auto list = [&](std::size_t element, Vector2 ndc, float depth) {
      if (!see_through) {
        pending.push_back({ndc, depth});
        places.add(ndc);
      }
      covered.push_back(static_cast<std::uint32_t>(element));
    };
    const auto cover = [&](std::size_t element, Vector2 pixel, float depth) {
      list(element, ndc_of_pointer(pixel, rect), depth);
    };
    const auto corners_of_record = [&](std::size_t i) {
      std::array<ScreenPoint, 3> c;
      if (linked) {
        for (std::size_t k = 0; k < 3; ++k) c[k] = screen[links.cage_links[i].corners[k]];
      } else {
        for (std::size_t k = 0; k < 3; ++k) {  // project_to_screen's points
          const ScreenPoint& ndc = record_ndc[i][k];
          const Vector2 pixel = ndc_to_screen(ndc.x, ndc.y, rect);
          c[k] = {pixel.x, pixel.y, ndc.depth};
        }
      }
      return c;
    };
    const RegionTest in_region(region);
    // With the index and a box, edges and records are placed four at a
    // time, each lane as the loops after have it: their divisions cost as
    // much for four as for one.
    const bool by_lanes = linked && in_region.is_box();
    const auto in_box = [&](Floats4 x, Floats4 y) {
      const std::array<float, 4>& box = in_region.box();
      return (x >= box[0]) & (x <= box[1]) & (y >= box[2]) & (y <= box[3]);
    };
    const auto cover_lanes = [&](std::size_t first, Lanes4 in, Floats4 x, Floats4 y, Floats4 depth) {
      const Floats4 ndc_x = screen_to_ndc_x(x, rect);
      const Floats4 ndc_y = screen_to_ndc_y(y, rect);
      for (unsigned lanes = lane_bits(in); lanes != 0; lanes &= lanes - 1) {
        const auto l = static_cast<std::size_t>(std::countr_zero(lanes));
        list(first + l, {ndc_x[l], ndc_y[l]}, depth[l]);
      }
    };
    bool once = false;  // whether `out` can hold no repeats
    if (selection_mode == 1) {
      once = linked && links.vertex_ids_once;
      for (std::size_t i = 0; i < renderer.vertex_records.size(); ++i) {
        const ScreenPoint p = linked ? screen[i] : project_to_screen(renderer.vertex_records[i].position, camera, rect);
        if (in_region.contains(pixel_of(p))) cover(i, pixel_of(p), p.depth);
      }
    } else if (selection_mode == 2) {
      once = linked && links.edge_ids_once;
      detail::RecentProjections<ScreenPoint> recent_ends;
      const auto to_screen = [&](const Vector3& p) { return project_to_screen(p, camera, rect); };
      std::size_t i = 0;
      if (by_lanes) {
        for (; i + 4 <= renderer.edge_records.size(); i += 4) {
          const LaneCorners<2> ends = lane_corners<2>(screen, [&](std::size_t l) { return links.edge_ends[i + l]; });
          const Floats4 m_x = (ends.x[0] + ends.x[1]) * 0.5f;
          const Floats4 m_y = (ends.y[0] + ends.y[1]) * 0.5f;
          cover_lanes(i, in_box(ends.x[0], ends.y[0]) | in_box(ends.x[1], ends.y[1]) | in_box(m_x, m_y), m_x, m_y,
                      (ends.depth[0] + ends.depth[1]) * 0.5f);
        }
      }
      for (; i < renderer.edge_records.size(); ++i) {
        const EdgeRecord& record = renderer.edge_records[i];
        const ScreenPoint a = linked ? screen[links.edge_ends[i][0]] : recent_ends.get(record.positions[0], to_screen);
        const ScreenPoint b = linked ? screen[links.edge_ends[i][1]] : recent_ends.get(record.positions[1], to_screen);
        const Vector2 m = (pixel_of(a) + pixel_of(b)) * 0.5f;
        if (in_region.contains(pixel_of(a)) || in_region.contains(pixel_of(b)) || in_region.contains(m)) {
          cover(i, m, (a.depth + b.depth) * 0.5f);
        }
      }
    } else {
      std::size_t i = 0;
      if (by_lanes) {
        for (; i + 4 <= records.size(); i += 4) {
          const LaneCorners<3> c =
              lane_corners<3>(screen, [&](std::size_t l) { return links.cage_links[i + l].corners; });
          const Floats4 g_x = (c.x[0] + c.x[1] + c.x[2]) / 3.0f;
          const Floats4 g_y = (c.y[0] + c.y[1] + c.y[2]) / 3.0f;
          cover_lanes(i,
                      in_box(g_x, g_y) | in_box(c.x[0], c.y[0]) | in_box(c.x[1], c.y[1]) | in_box(c.x[2], c.y[2]),
                      g_x, g_y, (c.depth[0] + c.depth[1] + c.depth[2]) / 3.0f);
        }
      }
      for (; i < records.size(); ++i) {
        const std::array<ScreenPoint, 3> c = corners_of_record(i);
        const Vector2 g{(c[0].x + c[1].x + c[2].x) / 3.0f, (c[0].y + c[1].y + c[2].y) / 3.0f};
        if (in_region.contains(g) || in_region.contains(pixel_of(c[0])) || in_region.contains(pixel_of(c[1])) ||
            in_region.contains(pixel_of(c[2]))) {
          cover(i, g, (c[0].depth + c[1].depth + c[2].depth) / 3.0f);
        }
      }
    }

    std::vector<char> hidden(covered.size(), 0);
    if (!pending.empty()) {
      if (!linked) {
        for (const PickTriangle& t : triangles) {
          for (const ScreenPoint& c : t.corners) corner_depths.note(c.depth);
        }
      }
      const float least = corner_depths.least;
      const float deepest = corner_depths.deepest;
      if (corner_depths.odd) {
        // The search per point, which orders non-finite depths as the rule
        // does.
        if (linked) {
          triangles.reserve(records.size());
          for (std::size_t i = 0; i < records.size(); ++i) {
            const std::array<std::uint32_t, 3>& l = links.cage_links[i].corners;
            append_projected(triangles, points[l[0]], points[l[1]], points[l[2]], static_cast<std::uint32_t>(i),
                             camera);
          }
        }
        const PickTriangleBins bins(triangles);
        for (std::size_t k = 0; k < pending.size(); ++k) {
          hidden[k] = bins.hides(pending[k].ndc, pending[k].depth, rule) ? 1 : 0;
        }
      } else if (linked) {
        const HidingTable limits(rule, interpolation_floor(least), deepest);
        mark_hidden_points(pending, places, hidden, limits, [&](auto&& visit) {
          for (const CageRecordLinks& l : links.cage_links) {  // project_pick_triangles' triangles
            const CornerProjection& c0 = points[l.corners[0]];
            const CornerProjection& c1 = points[l.corners[1]];
            const CornerProjection& c2 = points[l.corners[2]];
            if ((c0.front & c1.front & c2.front) != 0) {
              visit(std::array<ScreenPoint, 3>{c0.ndc, c1.ndc, c2.ndc});
              continue;
            }
            pieces.clear();
            append_projected(pieces, c0, c1, c2, 0, camera);
            for (const PickTriangle& piece : pieces) visit(piece.corners);
          }
        });
      } else {
        const HidingTable limits(rule, interpolation_floor(least), deepest);
        mark_hidden_points(pending, places, hidden, limits, [&](auto&& visit) {
          for (const PickTriangle& t : triangles) visit(t.corners);
        });
      }
    }

    if (selection_mode == 1) {
      out.reserve(covered.size());
      for (std::size_t k = 0; k < covered.size(); ++k) {
        if (hidden[k] != 0) continue;
        const VertexRecord& record = renderer.vertex_records[covered[k]];
        out.push_back({ViewportPick::Kind::vertex, record.object_id, record.vertex_id});
      }
    } else if (selection_mode == 2) {
      out.reserve(covered.size());
      for (std::size_t k = 0; k < covered.size(); ++k) {
        if (hidden[k] != 0) continue;
        const EdgeRecord& record = renderer.edge_records[covered[k]];
        out.push_back({ViewportPick::Kind::edge, record.object_id, record.edge_id});
      }
    } else {
      const bool faces = selection_mode == 3 || selection_mode == 4;
      once = linked && (faces ? links.face_runs_once : links.object_runs_once);
      if (faces) out.reserve(covered.size());
      // With the index, a record's face is known by its place in the
      // index's faces, which holds the ids too: the records, much larger,
      // are not read.
      const bool by_index = faces && linked;
      std::uint32_t listed_face = 0xFFFFFFFFu;
      const auto pick_of = [&](const DrawRecord& record) {
        return faces ? ViewportPick{ViewportPick::Kind::face, record.object_id, record.face_id}
                     : ViewportPick{ViewportPick::Kind::object, record.object_id, Uuid{}};
      };
      for (std::size_t k = 0; k < covered.size(); ++k) {
        if (hidden[k] != 0) continue;
        const std::uint32_t i = covered[k];
        // A face's triangles come one after another: once one is listed,
        // the rest would only repeat it.
        if (by_index) {
          const std::uint32_t face = links.cage_links[i].face;
          if (face == listed_face) continue;
          listed_face = face;
          out.push_back({ViewportPick::Kind::face, links.faces[face].object_id, links.faces[face].face_id});
          continue;
        }
        if (!out.empty() && out.back() == pick_of(records[i])) continue;
        out.push_back(pick_of(records[i]));
      }
    }
    if (!once) keep_first_of_each(out);
  }
  if (selection_mode == 0 || selection_mode > 5) {
    PickSet seen(out);
    for (const SceneNodeRecord& node : renderer.scene_nodes) {
      const ScreenPoint p = project_to_screen(node.world_transform.position, camera, rect);
      if (!(p.depth >= 0.0f && p.depth < 1.0f) || !region_contains_point(region, pixel_of(p))) continue;
      add_once(out, seen, {ViewportPick::Kind::object, node.object_id, Uuid{}});
    }
  }
  return out;
}

}  // namespace rulka::render
