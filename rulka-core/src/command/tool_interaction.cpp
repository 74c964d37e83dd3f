#include "rulka/core/command/tool_interaction.hpp"

#include <algorithm>
#include <utility>

#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/core/edit/commit.hpp"

namespace rulka {
namespace {

bool tool_accepted(const Document& document, CommandId id) {
  const CommandDescriptor* row = find_command(id);
  return row != nullptr && !row->one_shot && is_command_available(*row, document, document.selection);
}

bool has_material(const ProjectModel& model, const Uuid& id) {
  return std::any_of(model.materials.begin(), model.materials.end(),
                     [&](const Material& material) { return material.id == id; });
}

}  // namespace

bool activate_tool(Document& document, CommandId id) {
  if (!tool_accepted(document, id)) return false;
  document.last_coalescing_key = CoalescingKey::none();
  document.active_tool = id;
  return true;
}

bool begin_tool_interaction(Document& document, CommandId id) {
  if (document.tool_interaction || !tool_accepted(document, id)) return false;
  document.last_coalescing_key = CoalescingKey::none();
  document.active_tool = id;
  ToolInteraction snapshot;
  snapshot.model = clone_document_model(document.model);
  snapshot.selection = clone_selection(document.selection);
  snapshot.undo_stack = document.undo_stack;
  snapshot.redo_stack = document.redo_stack;
  snapshot.revision = document.revision;
  snapshot.tool = id;
  snapshot.active_material_id = document.active_material_id;
  document.tool_interaction = std::move(snapshot);
  return true;
}

bool end_tool_interaction(Document& document) {
  if (!document.tool_interaction) return false;
  document.tool_interaction.reset();
  document.last_coalescing_key = CoalescingKey::none();
  return true;
}

bool cancel_tool_interaction(Document& document) {
  document.transform_overrides.clear();
  if (!document.tool_interaction) return false;
  ToolInteraction snapshot = std::move(*document.tool_interaction);
  document.tool_interaction.reset();
  document.model = std::move(snapshot.model);
  document.selection = std::move(snapshot.selection);
  document.undo_stack = std::move(snapshot.undo_stack);
  document.redo_stack = std::move(snapshot.redo_stack);
  document.last_coalescing_key = CoalescingKey::none();
  ++document.revision;
  // A material added and made active during the interaction is gone now.
  const ProjectModel& model = document.model;
  if (document.active_material_id && !has_material(model, *document.active_material_id)) {
    if (!snapshot.active_material_id || has_material(model, *snapshot.active_material_id)) {
      document.active_material_id = snapshot.active_material_id;
    } else if (!model.materials.empty()) {
      document.active_material_id = model.materials.front().id;
    } else {
      document.active_material_id.reset();
    }
  }
  return true;
}

EditOutcome commit_edit_coalesced(Document& document, AnimationLibrary library) {
  return outcome_of_commit(
      commit_edit(document, DocumentEdit(edit::SetAnimation{std::move(library)}), CoalescingKey::animation()));
}

}  // namespace rulka
