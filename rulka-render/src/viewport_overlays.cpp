/*
 * Builds the lines, squares and arrow heads drawn over the 3D viewport as one flat list of
 * coloured triangles, and uploads that list for drawing. World positions are projected to pixels
 * first, so lines and handles get a fixed pixel size at any zoom, and are then turned into
 * normalised device coordinates with a depth. The push functions append to one shared vector in a
 * fixed order; the pivot axes come last because the vertex count taken just before them splits the
 * list in two. build_viewport_overlays runs this for a frame, reusing the renderer's scratch
 * vector and growing the stream buffer before it writes to it.
 */
#include "rulka/render/viewport_overlays.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "gl_support.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/render/scene_geometry.hpp"
#include "rulka/render/screen_projection.hpp"

namespace rulka::render {
namespace {

constexpr Vector3 kHighlight{1.0f, 0.84f, 0.2f};
constexpr Vector3 kLightWire{0.72f, 0.78f, 0.86f};
constexpr Vector3 kDarkWire{0.015f, 0.018f, 0.024f};
constexpr Vector3 kWhite{1.0f, 1.0f, 1.0f};
constexpr Vector3 kSelectedVertex{0.345f, 1.0f, 1.0f};
constexpr Vector3 kPlainVertex{0.72f, 0.92f, 1.0f};
constexpr Vector3 kSelectedFaceEdge{1.0f, 1.0f, 0.37f};
constexpr Vector3 kNode{0.35f, 0.8f, 0.95f};
constexpr Vector3 kSelectedNode{1.0f, 0.8392157f, 0.2f};
constexpr std::array<Vector3, 3> kAxisColours{Vector3{0.95f, 0.16f, 0.14f}, Vector3{0.23f, 0.82f, 0.34f},
                                              Vector3{0.24f, 0.48f, 1.0f}};

// Clamps instead of wrapping: a count above 4294967295 becomes that maximum, where a plain cast
// would keep only the low 32 bits and could report a tiny number.
std::uint32_t saturated_count(std::size_t n) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// Appends two triangles, six vertices, for a square centred on p. h is half the side in pixels, so
// 6.0 gives a square 12 pixels wide.
void push_square(std::vector<OverlayVertex>& out, const ScreenPoint& p, float h, Vector3 colour,
                 const ViewportRect& rect) {
  const float x0 = screen_to_ndc_x(p.x - h, rect);
  const float x1 = screen_to_ndc_x(p.x + h, rect);
  const float ya = screen_to_ndc_y(p.y - h, rect);
  const float yb = screen_to_ndc_y(p.y + h, rect);
  // Depth grows away from the eye, so taking off 0.0005 draws the square in front of the surface
  // it sits on. The clamp keeps a point right at the near plane from going below 0.
  const float d = std::max(p.depth - 0.0005f, 0.0f);
  const auto v = [&](float x, float y) { return OverlayVertex{{x, y, d}, colour, 1.0f}; };
  out.insert(out.end(), {v(x0, ya), v(x1, ya), v(x1, yb), v(x0, ya), v(x1, yb), v(x0, yb)});
}

// The map is local to one call and never iterated, so ids (random bytes)
// are mixed cheaply instead of through the keyed id hash.
std::uint64_t id_bits(const Uuid& id) {
  // The copies read the 16 bytes as two integers without asking for any alignment of the array.
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::memcpy(&a, id.bytes.data(), 8);
  std::memcpy(&b, id.bytes.data() + 8, 8);
  // Multiplying one half before the xor makes the result depend on which half is which; a plain
  // xor would give 0 for every id whose halves are equal.
  return a ^ (b * 0x9E3779B97F4A7C15ull);
}

// Order-free fingerprint of an object's vertex pair.
std::uint64_t pair_fingerprint(const Uuid& object, const Uuid& a, const Uuid& b) {
  const std::uint64_t x = id_bits(a);
  const std::uint64_t y = id_bits(b);
  // Sorting by min and max makes (a, b) and (b, a) give the same value, which the table needs
  // because two triangles may walk a shared edge in opposite directions. Different factors keep
  // the three parts from cancelling each other. Two different pairs can still collide, so a match
  // has to be confirmed on the ids.
  const std::uint64_t h = (std::min(x, y) * 0xC2B2AE3D27D4EB4Full) ^ (std::max(x, y) * 0x165667B19E3779F9ull) ^
                          (id_bits(object) * 0x27D4EB2F165667C5ull);
  // The table takes its slot from the lowest bits, so the high bits are folded down into them.
  return h ^ (h >> 29);
}

// What the pair test reads of a selected triangle, kept together so that
// confirming a fingerprint touches one small record instead of a DrawRecord.
struct SelectedTriangle {
  // Vertex ids are compared together with this id, so an edge of another object never counts as
  // part of the triangle.
  Uuid object_id;
  std::array<Uuid, 3> vertex_ids;
  bool active = false;
};

template <class Triangle>
bool triangle_has(const Triangle& t, const Uuid& v) {
  return t.vertex_ids[0] == v || t.vertex_ids[1] == v || t.vertex_ids[2] == v;
}

// Face mode: an edge record belongs to a selected face when a triangle of
// that face (same object) has both its vertex ids among its corners. The
// corner pairs of the selected triangles go once into an open-addressing
// table (fingerprint, a triangle with that pair, whether any such triangle
// is the active face's); a fingerprint match is confirmed on that triangle,
// so the answer is exact. Each edge is then one look-up instead of a scan.
class SelectedPairs {
 public:
  // Keeps a reference to the records, and the slots hold indices into them, so the vector must
  // outlive the table and keep its order while the table is in use. pairs is an upper limit on the
  // number of different pairs that will be added.
  SelectedPairs(const std::vector<SelectedTriangle>& records, std::size_t pairs) : records_(records) {
    // The size is a power of two so that a mask can replace the modulo, and at least twice the
    // pairs so that half the slots stay empty. For 100 triangles there are 300 pairs, and 64
    // doubles up to 1024, the first size not below 600. Without an empty slot the probing loops
    // would not end on a pair that is absent.
    std::size_t size = 64;
    while (size < 2 * pairs) size *= 2;
    slots_.assign(size, Slot{});
  }
  // index must be the position of t in the records given to the constructor, since later look-ups
  // read the triangle back through it.
  void add(const SelectedTriangle& t, std::uint32_t index, const Uuid& a, const Uuid& b, bool active) {
    const std::uint64_t fp = pair_fingerprint(t.object_id, a, b);
    std::size_t i = fp & (slots_.size() - 1);
    while (slots_[i].triangle != kEmpty) {
      if (slots_[i].fingerprint == fp && holds(records_[slots_[i].triangle], t.object_id, a, b)) {
        // A pair shared by two selected triangles keeps its first triangle, and the flag only ever
        // turns on. The order in which the active face's triangle arrives therefore doesn't
        // matter.
        slots_[i].active = slots_[i].active || active;
        return;
      }
      // Linear probing: a taken slot with another pair sends the search to the next one, wrapping
      // at the end. Nothing is removed from the table, so an empty slot proves that the pair is
      // absent.
      i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = {fp, index, active};
  }
  // Nothing, or whether the pair's triangles include the active face's.
  std::optional<bool> find(const Uuid& object, const Uuid& a, const Uuid& b) const {
    const std::uint64_t fp = pair_fingerprint(object, a, b);
    std::size_t i = fp & (slots_.size() - 1);
    while (slots_[i].triangle != kEmpty) {
      if (slots_[i].fingerprint == fp && holds(records_[slots_[i].triangle], object, a, b)) return slots_[i].active;
      i = (i + 1) & (slots_.size() - 1);
    }
    return std::nullopt;
  }

 private:
  // Marks a free slot by its triangle index, because 0 is a valid index and any fingerprint value
  // can occur.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  struct Slot {
    std::uint64_t fingerprint = 0;
    std::uint32_t triangle = kEmpty;
    bool active = false;
  };
  static bool holds(const SelectedTriangle& t, const Uuid& object, const Uuid& a, const Uuid& b) {
    return t.object_id == object && triangle_has(t, a) && triangle_has(t, b);
  }
  const std::vector<SelectedTriangle>& records_;
  std::vector<Slot> slots_;
};

// Draws the edges around and inside the selected faces. The selected triangles are gathered first,
// their corner pairs are entered in the table, and then each edge record is looked up in it.
void push_selected_face_edges(std::vector<OverlayVertex>& out, const ViewportRenderer& renderer,
                              const ViewportRect& rect) {
  const SelectionState& selection = renderer.selection_copy;
  if (selection.face_ids.empty()) return;
  const std::vector<DrawRecord>& records = renderer.display_records;
  // Consecutive records mostly come from one face: its membership is looked
  // up once.
  std::vector<SelectedTriangle> selected;
  const Uuid* last_face = nullptr;
  bool last_selected = false;
  for (const DrawRecord& t : records) {
    if (last_face == nullptr || *last_face != t.face_id) {
      // Points into display_records, which doesn't change during the loop. Should a face come back
      // later in the list, it is only looked up again.
      last_face = &t.face_id;
      last_selected = selection.face_ids.contains(t.face_id);
    }
    if (!last_selected) continue;
    // The active face is considered only among the selected ones; an active id that is missing
    // from face_ids has no effect here.
    const bool active = selection.active_face_id && *selection.active_face_id == t.face_id;
    selected.push_back({t.object_id, t.vertex_ids, active});
  }
  // Three pairs per triangle is the most there can be; shared edges fall into one slot and leave
  // more room. The table is built after the last push_back, so the indices are final.
  SelectedPairs pairs(selected, 3 * selected.size());
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const SelectedTriangle& t = selected[i];
    const auto index = static_cast<std::uint32_t>(i);
    pairs.add(t, index, t.vertex_ids[0], t.vertex_ids[1], t.active);
    pairs.add(t, index, t.vertex_ids[1], t.vertex_ids[2], t.active);
    pairs.add(t, index, t.vertex_ids[2], t.vertex_ids[0], t.active);
  }
  const CameraProjector camera(renderer.camera);
  for (const EdgeRecord& e : renderer.edge_records) {
    // Three states: empty means the edge belongs to no selected face, false that it belongs to
    // one, true that the active face is among them.
    std::optional<bool> active;
    if (e.vertex_ids[0] != e.vertex_ids[1]) {
      active = pairs.find(e.object_id, e.vertex_ids[0], e.vertex_ids[1]);
    } else {
      // Both ends one id (a damaged mesh): any selected triangle with it.
      for (const SelectedTriangle& t : selected) {
        if (t.object_id != e.object_id || !triangle_has(t, e.vertex_ids[0])) continue;
        // The first match turns the empty value into false or true, and a later match can raise
        // false to true but never lower it.
        active = active.value_or(false) || t.active;
      }
    }
    if (!active) continue;
    push_screen_segment_quad(out, project_to_screen(e.positions[0], camera, rect),
                             project_to_screen(e.positions[1], camera, rect), 2.0f,
                             *active ? kWhite : kSelectedFaceEdge, rect);
  }
}

void push_component_overlay(std::vector<OverlayVertex>& out, const ViewportRenderer& renderer,
                            const ViewportRect& rect) {
  const SelectionState& selection = renderer.selection_copy;
  const CameraProjector camera(renderer.camera);
  switch (selection.mode) {
    case SelectionMode::vertex: {
      const ViewportPick& hover = renderer.hover_pick;
      for (const VertexRecord& v : renderer.vertex_records) {
        const ScreenPoint p = project_to_screen(v.position, camera, rect);
        if (selection.vertex_ids.contains(v.vertex_id)) {
          // The active vertex is drawn white only while it is also selected; hovering is tested
          // after selection, so it doesn't recolour a selected vertex.
          const bool active = selection.active_vertex_id && *selection.active_vertex_id == v.vertex_id;
          push_square(out, p, 6.0f, active ? kWhite : kSelectedVertex, rect);
        } else if (hover.kind == ViewportPick::kVertex && hover.object_id == v.object_id &&
                   hover.element_id == v.vertex_id) {
          push_square(out, p, 6.0f, kWhite, rect);
        } else {
          push_square(out, p, 3.5f, kPlainVertex, rect);
        }
      }
      return;
    }
    case SelectionMode::edge:
      for (const EdgeRecord& e : renderer.edge_records) {
        if (!selection.edge_ids.contains(e.edge_id)) continue;
        push_screen_segment_quad(out, project_to_screen(e.positions[0], camera, rect),
                                 project_to_screen(e.positions[1], camera, rect), 4.0f, kHighlight, rect);
      }
      return;
    case SelectionMode::face:
      push_selected_face_edges(out, renderer, rect);
      return;
    default:
      return;
  }
}

// Draws every edge record in display modes 1 and 2, and nothing in other modes or while the studio
// renderer is on.
void push_wire_lines(std::vector<OverlayVertex>& out, const ViewportRenderer& renderer, const ViewportRect& rect) {
  if ((renderer.display_mode != 1 && renderer.display_mode != 2) ||
      renderer.studio.settings.is_studio_renderer_enabled) {
    return;
  }
  const SelectionState& selection = renderer.selection_copy;
  const auto mode = static_cast<std::uint8_t>(selection.mode);
  // Whole objects light up only when the mode's number is 0 or at least 6; for 1 to 5 the edges
  // keep their plain colour even if object ids are still selected.
  const bool object_highlight = (mode == 0 || mode >= 6) && !selection.object_ids.empty();
  const Vector3 plain = renderer.display_mode == 2 ? kDarkWire : kLightWire;
  const CameraProjector camera(renderer.camera);
  for (const EdgeRecord& e : renderer.edge_records) {
    const bool highlighted = object_highlight && selection.object_ids.contains(e.object_id);
    push_screen_segment_quad(out, project_to_screen(e.positions[0], camera, rect),
                             project_to_screen(e.positions[1], camera, rect), highlighted ? 1.8f : 1.2f,
                             highlighted ? kHighlight : plain, rect);
  }
}

void push_scene_nodes(std::vector<OverlayVertex>& out, const ViewportRenderer& renderer, const ViewportRect& rect) {
  const IdSet& selected = renderer.selection_copy.object_ids;
  for (const SceneNodeRecord& node : renderer.scene_nodes) {
    const Vector3 colour = selected.contains(node.object_id) ? kSelectedNode : kNode;
    for (const auto& [a, b] : scene_node_gizmo_segments(node, renderer.camera.aspect)) {
      const ScreenPoint pa = project_to_screen(a, renderer.camera, rect);
      const ScreenPoint pb = project_to_screen(b, renderer.camera, rect);
      // A segment with either end outside the depth range is dropped whole rather than clipped,
      // since a point behind the eye has no usable screen position. A depth that is not a number
      // fails both comparisons and is dropped as well.
      const auto in_range = [](float d) { return d >= 0.0f && d < 1.0f; };
      if (!in_range(pa.depth) || !in_range(pb.depth)) continue;
      push_screen_segment_quad(out, pa, pb, 1.5f, colour, rect);
    }
  }
}

// Draws up to three arrows at the pivot of the primary selected object. frame[0] is the origin and
// frame[1] to frame[3] are points along the axes, of which only the direction on screen is used.
void push_pivot_axes(std::vector<OverlayVertex>& out, const ViewportRenderer& renderer, const ViewportRect& rect) {
  if (!renderer.show_pivots) return;
  const std::optional<Uuid> primary = selection_primary_object_id(renderer.selection_copy);
  if (!primary) return;
  const auto found = renderer.pivot_frames.find(*primary);
  if (found == renderer.pivot_frames.end()) return;
  const PivotFrame& frame = found->second;
  const ScreenPoint o = project_to_screen(frame[0], renderer.camera, rect);
  const float head_depth = std::max(o.depth - 0.0005f, 0.0f);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const ScreenPoint p = project_to_screen(frame[axis + 1], renderer.camera, rect);
    const float dx = p.x - o.x;
    const float dy = p.y - o.y;
    const float length = std::hypot(dx, dy);
    // An axis pointing straight at the eye has no direction on screen, and dividing by its length
    // would fail. Written as a negated test, it also skips a length that is not a number.
    if (!(length >= 0.001f)) continue;
    const float ux = dx / length;
    const float uy = dy / length;
    const Vector3 colour = kAxisColours[axis];
    // Every arrow is 30 pixels long whatever the zoom, and lies at the depth of the origin rather
    // than that of the axis point.
    const ScreenPoint tip{o.x + 30.0f * ux, o.y + 30.0f * uy, o.depth};
    push_screen_segment_quad(out, o, tip, 1.0f, colour, rect);
    // The head's base lies 5 pixels behind the tip, and the corners stand 2.5 pixels to each side
    // along the perpendicular (uy, -ux). For an axis pointing right, the base is at o.x + 25 and
    // the corners are 2.5 above and below it.
    const float bx = tip.x - 5.0f * ux;
    const float by = tip.y - 5.0f * uy;
    const auto v = [&](float x, float y) {
      return OverlayVertex{{screen_to_ndc_x(x, rect), screen_to_ndc_y(y, rect), head_depth}, colour, 1.0f};
    };
    const OverlayVertex t = v(tip.x, tip.y);
    const OverlayVertex c1 = v(bx + 2.5f * uy, by - 2.5f * ux);
    const OverlayVertex c2 = v(bx - 2.5f * uy, by + 2.5f * ux);
    // The second triangle has two equal corners and covers no area, so the head takes six vertices
    // just as a square does.
    out.insert(out.end(), {t, c2, c1, t, c1, t});
  }
}

}  // namespace

