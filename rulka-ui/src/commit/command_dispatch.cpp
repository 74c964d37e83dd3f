/*
 * Runs commands, tool commits and gizmo drags against the document behind UiState and tells the
 * user why when a press has no effect. execute_command sends a tool's id to activate_command_tool
 * and another id to its handler in kCommandRows, then compares the state with that from before to
 * detect that nothing happened. Tool edits follow later through the apply pointers of the tool
 * table. A gizmo drag goes through begin_gizmo, repeated step_gizmo calls and then
 * finish_gizmo_drag or cancel_open_gizmo_drag, with its state in ui.tools.gizmo_drag between
 * calls.
 */
#include "rulka/ui/commit/command_dispatch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/core/command/create_primitive.hpp"
#include "rulka/core/command/duplicate_separate.hpp"
#include "rulka/core/command/gizmo_drag.hpp"
#include "rulka/core/command/material_commands.hpp"
#include "rulka/core/command/mesh_command_dispatch.hpp"
#include "rulka/core/command/object_commands.hpp"
#include "rulka/core/command/refusals.hpp"
#include "rulka/core/command/ruler_entries.hpp"
#include "rulka/core/command/selection_commands.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/command/subdivision_commands.hpp"
#include "rulka/core/command/symmetrize_command.hpp"
#include "rulka/core/command/tool_interaction.hpp"
#include "rulka/core/command/transform_panel.hpp"
#include "rulka/core/command/uv_actions.hpp"
#include "rulka/core/command/visibility_commands.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/hud/tool_preview.hpp"
#include "rulka/ui/hud/transform_gizmo.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/tools/tool_table.hpp"
#include "rulka/ui/widgets/option_rows.hpp"

namespace rulka::ui {

namespace {
// Declared early because cycle_subdivision_preview calls it above its definition; the unnamed
// namespace blocks of one translation unit are the same namespace.
bool report_subdivision_outcome(UiState& ui, const EditOutcome& outcome);
}  // namespace

namespace {

constexpr double kMaxCount = 4294967295.0;

// Caps large counts at the 32-bit maximum, so 4294967297 gives 4294967295 and not 1.
std::uint32_t saturate_count(std::uint64_t count) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 4294967295u));
}

// Null when the id has no tool row or that row names no pending flag; callers test before writing.
bool* pending_flag_of(UiState& ui, CommandId id) {
  const ToolRow* row = find_tool_row(id);
  return row != nullptr && row->pending ? &ui.tools.pending_change(*row->pending) : nullptr;
}

void run_ruler(UiState& ui) {
  const std::optional<float> distance = measure_ruler_distance(writable_document(ui));
  ui.session.ruler_readout_on = distance.has_value();
  ui.session.ruler_readout = distance.value_or(0.0f);
  ui.session.status_line = tr(ui.localizer, distance ? "ruler-measured" : "ruler-needs-two-vertices");
  // Measuring hands control back to the move tool; a failed try keeps the current tool.
  if (distance) activate_tool(writable_document(ui), CommandId::move);
}

void report_boolean_status(UiState& ui, std::string text) {
  ui.session.status_line = text;
  ui.session.boolean_panel_message = std::move(text);
  end_viewport_drag(ui.view);
}

bool world_symmetry(const UiState& ui) { return ui.tools.symmetry_origin == SymmetryOrigin::world; }

}  // namespace

// Builds the sentence for a refusal. The command's title is filled in only if the refusal asks for
// it and the id has a descriptor; a title missing from the translations falls back to the row's
// label.
std::string refusal_text(const Localizer& localizer, CommandId id, const CommandRefusal& refusal) {
  const CommandDescriptor* row = find_command(id);
  if (!refusal.names_command || row == nullptr) return tr(localizer, refusal.message_id);
  return tr_with_string(localizer, refusal.message_id, "command",
                        tr_or_fallback(localizer, format_action_title_key(*row), row->label));
}

