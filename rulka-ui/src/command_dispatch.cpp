/*
 * Turns numeric command ids into edits of ui.editor and carries the results back into UiState.
 * execute_command looks up the command, checks whether a one-shot command is available, and then
 * either runs it or activates a tool. Activation itself commits nothing: commit_active_tool later
 * reads the tool's option values from UiState and commits them. Activation raises the tool's
 * pending flag if it has one, and a commit that reports a change lowers it. Handlers that may
 * alter the selection mode finish with mirror_selection_mode, which copies the editor's mode into
 * the UI.
 */
#include "rulka/ui/command_dispatch.hpp"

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
#include "rulka/ui/hud/handles.hpp"
#include "rulka/ui/ui_state.hpp"

namespace rulka::ui {

namespace {

constexpr double kMaxCount = 4294967295.0;

// Clamps instead of wrapping: 4294967296 becomes 4294967295, where a plain cast would give 0.
std::uint32_t saturate_count(std::uint64_t count) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 4294967295u));
}

// Null means the tool keeps no pending flag; ids 0, 2 to 5, 12, 13 and 76 activate tools but end
// up in the default case.
bool* pending_flag_of(UiState& ui, std::uint8_t id) {
  switch (id) {
    case 1: return &ui.pending_change(PendingTool::offset);
    case 7: return &ui.pending_change(PendingTool::circlify);
    case 8: return &ui.pending_change(PendingTool::push_pull);
    case 9: return &ui.pending_change(PendingTool::extrude);
    case 10: return &ui.pending_change(PendingTool::inset);
    case 11: return &ui.pending_change(PendingTool::arc);
    case 36: return &ui.pending_change(PendingTool::loop_cut);
    case 37: return &ui.pending_change(PendingTool::edge_slide);
    case 56: return &ui.pending_change(PendingTool::solidify);
    case 68: return &ui.pending_change(PendingTool::bevel);
    default: return nullptr;
  }
}

void clear_pending(UiState& ui, PendingTool tool) { ui.pending_change(tool) = false; }

// A missing distance switches the readout off, zeroes it and asks for two vertices. Only a
// successful measurement changes the active tool to move.
void run_ruler(UiState& ui) {
  const std::optional<float> distance = measure_ruler_distance(ui.editor);
  ui.ruler_readout_on = distance.has_value();
  ui.ruler_readout = distance.value_or(0.0f);
  ui.status_line = tr(ui.localizer, distance ? "ruler-measured" : "ruler-needs-two-vertices");
  if (distance) activate_tool(ui.editor, CommandId::move);
}

// Shows one text in both the status line and the boolean panel; it is copied first and moved
// second, so the order matters.
void report_boolean_status(UiState& ui, std::string text) {
  ui.status_line = text;
  ui.boolean_panel_message = std::move(text);
  mirror_selection_mode(ui);
  end_viewport_drag(ui);
}

bool world_symmetry(const UiState& ui) { return ui.symmetry_origin == 1; }

}  // namespace

// Call it after the edit, since it reads the mode the editor has by then.
void mirror_selection_mode(UiState& ui) {
  ui.selection_mode_mirror = static_cast<std::uint8_t>(ui.editor.selection.mode);
}

void end_viewport_drag(UiState& ui) { ui.viewport_drag = ViewportDrag{}; }

void dismiss_library_view(UiState& ui) {
  ui.library_open = false;
  // Work in progress is asked to stop by a request placed in library_request, replacing what that
  // slot held.
  if (ui.library_busy) ui.library_request = library::LibraryRequest{library::request::Cancel{}};
}

// Gives the level shared by the selected objects, or nothing when none is selected or they differ:
// levels 2, 2 give 2, while 2, 1 give nullopt.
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
  // Only the committed message takes the added and removed counts.
  if (status.kind != CsgSubtractStatusKind::committed) return tr(localizer, id);
  const MessageArguments arguments{
      {"added", std::min(static_cast<double>(status.added), kMaxCount)},
      {"removed", std::min(static_cast<double>(status.removed), kMaxCount)},
  };
  return format_message(localizer, id, arguments);
}

// The pending flag is raised only when activate_tool accepts the id, so a refused tool leaves the
// flags untouched.
void activate_command_tool(UiState& ui, std::uint8_t id) {
  if (!activate_tool(ui.editor, static_cast<CommandId>(id))) return;
  if (bool* flag = pending_flag_of(ui, id)) *flag = true;
}

void create_ui_primitive(UiState& ui, std::uint8_t kind) {
  // Kinds without a case, such as 0, pass 16 segments.
  std::uint32_t segments = 16;
  switch (kind) {
    case 1: segments = ui.cylinder_segments; break;
    case 2: segments = ui.sphere_segments; break;
    case 3: segments = ui.capsule_segments; break;
    case 4: segments = ui.torus_segments; break;
    default: break;
  }
  // The x and z values are 0 in an empty model and one grid cell otherwise: 4 subdivisions give
  // 0.25. The floor of 1 prevents a division by zero.
  const float cell = ui.editor.model.objects.empty()
                         ? 0.0f
                         : 1.0f / static_cast<float>(std::max<std::uint32_t>(ui.grid_subdivisions, 1));
  const auto created = create_primitive(ui.editor, static_cast<PrimitiveKind>(kind), segments, ui.torus_thickness,
                                        Vector3{cell, 1.0f, cell});
  if (created) ui.selection_mode_mirror = 0;
}