// Returns world-space lines for a node: a small cross, a rectangle with optional lines from the
// node to its corners, and a line along forward. A camera component takes precedence over a light.
// aspect shapes the camera's rectangle only.
std::vector<std::pair<Vector3, Vector3>> scene_node_gizmo_segments(const SceneNodeRecord& node, float aspect) {
  const Vector3 p = node.world_transform.position;
  const Vector3 r = node.world_transform.right;
  const Vector3 u = node.world_transform.up;
  const Vector3 f = node.world_transform.forward;
  std::vector<std::pair<Vector3, Vector3>> out{{p - r * 0.15f, p + r * 0.15f}, {p - u * 0.15f, p + u * 0.15f}};
  // The limits keep a very narrow angle visible and stop one near 180 degrees from stretching the
  // shape without end.
  const auto clamped_tan = [](float angle) { return std::min(std::max(std::tan(angle / 2.0f), 0.05f), 4.0f); };
  bool rectangle = true;
  float a = 0, b = 0, c = 0;
  if (const auto& camera = node.components.camera) {
    // b is half the height and a half the width at distance c. A field of view of 90 degrees gives
    // b = 1, and with an aspect of 1.5 a = 1.5.
    b = camera->projection == SceneCameraProjection::orthographic ? camera->orthographic_size / 2.0f
                                                                   : clamped_tan(camera->field_of_view);
    a = aspect * b;
    c = 1;
  } else if (const auto& light = node.components.light) {
    switch (light->kind) {
      case SceneLightKind::area:
        a = light->width / 2.0f;
        b = light->height / 2.0f;
        // With c at 0 the rectangle lies in the node's own plane, and the corner lines below are
        // left out.
        c = 0;
        break;
      case SceneLightKind::spot:
        b = clamped_tan(light->outer_angle);
        a = b;
        c = 1;
        break;
      default:
        a = 0.2f;
        b = 0.2f;
        c = 0.6f;
        break;
    }
  } else {
    rectangle = false;
    c = 0.3f;
  }
  if (rectangle) {
    const std::array<Vector3, 4> k{p - r * a - u * b + f * c, p + r * a - u * b + f * c, p + r * a + u * b + f * c,
                                   p - r * a + u * b + f * c};
    for (std::size_t i = 0; i < 4; ++i) {
      out.emplace_back(k[i], k[(i + 1) % 4]);
      if (c > 0) out.emplace_back(p, k[i]);
    }
  }
  // A shape with no depth still shows its direction: an area light gets a line of 0.3, a camera
  // one of 1.
  out.emplace_back(p, p + f * std::max(c, 0.3f));
  return out;
}