// Asks command_refusal for the reason against the present document, so call it while the state
// that caused the refusal still stands.
void report_refusal(UiState& ui, CommandId id, std::optional<float> amount) {
  ui.session.status_line = refusal_text(ui.localizer, id, command_refusal(ui.document(), id, amount));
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
  Document& document = writable_document(ui);
  // Remembered so the catch block can return to the tool that was active.
  const CommandId before = document.active_tool;
  // A refused activation leaves the flag and preview alone; execute_command notices that the
  // active tool isn't id and reports it.
  if (!activate_tool(document, id)) return;
  bool* flag = pending_flag_of(ui, id);
  // The old flag value is kept because the tool may have been pending already, and restoring false
  // would lose that.
  const bool was_pending = flag != nullptr && *flag;
  if (flag != nullptr) *flag = true;
  // The preview the tool opens with is made here rather than in the frame,
  // so a tool that finds too little memory for it is not opened at all.
  try {
    (void)update_tool_preview(ui);
  } catch (const std::bad_alloc&) {
    // Puts back the tool and the flag before rethrowing, so the caller sees the failure with
    // neither left half switched.
    document.active_tool = before;
    if (flag != nullptr) *flag = was_pending;
    throw;
  }
}

void create_ui_primitive(UiState& ui, PrimitiveKind kind) {
  std::uint32_t segments = 16;
  switch (kind) {
    case PrimitiveKind::box: break;
    case PrimitiveKind::cylinder: segments = ui.tools.cylinder_segments; break;
    case PrimitiveKind::sphere: segments = ui.tools.sphere_segments; break;
    case PrimitiveKind::capsule: segments = ui.tools.capsule_segments; break;
    case PrimitiveKind::torus: segments = ui.tools.torus_segments; break;
  }
  // An empty model uses 0 for x and z, later objects one grid cell: 8 subdivisions give 0.125.
  // Zero subdivisions count as 1 to avoid dividing by zero.
  const float cell = writable_document(ui).model.objects.empty()
                         ? 0.0f
                         : 1.0f / static_cast<float>(std::max<std::uint32_t>(ui.tools.grid_subdivisions, 1));
  const auto created =
      create_primitive(writable_document(ui), kind, segments, ui.tools.torus_thickness, Vector3{cell, 1.0f, cell});
  // Success writes no message; a failure puts its error text on the status line, which also keeps
  // execute_command from adding a refusal.
  if (!created) ui.session.status_line = create_primitive_error_text(created.error());
}

namespace {
void run_face_visibility_command(UiState& ui, CommandId id) {
  if (id == CommandId::hide_selected_faces) {
    report_outcome(ui, hide_selected_faces(writable_document(ui)));
  } else if (id == CommandId::unhide_faces) {
    report_outcome(ui, unhide_faces(writable_document(ui)));
  }
}
}  // namespace

void cycle_subdivision_preview(UiState& ui) {
  // Only a real change ends the viewport drag; the readouts are brought up to date after a refusal
  // as well.
  if (report_subdivision_outcome(ui, cycle_subdivision_level(writable_document(ui)))) {
    end_viewport_drag(ui.view);
  }
  refresh_subdivision_readouts(ui.tools, ui.document());
  // Keeps the last level other than 0, so a step to level 0 doesn't erase it.
  if (ui.tools.subdivision_readout != 0) ui.tools.last_subdivision_level = ui.tools.subdivision_readout;
}

