#include "rulka/ui/commit/commit_step.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>

#include "rulka/core/command/gizmo_drag.hpp"
#include "rulka/core/command/material_commands.hpp"
#include "rulka/core/command/object_commands.hpp"
#include "rulka/core/command/scene_object_operations.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/command/subdivision_commands.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/core/command/tool_interaction.hpp"
#include "rulka/core/command/transform_panel.hpp"
#include "rulka/core/command/visibility_commands.hpp"
#include "rulka/core/document/animation_cursor_ops.hpp"
#include "rulka/core/edit/animation_cursor.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/gesture.hpp"
#include "rulka/core/edit/history_labels.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/repaint.hpp"
#include "rulka/ui/commit/command_dispatch.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/editor_state_handover.hpp"
#include "rulka/ui/commit/entry_points.hpp"
#include "rulka/ui/commit/library_import.hpp"
#include "rulka/ui/commit/long_edit.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"

namespace rulka::ui {

namespace {

// Ends the gesture of the control last held, if any: the next edit opens a
// new undo step, and the gesture leaves none when it came back where it
// began (typing, then Escape).
void leave_gesture(UiState& ui, Document& document) {
  if (ui.session.gesture == 0) return;
  end_gesture(document, ui.session.gesture_serial);
  ui.session.gesture = 0;
}

// Before a request of `gesture` (0: none): another control's gesture ends, a
// new one begins.
void enter_gesture(UiState& ui, Document& document, GestureId gesture) {
  if (gesture == ui.session.gesture) return;
  leave_gesture(ui, document);
  if (gesture == 0) return;
  ui.session.gesture = gesture;
  ui.session.gesture_serial = begin_gesture(document);
}

GestureId gesture_of(const DocumentRequest& request) {
  if (const auto* edit = std::get_if<request::Edit>(&request)) return edit->gesture;
  if (const auto* transform = std::get_if<request::SetObjectTransform>(&request)) return transform->gesture;
  if (const auto* material = std::get_if<request::ApplyMaterialPreset>(&request)) return material->gesture;
  return 0;
}

// Whether the request is a new action of the user's (a command, a tool's
// commit, a mode change, undo or redo) rather than a selection, a view
// change or the continuation of a drag. The messages of the step before
// belong to that step and go when a new action comes.
bool starts_new_action(const DocumentRequest& request) {
  // A point dragged continues; a new point is an action of its own.
  if (const auto* point = std::get_if<request::ToolPoint>(&request)) return !point->move;
  return std::visit(
      []<class R>(const R&) {
        return !(std::is_same_v<R, request::SelectObject> || std::is_same_v<R, request::ClearSelection> ||
                 std::is_same_v<R, request::SetSelection> || std::is_same_v<R, request::SelectPicked> ||
                 std::is_same_v<R, request::SelectRegion> || std::is_same_v<R, request::SetActiveMaterial> ||
                 std::is_same_v<R, request::GizmoStep> || std::is_same_v<R, request::GizmoEnd> ||
                 std::is_same_v<R, request::PaintBrushStroke> || std::is_same_v<R, request::FinishPaintStroke> ||
                 std::is_same_v<R, request::MoveSceneCamera> || std::is_same_v<R, request::ApplyEditorState> ||
                 std::is_same_v<R, request::AnimationEdit> || std::is_same_v<R, request::EndAnimationStep> ||
                 std::is_same_v<R, request::ClearTransformOverrides> || std::is_same_v<R, request::TimelinePreview>);
      },
      request);
}

// The command a request runs, which names the steps it makes; none for a
// ready edit, a selection, a view change and the like, which the edit's own
// kind names.
std::optional<CommandId> command_of(const Document& document, const DocumentRequest& request) {
  if (const auto* run = std::get_if<request::RunCommand>(&request)) return run->id;
  if (std::holds_alternative<request::ApplyTool>(request)) return document.active_tool;
  if (const auto* handle = std::get_if<request::HandleCommit>(&request)) return handle->tool;
  if (const auto* appearance = std::get_if<request::AppearanceCommand>(&request)) return appearance->id;
  if (const auto* primitive = std::get_if<request::CreatePrimitive>(&request)) {
    return static_cast<CommandId>(std::to_underlying(CommandId::create_box) + std::to_underlying(primitive->kind));
  }
  if (std::holds_alternative<request::CommitToolPoints>(request)) return document.active_tool;
  if (std::holds_alternative<request::FreezeSubdivision>(request)) return CommandId::freeze_subdivision;
  if (std::holds_alternative<request::SetSubdivisionLevel>(request)) return CommandId::subdivision_preview;
  if (std::holds_alternative<request::CollapseToCenter>(request)) return CommandId::merge;
  if (std::holds_alternative<request::JoinObjects>(request)) return CommandId::join;
  return std::nullopt;
}

struct Committer {
  UiState& ui;
  Document& document;

