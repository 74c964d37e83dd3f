/*
 * Switches the active tool and brackets a tool drag. begin_tool_interaction opens a gesture and
 * keeps its serial in document.tool_interaction; end_tool_interaction and cancel_tool_interaction
 * take that serial back to finish or cancel the same gesture, so one interaction at most is open
 * at a time. The bool results tell whether the call was accepted.
 */
#include "rulka/core/command/tool_interaction.hpp"

#include <algorithm>
#include <optional>

#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/gesture.hpp"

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
  close_undo_step(document);
  document.active_tool = id;
  return true;
}

bool begin_tool_interaction(Document& document, CommandId id) {
  if (document.tool_interaction || !tool_accepted(document, id)) return false;
  // Remembered so that a cancel can go back to it if the material active by then has left the
  // model.
  const std::optional<Uuid> material = document.active_material_id;
  const GestureSerial gesture = begin_gesture(document);
  document.active_tool = id;
  document.tool_interaction = ToolInteraction{id, gesture, material};
  return true;
}

bool end_tool_interaction(Document& document) {
  if (!document.tool_interaction) return false;
  const GestureSerial gesture = document.tool_interaction->gesture;
  document.tool_interaction.reset();
  end_gesture(document, gesture);
  return true;
}

bool cancel_tool_interaction(Document& document) {
  // Runs before the check, so leftover overrides go even when no interaction is open.
  document.transform_overrides.clear();
  if (!document.tool_interaction) return false;
  // Copied first, because the reset destroys the stored value.
  const ToolInteraction open = *document.tool_interaction;
  document.tool_interaction.reset();
  (void)cancel_gesture(document, open.gesture);
  // A material added and made active during the interaction is gone now.
  const ProjectModel& model = document.model;
  if (document.active_material_id && !has_material(model, *document.active_material_id)) {
    // Prefers the material active at the start, provided it still exists or there was none, then
    // the model's first material, then none.
    if (!open.active_material_id || has_material(model, *open.active_material_id)) {
      document.active_material_id = open.active_material_id;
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