namespace {

std::uint8_t byte_of(CommandId id) { return static_cast<std::uint8_t>(id); }

// Whether a selection looks as it did: the same mode and elements. A
// selection command that only let go of the active element (Select Loop on
// one face) has done nothing the user can see, and must say why.
bool shows_the_same_selection(const SelectionState& a, const SelectionState& b) {
  return a.mode == b.mode && a.object_ids == b.object_ids && a.vertex_ids == b.vertex_ids && a.edge_ids == b.edge_ids &&
         a.face_ids == b.face_ids;
}

// The handlers of the dispatch table, by what runs; "mirror" keeps the
// selection mode mirror in step afterwards.
void run_mesh(UiState& ui, CommandId id) { report_outcome(ui, run_mesh_command(writable_document(ui), byte_of(id))); }

void run_cut_through(UiState& ui, CommandId) {
  const auto outcome = cut_through(writable_document(ui));
  if (!outcome) {
    report_command_failure(ui, outcome.error());
    return;
  }
  report_boolean_status(ui, cut_through_status_text(ui.localizer, *outcome));
}

void run_subdivision_preview(UiState& ui, CommandId) { cycle_subdivision_preview(ui); }
void run_freeze_subdivision(UiState& ui, CommandId) { apply_freeze_subdivision(ui); }
void run_ruler_command(UiState& ui, CommandId) { run_ruler(ui); }

// Nothing is reported here: execute_command compares the selection before and after and explains a
// press with no visible effect.
void run_selection(UiState& ui, CommandId id) { run_selection_command(writable_document(ui), byte_of(id)); }

void run_face_visibility(UiState& ui, CommandId id) { run_face_visibility_command(ui, id); }

void run_separate(UiState& ui, CommandId) { report_outcome(ui, separate_faces(writable_document(ui))); }

void run_mirror(UiState& ui, CommandId id) {
  // Relies on the mirror ids being consecutive in x, y, z order, giving axes 0, 1 and 2.
  const auto axis = static_cast<std::uint8_t>(byte_of(id) - byte_of(CommandId::mirror_x));
  report_outcome(ui, mirror_objects(writable_document(ui), axis, world_symmetry(ui)));
}

// symmetrizeX, symmetrizeNegativeX, symmetrizeY ... : (axis, keep positive) in pairs.
void run_symmetrize(UiState& ui, CommandId id) {
  // Offsets 0 to 5 split into axis and direction: symmetrize_negative_y is 3, so axis 1 with keep
  // positive false. Inserting an id within this run would shift the axes.
  const auto offset = static_cast<std::uint8_t>(byte_of(id) - byte_of(CommandId::symmetrize_x));
  report_outcome(ui, symmetrize_objects(writable_document(ui), static_cast<std::uint8_t>(offset / 2), offset % 2 == 0,
                                        world_symmetry(ui)));
}

void run_apply_material(UiState& ui, CommandId) { report_outcome(ui, apply_material(writable_document(ui))); }
void run_clear_material(UiState& ui, CommandId) { report_outcome(ui, clear_material(writable_document(ui))); }
void run_clear_paint(UiState& ui, CommandId) { report_outcome(ui, clear_paint(writable_document(ui))); }
void run_clear_appearance(UiState& ui, CommandId) { report_outcome(ui, clear_appearance(writable_document(ui))); }

void run_uv_face_action(UiState& ui, CommandId id) {
  // Only an error is reported here; whether a success had an effect shows in the document's
  // revision or, for a copy, in uv_clipboard.
  if (auto result = run_uv_action(writable_document(ui), uv_action::TransformFaceUvs{byte_of(id)}); !result) {
    report_command_failure(ui, result.error());
  }
}

void run_csg_subtract(UiState& ui, CommandId) {
  const auto status = csg_subtract(writable_document(ui));
  if (!status) {
    report_command_failure(ui, status.error());
    return;
  }
  report_boolean_status(ui, csg_subtract_status_text(ui.localizer, *status));
}

void run_create_primitive(UiState& ui, CommandId id) {
  // The create ids must follow each other in the order of PrimitiveKind, since the difference is
  // cast straight to a kind.
  create_ui_primitive(ui, static_cast<PrimitiveKind>(byte_of(id) - byte_of(CommandId::create_box)));
}

void run_duplicate(UiState& ui, CommandId) { report_outcome(ui, duplicate_selection(writable_document(ui))); }

void run_delete(UiState& ui, CommandId) { report_outcome(ui, delete_selection(writable_document(ui))); }

void run_rotate_90(UiState& ui, CommandId id) {
  report_outcome(ui, rotate_objects_90(writable_document(ui),
                                       static_cast<std::uint8_t>(byte_of(id) - byte_of(CommandId::rotate_x_90))));
}

using CommandHandler = void (*)(UiState&, CommandId);

// Pairs an id with the function that runs it. One handler can serve several ids, so the id is
// passed on to it.
struct CommandRow {
  CommandId id;
  CommandHandler run;
};

// What each one-shot command runs: one row per command of the command table
// that is no tool (smartPoly has none, so it does nothing). A tool's command
// makes the tool active; its parts are in its row of the tool table.
// clang-format off
constexpr CommandRow kCommandRows[]{
    {CommandId::relax,                   run_mesh},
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
    {CommandId::csg_subtract,            run_csg_subtract},
    {CommandId::create_box,              run_create_primitive},
    {CommandId::create_cylinder,         run_create_primitive},
    {CommandId::create_sphere,           run_create_primitive},
    {CommandId::create_capsule,          run_create_primitive},
    {CommandId::create_torus,            run_create_primitive},
    {CommandId::duplicate,               run_duplicate},
    {CommandId::delete_selection,        run_delete},
    {CommandId::rotate_x_90,             run_rotate_90},
    {CommandId::rotate_y_90,             run_rotate_90},
    {CommandId::rotate_z_90,             run_rotate_90},
};
// clang-format on

CommandHandler handler_of(CommandId id) {
  // Row order has no meaning beyond the first match. Without a row the result is null, and
  // execute_command runs nothing and goes on to its closing checks.
  for (const CommandRow& row : kCommandRows) {
    if (row.id == id) return row.run;
  }
  return nullptr;
}

}  // namespace

