#pragma once
// The requests the interface makes of the document. Drawing reads the
// document through const and appends one typed request per user action to
// the frame's queue; the commit step (commit/commit_step.hpp) applies the
// queue in order through the core's commit after the GUI pass and turns
// every refusal into the status line.
//
//   if (ImGui::Button(apply)) ui.session.requests.push(request::ApplyTool{});
//   ...
//   commit_requests(ui);   // after the GUI pass: the one writer
//
// Undo follows gestures, not frames. An edit that carries the id of the
// control being dragged (`Edit::gesture`, usually ImGui's active id) merges
// with the edits of the same gesture into one undo step; the gesture ends
// when that control is no longer active (`RequestQueue::active_gesture`, set
// by the frame) or when any other request commits.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/command/create_primitive.hpp"
#include "rulka/core/command/paint_at_pick.hpp"
#include "rulka/core/command/transform_panel.hpp"
#include "rulka/core/command/uv_actions.hpp"
#include "rulka/core/command/viewport_pick.hpp"
#include "rulka/core/document/animation.hpp"
#include "rulka/core/document/animation_cursor.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/document/editor_state.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/document/material.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/document/transform.hpp"
#include "rulka/core/scene/svg_shapes_import.hpp"
#include "rulka/ui/state/gizmo_drag_record.hpp"