void run_face_visibility_command(UiState& ui, std::uint8_t id) {
  if (id == 29) {
    (void)hide_selected_faces(ui.editor);
  } else if (id == 30) {
    (void)unhide_faces(ui.editor);
  } else {
    return;
  }
  mirror_selection_mode(ui);
}

void cycle_subdivision_preview(UiState& ui) {
  // An open viewport drag is dropped only when the level really changed; the readouts are
  // refreshed either way.
  if (outcome_changed(cycle_subdivision_level(ui.editor))) {
    mirror_selection_mode(ui);
    end_viewport_drag(ui);
  }
  refresh_subdivision_readouts(ui);
  // Level 0 isn't remembered, so last_subdivision_level keeps the most recent non-zero level.
  if (ui.subdivision_readout != 0) ui.last_subdivision_level = ui.subdivision_readout;
}

void execute_command(UiState& ui, std::uint8_t id) {
  const CommandDescriptor* row = find_command(id);
  if (row == nullptr) return;
  if (row->one_shot) {
    // Only one-shot commands are tested for availability here and clear the old status line; a
    // tool command leaves that line as it was.
    if (!is_command_available(*row, ui.editor, ui.editor.selection)) return;
    ui.status_line.reset();
    // The ruler returns before the line below that hides the readout, because run_ruler sets that
    // state itself.
    if (id == 18) {
      run_ruler(ui);
      return;
    }
    ui.ruler_readout_on = false;
  }
  Document& document = ui.editor;
  // clang-format off
  switch (id) {
    case 0: case 1: case 2: case 3: case 4: case 5:
    case 7: case 8: case 9: case 10: case 11: case 12: case 13:
    case 36: case 37: case 56: case 68: case 76:
      activate_command_tool(ui, id);
      return;
    case 6: case 15: case 19: case 31: case 32: case 34: case 35: case 38: case 39:
    case 40: case 41: case 42: case 43: case 44: case 46:
      (void)run_mesh_command(document, id);
      mirror_selection_mode(ui);
      return;
    case 14: {
      const auto outcome = cut_through(document);
      if (!outcome) return;
      report_boolean_status(ui, cut_through_status_text(ui.localizer, *outcome));
      return;
    }
    case 16: cycle_subdivision_preview(ui); return;
    case 17: apply_freeze_subdivision(ui); return;
    case 20: case 21: case 22: case 23: case 24: case 25: case 26: case 27: case 28:
      (void)run_selection_command(document, id);
      mirror_selection_mode(ui);
      return;
    case 29: case 30: run_face_visibility_command(ui, id); return;
    case 45:
      (void)separate_faces(document);
      mirror_selection_mode(ui);
      return;
    // Ids 47, 48 and 49 become axes 0, 1 and 2.
    case 47: case 48: case 49:
      (void)mirror_objects(document, static_cast<std::uint8_t>(id - 47), world_symmetry(ui));
      mirror_selection_mode(ui);
      return;
    case 50: case 51: case 52: case 53: case 54: case 55: {
      // The six ids form pairs per axis, even offsets passing true: id 53 has offset 3, so axis 1
      // and false.
      const auto offset = static_cast<std::uint8_t>(id - 50);
      (void)symmetrize_objects(document, static_cast<std::uint8_t>(offset / 2), offset % 2 == 0, world_symmetry(ui));
      mirror_selection_mode(ui);
      return;
    }
    case 57: (void)apply_material(document); return;
    case 58: (void)clear_material(document); return;
    case 59: (void)clear_paint(document); return;
    case 60: (void)clear_appearance(document); return;
    case 61: case 62: case 63: case 64: case 65: case 66: case 67:
      (void)run_uv_action(document, uv_action::TransformFaceUvs{id});
      return;
    case 69: {
      const auto status = csg_subtract(document);
      if (!status) return;
      report_boolean_status(ui, csg_subtract_status_text(ui.localizer, *status));
      return;
    }
    // Ids 70 to 74 map to primitive kinds 0 to 4, the numbering create_ui_primitive switches on.
    case 70: case 71: case 72: case 73: case 74:
      create_ui_primitive(ui, static_cast<std::uint8_t>(id - 70));
      return;
    case 75:
      (void)duplicate_selection(document);
      mirror_selection_mode(ui);
      return;
    case 77:
      (void)delete_selection(document);
      mirror_selection_mode(ui);
      return;
    // Ids 78 to 80 become axes 0 to 2.
    case 78: case 79: case 80:
      (void)rotate_objects_90(document, static_cast<std::uint8_t>(id - 78));
      mirror_selection_mode(ui);
      return;
    default: return;
  }
  // clang-format on
}

// --- Tool apply and reset ---------------------------------------------------