OverlayList build_overlay_list(const ViewportRenderer& renderer, const ViewportRect& rect) {
  OverlayList list;
  build_overlay_list(renderer, rect, list);
  return list;
}

void build_overlay_list(const ViewportRenderer& renderer, const ViewportRect& rect, OverlayList& list) {
  std::vector<OverlayVertex>& out = list.vertices;
  // Clearing keeps the memory, so a list passed in again seldom allocates. The reserve counts six
  // vertices per shape: 100 edges and 60 vertices give 6 * (100 + 100) + 256 = 1456.
  out.clear();
  // Room for the largest component overlay, so the list is not regrown.
  out.reserve(6 * (renderer.edge_records.size() + std::max(renderer.edge_records.size(), renderer.vertex_records.size())) +
              256);
  // Only the mesh overlays depend on these conditions; nodes, previews and pivots are still added
  // when there are no display records.
  if (rect.width != 0 && rect.height != 0 && !renderer.display_records.empty()) {
    push_wire_lines(out, renderer, rect);
    push_component_overlay(out, renderer, rect);
  }
  push_scene_nodes(out, renderer, rect);
  const std::vector<OverlayVertex> csg = build_csg_overlay_vertices(renderer.csg_overlay_cache, renderer.camera, rect);
  out.insert(out.end(), csg.begin(), csg.end());
  const std::vector<OverlayVertex> lathe = build_lathe_overlay_vertices(renderer.lathe_preview, renderer.camera, rect);
  out.insert(out.end(), lathe.begin(), lathe.end());
  // Must be taken before the pivot axes are added: vertices below this count are the component
  // part, and those from it onwards are the pivot arrows.
  list.component_vertex_count = saturated_count(out.size());
  push_pivot_axes(out, renderer, rect);
}

