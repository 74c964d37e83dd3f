/*
 * Builds the coloured triangles drawn over the viewport: wire lines, component marks, scene node
 * gizmos, the CSG and lathe previews and the pivot axes. The helpers project world positions to
 * the screen, widen them to quads or squares of a size in screen units, and append them to one
 * vertex list. build_overlay_list fixes their order and notes where the pivot axes begin.
 * build_viewport_overlays runs it for a frame, compares the outcome with what was last uploaded
 * and writes the buffer only when they differ, passing the same vectors round to save allocations.
 */
#include "rulka/render/viewport/viewport_overlays.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "frame/recent_projections.hpp"
#include "gl/gl_support.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/gl/frame_memory.hpp"
#include "rulka/render/scene/edge_triangle_index.hpp"
#include "rulka/render/scene/scene_geometry.hpp"

namespace rulka::render {
namespace {

constexpr Vector3 kHighlight{1.0f, 0.84f, 0.2f};
constexpr Vector3 kLightWire{0.72f, 0.78f, 0.86f};
constexpr Vector3 kDarkWire{0.015f, 0.018f, 0.024f};
constexpr Vector3 kWhite{1.0f, 1.0f, 1.0f};
constexpr Vector3 kSelectedVertex{0.345f, 1.0f, 1.0f};
constexpr Vector3 kPlainVertex{0.72f, 0.92f, 1.0f};
constexpr Vector3 kSelectedFaceEdge{1.0f, 1.0f, 0.37f};
constexpr Vector3 kCageWire{0.36f, 0.4f, 0.47f};
constexpr Vector3 kNode{0.35f, 0.8f, 0.95f};
constexpr Vector3 kSelectedNode{1.0f, 0.8392157f, 0.2f};
constexpr std::array<Vector3, 3> kAxisColours{Vector3{0.95f, 0.16f, 0.14f}, Vector3{0.23f, 0.82f, 0.34f},
                                              Vector3{0.24f, 0.48f, 1.0f}};

// Clamps instead of wrapping, so a list too long for 32 bits gives the largest count and not a
// small wrong one.
std::uint32_t saturated_count(std::size_t n) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// h is half the side: at p.x = 100 and h = 6 the square spans 94 to 106. It is drawn slightly
// nearer than its point, so that the surface the point lies on does not hide it; the depth stops
// at 0 to stay in range.
void push_square(std::vector<OverlayVertex>& out, const ScreenPoint& p, float h, Vector3 colour,
                 const ViewportRect& rect) {
  const float x0 = screen_to_ndc_x(p.x - h, rect);
  const float x1 = screen_to_ndc_x(p.x + h, rect);
  const float ya = screen_to_ndc_y(p.y - h, rect);
  const float yb = screen_to_ndc_y(p.y + h, rect);
  const float d = std::max(p.depth - 0.0005f, 0.0f);
  const auto v = [&](float x, float y) { return OverlayVertex{{x, y, d}, colour, 1.0f}; };
  out.insert(out.end(), {v(x0, ya), v(x1, ya), v(x1, yb), v(x0, ya), v(x1, yb), v(x0, yb)});
}

// Face mode: an edge record belongs to a selected face when a triangle of
// that face (same object) has both its vertex ids among its corners; it is
// drawn white when one of those triangles is the active face's. The edge ->
// triangles index comes with the snapshot (or is built here for lists set
// by hand), so a frame only marks the selected triangles.
void push_selected_face_edges(std::vector<OverlayVertex>& out, const ViewportRenderer& renderer,
                              const ViewportRect& rect) {
  const SelectionState& selection = renderer.selection_copy;
  if (selection.face_ids.empty()) return;
  // The cage: a subdivided object's drawn faces are not the stored ones.
  const DrawList& triangles = renderer.cage;
  // Declared at this level because index may point to it until the function ends.
  EdgeTriangleIndex local_index;
  const EdgeTriangleIndex* index = &renderer.edge_triangles;
  if (!edge_triangle_index_matches(*index, triangles, renderer.edge_records)) {
    build_edge_triangle_index(triangles, renderer.vertex_records, renderer.edge_records, local_index);
    index = &local_index;
  }
  // 0 not selected, 1 selected, 2 selected and the active face's. The
  // active face is marked last, so that its mark wins.
  std::vector<std::uint8_t> state(triangles.triangle_count(), 0);
  // A face's triangles may lie in several separate runs, chained through next_run; run_starts
  // gives a run's first triangle, and the next entry its end. A first run of kNoRun marks nothing.
  const auto mark_face = [&](std::uint32_t first_run, std::uint8_t mark) {
    for (std::uint32_t run = first_run; run != EdgeTriangleIndex::kNoRun; run = index->next_run[run]) {
      std::fill(state.begin() + index->run_starts[run], state.begin() + index->run_starts[run + 1], mark);
    }
  };
  // The face table is far larger than the caches at 100k faces: its slots
  // are fetched a few faces ahead of their look-ups.
  std::vector<const Uuid*> faces;
  // The set cannot be indexed, so pointers to its ids are listed to let the loop see faces ahead.
  // They hold as long as the selection is unchanged, which it is here.
  faces.reserve(selection.face_ids.size());
  for (const Uuid& face : selection.face_ids) faces.push_back(&face);
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (i + kAhead < faces.size()) prefetch_face_slot(*index, *faces[i + kAhead]);
    mark_face(first_run_of_face(*index, *faces[i]), 1);
  }
  // An active face that is no longer among the selected ones gets no mark.
  if (selection.active_face_id && selection.face_ids.contains(*selection.active_face_id)) {
    mark_face(first_run_of_face(*index, *selection.active_face_id), 2);
  }
  const CameraProjector camera(renderer.camera);
  // Neighbouring edge records often share an end point, so recent projections are kept and reused.
  // The cache is good for this one camera and rectangle.
  detail::RecentProjections<ScreenPoint> recent;
  const auto screen = [&](const Vector3& p) { return project_to_screen(p, camera, rect); };
  for (std::size_t e = 0; e < renderer.edge_records.size(); ++e) {
    std::uint8_t best = 0;
    // The strongest mark among the edge's triangles wins, and 2 ends the search as nothing beats
    // it. With offsets 4 and 6, entries 4 and 5 are read; states 1 and 2 give 2, a white edge.
    for (std::uint32_t k = index->offsets[e]; k < index->offsets[e + 1] && best < 2; ++k) {
      best = std::max(best, state[index->triangles[k]]);
    }
    if (best == 0) continue;
    const EdgeRecord& edge = renderer.edge_records[e];
    const ScreenPoint a = recent.get(edge.positions[0], screen);
    const ScreenPoint b = recent.get(edge.positions[1], screen);
    push_screen_segment_quad(out, a, b, 2.0f, best == 2 ? kWhite : kSelectedFaceEdge, rect);
  }
}

// Shared by the wire lines, the cage and the reservation in build_overlay_list, so that the three
// agree on when the edges are already shown.
bool wire_lines_drawn(const ViewportRenderer& renderer) {
  return (renderer.display_mode == ShadingMode::wireframe || renderer.display_mode == ShadingMode::shaded_wireframe) &&
         !renderer.studio.settings.is_studio_renderer_enabled;
}

// Vertex, edge and face modes edit a subdivided object's cage while its
// smooth surface is drawn: its edges are drawn as a thin wire, so that the
// vertices and faces being edited can be seen (the wire lines, when drawn,
// show them already).
void push_cage_wire(std::vector<OverlayVertex>& out, const ViewportRenderer& renderer, const ViewportRect& rect) {
  const SelectionMode mode = renderer.selection_copy.mode;
  if ((mode != SelectionMode::vertex && mode != SelectionMode::edge && mode != SelectionMode::face) ||
      wire_lines_drawn(renderer)) {
    return;
  }
  // Collects the objects whose drawn faces are not the stored ones; the edges of the others get no
  // cage wire.
  IdSet smooth;
  for (const DrawnMesh& mesh : renderer.display.meshes) {
    if (!mesh.stored_faces) smooth.insert(mesh.object_id);
  }
  if (smooth.empty()) return;
  const CameraProjector camera(renderer.camera);
  detail::RecentProjections<ScreenPoint> recent;
  const auto screen = [&](const Vector3& p) { return project_to_screen(p, camera, rect); };
  for (const EdgeRecord& e : renderer.edge_records) {
    if (!smooth.contains(e.object_id)) continue;
    push_screen_segment_quad(out, recent.get(e.positions[0], screen), recent.get(e.positions[1], screen), 1.2f,
                             kCageWire, rect);
  }
}

// The cage goes in before the marks of the mode. Vertex mode marks every vertex, while edge and
// face modes mark just what is selected.
void push_component_overlay(std::vector<OverlayVertex>& out, const ViewportRenderer& renderer,
                            const ViewportRect& rect) {
  const SelectionState& selection = renderer.selection_copy;
  const CameraProjector camera(renderer.camera);
  push_cage_wire(out, renderer, rect);
  switch (selection.mode) {
    case SelectionMode::vertex: {
      const ViewportPick& hover = renderer.hover_pick;
      for (const VertexRecord& v : renderer.vertex_records) {
        const ScreenPoint p = project_to_screen(v.position, camera, rect);
        // Selection is tested before hover, so a selected vertex keeps its colour under the
        // pointer. Hover compares the object id too, and enlarges a plain vertex to the selected
        // size.
        if (selection.vertex_ids.contains(v.vertex_id)) {
          const bool active = selection.active_vertex_id && *selection.active_vertex_id == v.vertex_id;
          push_square(out, p, 6.0f, active ? kWhite : kSelectedVertex, rect);
        } else if (hover.kind == ViewportPick::Kind::vertex && hover.object_id == v.object_id &&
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
    case SelectionMode::face: push_selected_face_edges(out, renderer, rect); return;
    default: return;
  }
}

void push_wire_lines(std::vector<OverlayVertex>& out, const ViewportRenderer& renderer, const ViewportRect& rect) {
  if (!wire_lines_drawn(renderer)) return;
  const SelectionState& selection = renderer.selection_copy;
  const SelectionMode mode = selection.mode;
  // Relies on the order of the SelectionMode values: those from scene onwards highlight whole
  // objects as object mode does. A mode added after scene joins them without further change.
  const bool object_highlight =
      (mode == SelectionMode::object || mode >= SelectionMode::scene) && !selection.object_ids.empty();
  const Vector3 plain = renderer.display_mode == ShadingMode::shaded_wireframe ? kDarkWire : kLightWire;
  const CameraProjector camera(renderer.camera);
  for (const EdgeRecord& e : renderer.edge_records) {
    const bool highlighted = object_highlight && selection.object_ids.contains(e.object_id);
    push_screen_segment_quad(out, project_to_screen(e.positions[0], camera, rect),
                             project_to_screen(e.positions[1], camera, rect), highlighted ? 1.8f : 1.2f,
                             highlighted ? kHighlight : plain, rect);
  }
}

// Runs even when no mesh is drawn, so lights and cameras still show in a scene without surfaces.
void push_scene_nodes(std::vector<OverlayVertex>& out, const ViewportRenderer& renderer, const ViewportRect& rect) {
  const IdSet& selected = renderer.selection_copy.object_ids;
  for (const SceneNodeRecord& node : renderer.scene_nodes) {
    const Vector3 colour = selected.contains(node.object_id) ? kSelectedNode : kNode;
    for (const auto& [a, b] : scene_node_gizmo_segments(node, renderer.camera.aspect)) {
      const ScreenPoint pa = project_to_screen(a, renderer.camera, rect);
      const ScreenPoint pb = project_to_screen(b, renderer.camera, rect);
      const auto in_range = [](float d) { return d >= 0.0f && d < 1.0f; };
      // A segment with either end outside the depth range is dropped whole rather than clipped,
      // since an end behind the camera has no usable screen position. A depth that is not a number
      // fails the test as well.
      if (!in_range(pa.depth) || !in_range(pb.depth)) continue;
      push_screen_segment_quad(out, pa, pb, 1.5f, colour, rect);
    }
  }
}

// Draws the primary object's axes at a fixed length on the screen, whatever the zoom. frame[0] is
// the origin and frame[1] to frame[3] are points along the axes, used for their direction alone.
void push_pivot_axes(std::vector<OverlayVertex>& out, const ViewportRenderer& renderer, const ViewportRect& rect) {
  if (!renderer.show_pivots) return;
  const std::optional<Uuid> primary = selection_primary_object_id(renderer.selection_copy);
  if (!primary) return;
  const auto found = renderer.pivot_frames.find(*primary);
  if (found == renderer.pivot_frames.end()) return;
  const PivotFrame& frame = found->second;
  const ScreenPoint o = project_to_screen(frame[0], renderer.camera, rect);
  // The arrow heads lie a little nearer than the shafts, so a shaft does not cover its own head.
  const float head_depth = std::max(o.depth - 0.0005f, 0.0f);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const ScreenPoint p = project_to_screen(frame[axis + 1], renderer.camera, rect);
    const float dx = p.x - o.x;
    const float dy = p.y - o.y;
    const float length = std::hypot(dx, dy);
    // An axis pointing along the view has no direction on the screen, and dividing by its length
    // would spoil the vertices. Written as a negation so that a length that is not a number is
    // skipped too.
    if (!(length >= 0.001f)) continue;
    const float ux = dx / length;
    const float uy = dy / length;
    const Vector3 colour = kAxisColours[axis];
    // With the origin at (100, 100) and p at (103, 104), the length is 5 and the direction (0.6,
    // 0.8). The tip is (118, 124), the base of the head (115, 120), and its corners (117, 118.5)
    // and (113, 121.5).
    const ScreenPoint tip{o.x + 30.0f * ux, o.y + 30.0f * uy, o.depth};
    push_screen_segment_quad(out, o, tip, 1.0f, colour, rect);
    const float bx = tip.x - 5.0f * ux;
    const float by = tip.y - 5.0f * uy;
    const auto v = [&](float x, float y) {
      return OverlayVertex{{screen_to_ndc_x(x, rect), screen_to_ndc_y(y, rect), head_depth}, colour, 1.0f};
    };
    const OverlayVertex t = v(tip.x, tip.y);
    const OverlayVertex c1 = v(bx + 2.5f * uy, by - 2.5f * ux);
    const OverlayVertex c2 = v(bx - 2.5f * uy, by + 2.5f * ux);
    // The second triangle names the tip twice and covers no pixels; it brings the head to six
    // vertices, as a square has.
    out.insert(out.end(), {t, c2, c1, t, c1, t});
  }
}

}  // namespace

// Gives world-space segments: a small cross at the node, a rectangle for a camera or light with
// lines to its corners if it stands ahead of the node, and a line forward. Here a and b are the
// half width and half height of that rectangle, and c its distance along forward.
std::vector<std::pair<Vector3, Vector3>> scene_node_gizmo_segments(const SceneNodeRecord& node, float aspect) {
  const Vector3 p = node.world_transform.position;
  const Vector3 r = node.world_transform.right;
  const Vector3 u = node.world_transform.up;
  const Vector3 f = node.world_transform.forward;
  std::vector<std::pair<Vector3, Vector3>> out{{p - r * 0.15f, p + r * 0.15f}, {p - u * 0.15f, p + u * 0.15f}};
  // Half the angle's tangent is the half size at distance 1. The angle is in radians: a right
  // angle gives 1, and the limits 0.05 and 4 keep very narrow and very wide angles drawable.
  const auto clamped_tan = [](float angle) { return std::min(std::max(std::tan(angle / 2.0f), 0.05f), 4.0f); };
  bool rectangle = true;
  float a = 0, b = 0, c = 0;
  if (const auto& camera = node.components.camera) {
    // An orthographic size is the full height: 10 gives b = 5, and with an aspect of 1.5 a becomes
    // 7.5.
    b = camera->projection == SceneCameraProjection::orthographic ? camera->orthographic_size / 2.0f
                                                                  : clamped_tan(camera->field_of_view);
    a = aspect * b;
    c = 1;
  } else if (const auto& light = node.components.light) {
    switch (light->kind) {
      case SceneLightKind::area:
        a = light->width / 2.0f;
        b = light->height / 2.0f;
        // The rectangle lies at the light itself, at its real size.
        c = 0;
        break;
      case SceneLightKind::spot:
        b = clamped_tan(light->outer_angle);
        // The cone is square in outline, so the viewport's aspect plays no part.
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
    // The corners go round the rectangle, so joining each to the next draws the outline; the
    // remainder takes corner 3 back to corner 0.
    const std::array<Vector3, 4> k{p - r * a - u * b + f * c, p + r * a - u * b + f * c, p + r * a + u * b + f * c,
                                   p - r * a + u * b + f * c};
    for (std::size_t i = 0; i < 4; ++i) {
      out.emplace_back(k[i], k[(i + 1) % 4]);
      // With c at 0 the node is the centre of the rectangle, and these lines would be its
      // diagonals rather than the edges of a pyramid.
      if (c > 0) out.emplace_back(p, k[i]);
    }
  }
  // At least 0.3 long, so an area light, whose c is 0, still shows which way it faces.
  out.emplace_back(p, p + f * std::max(c, 0.3f));
  return out;
}

OverlayList build_overlay_list(const ViewportRenderer& renderer, const ViewportRect& rect) {
  OverlayList list;
  build_overlay_list(renderer, rect, list);
  return list;
}

// Refills the caller's list and keeps its memory. The pivot axes must come last, because
// component_vertex_count is taken just before them and splits the list in two.
void build_overlay_list(const ViewportRenderer& renderer, const ViewportRect& rect, OverlayList& list) {
  std::vector<OverlayVertex>& out = list.vertices;
  out.clear();
  // Room for the wire lines and a vertex mode's squares, which cover every
  // edge and vertex, so the list is not regrown; the other overlays draw a
  // selection's part, and room for every element would hold address space
  // (and, in the list uploaded, memory) that they never use.
  const bool wire = wire_lines_drawn(renderer);
  // A line quad and a square take six vertices each. With 1000 edges as wire and 300 vertices in
  // vertex mode, that is 6 * 1300 + 256 = 8056.
  out.reserve(6 * ((wire ? renderer.edge_records.size() : 0) +
                   (renderer.selection_copy.mode == SelectionMode::vertex ? renderer.vertex_records.size() : 0)) +
              256);
  // An empty rectangle or display leaves out the wire and component marks; the nodes, previews and
  // pivots are added regardless.
  if (rect.width != 0 && rect.height != 0 && !renderer.display.empty()) {
    push_wire_lines(out, renderer, rect);
    push_component_overlay(out, renderer, rect);
  }
  push_scene_nodes(out, renderer, rect);
  const std::vector<OverlayVertex> csg = build_csg_overlay_vertices(renderer.csg_overlay_cache, renderer.camera, rect);
  out.insert(out.end(), csg.begin(), csg.end());
  const std::vector<OverlayVertex> lathe = build_lathe_overlay_vertices(renderer.lathe_preview, renderer.camera, rect);
  out.insert(out.end(), lathe.begin(), lathe.end());
  list.component_vertex_count = saturated_count(out.size());
  push_pivot_axes(out, renderer, rect);
}

// Takes the renderer as writable because it keeps the index, the vectors, the buffer and the
// counts there, while build_overlay_list only reads it.
void build_viewport_overlays(ViewportRenderer& renderer, const ViewportRect& rect) {
  allocation_checkpoint(FrameStage::overlays);
  // Face mode reads the edge -> triangle index; it is built once per
  // snapshot, at the first frame that needs it.
  if (renderer.selection_copy.mode == SelectionMode::face && !renderer.selection_copy.face_ids.empty() &&
      !edge_triangle_index_matches(renderer.edge_triangles, renderer.cage, renderer.edge_records)) {
    // Stored in the renderer before the list is built. Otherwise push_selected_face_edges would
    // find no match and build a local index anew in every frame.
    build_edge_triangle_index(renderer.cage, renderer.vertex_records, renderer.edge_records, renderer.edge_triangles);
  }
  // The list keeps its memory from frame to frame.
  OverlayList list;
  // list now owns the scratch memory, and must hand a vector back at the end for the next frame to
  // reuse.
  std::swap(list.vertices, renderer.overlay_scratch);
  build_overlay_list(renderer, rect, list);
  const std::size_t n = list.vertices.size();
  // The same list as the buffer holds (a still view): nothing to write, and
  // the viewport's picture may stand.
  const std::vector<OverlayVertex>& uploaded = renderer.overlay_uploaded;
  // The split is compared as well as the bytes, since equal vertices could still be divided
  // differently. The test for n == 0 keeps memcmp from being given the null pointer an empty
  // vector may hold.
  const bool same = list.component_vertex_count == renderer.component_vertex_count && n == uploaded.size() &&
                    (n == 0 || std::memcmp(list.vertices.data(), uploaded.data(), n * sizeof(OverlayVertex)) == 0);
  if (!same) {
    // Raised to n before the size is chosen, so the new buffer can hold the list and still stay
    // within the capacity.
    renderer.overlay_vertex_capacity = std::max<std::uint64_t>(renderer.overlay_vertex_capacity, n);
    const std::uint64_t held = renderer.overlay_buffer.size_bytes / sizeof(OverlayVertex);
    // With 1000 held, a list of 1200 and a capacity of 1500, doubling gives 2000, the capacity
    // cuts it to 1500, and that is still above 1200. Shorter lists leave the buffer as it is.
    if (n > held && renderer.overlay_buffer.vertex_array) {
      // At least twice what it held, so that a list growing frame by frame
      // is not given a new buffer each time; never beyond the capacity.
      const std::uint64_t vertices = std::max<std::uint64_t>(n, std::min(2 * held, renderer.overlay_vertex_capacity));
      detail::replace_stream_buffer(renderer.overlay_buffer, vertices * sizeof(OverlayVertex),
                                    "Rulka viewport overlays");
    }
    // An empty list writes nothing; the counts set below become 0, so old vertices left in the
    // buffer are not counted.
    if (n > 0 && renderer.overlay_buffer.vertex_array) {
      detail::write_stream(renderer.overlay_buffer, detail::byte_view(std::span<const OverlayVertex>(list.vertices)));
    }
    renderer.component_vertex_count = list.component_vertex_count;
    renderer.overlay_vertex_count = saturated_count(n);
    renderer.overlays_changed = true;
    // The new list becomes the copy to compare with next time, and list takes the previous one,
    // which the swap below leaves as scratch. When nothing changed, the scratch vector simply goes
    // back where it came from.
    std::swap(list.vertices, renderer.overlay_uploaded);
  }
  std::swap(list.vertices, renderer.overlay_scratch);
}

}  // namespace rulka::render
