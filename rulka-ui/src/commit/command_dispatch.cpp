#include "rulka/ui/commit/command_dispatch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "internal/angles.hpp"
#include "rulka/core/command/array_copies.hpp"
#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/bevel_command.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/core/command/create_primitive.hpp"
#include "rulka/core/command/duplicate_separate.hpp"
#include "rulka/core/command/gizmo_drag.hpp"
#include "rulka/core/command/material_commands.hpp"
#include "rulka/core/command/mesh_command_dispatch.hpp"
#include "rulka/core/command/object_commands.hpp"
#include "rulka/core/command/offset_flatten.hpp"
#include "rulka/core/command/ruler_entries.hpp"
#include "rulka/core/command/selection_commands.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/command/subdivision_commands.hpp"
#include "rulka/core/command/symmetrize_command.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/core/command/tool_interaction.hpp"
#include "rulka/core/command/uv_actions.hpp"
#include "rulka/core/command/visibility_commands.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/state/tool_table.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

namespace {

constexpr double kMaxCount = 4294967295.0;

std::uint32_t saturate_count(std::uint64_t count) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 4294967295u));
}

bool* pending_flag_of(UiState& ui, CommandId id) {
  const ToolRow* row = find_tool_row(id);
  return row != nullptr && row->pending ? &ui.pending_change(*row->pending) : nullptr;
}

void clear_pending(UiState& ui, PendingTool tool) { ui.pending_change(tool) = false; }

void run_ruler(UiState& ui) {
  const std::optional<float> distance = measure_ruler_distance(ui.editor);
  ui.ruler_readout_on = distance.has_value();
  ui.ruler_readout = distance.value_or(0.0f);
  ui.status_line = tr(ui.localizer, distance ? "ruler-measured" : "ruler-needs-two-vertices");
  if (distance) activate_tool(ui.editor, CommandId::move);
}

void report_boolean_status(UiState& ui, std::string text) {
  ui.status_line = text;
  ui.boolean_panel_message = std::move(text);
  mirror_selection_mode(ui);
  end_viewport_drag(ui);
}

bool world_symmetry(const UiState& ui) { return ui.symmetry_origin == 1; }

}  // namespace

void mirror_selection_mode(UiState& ui) {
  ui.selection_mode_mirror = static_cast<std::uint8_t>(ui.editor.selection.mode);
}

void end_viewport_drag(UiState& ui) { ui.viewport_drag = ViewportDrag{}; }

void dismiss_library_view(UiState& ui) {
  ui.library_open = false;
  if (ui.library_busy) ui.library_request = library::LibraryRequest{library::request::Cancel{}};
}

std::optional<std::uint8_t> common_subdivision_level(const Document& document) {
  std::optional<std::uint8_t> level;
  bool any = false;
  for (const SceneObject& object : document.model.objects) {
    if (!document.selection.object_ids.contains(object.id)) continue;
    if (any && level != object.subdivision_level) return std::nullopt;
    level = object.subdivision_level;
    any = true;
  }
  return level;
}

std::string cut_through_status_text(const Localizer& localizer, const CutThroughOutcome& outcome) {
  const CutThroughMessage message = cut_through_message(outcome);
  if (message.has_count) return tr_with_number(localizer, message.message_id, "count", saturate_count(message.count));
  return tr(localizer, message.message_id);
}

std::string csg_subtract_status_text(const Localizer& localizer, const CsgSubtractStatus& status) {
  const char* id = csg_subtract_message_id(status.kind);
  if (status.kind != CsgSubtractStatusKind::committed) return tr(localizer, id);
  const MessageArguments arguments{
      {"added", std::min(static_cast<double>(status.added), kMaxCount)},
      {"removed", std::min(static_cast<double>(status.removed), kMaxCount)},
  };
  return format_message(localizer, id, arguments);
}

void activate_command_tool(UiState& ui, CommandId id) {
  if (!activate_tool(ui.editor, id)) return;
  if (bool* flag = pending_flag_of(ui, id)) *flag = true;
}

void create_ui_primitive(UiState& ui, PrimitiveKind kind) {
  std::uint32_t segments = 16;
  switch (kind) {
    case PrimitiveKind::box: break;
    case PrimitiveKind::cylinder: segments = ui.cylinder_segments; break;
    case PrimitiveKind::sphere: segments = ui.sphere_segments; break;
    case PrimitiveKind::capsule: segments = ui.capsule_segments; break;
    case PrimitiveKind::torus: segments = ui.torus_segments; break;
  }
  const float cell = ui.editor.model.objects.empty()
                         ? 0.0f
                         : 1.0f / static_cast<float>(std::max<std::uint32_t>(ui.grid_subdivisions, 1));
  const auto created = create_primitive(ui.editor, kind, segments, ui.torus_thickness, Vector3{cell, 1.0f, cell});
  if (created) ui.selection_mode_mirror = 0;
}