  void operator()(const request::RunCommand& r) const { execute_command(ui, r.id); }
  void operator()(const request::ActivateTool& r) const {
    if (activate_tool(document, r.id)) return;
    // S and R find no tool of their own: the Transform gizmo sizes and rotates.
    if (r.id == CommandId::resize || r.id == CommandId::rotate) {
      ui.session.status_line = tr(ui.localizer, "transform-size-rotate-in-gizmo");
    }
  }
  void operator()(const request::ApplyTool&) const { commit_active_tool(ui); }
  void operator()(const request::LeaveTool&) const { reset_active_tool(ui); }
  void operator()(const request::CommitToolPoints&) const { commit_tool_points(ui); }
  void operator()(const request::CreatePrimitive& r) const { create_ui_primitive(ui, r.kind); }
  void operator()(const request::FreezeSubdivision&) const { apply_freeze_subdivision(ui); }

  void operator()(const request::SetSubdivisionLevel& r) const { apply_subdivision_level(ui, r.level); }

  void operator()(const request::SetEdgeCrease& r) const {
    if (report(set_selected_edge_crease(document, r.crease))) {
      ui.tools.edge_crease_cache = average_selected_edge_crease(document);
      ui.tools.tool_preview_cache.reset();
    }
  }

  void operator()(const request::CollapseToCenter&) const { collapse_selection_to_center(ui); }
  void operator()(const request::SwitchSelectionMode& r) const { switch_selection_mode(ui, r.mode); }

  // Escape: a gizmo drag puts back the document, selection and both stacks
  // it found; else an open tool interaction is cancelled; else any tool but
  // move is left.
  void operator()(const request::CancelInteraction&) const {
    if (cancel_open_gizmo_drag(ui)) return;
    if (cancel_tool_interaction(document)) {
      ui.tools.gizmo_drag.reset();
      return;
    }
    if (document.active_tool != CommandId::move) reset_active_tool(ui);
  }

  void operator()(const request::CancelLongEdit&) const {}  // only while one runs

  void operator()(const request::SetSymmetryAxis& r) const { set_symmetry_axis(document, r.axis, r.enabled); }
  void operator()(const request::DisableSymmetry&) const { disable_symmetry(document); }

  void operator()(const request::FaceVisibility& r) const {
    using Kind = request::FaceVisibility::Kind;
    const EditOutcome outcome = r.kind == Kind::hide_selected     ? hide_selected(document)
                                : r.kind == Kind::hide_unselected ? hide_unselected(document)
                                                                  : reveal_all(document);
    report(outcome);
  }

  void operator()(const request::MoveOrigin& r) const {
    const bool center = r.placement == OriginPlacement::center;
    origin_status(move_origin_to_mesh_bounds(document, r.placement),
                  center ? "transform-center-origin-completed" : "transform-base-origin-completed",
                  center ? "transform-center-origin-unchanged" : "transform-base-origin-unchanged");
  }

  void operator()(const request::ResetOrigin&) const {
    origin_status(reset_origin(document), "transform-reset-origin-completed", "transform-reset-origin-unchanged");
  }

  void operator()(const request::ResetTransform&) const { run_reset_transform(ui); }

  void operator()(const request::SetObjectTransform& r) const {
    report(r.gesture != 0 ? set_object_transform(document, r.transform, ui.session.gesture_serial)
                          : set_object_transform(document, r.transform));
  }

  void operator()(const request::Undo&) const { (void)undo(document); }
  void operator()(const request::Redo&) const { (void)redo(document); }

  void operator()(const request::Edit& r) const {
    const CommitResult result =
        r.gesture != 0 ? commit_edit(document, r.edit, step_key()) : commit_standalone_edit(document, r.edit);
    report(outcome_of_commit(result));
  }