namespace rulka::ui {

// The control a drag-type edit comes from (an ImGui item id); 0 for none.
using GestureId = std::uint32_t;

namespace request {

// --- Commands and tools ----------------------------------------------------
struct RunCommand {  // a command id, as keys, menus, toolbar and sidebar run it
  CommandId id = CommandId::move;
};
struct ActivateTool {  // makes a tool active without its preview flag (M, S, R)
  CommandId id = CommandId::move;
};
struct ApplyTool {};  // the active tool with its option values
struct LeaveTool {};  // back to move, dropping every transient tool input
// The points the active tool placed, committed by the create button of its
// own footer (its row's `apply`).
struct CommitToolPoints {};
struct CreatePrimitive {
  PrimitiveKind kind = PrimitiveKind::box;
};
struct FreezeSubdivision {};
struct SetSubdivisionLevel {
  std::uint8_t level = 0;
};
struct SetEdgeCrease {
  float crease = 0.0f;
};
struct CollapseToCenter {};
struct SwitchSelectionMode {
  SelectionMode mode = SelectionMode::object;
};
struct CancelInteraction {};  // Escape: a long edit, an open tool interaction or gizmo drag
struct CancelLongEdit {};     // the Cancel button of a long edit's progress
struct SetSymmetryAxis {
  std::uint8_t axis = 0;
  bool enabled = false;
};
struct DisableSymmetry {};
struct FaceVisibility {
  enum class Kind : std::uint8_t { hide_selected, hide_unselected, reveal_all } kind = Kind::reveal_all;
};
struct MoveOrigin {
  OriginPlacement placement = OriginPlacement::center;
};
struct ResetOrigin {};
struct ResetTransform {};
struct SetObjectTransform {  // the transform fields of the active object
  Transform transform;
  GestureId gesture = 0;
};

// --- History and ready edits -------------------------------------------------
struct Undo {};
struct Redo {};
struct Edit {  // a ready edit: its own undo step, or a step of `gesture`
  DocumentEdit edit;
  GestureId gesture = 0;
};

// --- Selection and scene ------------------------------------------------------
struct SelectObject {  // none clears the object selection
  std::optional<Uuid> object_id;
};
struct ClearSelection {};
struct SetSelection {  // sanitised against the document
  SelectionState selection;
};
struct SetSelectionMode {  // the document's mode only
  SelectionMode mode = SelectionMode::object;
};
struct RenameObject {
  Uuid object_id;
  std::string name;
};
struct DeleteObjectTree {  // the outliner's delete: the object and its children
  Uuid object_id;
};
struct SetObjectParent {
  Uuid object_id;
  std::optional<Uuid> parent;
};
struct SetObjectsParent {
  std::vector<Uuid> object_ids;
  std::optional<Uuid> parent;
};
struct GroupObjects {  // then selects `selection_after`
  std::vector<Uuid> object_ids;
  Uuid group_id;
  std::string group_name;
  SelectionState selection_after;
};
struct UngroupObjects {
  std::vector<Uuid> object_ids;
  SelectionState selection_after;
};
struct JoinObjects {};
struct AddSceneObject {  // created, selected in object mode, any tool left
  SceneObject object;
};

// --- Materials, paint and UV --------------------------------------------------
struct SetActiveMaterial {
  Uuid material_id;
};
struct AddPaintMaterial {};
struct AppearanceCommand {  // applyMaterial .. clearAppearance from the paint panel
  CommandId id = CommandId::apply_material;
};
struct ApplyMaterialPreset {  // the material's fields, a preset or a step of `gesture`
  Material material;
  GestureId gesture = 0;
};
struct RunUvAction {
  UvAction action;
};

// --- Viewport gestures ---------------------------------------------------------
struct GizmoBegin {  // a drag of `handle` starts; an open one is ended first
  GizmoHandle handle;
  std::array<Vector3, 3> axes{};
  TransformCenter center = TransformCenter::selection;
};
struct GizmoStep {  // the pointer moved `travel` points along the handle
  GizmoHandle handle;
  float travel = 0.0f;
  float points_per_unit = 1.0f;
  float step = 1.0f;          // the grid step
  float snap_radians = 0.0f;  // the rotation snap
  bool world = true;          // world axes, not local
};
struct GizmoEnd {  // the drag of `handle` ends; none: whichever is open
  std::optional<GizmoHandle> handle;
};
struct HandleCommit {  // a push/pull or extrude handle drag released after moving
  CommandId tool = CommandId::push_pull;
  float amount = 0.0f;
  bool per_face = false;
  float start_amount = 0.0f;  // the tool's amount when the drag began
};

// --- The shell's work over the viewport, after the GUI pass ------------------------
// Picks against the renderer's picture, in the order the frame made them.
struct SelectPicked {  // a click with neither Align to Face nor paint mode
  ViewportPick pick;
  SelectionChange combine = SelectionChange::replace;
};
struct AlignToPickedFace {  // a click under Align to Face
  ViewportPick pick;
};
struct PaintFaceAt {  // a click on a surface in paint mode; (u, v) address the paint grid
  Uuid object_id;
  Uuid face_id;
  Vector3 hit;
  float u = 0.0f;
  float v = 0.0f;
};
struct PaintBrushStroke {  // one brush sample on a surface
  Uuid object_id;
  Uuid face_id;
  Vector3 hit;
};
struct FinishPaintStroke {};
struct SelectRegion {  // the selection a region drawn over the viewport made; no undo step
  SelectionState selection;
};
// A point the shell picked for a tool's click or point drag, handed to the
// tool's row: on a selected face (object space, with its object and face)
// or on the drawing plane z = 0 (x, y, 0).
struct ToolPoint {
  CommandId tool = CommandId::move;  // the tool that asked for it
  bool move = false;                 // moves point `index`; else a new point
  std::uint64_t index = 0;
  Uuid object_id;
  Uuid face_id;
  Vector3 point;
};
struct MoveSceneCamera {  // pointer input over the viewport moves the scene camera too
  std::array<float, 2> drag{};
  std::array<float, 2> pan{};
  float zoom = 0.0f;
  float orbit_distance = 0.0f;
};

// --- What the shell brought in ----------------------------------------------------
struct ImportSvgShapes {  // one undo step; refused, the shell says so in a box
  std::vector<SvgSolid> shapes;
  std::string file_stem;
  bool combine = true;
};
// An import whose reading can take seconds (an SVG file's fill work): read
// beside the window as a long edit, with its progress and Cancel. `read`
// runs on the helper thread from copies and gives the shapes, or none when
// the file gave nothing to import; the shapes then commit as one undo step,
// and `report` hears, on the main thread, the refusal's text if they were
// refused. A cancelled read commits and reports nothing.
struct ImportSvgBeside {
  std::string command;  // what the progress shows, translated
  std::function<std::optional<ImportSvgShapes>()> read;
  std::function<void(const std::optional<std::string>& refusal)> report;
};
struct SetEnvironment {  // one render-settings step naming the environment
  std::string name;
};
struct ImportLibraryProject {  // a downloaded project merged into the open one
  ProjectModel source;
  std::optional<Uuid> active_object;  // the download's saved active object
};
struct ApplyEditorState {  // a project's saved view state, when the project is put in place
  EditorState state;
};

// --- Timeline -------------------------------------------------------------------
struct AnimationEdit {  // merges with the animation edits before it until a step ends
  AnimationLibrary library;
};
struct EndAnimationStep {};
struct CreateClip {  // its own step; the timeline then edits it, from frame 30 with auto key
  AnimationLibrary library;
  Uuid clip_id;
};
struct RemoveObjectAnimation {  // its own step; the timeline follows the selection again
  AnimationLibrary library;
  Uuid object_id;
};
struct ClearTransformOverrides {};
struct TimelinePreview {  // the pose shown under the timeline, none without one
  std::optional<AnimationCursor> cursor;
};

}  // namespace request

using DocumentRequest = std::variant<
    request::RunCommand, request::ActivateTool, request::ApplyTool, request::LeaveTool, request::CommitToolPoints,
    request::CreatePrimitive, request::FreezeSubdivision, request::SetSubdivisionLevel, request::SetEdgeCrease,
    request::CollapseToCenter, request::SwitchSelectionMode, request::CancelInteraction, request::CancelLongEdit,
    request::SetSymmetryAxis, request::DisableSymmetry, request::FaceVisibility, request::MoveOrigin,
    request::ResetOrigin, request::ResetTransform, request::SetObjectTransform, request::Undo, request::Redo,
    request::Edit, request::SelectObject, request::ClearSelection, request::SetSelection, request::SetSelectionMode,
    request::RenameObject, request::DeleteObjectTree, request::SetObjectParent, request::SetObjectsParent,
    request::GroupObjects, request::UngroupObjects, request::JoinObjects, request::AddSceneObject,
    request::SetActiveMaterial, request::AddPaintMaterial, request::AppearanceCommand, request::ApplyMaterialPreset,
    request::RunUvAction, request::GizmoBegin, request::GizmoStep, request::GizmoEnd, request::HandleCommit,
    request::SelectPicked, request::AlignToPickedFace, request::PaintFaceAt, request::PaintBrushStroke,
    request::FinishPaintStroke, request::SelectRegion, request::ToolPoint, request::MoveSceneCamera,
    request::ImportSvgShapes, request::ImportSvgBeside, request::SetEnvironment, request::ImportLibraryProject,
    request::ApplyEditorState, request::AnimationEdit, request::EndAnimationStep, request::CreateClip,
    request::RemoveObjectAnimation, request::ClearTransformOverrides, request::TimelinePreview>;

// The frame's requests, in the order they were made.
struct RequestQueue {
  std::vector<DocumentRequest> items;
  // The control the pointer or keyboard holds at the end of the frame (an
  // ImGui item id, 0 for none): a gesture of another control has ended.
  GestureId active_gesture = 0;

  template <class Request>
  void push(Request&& request) {
    items.emplace_back(std::forward<Request>(request));
  }
};

}  // namespace rulka::ui