void run_face_visibility_command(UiState& ui, CommandId id) {
  if (id == CommandId::hide_selected_faces) {
    (void)hide_selected_faces(ui.editor);
  } else if (id == CommandId::unhide_faces) {
    (void)unhide_faces(ui.editor);
  } else {
    return;
  }
  mirror_selection_mode(ui);
}

void cycle_subdivision_preview(UiState& ui) {
  const EditOutcome outcome = cycle_subdivision_level(ui.editor);
  report_subdivision_outcome(ui, outcome);
  if (outcome_changed(outcome)) {
    mirror_selection_mode(ui);
    end_viewport_drag(ui);
  }
  refresh_subdivision_readouts(ui);
  if (ui.subdivision_readout != 0) ui.last_subdivision_level = ui.subdivision_readout;
}

namespace {

std::uint8_t byte_of(CommandId id) { return static_cast<std::uint8_t>(id); }

// The handlers of the dispatch table, by what runs; "mirror" keeps the
// selection mode mirror in step afterwards.
void run_tool(UiState& ui, CommandId id) { activate_command_tool(ui, id); }

void run_mesh(UiState& ui, CommandId id) {
  (void)run_mesh_command(ui.editor, byte_of(id));
  mirror_selection_mode(ui);
}

void run_cut_through(UiState& ui, CommandId) {
  const auto outcome = cut_through(ui.editor);
  if (!outcome) return;
  report_boolean_status(ui, cut_through_status_text(ui.localizer, *outcome));
}

void run_subdivision_preview(UiState& ui, CommandId) { cycle_subdivision_preview(ui); }
void run_freeze_subdivision(UiState& ui, CommandId) { apply_freeze_subdivision(ui); }
void run_ruler_command(UiState& ui, CommandId) { run_ruler(ui); }

void run_selection(UiState& ui, CommandId id) {
  (void)run_selection_command(ui.editor, byte_of(id));
  mirror_selection_mode(ui);
}

void run_face_visibility(UiState& ui, CommandId id) { run_face_visibility_command(ui, id); }

void run_separate(UiState& ui, CommandId) {
  (void)separate_faces(ui.editor);
  mirror_selection_mode(ui);
}

void run_mirror(UiState& ui, CommandId id) {
  const auto axis = static_cast<std::uint8_t>(byte_of(id) - byte_of(CommandId::mirror_x));
  (void)mirror_objects(ui.editor, axis, world_symmetry(ui));
  mirror_selection_mode(ui);
}

// symmetrizeX, symmetrizeNegativeX, symmetrizeY ... : (axis, keep positive) in pairs.
void run_symmetrize(UiState& ui, CommandId id) {
  const auto offset = static_cast<std::uint8_t>(byte_of(id) - byte_of(CommandId::symmetrize_x));
  (void)symmetrize_objects(ui.editor, static_cast<std::uint8_t>(offset / 2), offset % 2 == 0, world_symmetry(ui));
  mirror_selection_mode(ui);
}

void run_apply_material(UiState& ui, CommandId) { (void)apply_material(ui.editor); }
void run_clear_material(UiState& ui, CommandId) { (void)clear_material(ui.editor); }
void run_clear_paint(UiState& ui, CommandId) { (void)clear_paint(ui.editor); }
void run_clear_appearance(UiState& ui, CommandId) { (void)clear_appearance(ui.editor); }

void run_uv_face_action(UiState& ui, CommandId id) {
  (void)run_uv_action(ui.editor, uv_action::TransformFaceUvs{byte_of(id)});
}

void run_csg_subtract(UiState& ui, CommandId) {
  const auto status = csg_subtract(ui.editor);
  if (!status) return;
  report_boolean_status(ui, csg_subtract_status_text(ui.localizer, *status));
}

void run_create_primitive(UiState& ui, CommandId id) {
  create_ui_primitive(ui, static_cast<PrimitiveKind>(byte_of(id) - byte_of(CommandId::create_box)));
}

void run_duplicate(UiState& ui, CommandId) {
  (void)duplicate_selection(ui.editor);
  mirror_selection_mode(ui);
}

void run_delete(UiState& ui, CommandId) {
  (void)delete_selection(ui.editor);
  mirror_selection_mode(ui);
}

void run_rotate_90(UiState& ui, CommandId id) {
  (void)rotate_objects_90(ui.editor, static_cast<std::uint8_t>(byte_of(id) - byte_of(CommandId::rotate_x_90)));
  mirror_selection_mode(ui);
}

using CommandHandler = void (*)(UiState&, CommandId);

struct CommandRow {
  CommandId id;
  CommandHandler run;
};

// What each command id runs: one row per command of the command table
// (smartPoly has none, so it does nothing).
// clang-format off
constexpr CommandRow kCommandRows[]{
    {CommandId::move,                    run_tool},
    {CommandId::offset,                  run_tool},
    {CommandId::resize,                  run_tool},
    {CommandId::rotate,                  run_tool},
    {CommandId::align_to_face,           run_tool},
    {CommandId::flatten,                 run_tool},
    {CommandId::relax,                   run_mesh},
    {CommandId::circlify,                run_tool},
    {CommandId::push_pull,               run_tool},
    {CommandId::extrude,                 run_tool},
    {CommandId::inset,                   run_tool},
    {CommandId::arc,                     run_tool},
    {CommandId::cut,                     run_tool},
    {CommandId::lathe,                   run_tool},
    {CommandId::cut_through,             run_cut_through},
    {CommandId::subdivide,               run_mesh},
    {CommandId::subdivision_preview,     run_subdivision_preview},
    {CommandId::freeze_subdivision,      run_freeze_subdivision},
    {CommandId::ruler,                   run_ruler_command},
    {CommandId::split_edge,              run_mesh},
    {CommandId::select_edge_loop,        run_selection},
    {CommandId::select_edge_ring,        run_selection},
    {CommandId::select_boundary,         run_selection},
    {CommandId::select_connected,        run_selection},
    {CommandId::select_coplanar,         run_selection},
    {CommandId::select_hard_edges,       run_selection},
    {CommandId::select_open_edges,       run_selection},
    {CommandId::grow_selection,          run_selection},
    {CommandId::shrink_selection,        run_selection},
    {CommandId::hide_selected_faces,     run_face_visibility},
    {CommandId::unhide_faces,            run_face_visibility},
    {CommandId::merge,                   run_mesh},
    {CommandId::connect,                 run_mesh},
    {CommandId::fill,                    run_mesh},
    {CommandId::bridge,                  run_mesh},
    {CommandId::loop_cut,                run_tool},
    {CommandId::edge_slide,              run_tool},
    {CommandId::triangulate,             run_mesh},
    {CommandId::flip_normals,            run_mesh},
    {CommandId::recalculate_normals,     run_mesh},
    {CommandId::weld_vertices,           run_mesh},
    {CommandId::remove_degenerate_faces, run_mesh},
    {CommandId::fill_holes,              run_mesh},
    {CommandId::cleanup_mesh,            run_mesh},
    {CommandId::separate,                run_separate},
    {CommandId::join,                    run_mesh},
    {CommandId::mirror_x,                run_mirror},
    {CommandId::mirror_y,                run_mirror},
    {CommandId::mirror_z,                run_mirror},
    {CommandId::symmetrize_x,            run_symmetrize},
    {CommandId::symmetrize_negative_x,   run_symmetrize},
    {CommandId::symmetrize_y,            run_symmetrize},
    {CommandId::symmetrize_negative_y,   run_symmetrize},
    {CommandId::symmetrize_z,            run_symmetrize},
    {CommandId::symmetrize_negative_z,   run_symmetrize},
    {CommandId::solidify,                run_tool},
    {CommandId::apply_material,          run_apply_material},
    {CommandId::clear_material,          run_clear_material},
    {CommandId::clear_paint,             run_clear_paint},
    {CommandId::clear_appearance,        run_clear_appearance},
    {CommandId::rotate_uv_90,            run_uv_face_action},
    {CommandId::flip_u,                  run_uv_face_action},
    {CommandId::flip_v,                  run_uv_face_action},
    {CommandId::reset_uv,                run_uv_face_action},
    {CommandId::fit_uv_to_face,          run_uv_face_action},
    {CommandId::copy_uv,                 run_uv_face_action},
    {CommandId::paste_uv,                run_uv_face_action},
    {CommandId::bevel,                   run_tool},
    {CommandId::csg_subtract,            run_csg_subtract},
    {CommandId::create_box,              run_create_primitive},
    {CommandId::create_cylinder,         run_create_primitive},
    {CommandId::create_sphere,           run_create_primitive},
    {CommandId::create_capsule,          run_create_primitive},
    {CommandId::create_torus,            run_create_primitive},
    {CommandId::duplicate,               run_duplicate},
    {CommandId::array,                   run_tool},
    {CommandId::delete_selection,        run_delete},
    {CommandId::rotate_x_90,             run_rotate_90},
    {CommandId::rotate_y_90,             run_rotate_90},
    {CommandId::rotate_z_90,             run_rotate_90},
};
// clang-format on

CommandHandler handler_of(CommandId id) {
  for (const CommandRow& row : kCommandRows) {
    if (row.id == id) return row.run;
  }
  return nullptr;
}

}  // namespace