  void operator()(const request::SelectObject& r) const { select_object(document, r.object_id); }
  void operator()(const request::ClearSelection&) const { clear_selection(document); }
  void operator()(const request::SetSelection& r) const { assign_sanitized_selection(document, r.selection); }
  void operator()(const request::SetSelectionMode& r) const { set_selection_mode(document, r.mode); }
  void operator()(const request::RenameObject& r) const {
    report(outcome_of_commit(rename_object(document, r.object_id, r.name)));
  }
  void operator()(const request::DeleteObjectTree& r) const {
    report(outcome_of_commit(delete_outliner_objects(document, r.object_id)));
  }
  void operator()(const request::SetObjectParent& r) const {
    report(outcome_of_commit(set_object_parent(document, r.object_id, r.parent)));
  }
  void operator()(const request::SetObjectsParent& r) const {
    report(outcome_of_commit(set_objects_parent(document, r.object_ids, r.parent)));
  }
  void operator()(const request::GroupObjects& r) const {
    if (report(outcome_of_commit(group_objects(document, r.object_ids, r.group_id, r.group_name)))) {
      assign_sanitized_selection(document, r.selection_after);
    }
  }
  void operator()(const request::UngroupObjects& r) const {
    if (report(outcome_of_commit(ungroup_objects(document, r.object_ids)))) {
      assign_sanitized_selection(document, r.selection_after);
    }
  }
  void operator()(const request::JoinObjects&) const { report(join_objects(document)); }

  // A new scene node: its own step, selected in object mode, any tool left.
  void operator()(const request::AddSceneObject& r) const {
    const Uuid id = r.object.id;
    edit::CreateObjects create;
    create.objects.push_back(ObjectInsertion{r.object, static_cast<std::uint64_t>(document.model.objects.size())});
    if (!report(outcome_of_commit(commit_standalone_edit(document, DocumentEdit{std::move(create)})))) return;
    select_object(document, id);
    dismiss_library_view(ui.library, ui.shell);
    set_selection_mode(document, SelectionMode::object);
    reset_active_tool(ui);
  }

  void operator()(const request::SetActiveMaterial& r) const { set_active_material(document, r.material_id); }
  void operator()(const request::AddPaintMaterial&) const {
    if (auto added = add_paint_material(document); !added) report_command_failure(ui, added.error());
  }
  // The paint panel's buttons run the material commands as they are,
  // without the dispatcher's status reset; one that changes nothing says why.
  void operator()(const request::AppearanceCommand& r) const {
    EditOutcome outcome = unchanged_outcome();
    switch (r.id) {
      case CommandId::apply_material: outcome = apply_material(document); break;
      case CommandId::clear_material: outcome = clear_material(document); break;
      case CommandId::clear_paint: outcome = clear_paint(document); break;
      case CommandId::clear_appearance: outcome = clear_appearance(document); break;
      default: return;
    }
    if (outcome && !outcome->changed) report_refusal(ui, r.id);
    report(outcome);
  }
  void operator()(const request::ApplyMaterialPreset& r) const {
    report(r.gesture != 0 ? apply_material_preset(document, r.material, step_key())
                          : apply_material_preset(document, r.material));
  }
  void operator()(const request::RunUvAction& r) const {
    if (auto result = run_uv_action(document, r.action); !result) report_command_failure(ui, result.error());
  }

  void operator()(const request::GizmoBegin& r) const { begin_gizmo(ui, r); }
  void operator()(const request::GizmoStep& r) const { step_gizmo(ui, r); }
  void operator()(const request::GizmoEnd& r) const {
    if (ui.tools.gizmo_drag && (!r.handle || same_gizmo_handle(ui.tools.gizmo_drag->handle, *r.handle))) {
      finish_gizmo_drag(ui);
    }
  }
  void operator()(const request::HandleCommit& r) const { commit_handle_drag(ui, r); }

