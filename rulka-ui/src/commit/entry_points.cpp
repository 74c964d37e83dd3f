/*
 * Turns viewport picks, brush strokes, camera gestures, environment changes and SVG imports into
 * changes of the session's document, with refusals told through the UI. Painting and the
 * eyedropper share a path: paint_face_at tries the texture atlas first when the eyedropper is
 * armed, and otherwise hands over to apply_face_pick, which paints when disarmed and takes a
 * material when armed. Camera gestures depend on the time and camera of the previous one, kept in
 * the view state, to decide where one undo step ends and the next begins.
 */
#include "rulka/ui/commit/entry_points.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "rulka/base/clock.hpp"
#include "rulka/core/command/camera_gestures.hpp"
#include "rulka/core/command/edit_limits.hpp"

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/align_to_face.hpp"
#include "rulka/core/command/material_commands.hpp"
#include "rulka/core/command/paint_at_pick.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/uv_stroke.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/core/scene/svg_shapes_import.hpp"
#include "rulka/core/uv/material_atlas.hpp"
#include "rulka/core/uv/paint_stroke.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/commit/command_dispatch.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/tools/tool_table.hpp"

namespace rulka::ui {

namespace {

const SceneObject* find_object(const Document& document, const Uuid& id) {
  for (const SceneObject& object : document.model.objects) {
    // The pointer leads into the model's own storage, so it must not be held across an edit that
    // could move or remove objects.
    if (object.id == id) return &object;
  }
  return nullptr;
}

const Face* find_face(const SceneObject& object, const Uuid& id) {
  for (const Face& face : object.mesh.faces) {
    if (face.id == id) return &face;
  }
  return nullptr;
}

bool has_material(const Document& document, const Uuid& id) {
  for (const Material& material : document.model.materials) {
    if (material.id == id) return true;
  }
  return false;
}

// The eyedropper took `material`: it becomes active and the face selected.
bool take_material(UiState& ui, const ViewportPick& pick, const Uuid& material) {
  // `material` may refer into the document's own face, as when apply_face_pick passes a face's
  // material_id, so it is used here first and not read after the selection changes.
  const bool changed = set_active_material(writable_document(ui), material);
  ui.view.eyedropper_armed = false;
  select_picked_element(writable_document(ui), pick, SelectionOperation::replace);
  return changed;
}

}  // namespace

void select_in_viewport(UiState& ui, const ViewportPick& pick, SelectionChange combine) {
  select_picked_element(writable_document(ui), pick, combine);
}

void select_region(UiState& ui, SelectionState selection) {
  Document& document = writable_document(ui);
  // Closed before the selection is replaced, so that later edits do not join the step that was
  // open under the old selection.
  close_undo_step(document);
  // Stored as handed in, with no sanitizing here, so the ids must already be valid for this
  // document.
  document.selection = std::move(selection);
}

bool align_to_picked_face(UiState& ui, const ViewportPick& pick) {
  // False means either that the pick was not for this tool or that the alignment was refused; only
  // a refusal goes through report_outcome.
  if (writable_document(ui).active_tool != CommandId::align_to_face || pick.kind != ViewportPick::Kind::face)
    return false;
  if (!report_outcome(ui, align_to_face(writable_document(ui), pick.object_id, pick.element_id))) return false;
  return true;
}

void paint_face_at(UiState& ui, const Uuid& object_id, const Uuid& face_id, Vector3 hit, float u, float v) {
  const ViewportPick pick{ViewportPick::Kind::face, object_id, face_id};
  if (ui.view.eyedropper_armed) {
    const SceneObject* object = find_object(writable_document(ui), object_id);
    const Face* face = object != nullptr ? find_face(*object, face_id) : nullptr;
    if (face != nullptr) {
      std::vector<Vector2> corners;
      const UvMap* map = active_uv_map(object->uv_workspace);
      if (map != nullptr) corners = face_uv_coordinates(*map, *face);
      // With no active UV map the corners go in as null, not as an empty list.
      const auto uv = face_uv_at_point(object->mesh, *face, hit, map != nullptr ? &corners : nullptr);
      if (uv && object->uv_workspace.material_atlas) {
        const auto material = sample_atlas_material_id(*object->uv_workspace.material_atlas, uv->x, uv->y);
        // The atlas can yield an id the model does not have. Then, as with a missing face or
        // atlas, the eyedropper stays armed and apply_face_pick below looks at the paint grid and
        // the face's material.
        if (material && has_material(writable_document(ui), *material)) {
          ui.view.eyedropper_armed = false;
          select_picked_element(writable_document(ui), pick, SelectionOperation::replace);
          set_active_material(writable_document(ui), *material);
          return;
        }
      }
    }
  }
  apply_face_pick(ui, pick, std::array<float, 2>{u, v});
}

bool apply_face_pick(UiState& ui, const ViewportPick& pick, std::optional<std::array<float, 2>> uv) {
  if (pick.kind != ViewportPick::Kind::face) return false;
  // Disarmed, a face pick paints with the current scope. Armed, it never paints: it takes the
  // paint grid cell's material, then the face's own, then the first in the model.
  if (!ui.view.eyedropper_armed) {
    return report_outcome(ui, apply_material_at_pick(writable_document(ui), pick, ui.view.paint_scope));
  }
  const SceneObject* object = find_object(writable_document(ui), pick.object_id);
  const Face* face = object != nullptr ? find_face(*object, pick.element_id) : nullptr;
  if (face != nullptr) {
    // The grid cell is asked before the face because it is the finer answer: one face can hold
    // cells of different materials. Without a uv this step is skipped.
    if (uv && face->paint_grid) {
      const auto cell = paint_grid_cell_at(*face->paint_grid, (*uv)[0], (*uv)[1]);
      if (cell && has_material(writable_document(ui), *cell)) return take_material(ui, pick, *cell);
    }
    if (face->material_id && has_material(writable_document(ui), *face->material_id)) {
      return take_material(ui, pick, *face->material_id);
    }
  }
  // Even with no materials at all the eyedropper is disarmed and the face selected; the result is
  // then false, since no active material changed.
  bool changed = false;
  if (!writable_document(ui).model.materials.empty())
    changed = set_active_material(writable_document(ui), writable_document(ui).model.materials[0].id);
  ui.view.eyedropper_armed = false;
  select_picked_element(writable_document(ui), pick, SelectionOperation::replace);
  return changed;
}

void paint_brush_stroke(UiState& ui, const Uuid& object_id, const Uuid& face_id, Vector3 hit) {
  const auto painted = apply_paint_stroke(writable_document(ui), object_id, face_id, hit, ui.tools.brush_size);
  // A stroke that paints without laying out the map leaves the status line alone.
  if (!painted) {
    report_command_failure(ui, painted.error());
  } else if (painted->laid_out) {
    // The map's coordinates changed under the user: say why.
    ui.session.status_line = tr(ui.localizer, painted->overlapped ? "paint-layout-overlapped" : "paint-layout-made");
  }
}

void finish_paint_stroke(UiState& ui) { finish_pending_uv_stroke(writable_document(ui)); }

void hand_tool_point(UiState& ui, const request::ToolPoint& point) {
  const ToolRow* row = find_tool_row(point.tool);
  // A tool without a row or a click handler ignores the point silently.
  if (row != nullptr && row->click != nullptr) row->click(ui.tools, writable_document(ui), point);
}

bool control_scene_camera(UiState& ui, std::array<float, 2> drag, std::array<float, 2> pan, float zoom,
                          float orbit_distance) {
  const std::optional<Uuid>& camera = writable_document(ui).model.render_settings.scene_camera_id;
  if (!camera || ui.help.help_mode || ui.timeline.playing || ui.view.view_locked) return false;
  // Tested before the gesture time is stored, so a call without movement neither prolongs the
  // running gesture nor closes its undo step.
  if (drag[0] == 0.0f && drag[1] == 0.0f && pan[0] == 0.0f && pan[1] == 0.0f && zoom == 0.0f) return false;
  const double now = seconds_since_2001();
  const std::optional<SceneCameraGesture>& last = ui.view.scene_camera_gesture;
  // Whole seconds and the fraction apart, each in 32-bit floats.
  const double elapsed = last ? now - last->time : 0.0;
  const double whole = std::floor(elapsed);
  const float since = static_cast<float>(whole) + static_cast<float>(elapsed - whole);
  // A pause above a quarter second or a change of camera starts a new undo step. On the same
  // camera, 0.1 s after the last movement continues the step and 0.3 s closes it. The time is
  // renewed by each movement, so a long unbroken drag stays one step.
  if (!last || last->object_id != *camera || since > 0.25f) close_undo_step(writable_document(ui));
  ui.view.scene_camera_gesture = SceneCameraGesture{*camera, now};
  CameraGesture gesture;
  gesture.orbit_delta = drag;
  gesture.pan_delta = pan;
  // The exponential keeps the factor positive and makes opposite amounts cancel: a zoom of 100
  // gives about 0.86, -100 gives about 1.16, and their product is 1. Zero leaves the factor at 1.
  gesture.zoom_factor = std::exp(-0.0015f * zoom);
  // A zero or negative distance is raised to 0.05, so the orbit keeps a positive radius.
  gesture.orbit_distance = std::max(orbit_distance, 0.05f);
  const std::uint64_t revision = writable_document(ui).revision;
  report_outcome(ui, apply_gesture_transform(writable_document(ui), *camera, gesture));
  // Comparing revisions tells whether the document really moved, apart from whether the command
  // reported success.
  return writable_document(ui).revision != revision;
}

void set_environment(UiState& ui, std::string_view name) {
  // The edit carries a complete set of render settings, so the current ones are cloned and only
  // the environment map is replaced.
  RenderSettingsWire settings = clone_render_settings(writable_document(ui).model.render_settings);
  settings.environment_map = std::string(name);
  report_outcome(ui, outcome_of_commit(commit_standalone_edit(
                         writable_document(ui), DocumentEdit{edit::SetRenderSettings{std::move(settings)}})));
}

std::expected<void, std::string> commit_svg_import(UiState& ui, std::span<const SvgSolid> shapes,
                                                   std::string_view file_stem, bool combine) {
  // Asked before the edit is built, so a refused import leaves the document untouched.
  if (const auto refused = svg_import_refusal(ui.document(), shapes)) {
    ui.session.status_line = command_failure_message(ui, *refused);
    return std::unexpected(*ui.session.status_line);
  }
  const std::string fill = tr(ui.localizer, "svg-fill");
  const std::string shape = tr(ui.localizer, "svg-shape");
  edit::ImportSvg edit = import_svg_shapes(writable_document(ui), shapes, file_stem, combine, fill, shape);
  if (const CommitResult committed = commit_standalone_edit(writable_document(ui), DocumentEdit{std::move(edit)});
      !committed) {
    // A commit failure that is not about limits is only returned to the caller; one beyond a limit
    // is also put on the status line.
    if (!committed.error().beyond_limit) return std::unexpected(tr(ui.localizer, "svg-error-document"));
    ui.session.status_line = command_failure_message(ui, committed.error());
    return std::unexpected(*ui.session.status_line);
  }
  reset_active_tool(ui);
  // Clamped before narrowing: 4294967296 shapes would otherwise wrap to a count of 0.
  const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(shapes.size(), 4294967295u));
  // Combining matters only for several shapes: three combined give the combined message, while a
  // single one with `combine` set still reads as created.
  ui.session.status_line =
      tr_with_number(ui.localizer, count > 1 && combine ? "svg-status-combined" : "svg-status-created", "count", count);
  return {};
}

}  // namespace rulka::ui