void execute_command(UiState& ui, CommandId id) {
  const CommandDescriptor* row = find_command(id);
  if (row == nullptr) return;
  if (row->one_shot) {
    if (!is_command_available(*row, ui.editor, ui.editor.selection)) return;
    ui.status_line.reset();
    if (id != CommandId::ruler) ui.ruler_readout_on = false;
  }
  if (const CommandHandler run = handler_of(id)) run(ui, id);
}

// --- Tool apply and reset ---------------------------------------------------

InsetAmount clamp_inset_amount(const UiState& ui) {
  const bool as_region = !ui.inset_per_face;
  const float amount =
      ::rulka::clamp_inset_amount(ui.inset_amount, max_inset_amount(ui.inset_limit_memo, ui.editor, as_region));
  return InsetAmount{amount, as_region};
}

namespace {

void apply_bevel(UiState& ui) {
  const SelectionMode mode = ui.editor.selection.mode;
  const std::uint8_t readiness = check_bevel_selection(ui.editor);
  const std::vector<BevelObjectSnapshot> before = snapshot_bevel_objects(ui.editor);
  const EditOutcome outcome = commit_bevel(ui.editor, ui.bevel_amount, ui.bevel_segments);
  const BevelStatusMessage message = bevel_status_message(ui.editor, readiness, mode, outcome, before);
  ui.status_line = message.has_count ? tr_with_number(ui.localizer, message.message_id, "count", message.count)
                                     : tr(ui.localizer, message.message_id);
  if (outcome_changed(outcome)) {
    mirror_selection_mode(ui);
    clear_pending(ui, PendingTool::bevel);
  }
}

void apply_offset(UiState& ui) {
  if (outcome_changed(commit_offset(ui.editor, ui.offset_amount, ui.offset_axis))) {
    clear_pending(ui, PendingTool::offset);
  }
}

void apply_flatten(UiState& ui) { (void)commit_flatten(ui.editor, static_cast<FlattenMode>(ui.flatten_mode)); }

void apply_circlify(UiState& ui) {
  if (outcome_changed(
          commit_circlify(ui.editor, ui.circlify_amount, ui.circlify_preserve_surface, ui.circlify_regular_spacing))) {
    clear_pending(ui, PendingTool::circlify);
  }
}

void apply_push_pull(UiState& ui) {
  if (outcome_changed(commit_push_pull(ui.editor, ui.push_pull_amount))) clear_pending(ui, PendingTool::push_pull);
}

// The tools whose apply may change the selection mode.
void applied_with_mirror(UiState& ui, const EditOutcome& outcome, PendingTool tool) {
  if (!outcome_changed(outcome)) return;
  mirror_selection_mode(ui);
  clear_pending(ui, tool);
}

void apply_extrude(UiState& ui) {
  applied_with_mirror(ui, commit_extrude(ui.editor, ui.extrude_amount, ui.extrude_per_face), PendingTool::extrude);
}

void apply_inset(UiState& ui) {
  const InsetAmount inset = clamp_inset_amount(ui);
  applied_with_mirror(ui, commit_inset(ui.editor, inset.amount, inset.as_region), PendingTool::inset);
}

void apply_arc(UiState& ui) {
  applied_with_mirror(ui, commit_arc(ui.editor, ui.arc_segments, ui.arc_amount, ui.arc_direction), PendingTool::arc);
}

void apply_loop_cut(UiState& ui) {
  applied_with_mirror(ui, commit_loop_cut(ui.editor, ui.loop_cut_position, ui.loop_cut_mirror), PendingTool::loop_cut);
}

void apply_edge_slide(UiState& ui) {
  applied_with_mirror(ui, commit_edge_slide(ui.editor, ui.edge_slide_amount), PendingTool::edge_slide);
}

void apply_solidify(UiState& ui) {
  const float thickness = ui.solidify_inward ? -ui.solidify_thickness : ui.solidify_thickness;
  applied_with_mirror(ui, commit_solidify(ui.editor, thickness), PendingTool::solidify);
}

void apply_array(UiState& ui) {
  ArrayOptions options;
  if (ui.array_radial) {
    options.centre_kind = ui.array_center;
    options.axis = ui.array_axis;
    options.angle = ui.array_angle * kRadiansPerDegree;
    options.vector = ui.array_offset;
  } else {
    options.centre_kind = kArrayOffsetMode;
    options.vector = ui.array_offset;
  }
  if (outcome_changed(commit_array_copies(ui.editor, ui.array_count, options))) {
    mirror_selection_mode(ui);
    end_viewport_drag(ui);
  }
}

struct ApplyRow {
  CommandId id;
  void (*apply)(UiState&);
};

// The apply of each tool with options; other tools apply nothing.
// clang-format off
constexpr ApplyRow kApplyRows[]{
    {CommandId::offset,     apply_offset},
    {CommandId::flatten,    apply_flatten},
    {CommandId::circlify,   apply_circlify},
    {CommandId::push_pull,  apply_push_pull},
    {CommandId::extrude,    apply_extrude},
    {CommandId::inset,      apply_inset},
    {CommandId::arc,        apply_arc},
    {CommandId::loop_cut,   apply_loop_cut},
    {CommandId::edge_slide, apply_edge_slide},
    {CommandId::solidify,   apply_solidify},
    {CommandId::array,      apply_array},
    {CommandId::bevel,      apply_bevel},
};
// clang-format on

}  // namespace