void build_viewport_overlays(ViewportRenderer& renderer, const ViewportRect& rect) {
  // The list keeps its memory from frame to frame.
  OverlayList list;
  // Takes the scratch memory out of the renderer for the duration of the build; the swap at the
  // end hands it back.
  std::swap(list.vertices, renderer.overlay_scratch);
  build_overlay_list(renderer, rect, list);
  const std::size_t n = list.vertices.size();
  // The capacity counts vertices, not bytes, and only grows here, so a smaller list reuses the
  // buffer. The growth has to come before the write below, which needs the room.
  if (n > renderer.overlay_vertex_capacity) {
    renderer.overlay_vertex_capacity = n;
    if (renderer.overlay_buffer.vertex_array) {
      detail::replace_stream_buffer(renderer.overlay_buffer, n * sizeof(OverlayVertex), "Rulka viewport overlays");
    }
  }
  if (n > 0 && renderer.overlay_buffer.vertex_array) {
    detail::write_stream(renderer.overlay_buffer, detail::byte_view(std::span<const OverlayVertex>(list.vertices)));
  }
  renderer.component_vertex_count = list.component_vertex_count;
  renderer.overlay_vertex_count = saturated_count(n);
  std::swap(list.vertices, renderer.overlay_scratch);
}

}  // namespace rulka::render
