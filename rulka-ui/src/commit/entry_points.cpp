#include "rulka/ui/commit/entry_points.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "rulka/base/clock.hpp"
#include "rulka/core/command/camera_gestures.hpp"

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/align_to_face.hpp"
#include "rulka/core/command/material_commands.hpp"
#include "rulka/core/command/paint_at_pick.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/uv_stroke.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/core/uv/material_atlas.hpp"
#include "rulka/core/uv/paint_stroke.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/commit/command_dispatch.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

namespace {

const SceneObject* find_object(const Document& document, const Uuid& id) {
  for (const SceneObject& object : document.model.objects) {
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

// Bit for bit, so that a sign of zero or a NaN never passes for unchanged.
bool same_bits(const ViewAxes& a, const ViewAxes& b) {
  const std::array<float, 9> left{a.x.x, a.x.y, a.x.z, a.y.x, a.y.y, a.y.z, a.z.x, a.z.y, a.z.z};
  const std::array<float, 9> right{b.x.x, b.x.y, b.x.z, b.y.x, b.y.y, b.y.z, b.z.x, b.z.y, b.z.z};
  return std::ranges::equal(
      left, right, [](float p, float q) { return std::bit_cast<std::uint32_t>(p) == std::bit_cast<std::uint32_t>(q); });
}

// The eyedropper took `material`: it becomes active and the face selected.
bool take_material(UiState& ui, const ViewportPick& pick, const Uuid& material) {
  const bool changed = set_active_material(ui.editor, material);
  ui.eyedropper_armed = false;
  select_picked_element(ui.editor, pick, SelectionOperation::replace);
  return changed;
}

}  // namespace

void select_in_viewport(UiState& ui, const ViewportPick& pick, std::uint8_t combine) {
  const auto operation = combine == 1   ? SelectionOperation::add
                         : combine == 2 ? SelectionOperation::remove
                                        : SelectionOperation::replace;
  select_picked_element(ui.editor, pick, operation);
  mirror_selection_mode(ui);
}

bool align_to_picked_face(UiState& ui, const ViewportPick& pick) {
  if (ui.editor.active_tool != CommandId::align_to_face || pick.kind != ViewportPick::Kind::face) return false;
  if (!outcome_changed(align_to_face(ui.editor, pick.object_id, pick.element_id))) return false;
  mirror_selection_mode(ui);
  return true;
}

void paint_face_at(UiState& ui, const Uuid& object_id, const Uuid& face_id, Vector3 hit, float u, float v) {
  const ViewportPick pick{ViewportPick::Kind::face, object_id, face_id};
  if (ui.eyedropper_armed) {
    const SceneObject* object = find_object(ui.editor, object_id);
    const Face* face = object != nullptr ? find_face(*object, face_id) : nullptr;
    if (face != nullptr) {
      std::vector<Vector2> corners;
      const UvMap* map = active_uv_map(object->uv_workspace);
      if (map != nullptr) corners = face_uv_coordinates(*map, *face);
      const auto uv = face_uv_at_point(object->mesh, *face, hit, map != nullptr ? &corners : nullptr);
      if (uv && object->uv_workspace.material_atlas) {
        const auto material = sample_atlas_material_id(*object->uv_workspace.material_atlas, uv->x, uv->y);
        if (material && has_material(ui.editor, *material)) {
          ui.eyedropper_armed = false;
          select_picked_element(ui.editor, pick, SelectionOperation::replace);
          set_active_material(ui.editor, *material);
          return;
        }
      }
    }
  }
  (void)apply_face_pick(ui, pick, std::array<float, 2>{u, v});
}

bool apply_face_pick(UiState& ui, const ViewportPick& pick, std::optional<std::array<float, 2>> uv) {
  if (pick.kind != ViewportPick::Kind::face) return false;
  if (!ui.eyedropper_armed) {
    return outcome_changed(apply_material_at_pick(ui.editor, pick, ui.paint_scope));
  }
  const SceneObject* object = find_object(ui.editor, pick.object_id);
  const Face* face = object != nullptr ? find_face(*object, pick.element_id) : nullptr;
  if (face != nullptr) {
    if (uv && face->paint_grid) {
      const auto cell = paint_grid_cell_at(*face->paint_grid, (*uv)[0], (*uv)[1]);
      if (cell && has_material(ui.editor, *cell)) return take_material(ui, pick, *cell);
    }
    if (face->material_id && has_material(ui.editor, *face->material_id)) {
      return take_material(ui, pick, *face->material_id);
    }
  }
  bool changed = false;
  if (!ui.editor.model.materials.empty()) changed = set_active_material(ui.editor, ui.editor.model.materials[0].id);
  ui.eyedropper_armed = false;
  select_picked_element(ui.editor, pick, SelectionOperation::replace);
  return changed;
}

void paint_brush_stroke(UiState& ui, const Uuid& object_id, const Uuid& face_id, Vector3 hit) {
  (void)apply_paint_stroke(ui.editor, object_id, face_id, hit, ui.brush_size);
}

void finish_paint_stroke(UiState& ui) { finish_pending_uv_stroke(ui.editor); }

void add_knife_point(UiState& ui, const Uuid& object_id, const Uuid& face_id, Vector3 point) {
  if (ui.editor.active_tool != CommandId::cut) return;
  if (!ui.knife_points || ui.knife_points->object_id != object_id || ui.knife_points->face_id != face_id) {
    ui.knife_points = KnifePoints{object_id, face_id, {}};
  }
  ui.knife_points->points.push_back(point);
}

void add_lathe_point(UiState& ui, float x, float y) {
  if (ui.editor.active_tool != CommandId::lathe) return;
  ui.lathe_points.push_back(Vector2{x, y});
}

bool control_scene_camera(UiState& ui, std::array<float, 2> drag, std::array<float, 2> pan, float zoom,
                          float orbit_distance) {
  const std::optional<Uuid>& camera = ui.editor.model.render_settings.scene_camera_id;
  if (!camera || ui.help_mode || ui.playing || ui.view_locked) return false;
  if (drag[0] == 0.0f && drag[1] == 0.0f && pan[0] == 0.0f && pan[1] == 0.0f && zoom == 0.0f) return false;
  const double now = seconds_since_2001();
  const std::optional<SceneCameraGesture>& last = ui.scene_camera_gesture;
  // Whole seconds and the fraction apart, each in 32-bit floats.
  const double elapsed = last ? now - last->time : 0.0;
  const double whole = std::floor(elapsed);
  const float since = static_cast<float>(whole) + static_cast<float>(elapsed - whole);
  if (!last || last->object_id != *camera || since > 0.25f) ui.editor.last_coalescing_key = CoalescingKey::none();
  ui.scene_camera_gesture = SceneCameraGesture{*camera, now};
  CameraGesture gesture;
  gesture.orbit_delta = drag;
  gesture.pan_delta = pan;
  gesture.zoom_factor = std::exp(-0.0015f * zoom);
  gesture.orbit_distance = std::max(orbit_distance, 0.05f);
  const std::uint64_t revision = ui.editor.revision;
  (void)apply_gesture_transform(ui.editor, *camera, gesture);
  return ui.editor.revision != revision;
}

std::optional<TransformFrame> compute_transform_gizmo(const UiState& ui, const ViewAxes& camera) {
  if (ui.playing) return std::nullopt;
  const Document& document = ui.editor;
  TransformGizmoMemo& memo = ui.transform_gizmo_memo;
  const std::uint64_t selection_stamp = selection_change_stamp(document.selection);
  if (memo.filled && memo.selection_stamp == selection_stamp && memo.revision == document.revision &&
      memo.center == ui.transform_center && memo.axis == ui.transform_axis &&
      (ui.transform_axis != TransformAxisSpace::view || same_bits(memo.view, camera)) &&
      memo.animation_cursor == document.animation_cursor && memo.transform_overrides == document.transform_overrides) {
    return memo.frame;
  }
  memo.frame = compute_transform_frame(document, ui.transform_center, ui.transform_axis, camera);
  memo.revision = document.revision;
  memo.center = ui.transform_center;
  memo.axis = ui.transform_axis;
  memo.view = camera;
  memo.selection_stamp = selection_stamp;
  memo.animation_cursor = document.animation_cursor;
  memo.transform_overrides = document.transform_overrides;
  memo.filled = true;
  ++memo.computations;
  return memo.frame;
}

std::array<std::string, 6> translate_grid_labels(const UiState& ui) {
  return {tr(ui.localizer, "grid-positive-x"), tr(ui.localizer, "grid-negative-x"),
          tr(ui.localizer, "grid-positive-z"), tr(ui.localizer, "grid-negative-z"),
          tr(ui.localizer, "grid-positive-y"), tr(ui.localizer, "grid-negative-y")};
}

void set_environment_list(UiState& ui, std::vector<std::string> names) { ui.environments = std::move(names); }

void set_environment(UiState& ui, std::string_view name) {
  RenderSettingsWire settings = clone_render_settings(ui.editor.model.render_settings);
  settings.environment_map = std::string(name);
  (void)commit_standalone_edit(ui.editor, DocumentEdit{edit::SetRenderSettings{std::move(settings)}});
}

SceneObject new_node_object(std::string name) {
  SceneObject object;
  object.name = std::move(name);
  object.id = new_uuid();
  object.mesh = default_box_mesh();
  object.uv_workspace = new_uv_workspace(object.mesh);
  return object;
}

void add_scene_node(UiState& ui, std::string_view kind_name, std::uint8_t light_kind) {
  SceneComponents components;
  if (kind_name == "camera") components.camera = SceneCamera{};
  if (light_kind != 255) {
    SceneLight light;
    light.kind = static_cast<SceneLightKind>(light_kind);
    components.light = light;
  }
  SceneObject object = new_node_object(tr(ui.localizer, "scene-node-" + std::string(kind_name)));
  object.mesh = new_empty_mesh();
  object.uv_workspace = new_uv_workspace(object.mesh);
  if (components.camera) {
    object.transform.position = Vector3{0.0f, 2.0f, 6.0f};
  } else if (components.light) {
    object.transform.position = Vector3{0.0f, 3.0f, 3.0f};
  }
  object.components = std::move(components);
  const Uuid id = object.id;
  const auto index = static_cast<std::uint64_t>(ui.editor.model.objects.size());
  edit::CreateObjects create;
  create.objects.push_back(ObjectInsertion{std::move(object), index});
  (void)commit_standalone_edit(ui.editor, DocumentEdit{std::move(create)});
  select_object(ui.editor, id);
  dismiss_library_view(ui);
  ui.selection_mode_mirror = 0;
  set_selection_mode(ui.editor, SelectionMode::object);
  reset_active_tool(ui);
}

}  // namespace rulka::ui
