/*
 * Places the bevel's handles and turns their drags into an amount or a number of segments.
 * place_bevel_handles gathers world candidates from the visible selected objects, reduces them to
 * unit directions, projects them to screen handles of equal length and, in edge and face mode,
 * thins them to at most one per kind. show_bevel_handles matches segments and kinds by index,
 * keeps the running drag in the tool's HandleDragSlot and writes the options. restore_bevel_drag
 * puts back the values the slot held from the drag's start.
 */
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <unordered_map>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/render/scene/scene_geometry.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "tools/bevel/bevel.hpp"
#include "tools/handle_placement.hpp"

namespace rulka::ui {

namespace {

// A world segment (start, start + offset) that may become a handle.
struct BevelCandidate {
  Vector3 start{};
  Vector3 offset{};
};

// A candidate on the screen: `length` pixels along its direction.
struct BevelScreenHandle {
  Vector2 start{};
  Vector2 tip{};
  bool points_right = false;
  Vector3 world_start{};
};

// The candidate on the screen as a handle of `length` pixels along its
// direction; nothing when its screen length is at most 0.001 pixel.
std::optional<BevelScreenHandle> bevel_screen_handle(const HandleView& view, float length,
                                                     const BevelCandidate& candidate) {
  const Vector2 s = to_screen(candidate.start, view);
  const Vector2 e = to_screen(candidate.start + candidate.offset, view);
  const float dx = e.x - s.x;
  const float dy = e.y - s.y;
  const float l = std::hypot(dx, dy);
  // Guards the divisions by l below, and the negated form also refuses a NaN length.
  if (!(l > 0.001f)) return std::nullopt;
  // dx / l is the cosine of the angle to the screen's x axis, so a handle points right when it
  // lies within about 63 degrees of it. An offset of (3, 4) gives 0.6 and points right; (2, 5)
  // gives about 0.37 and does not.
  return BevelScreenHandle{{s.x, s.y}, {s.x + dx / l * length, s.y + dy / l * length}, dx / l > 0.45f, candidate.start};
}

// For each wanted points_right value in order, the handle of that value whose
// world start is nearest the reference (the first of equals); values without
// a handle give nothing.
std::vector<BevelScreenHandle> nearest_bevel_handle_per_kind(std::span<const BevelScreenHandle> handles,
                                                             std::span<const bool> kinds, Vector3 reference) {
  std::vector<BevelScreenHandle> out;
  for (const bool kind : kinds) {
    const BevelScreenHandle* best = nullptr;
    float best_distance = 0;
    for (const BevelScreenHandle& handle : handles) {
      if (handle.points_right != kind) continue;
      const Vector3 apart = handle.world_start - reference;
      // The squared distance orders the handles as the distance would, without a square root.
      const float d = dot(apart, apart);
      if (best == nullptr || d < best_distance) {
        best = &handle;
        best_distance = d;
      }
    }
    if (best != nullptr) out.push_back(*best);
  }
  return out;
}

// An unordered vertex pair of one face edge.
struct BevelEdgeKey {
  Uuid low;
  Uuid high;
  friend bool operator==(const BevelEdgeKey&, const BevelEdgeKey&) = default;
};
struct BevelEdgeKeyHash {
  // The result depends on which id is low, so keys must come from bevel_edge_key, which puts the
  // pair in order.
  std::size_t operator()(const BevelEdgeKey& key) const noexcept {
    const IdHash hash;
    return hash(key.low) * 31u + hash(key.high);
  }
};
// Two neighbouring faces may list their shared edge in opposite directions; ordering the ids gives
// both the same key.
BevelEdgeKey bevel_edge_key(const Uuid& a, const Uuid& b) { return a < b ? BevelEdgeKey{a, b} : BevelEdgeKey{b, a}; }

// The bevel's world candidates of one object; false when the whole
// placement must give nothing.
bool collect_bevel_candidates(std::vector<BevelCandidate>& out, const SceneObject& object, const ObjectIndex& index,
                              const SelectionState& selection) {
  const Mesh& mesh = object.mesh;
  const auto world = [&](Vector3 p) { return transform_object_point_to_world(p, object, index); };
  // Drops the candidate if either point is missing. The offset runs from the reference point to
  // the handle's start, so the handle points away from the reference.
  const auto add_candidate = [&](std::optional<Vector3> w, std::optional<Vector3> from) {
    if (w && from) out.push_back({*w, *w - *from});
  };
  switch (selection.mode) {
    case SelectionMode::object: {
      // An object without vertices has no box, and the false result cancels the handles of the
      // other selected objects too.
      if (mesh.vertices.empty()) return false;
      Vector3 lo = mesh.vertices[0].position;
      Vector3 hi = lo;
      for (const Vertex& v : mesh.vertices) {
        lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
        hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
      }
      // The sum is made in double because two large floats can overflow: 3e38 + 3e38 is beyond a
      // float's range, while half of it fits again.
      const auto mid = [](float a, float b) {
        return static_cast<float>((static_cast<double>(a) + static_cast<double>(b)) / 2.0);
      };
      const Vector3 c{mid(lo.x, hi.x), mid(lo.y, hi.y), mid(lo.z, hi.z)};
      const std::optional<Vector3> centre = world(c);
      // The centres of the box's six faces, each pointing away from the box's centre. A flat box,
      // say with lo.y equal to hi.y, gives two zero offsets, which place_bevel_handles filters
      // out.
      for (const Vector3& p : {Vector3{lo.x, c.y, c.z}, Vector3{hi.x, c.y, c.z}, Vector3{c.x, lo.y, c.z},
                               Vector3{c.x, hi.y, c.z}, Vector3{c.x, c.y, lo.z}, Vector3{c.x, c.y, hi.z}}) {
        add_candidate(world(p), centre);
      }
      return true;
    }
    case SelectionMode::edge: {
      const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
      // An edge's handle points away from the object's own origin, so an edge whose midpoint lies
      // on that origin gets no handle.
      const std::optional<Vector3> origin = world({0, 0, 0});
      for (const Edge* edge : render::collect_selected_two_vertex_edges(mesh.edges, selection)) {
        const auto a = positions.find(edge->vertex_ids[0]);
        const auto b = positions.find(edge->vertex_ids[1]);
        // A missing vertex cancels the whole placement here, whereas face mode just skips the face
        // concerned.
        if (a == positions.end() || b == positions.end()) return false;
        add_candidate(world((a->second + b->second) * 0.5f), origin);
      }
      return true;
    }
    case SelectionMode::face: {
      const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
      const std::vector<const Face*> faces = render::collect_selected_faces(mesh.faces, selection);
      std::unordered_map<BevelEdgeKey, int, BevelEdgeKeyHash> uses;
      for (const Face* face : faces) {
        const std::size_t n = face->vertex_ids.size();
        // Counts how many selected faces use each edge; the modulo closes the loop from the last
        // corner to the first. Two quads sharing an edge have 8 face edges but 7 keys: the shared
        // one counts 2 and the six outer ones count 1.
        for (std::size_t i = 0; i < n; ++i) ++uses[bevel_edge_key(face->vertex_ids[i], face->vertex_ids[(i + 1) % n])];
      }
      for (const Face* face : faces) {
        const std::optional<std::vector<Vector3>> local = collect_vertex_positions(face->vertex_ids, positions);
        if (!local) continue;
        const std::optional<std::vector<Vector3>> corners = to_world(*local, object, index);
        if (!corners) continue;
        const std::optional<Vector3> centre = render::points_centroid(*corners);
        const std::size_t n = corners->size();
        for (std::size_t i = 0; i < n; ++i) {
          const std::size_t j = (i + 1) % n;
          // The key comes from the vertex ids and the midpoint from the corners, so corner i must
          // belong to vertex id i. Edges used more than once lie inside the selected region and
          // get no handle.
          if (uses[bevel_edge_key(face->vertex_ids[i], face->vertex_ids[j])] != 1) continue;
          add_candidate(((*corners)[i] + (*corners)[j]) * 0.5f, centre);
        }
      }
      return true;
    }
    default: return true;
  }
}

}  // namespace

ToolHandles place_bevel_handles(const ToolOptions& tools, const Document& document, const HandleView& view) {
  const ProjectModel& model = document.model;
  const SelectionState& selection = document.selection;
  const SelectionMode mode = selection.mode;
  // Modes that come after face in the enum are refused along with vertex mode.
  if (mode == SelectionMode::vertex || mode > SelectionMode::face || !view.scene_drawn) return {};
  const ObjectIndex index = index_objects_by_id(model.objects);
  std::vector<BevelCandidate> candidates;
  for (const SceneObject& object : model.objects) {
    if (!object.is_visible || !selection.object_ids.contains(object.id)) continue;
    if (!collect_bevel_candidates(candidates, object, index, selection)) return {};
  }
  std::vector<BevelCandidate> kept;
  for (BevelCandidate& candidate : candidates) {
    // From here on just the direction counts, so the size of an object or face does not affect its
    // handle. Candidates without a direction are dropped.
    candidate.offset = unit_or_zero(candidate.offset);
    if (dot(candidate.offset, candidate.offset) > 1e-6f) kept.push_back(candidate);
  }
  const float drag = drag_scale_per_pixel(view);
  // The handles grow with the amount, from 42 to at most 60 pixels. At a drag scale of 0.01, an
  // amount of 0.2 adds 0.07 / 0.01 = 7 and gives 49, while an amount of 1 would add 35 and is
  // capped at 18.
  const float length = 42.0f + std::min(std::max(tools.bevel.amount, 0.0f) * 0.35f / drag, 18.0f);
  std::vector<BevelScreenHandle> handles;
  for (const BevelCandidate& candidate : kept) {
    if (auto handle = bevel_screen_handle(view, length, candidate)) handles.push_back(*handle);
  }
  if (selection.mode != SelectionMode::object && handles.size() > 2) {
    std::vector<Vector3> starts;
    for (const BevelScreenHandle& h : handles) starts.push_back(h.world_start);
    // There are at least three starts here, so the centroid is not taken of an empty list.
    // Measuring from it favours handles near the middle of the selection.
    const Vector3 reference = *render::points_centroid(starts);
    constexpr std::array<bool, 2> kinds{false, true};
    handles = nearest_bevel_handle_per_kind(handles, kinds, reference);
  }
  ToolHandles out;
  if (handles.empty()) return out;
  for (const BevelScreenHandle& h : handles) {
    // Segments and kinds are pushed in pairs, since show_bevel_handles looks up a handle's kind by
    // its segment's index.
    out.segments.push_back(segment_points(h.start, h.tip, view));
    // The two kinds are set apart by the side they point to.
    out.kinds.push_back(h.points_right ? BevelHandleKind::segments : BevelHandleKind::amount);
  }
  // Per point, unlike the per-pixel scale used for the length above, because the drag is measured
  // with ImGui's mouse delta.
  out.drag_scale = drag_scale_per_point(view);
  return out;
}

HandleResult show_bevel_handles(ToolOptions& tools, const HandleInputs& in) {
  HandleDragSlot& slot = tools.handle_drag(HandleDragTool::bevel);
  const SelectionMode mode = in.document.selection.mode;
  if (!in.gizmo_visible ||
      !(mode == SelectionMode::object || mode == SelectionMode::edge || mode == SelectionMode::face)) {
    slot.live = false;
    return {};
  }
  const auto& handles = in.handles.segments;
  // A handle without a recorded kind counts as an amount handle.
  const auto kind_of = [&](std::size_t i) {
    return i < in.handles.kinds.size() ? in.handles.kinds[i] : BevelHandleKind::amount;
  };
  const HandleListResponse widgets =
      handle_list_widgets("bevel_gizmo_handle", handles, in.viewport, [&](std::size_t i) {
        return tr(in.localizer,
                  kind_of(i) == BevelHandleKind::segments ? "bevel-gizmo-segments-help" : "bevel-gizmo-amount-help");
      });
  if (widgets.started) {
    const auto& h = handles[widgets.started_index];
    const ImVec2 d = sub(ImVec2(h[2], h[3]), ImVec2(h[0], h[1]));
    if (dot(d, d) > 1e-6f) {
      const ImVec2 u = unit_or_raw(d);
      // The values go in as starting values to restore and again as running totals. Direction and
      // kind are fixed for the drag, so a later change in the list of handles does not alter what
      // it edits.
      slot = HandleDragSlot{true,
                            tools.bevel.amount,
                            tools.bevel.segments,
                            {u.x, u.y},
                            tools.bevel.amount,
                            static_cast<float>(tools.bevel.segments),
                            false,
                            kind_of(widgets.started_index)};
    }
  }
  const ImVec2 delta = ImGui::GetIO().MouseDelta;
  if (widgets.dragged && slot.live && (delta.x != 0.0f || delta.y != 0.0f)) {
    const float travel = delta.x * slot.direction[0] + delta.y * slot.direction[1];
    if (slot.kind == BevelHandleKind::segments) {
      // One segment per 28 points, whatever the zoom and the grid.
      slot.accumulated_segments = std::clamp(slot.accumulated_segments + travel / 28.0f, 1.0f, 8.0f);
      // The option gets the rounded value while the fraction stays in the slot, so small moves add
      // up: from 2, a travel of 10 gives 2.36 and still 2 segments, and another 10 gives 2.71 and
      // so 3. The clamp to 1 to 8 keeps the cast in range.
      tools.bevel.segments = static_cast<std::uint8_t>(std::lround(slot.accumulated_segments));
    } else {
      const float step = grid_step(tools.grid_subdivisions);
      // The total is held within both limits, so turning back at a limit takes effect at once.
      // std::clamp requires the lower bound not to exceed the upper, so the grid step must be at
      // most 1.
      slot.accumulated = std::clamp(slot.accumulated + travel * in.handles.drag_scale, step, 1.0f);
      tools.bevel.amount = std::clamp(snap_to_step(slot.accumulated, step), step, 1.0f);
    }
    tools.pending_change(PendingTool::bevel) = true;
  }
  if (widgets.stopped) slot.live = false;
  const bool any_hovered = widgets.hovered.has_value();
  for (std::size_t i = 0; i < handles.size(); ++i) {
    const ImU32 base = kind_of(i) == BevelHandleKind::segments ? IM_COL32(87, 158, 255, 255) : kHandleAccent;
    const auto lifted = [](ImU32 c) {
      // Adds 18 to a colour channel without letting it run over into the next: the blue 87, 158,
      // 255 becomes 105, 176, 255.
      const auto up = [&](unsigned shift) { return std::min(((c >> shift) & 0xFFu) + 18u, 255u); };
      return IM_COL32(up(IM_COL32_R_SHIFT), up(IM_COL32_G_SHIFT), up(IM_COL32_B_SHIFT), 255);
    };
    ImU32 color = base;
    float half = 6.0f;
    // During a drag, handles of the dragged kind are lifted and the others fade. Otherwise
    // hovering any one handle lifts them all.
    if (slot.live) {
      if (kind_of(i) == slot.kind) {
        color = lifted(base);
        half = 7.0f;
      } else {
        color = faded(base, 0.36f);
        half = 5.0f;
      }
    } else if (any_hovered) {
      color = lifted(base);
      half = 7.0f;
    }
    const ImVec2 a(handles[i][0], handles[i][1]);
    const ImVec2 b(handles[i][2], handles[i][3]);
    in.painter.AddLine(a, b, color, any_hovered ? 2.5f : 2.0f);
    in.painter.AddRectFilled(sub(b, ImVec2(half, half)), add(b, ImVec2(half, half)), color, 2.0f);
  }
  // The release frame is included through widgets.stopped, as live has already been cleared above.
  return {any_hovered || widgets.dragged || widgets.stopped || slot.live, std::nullopt};
}

void restore_bevel_drag(ToolOptions& tools, const HandleDragSlot& slot) {
  // Both values are restored whichever kind was dragged; the one the drag did not touch still
  // equals its starting value in the slot.
  tools.bevel.amount = slot.start_amount;
  tools.bevel.segments = slot.start_segments;
}

}  // namespace rulka::ui