void commit_active_tool(UiState& ui) {
  for (const ApplyRow& row : kApplyRows) {
    if (row.id == ui.editor.active_tool) {
      row.apply(ui);
      return;
    }
  }
}

bool finish_gizmo_drag(UiState& ui) {
  if (!ui.gizmo_drag) return false;
  end_gizmo_drag(ui.editor);
  ui.gizmo_drag.reset();
  return true;
}

bool cancel_open_gizmo_drag(UiState& ui) {
  if (!ui.gizmo_drag) return false;
  (void)cancel_gizmo_drag(ui.editor, ui.gizmo_drag->drag);
  ui.gizmo_drag.reset();
  return true;
}

void reset_active_tool(UiState& ui) {
  activate_tool(ui.editor, CommandId::move);
  ui.pending_changes.fill(false);
  ui.handle_drags.fill(HandleDragSlot{});
  ui.knife_points.reset();
  ui.lathe_points.clear();
  ui.lathe_hover_point.reset();
  ui.tool_preview_cache.reset();
  (void)finish_gizmo_drag(ui);
  end_viewport_drag(ui);
}

void commit_knife(UiState& ui) {
  if (!ui.knife_points) return;
  const KnifePoints input = *ui.knife_points;
  if (outcome_changed(commit_tool_mesh_change(ui.editor, input.object_id, input.face_id, input.points))) {
    mirror_selection_mode(ui);
    ui.knife_points.reset();
  }
}