void execute_command(UiState& ui, CommandId id) {
  const CommandDescriptor* row = find_command(id);
  if (row == nullptr) return;
  const Document& document = ui.document();
  if (row->one_shot) {
    // The ruler is available only with the two vertices it measures; it
    // answers every other press itself, by saying it needs them.
    const bool answers_itself = id == CommandId::ruler;
    if (!answers_itself && !is_command_available(*row, document, document.selection)) {
      report_refusal(ui, id);
      return;
    }
    // Cleared before the handler runs, so a status line found afterwards must come from it.
    ui.session.status_line.reset();
    if (id != CommandId::ruler) ui.session.ruler_readout_on = false;
  }
  // Copies, not references: the handler edits the document, and the checks below need the values
  // from before.
  const std::uint64_t revision = document.revision;
  const SelectionState selection = document.selection;
  const std::optional<std::vector<Vector2>> clipboard = document.uv_clipboard;
  const std::uint64_t refusals = ui.session.refusal_count;
  if (find_tool_row(id) != nullptr) {
    activate_command_tool(ui, id);
  } else if (const CommandHandler run = handler_of(id)) {
    run(ui, id);
  }
  // Whatever did nothing says why, unless its own message or an error did.
  // Selection commands change the selection only, Copy UV the clipboard.
  if (!row->one_shot) {
    // For a tool, being active afterwards counts as success, including when it was active already.
    if (document.active_tool != id) report_refusal(ui, id);
  } else if (document.revision == revision && shows_the_same_selection(document.selection, selection) &&
             document.uv_clipboard == clipboard && !ui.session.status_line && ui.session.refusal_count == refusals) {
    report_refusal(ui, id);
  }
}

// --- Tool apply and reset ---------------------------------------------------

bool tool_has_apply(CommandId id) {
  // True for a tool committed by the shared Apply footer. commit_active_tool relies on it to know
  // that both the row and its apply pointer exist.
  const ToolRow* tool = find_tool_row(id);
  return tool != nullptr && tool->footer == FooterGroup::apply && tool->apply != nullptr;
}

std::optional<float> applied_tool_amount(const UiState& ui, CommandId id) {
  const ToolRow* tool = find_tool_row(id);
  // A tool without a row or without an applied_amount function has no amount, and the refusal is
  // then built from an empty optional.
  if (tool == nullptr || tool->applied_amount == nullptr) return std::nullopt;
  return tool->applied_amount(ui.tools, ui.document());
}

void commit_active_tool(UiState& ui) {
  // The tools with an Apply footer; those with a footer of their own
  // commit through its create button.
  const Document& document = ui.document();
  if (!tool_has_apply(document.active_tool)) return;
  // Kept by value, because apply may change the active tool and the refusal must name the one that
  // was applied.
  const CommandId id = document.active_tool;
  const std::uint64_t revision = document.revision;
  const std::uint64_t refusals = ui.session.refusal_count;
  ui.session.status_line.reset();
  find_tool_row(id)->apply(ui, writable_document(ui));
  // An Apply that found nothing to do says why (bevel says so itself).
  if (document.revision == revision && !ui.session.status_line && ui.session.refusal_count == refusals) {
    report_refusal(ui, id, applied_tool_amount(ui, id));
  }
}

