#pragma once
// The one editable state of an open project.
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/animation_cursor.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/document_limits.hpp"
#include "rulka/core/document/history.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/document/transform.hpp"

namespace rulka {

// Fields in this order. The history (the stacks, the stored key and the open
// gesture) changes only through rulka/core/edit/: a build check
// (CoreSources.OnlyTheEditFolderWritesTheHistory) keeps every other file from
// naming its fields.
struct Document {
  ProjectModel model;
  std::optional<AnimationCursor> animation_cursor;
  IdMap<Transform> transform_overrides;  // staged under the cursor
  std::optional<IdSet> pending_key_selection;
  SelectionState selection;
  std::optional<Uuid> active_material_id;  // names a material of the model, or none
  CommandId active_tool = CommandId::move;
  std::uint64_t revision = 0;  // raised by one on every change
  // A serial naming the model's contents as the history knows them, and
  // the revision it was taken at: every commit makes a new serial, undo and
  // redo go back to the ones their entry recorded, and any other change
  // raises the revision past it (read it through known_model_state).
  std::uint64_t model_state = 1;
  std::uint64_t model_state_revision = 0;
  std::uint64_t model_states_made = 1;
  // The most the model may hold: no edit commits past them, and a package
  // beyond them does not open (its reader takes the same values). Tests
  // lower them to reach them with small documents.
  DocumentLimits limits = kDocumentLimits;
  // The model's size as the limits count it (document_limits.hpp), recorded
  // by the history for `measured_revision`: an edit that grows the document
  // is checked against the limits without measuring every object again.
  std::optional<DocumentSize> measured_size;
  std::uint64_t measured_revision = 0;
  HistoryStack undo_stack;
  HistoryStack redo_stack;
  CoalescingKey last_coalescing_key;  // of the last commit
  std::optional<OpenGesture> open_gesture;
  std::uint64_t gestures_begun = 0;  // the serial of the last gesture begun
  std::optional<ToolInteraction> tool_interaction;
  std::optional<std::vector<Vector2>> uv_clipboard;  // not saved, not in the history
  std::optional<PendingUvStroke> pending_uv_stroke;
};

// A document holding `model` with the fresh values: default selection, the
// first material active, revision 0, nothing staged or pending.
Document create_editor(ProjectModel model);

}  // namespace rulka