void apply_freeze_subdivision(UiState& ui) {
  if (outcome_changed(freeze_subdivision(ui.editor))) {
    mirror_selection_mode(ui);
    end_viewport_drag(ui);
  }
  refresh_subdivision_readouts(ui);
}

void report_subdivision_outcome(UiState& ui, const EditOutcome& outcome) {
  if (!outcome && outcome.error().kind == CommandFailureKind::preview_too_large) {
    ui.status_line = tr(ui.localizer, "subdivision-preview-too-large");
  }
}

void refresh_subdivision_readouts(UiState& ui) {
  ui.subdivision_readout = common_subdivision_level(ui.editor).value_or(0);
  const std::optional<float> crease = average_selected_edge_crease(ui.editor);
  if (crease) {
    if (ui.edge_crease_cache && std::fabs(*crease - *ui.edge_crease_cache) < 1e-6f) return;
    ui.crease_readout = *crease;
    ui.edge_crease_cache = *crease;
  } else if (ui.edge_crease_cache) {
    ui.crease_readout = 0.0f;
    ui.edge_crease_cache.reset();
  }
}

void collapse_selection_to_center(UiState& ui) {
  if (!collapse_shortcut_allowed(ui.editor.active_tool)) return;
  if (outcome_changed(collapse_selected_vertices_to_center(ui.editor))) {
    end_viewport_drag(ui);
    mirror_selection_mode(ui);
  }
}

void switch_selection_mode(UiState& ui, std::uint8_t mode) {
  dismiss_library_view(ui);
  ui.selection_mode_mirror = mode;
  set_selection_mode(ui.editor, static_cast<SelectionMode>(mode));
}

}  // namespace rulka::ui