  void operator()(const request::SelectPicked& r) const { select_in_viewport(ui, r.pick, r.combine); }
  // The flag says only whether the document changed; a refusal is on the
  // status line already.
  void operator()(const request::AlignToPickedFace& r) const { (void)align_to_picked_face(ui, r.pick); }
  void operator()(const request::PaintFaceAt& r) const { paint_face_at(ui, r.object_id, r.face_id, r.hit, r.u, r.v); }
  void operator()(const request::PaintBrushStroke& r) const { paint_brush_stroke(ui, r.object_id, r.face_id, r.hit); }
  void operator()(const request::FinishPaintStroke&) const { finish_paint_stroke(ui); }
  void operator()(const request::SelectRegion& r) const { select_region(ui, r.selection); }
  void operator()(const request::ToolPoint& r) const { hand_tool_point(ui, r); }
  void operator()(const request::MoveSceneCamera& r) const {
    // Whether it moved reaches the shell through the report's revision.
    (void)control_scene_camera(ui, r.drag, r.pan, r.zoom, r.orbit_distance);
  }
  void operator()(const request::ImportSvgShapes& r) const {
    if (!commit_svg_import(ui, r.shapes, r.file_stem, r.combine)) ++ui.session.refusal_count;
  }
  void operator()(const request::ImportSvgBeside& r) const { start_svg_import(ui, r); }
  void operator()(const request::SetEnvironment& r) const { set_environment(ui, r.name); }
  void operator()(const request::ImportLibraryProject& r) const {
    // A refused merge has said why on the status line and counts as refused.
    (void)apply_library_import(ui, r.source, r.active_object);
  }
  void operator()(const request::ApplyEditorState& r) const { apply_editor_state_to_ui(ui, r.state); }

  void operator()(const request::AnimationEdit& r) const {
    ui.timeline.playing = false;
    report(commit_edit_coalesced(document, r.library));
  }
  void operator()(const request::EndAnimationStep&) const { close_animation_step(document); }
  void operator()(const request::CreateClip& r) const {
    if (!report(outcome_of_commit(commit_standalone_edit(document, DocumentEdit(edit::SetAnimation{r.library}))))) {
      return;
    }
    ui.timeline.target_clip = r.clip_id;
    ui.timeline.auto_key = true;
    ui.timeline.playing = false;
    ui.timeline.selected_keys.clear();
    sync_timeline_to_selection(ui.timeline, ui.document());
    ui.timeline.current_frame = 30;
  }
  void operator()(const request::RemoveObjectAnimation& r) const {
    report(outcome_of_commit(commit_standalone_edit(document, DocumentEdit(edit::SetAnimation{r.library}))));
    ui.timeline.object_clips.erase(r.object_id);
    sync_timeline_to_selection(ui.timeline, ui.document());
    ui.timeline.current_frame = 0;
  }
  void operator()(const request::ClearTransformOverrides&) const { clear_transform_overrides(document); }
  void operator()(const request::TimelinePreview& r) const { set_animation_cursor(document, r.cursor); }

  // The key the open control gesture's edits commit under.
  CoalescingKey step_key() const { return gesture_step_key(document, ui.session.gesture_serial); }

  // True for a change; an error shows its text in the status line.
  bool report(const EditOutcome& outcome) const {
    if (!outcome) {
      report_command_failure(ui, outcome.error());
      return false;
    }
    return outcome->changed;
  }