void commit_tool_points(UiState& ui) {
  const ToolRow* tool = find_tool_row(ui.document().active_tool);
  // The counterpart of commit_active_tool for tools with their own footer; here a missing apply is
  // ignored, and no refusal is added.
  if (tool != nullptr && tool->footer == FooterGroup::own && tool->apply != nullptr) {
    tool->apply(ui, writable_document(ui));
  }
}

void begin_gizmo(UiState& ui, const request::GizmoBegin& begin) {
  // A drag left open (its release went unseen) keeps its result.
  finish_gizmo_drag(ui);
  // If the drag can't start, nothing is stored and later steps do nothing. Travel starts at 0.
  if (auto drag = begin_gizmo_drag(writable_document(ui), begin.center)) {
    ui.tools.gizmo_drag = GizmoDragRecord{std::move(*drag), begin.handle, begin.axes, 0.0f};
  }
}

void step_gizmo(UiState& ui, const request::GizmoStep& step) {
  // Steps without an open drag, or meant for a different handle, are dropped.
  if (!ui.tools.gizmo_drag || !same_gizmo_handle(ui.tools.gizmo_drag->handle, step.handle)) return;
  GizmoDragRecord& record = *ui.tools.gizmo_drag;
  const GizmoHandle& handle = record.handle;
  // Raw travel is summed and snapping works on the total, so steps too small to snap alone still
  // add up.
  record.travel += step.travel;
  const float travel = record.travel;
  // Converts points to units: a total travel of 75 at 50 points per unit is 1.5. The floor avoids
  // a division by zero.
  const float value = travel / std::max(step.points_per_unit, 1e-4f);
  // An axis index above 2 reads entry 2 instead of running past the axes.
  const Vector3 axis = record.axes[std::min<std::uint64_t>(handle.axis, 2)];
  TransformOperation operation{TransformOperation::Translate{}};
  switch (handle.kind) {
    case GizmoHandleKind::move:
      operation.kind =
          TransformOperation::MoveAlong{step.world ? std::optional<std::uint64_t>(handle.axis) : std::nullopt, axis,
                                        snap_to_step(value, step.step), step.step};
      break;
    case GizmoHandleKind::resize_axis: {
      const float extent =
          std::max(selection_extent_along_axis(writable_document(ui), record.drag.snapshot, axis), 1e-4f);
      // The sign makes pulling outward count as growth on both sides: with extent 2, a snapped
      // value of -1 on a handle of sign -1 gives moved 1 and a factor of 1.5. The factor never
      // goes under 0.05, so the selection can't collapse or turn inside out.
      const float moved = snap_to_step(value, step.step) * static_cast<float>(handle.sign);
      operation.kind = TransformOperation::ScaleAlongAxis{axis, std::max((moved + extent) / extent, 0.05f)};
      break;
    }
    case GizmoHandleKind::resize_uniform: {
      const Vector3 e = record.drag.snapshot.extents;
      const float widest = std::max({e.x, e.y, e.z, 1e-4f});
      // Here the raw travel counts, 96 points doubling the size. The change is snapped in units of
      // the widest extent, not as a factor: travel 48 with widest 2 is a change of 1, which, if
      // snapping leaves it, gives factor 1.5.
      const float change = snap_to_step((std::max(travel / 96.0f + 1.0f, 0.05f) - 1.0f) * widest, step.step);
      // Limited a second time, because snapping can push the factor below the first limit.
      const float factor = std::max(change / widest + 1.0f, 0.05f);
      operation.kind = TransformOperation::Scale{Vector3{factor, factor, factor}};
      break;
    }
    case GizmoHandleKind::rotate:
      // Outside world mode the index is 3, one past the real axes, and the axis vector alone gives
      // the direction. value is taken as radians here and snapped by snap_radians.
      operation.kind = TransformOperation::RotateAboutAxis{step.world ? handle.axis : 3, axis,
                                                           snap_to_step(value, step.snap_radians)};
      break;
  }
  // Each step passes on the whole change since the drag began, not the latest increment.
  report_outcome(ui, apply_gizmo_drag(writable_document(ui), record.drag, operation));
}