InsetAmount clamp_inset_amount(const UiState& ui) {
  // The limit depends on whether faces are inset as one region or one by one, so the same
  // as_region value is used for the limit and returned with the amount.
  const bool as_region = !ui.inset_per_face;
  const float amount =
      ::rulka::clamp_inset_amount(ui.inset_amount, max_inset_amount(ui.inset_limit_memo, ui.editor, as_region));
  return InsetAmount{amount, as_region};
}

namespace {

void apply_bevel(UiState& ui) {
  // Mode, readiness and snapshots are taken before the commit, because the commit may change the
  // selection and the meshes they describe.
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

}  // namespace

void commit_active_tool(UiState& ui) {
  Document& document = ui.editor;
  const auto tool = static_cast<std::uint8_t>(document.active_tool);
  switch (tool) {
    case 1:
      // A commit that changes nothing keeps the pending flag raised, here and in the cases below.
      if (outcome_changed(commit_offset(document, ui.offset_amount, ui.offset_axis)))
        clear_pending(ui, PendingTool::offset);
      return;
    case 5: (void)commit_flatten(document, static_cast<FlattenMode>(ui.flatten_mode)); return;
    case 7:
      if (outcome_changed(commit_circlify(document, ui.circlify_amount, ui.circlify_preserve_surface,
                                          ui.circlify_regular_spacing))) {
        clear_pending(ui, PendingTool::circlify);
      }
      return;
    case 8:
      if (outcome_changed(commit_push_pull(document, ui.push_pull_amount))) clear_pending(ui, PendingTool::push_pull);
      return;
    case 9:
      if (outcome_changed(commit_extrude(document, ui.extrude_amount, ui.extrude_per_face))) {
        mirror_selection_mode(ui);
        clear_pending(ui, PendingTool::extrude);
      }
      return;
    case 10: {
      // The stored amount may exceed what the selection allows, so the clamped one is committed;
      // ui.inset_amount itself isn't altered.
      const InsetAmount inset = clamp_inset_amount(ui);
      if (outcome_changed(commit_inset(document, inset.amount, inset.as_region))) {
        mirror_selection_mode(ui);
        clear_pending(ui, PendingTool::inset);
      }
      return;
    }
    case 11:
      if (outcome_changed(commit_arc(document, ui.arc_segments, ui.arc_amount, ui.arc_direction))) {
        mirror_selection_mode(ui);
        clear_pending(ui, PendingTool::arc);
      }
      return;
    case 36:
      if (outcome_changed(commit_loop_cut(document, ui.loop_cut_position, ui.loop_cut_mirror))) {
        mirror_selection_mode(ui);
        clear_pending(ui, PendingTool::loop_cut);
      }
      return;
    case 37:
      if (outcome_changed(commit_edge_slide(document, ui.edge_slide_amount))) {
        mirror_selection_mode(ui);
        clear_pending(ui, PendingTool::edge_slide);
      }
      return;
    case 56: {
      // The direction is carried by the sign: a thickness of 0.2 inward is committed as -0.2.
      const float thickness = ui.solidify_inward ? -ui.solidify_thickness : ui.solidify_thickness;
      if (outcome_changed(commit_solidify(document, thickness))) {
        mirror_selection_mode(ui);
        clear_pending(ui, PendingTool::solidify);
      }
      return;
    }
    case 76: {
      // A radial array uses centre, axis, offset and angle, the angle turned from degrees to
      // radians, so 90 becomes about 1.571. A plain one marks itself with kArrayOffsetMode and
      // sets the offset alone; the other options keep their defaults.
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
      if (outcome_changed(commit_array_copies(document, ui.array_count, options))) {
        mirror_selection_mode(ui);
        end_viewport_drag(ui);
      }
      return;
    }
    case 68: apply_bevel(ui); return;
    default: return;
  }
}

// Returns to the move tool and throws away the unfinished tool input: pending flags, handle drags,
// knife and lathe points and the cached preview.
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
  // The points are cleared only after a change, so a refused cut can be tried again with them.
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

void refresh_subdivision_readouts(UiState& ui) {
  // Mixed levels or an empty selection show as 0.
  ui.subdivision_readout = common_subdivision_level(ui.editor).value_or(0);
  const std::optional<float> crease = average_selected_edge_crease(ui.editor);
  if (crease) {
    // A crease within 1e-6 of the cached one leaves crease_readout untouched, so a value set there
    // by other code survives until the selection's average moves.
    if (ui.edge_crease_cache && std::fabs(*crease - *ui.edge_crease_cache) < 1e-6f) return;
    ui.crease_readout = *crease;
    ui.edge_crease_cache = *crease;
  } else if (ui.edge_crease_cache) {
    // Reached once when the selection stops having an average crease; the cleared cache keeps
    // later calls from zeroing the readout again.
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
  // The library view closes first, cancelling its work if it is busy, and the mirror takes the
  // requested mode directly.
  dismiss_library_view(ui);
  ui.selection_mode_mirror = mode;
  set_selection_mode(ui.editor, static_cast<SelectionMode>(mode));
}

}  // namespace rulka::ui