  void origin_status(const EditOutcome& outcome, const char* completed, const char* unchanged) const {
    if (!outcome) {
      report_command_failure(ui, outcome.error());
      return;
    }
    ui.session.status_line = tr(ui.localizer, outcome->changed ? completed : unchanged);
  }
};

// A request that ran out of memory: a commit either happened whole or left
// everything as it was, and which one the status line says.
void report_out_of_memory(UiState& ui, bool unchanged) {
  ui.session.status_line = tr(ui.localizer, unchanged ? "edit-out-of-memory" : "edit-out-of-memory-partly");
  ++ui.session.refusal_count;
}

// Whether applying `request` may change the model, which another thread
// may be reading: the timeline's pose is staged beside the model, and the
// scene camera moves only when the view looks through one.
bool may_change_model(const Document& document, const DocumentRequest& request) {
  if (std::holds_alternative<request::TimelinePreview>(request)) return false;
  if (std::holds_alternative<request::MoveSceneCamera>(request)) {
    return document.model.render_settings.scene_camera_id.has_value();
  }
  return true;
}

// While a long edit runs: Escape and its Cancel button stop it, the pose and
// camera the frame hands over every frame wait, and every other change is
// refused with a message naming what runs. A change made now would be lost
// under the result, or change what the result was computed from.
void hold_during_long_edit(UiState& ui, const DocumentRequest& request) {
  if (std::holds_alternative<request::CancelInteraction>(request) ||
      std::holds_alternative<request::CancelLongEdit>(request)) {
    cancel_long_edit(ui);
    return;
  }
  if (std::holds_alternative<request::TimelinePreview>(request) ||
      std::holds_alternative<request::MoveSceneCamera>(request)) {
    return;
  }
  refuse_during_long_edit(ui);
}

// At most what a save of any document needs beyond what the document holds
// (the blobs encoded ahead, the writer's tables and buffers).
constexpr std::size_t kSaveRoom = std::size_t{256} << 20;

// The save's room, or where less is left, half of it or less: a small
// result's save needs only a part of it, and a big edit has no room anyway.
HeldAddressSpace hold_save_room() {
  for (std::size_t bytes = kSaveRoom; bytes >= kSaveRoom / 8; bytes /= 2) {
    HeldAddressSpace room(bytes);
    if (room.held()) return room;
  }
  return {};
}

}  // namespace

CommitReport commit_requests(UiState& ui) {
  Document& document = writable_document(ui);
  const std::uint64_t revision = document.revision;
  const std::uint64_t refusals = ui.session.refusal_count;
  if (!ui.session.save_room.held() && (!ui.session.requests.items.empty() || ui.session.long_edit_run)) {
    ui.session.save_room = hold_save_room();
  }
  // A long edit that has finished was asked for before anything queued now.
  finish_long_edit(ui);
  // Requests made while one is applied (none so far) wait for the next step.
  std::vector<DocumentRequest> requests = std::exchange(ui.session.requests.items, {});
  bool readers_stopped = false;
  bool messages_ended = false;
  for (const DocumentRequest& request : requests) {
    if (long_edit_running(ui)) {
      hold_during_long_edit(ui, request);
      continue;
    }
    // Once per step, before the first new action: what it says replaces
    // what the last step said.
    if (!messages_ended && starts_new_action(request)) {
      messages_ended = true;
      ui.session.status_line.reset();
      ui.session.boolean_panel_message.reset();
    }
    if (!readers_stopped && ui.session.before_change && may_change_model(document, request)) {
      ui.session.before_change();
      readers_stopped = true;
    }
    // The timeline's pose is handed over every frame and is no edit: it
    // must not end the gesture of a control being dragged.
    if (!std::holds_alternative<request::TimelinePreview>(request)) {
      enter_gesture(ui, document, gesture_of(request));
    }
    const std::uint64_t before_request = document.revision;
    try {
      if (start_long_request(ui, request)) continue;
      const std::optional<CommandId> command = command_of(document, request);
      const HistoryMark since = history_mark(document);
      std::visit(Committer{ui, document}, request);
      if (command) credit_undo_steps(document, since, *command);
    } catch (const std::bad_alloc&) {
      report_out_of_memory(ui, document.revision == before_request);
    }
  }
  // A long edit that found no thread to run on has its result already.
  finish_long_edit(ui);
  if (!ui.session.long_edit_run) ui.session.save_room = {};
  if (ui.session.gesture != ui.session.requests.active_gesture) leave_gesture(ui, document);
  // The frame just drawn was laid out before these changes: one more shows
  // them (the gizmo after Create Clip came only when the pointer moved).
  // The timeline's pose comes every frame while it is open and asks none.
  const bool changes = std::any_of(requests.begin(), requests.end(), [](const DocumentRequest& request) {
    return !std::holds_alternative<request::TimelinePreview>(request);
  });
  if (changes && ImGui::GetCurrentContext() != nullptr) request_repaint(*ImGui::GetCurrentContext());
  // A timeline edit, or the undo of one, hands over the keys it selected.
  if (document.pending_key_selection) {
    ui.timeline.selected_keys = std::move(*document.pending_key_selection);
    document.pending_key_selection.reset();
  }
  return CommitReport{.document_changed = document.revision != revision,
                      .refused = static_cast<std::size_t>(ui.session.refusal_count - refusals)};
}

}  // namespace rulka::ui
