/*
 * Places the extrude arrow on the selected face or edges and runs its drag. Placement works in the
 * object's local space first, finding points and a direction, then converts both to world space
 * and projects the arrow to the screen. Dragging edits the same amount that the panel shows, and
 * restore_extrude_drag puts back the value it started from.
 */
#include <algorithm>
#include <vector>

#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/extrude_directions.hpp"
#include "rulka/core/scene/object_frames.hpp"
#include "rulka/render/scene/scene_geometry.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "tools/extrude/extrude.hpp"
#include "tools/handle_placement.hpp"
#include "tools/tip_arrow.hpp"

namespace rulka::ui {
namespace {

// Positions of a leading id list, then the corners of `faces`, then a
// trailing id list; unknown ids skipped.
std::vector<Vector3> extrude_known_positions(std::span<const Uuid> leading, std::span<const Face* const> faces,
                                             std::span<const Uuid> trailing, const IdMap<Vector3>& positions) {
  std::vector<Vector3> out = known_positions_of_ids(leading, positions);
  for (const Face* face : faces) {
    const std::vector<Vector3> corners = known_positions_of_ids(face->vertex_ids, positions);
    out.insert(out.end(), corners.begin(), corners.end());
  }
  const std::vector<Vector3> tail = known_positions_of_ids(trailing, positions);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

}  // namespace

ToolHandles place_extrude_handle(const ToolOptions& tools, const Document& document, const HandleView& view) {
  const ProjectModel& model = document.model;
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::edge && selection.mode != SelectionMode::face) return {};
  const SceneObject* object = primary_object(model, selection);
  // An empty result means no arrow; each step below that can't find its input ends the same way.
  if (object == nullptr || !view.scene_drawn) return {};
  const Mesh& mesh = object->mesh;
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  std::vector<Vector3> points;
  Vector3 direction{};
  if (selection.mode == SelectionMode::face) {
    const Face* face = first_selected_face(mesh.faces, selection);
    if (face == nullptr) return {};
    const std::optional<std::vector<Vector3>> corners = collect_vertex_positions(face->vertex_ids, positions);
    // Three corners are the least that can span a plane and give a normal.
    if (!corners || corners->size() < 3) return {};
    const std::optional<Vector3> normal = outward_normal(*corners, mesh);
    if (!normal) return {};
    points = *corners;
    direction = *normal;
  } else {
    std::vector<Uuid> ends;
    for (const Edge* edge : render::collect_selected_two_vertex_edges(mesh.edges, selection)) {
      // Vertex ids are appended per edge, so a vertex shared by two selected edges is listed twice
      // here.
      ends.insert(ends.end(), edge->vertex_ids.begin(), edge->vertex_ids.end());
    }
    // Only the leading list is used here, so the points are just the edges' known ends.
    points = extrude_known_positions(ends, {}, {}, positions);
    if (points.empty()) return {};
    const std::optional<IdMap<Vector3>> vertex_directions = extrude_vertex_directions(mesh, selection.edge_ids);
    if (!vertex_directions) return {};
    const std::optional<Vector3> average = average_extrude_direction(*vertex_directions);
    if (!average) return {};
    direction = *average;
  }
  const ObjectIndex index = index_objects_by_id(model.objects);
  // The points and the direction are converted separately, because a position takes the object's
  // translation and a direction must not.
  const std::optional<std::vector<Vector3>> world = to_world(points, *object, index);
  if (!world) return {};
  const std::optional<Vector3> origin = render::points_centroid(*world);
  const std::optional<Vector3> d = world_direction(direction, *object, index);
  if (!origin || !d) return {};
  // The length follows the grid but keeps a minimum so the arrow stays usable on fine grids: a
  // step of 1 gives 1.25, a step of 0.25 gives 0.3125 and is raised to 0.55.
  const Vector3 tip = *origin + *d * std::max(1.25f * grid_step(tools.grid_subdivisions), 0.55f);
  return arrow_handles(*origin, tip, view);
}

// The arrow follows the value while it is dragged; a released drag that
// moved commits the tool (extrude_apply.cpp).
HandleResult show_extrude_handle(ToolOptions& tools, const HandleInputs& in) {
  // The value lambda returns a reference, so the shared arrow code reads and writes the extrude
  // amount itself rather than a copy.
  static constexpr TipArrow kArrow{.tool = CommandId::extrude,
                                   .slot = HandleDragTool::extrude,
                                   .pending = PendingTool::extrude,
                                   .widget_id = "extrude_gizmo_arrow",
                                   .help_id = "extrude-gizmo-help",
                                   .value = [](ToolOptions& t) -> float& { return t.extrude.amount; },
                                   .grip = TipArrow::Grip::segment,
                                   .follows_value = true,
                                   .commits_on_release = true};
  const SelectionMode mode = in.document.selection.mode;
  if (!in.gizmo_visible || (mode != SelectionMode::edge && mode != SelectionMode::face)) {
    // With the arrow hidden or the mode changed, the drag slot must not stay live, since
    // show_tip_arrow isn't reached to update it.
    tools.handle_drag(HandleDragTool::extrude).live = false;
    return {};
  }
  return show_tip_arrow(tools, in, kArrow);
}

void restore_extrude_drag(ToolOptions& tools, const HandleDragSlot& slot) { tools.extrude.amount = slot.start_amount; }

}  // namespace rulka::ui