void commit_handle_drag(UiState& ui, const request::HandleCommit& commit) {
  const ToolRow* tool = find_tool_row(commit.tool);
  if (tool != nullptr && tool->commit_drag != nullptr) tool->commit_drag(ui, writable_document(ui), commit);
}

bool finish_gizmo_drag(UiState& ui) {
  if (!ui.tools.gizmo_drag) return false;
  // The core call comes before the reset, which destroys the drag it is given. The return value
  // tells whether a drag was open.
  end_gizmo_drag(writable_document(ui), ui.tools.gizmo_drag->drag);
  ui.tools.gizmo_drag.reset();
  return true;
}

bool cancel_open_gizmo_drag(UiState& ui) {
  if (!ui.tools.gizmo_drag) return false;
  // Same order as in finish_gizmo_drag, but the drag is cancelled instead of ended.
  cancel_gizmo_drag(writable_document(ui), ui.tools.gizmo_drag->drag);
  ui.tools.gizmo_drag.reset();
  return true;
}

void reset_active_tool(UiState& ui) {
  activate_tool(writable_document(ui), CommandId::move);
  ui.tools.pending_changes.fill(false);
  ui.tools.handle_drags.fill(HandleDragSlot{});
  // Tools that collect points clear them through drop_points; the other rows hold null.
  for (const ToolRow& row : tool_rows()) {
    if (row.drop_points != nullptr) row.drop_points(ui.tools);
  }
  ui.tools.tool_preview_cache.reset();
  // A drag still open is ended, not cancelled, so its result stays.
  finish_gizmo_drag(ui);
  end_viewport_drag(ui.view);
}

void apply_freeze_subdivision(UiState& ui) {
  if (report_outcome(ui, freeze_subdivision(writable_document(ui)))) {
    end_viewport_drag(ui.view);
  }
  refresh_subdivision_readouts(ui.tools, ui.document());
}

namespace {
// True for a change. A level the previews' budget refused says
// "subdivision-preview-too-large" on the status line; any other refusal
// shows its error's text.
bool report_subdivision_outcome(UiState& ui, const EditOutcome& outcome) {
  if (!outcome && outcome.error().kind == CommandFailureKind::preview_too_large) {
    ui.session.status_line = tr(ui.localizer, "subdivision-preview-too-large");
    return false;
  }
  return report_outcome(ui, outcome);
}
}  // namespace

void apply_subdivision_level(UiState& ui, std::uint8_t level) {
  // The cached tool preview is dropped only when the level changed; the readouts then come from
  // the document, so a refused level isn't shown.
  if (report_subdivision_outcome(ui, set_subdivision_level(writable_document(ui), level))) {
    ui.tools.tool_preview_cache.reset();
  }
  refresh_subdivision_readouts(ui.tools, ui.document());
}

void run_reset_transform(UiState& ui) {
  // Read before reset_origin, which could change the mode, since the choice at the end depends on
  // the mode from before.
  const SelectionMode before = writable_document(ui).selection.mode;
  const EditOutcome outcome = reset_origin(writable_document(ui));
  if (outcome) {
    // Success with no change has a message of its own, so the user can tell it from a completed
    // reset.
    ui.session.status_line =
        tr(ui.localizer, outcome->changed ? "transform-reset-origin-completed" : "transform-reset-origin-unchanged");
  } else {
    report_command_failure(ui, outcome.error());
  }
  // Chosen from the earlier mode alone, whatever the outcome: modes from vertex to camera in enum
  // order use the selection, others the origin.
  ui.view.transform_center = before >= SelectionMode::vertex && before <= SelectionMode::camera
                                 ? TransformCenter::selection
                                 : TransformCenter::origin;
}

void collapse_selection_to_center(UiState& ui) {
  // Depends on the active tool; when the shortcut isn't allowed, nothing is changed or reported.
  if (!collapse_shortcut_allowed(writable_document(ui).active_tool)) return;
  if (report_outcome(ui, collapse_selected_vertices_to_center(writable_document(ui)))) {
    end_viewport_drag(ui.view);
  }
}

void switch_selection_mode(UiState& ui, SelectionMode mode) {
  dismiss_library_view(ui.library, ui.shell);
  set_selection_mode(writable_document(ui), mode);
}

}  // namespace rulka::ui
