#pragma once
// The one place where the interface turns a command id into a document call,
// and the interface side of applying and leaving the modal tools.
//
// Keys, toolbar buttons, the Actions menu and the sidebar all end in
// `execute_command` with an 8-bit command id. One-shot commands are checked
// for availability first; modal tools are only made active here, their
// options are edited by the tool panels and applied by `commit_active_tool`.
// The ruler, cut through and CSG subtract write the status line with their
// own messages, bevel on apply; any other command that changes nothing (not
// available, a tool the selection does not take, an Apply with nothing to
// do) says why through `report_refusal`.
#include <cstdint>
#include <optional>
#include <string>

#include "rulka/core/command/create_primitive.hpp"
#include "rulka/core/command/csg_subtract.hpp"
#include "rulka/core/command/cut_through.hpp"
#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/command/refusals.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/ui/state/requests.hpp"

namespace rulka {
struct Localizer;
}

namespace rulka::ui {

struct UiState;

// The text of a refusal (command_refusal), with the command's title where
// the message names it.
std::string refusal_text(const Localizer& localizer, CommandId id, const CommandRefusal& refusal);
// The status line says why `id` did nothing with the selection (`amount`:
// the value a tool was applied with).
void report_refusal(UiState& ui, CommandId id, std::optional<float> amount = std::nullopt);

// Runs command `id` (smartPoly does nothing).
void execute_command(UiState& ui, CommandId id);

// Makes a modal tool active; sets its pending-change flag when it has one
// and the document accepted the tool.
void activate_command_tool(UiState& ui, CommandId id);

// Creates a primitive at (c, 1, c), c one grid cell when the document
// already has an object, else 0.
void create_ui_primitive(UiState& ui, PrimitiveKind kind);

void cycle_subdivision_preview(UiState& ui);

// The status texts of cut through and CSG subtract.
std::string cut_through_status_text(const Localizer& localizer, const CutThroughOutcome& outcome);
std::string csg_subtract_status_text(const Localizer& localizer, const CsgSubtractStatus& status);

// --- Tool apply and reset ---------------------------------------------------

// Commits the active tool with its option values; an Apply that changes
// nothing says why.
void commit_active_tool(UiState& ui);
// Whether the tool has an Apply (the others act through the viewport: the
// gizmo, the points they place, the face they pick).
bool tool_has_apply(CommandId id);
// The distance or thickness the tool's Apply uses, for those that have one.
std::optional<float> applied_tool_amount(const UiState& ui, CommandId id);
// Leaves any tool (move when the selection allows it) and drops every
// transient tool input.
void reset_active_tool(UiState& ui);
void apply_freeze_subdivision(UiState& ui);
// Sets the selection's level and refreshes the level and crease copies.
void apply_subdivision_level(UiState& ui, std::uint8_t level);
// Merges the selected vertices at their centre (vertex mode), unless a
// modal tool that edits the selection is open.
void collapse_selection_to_center(UiState& ui);
// Closes the library window (cancelling a request in progress) and changes
// the selection mode.
void switch_selection_mode(UiState& ui, SelectionMode mode);

// Commits the points the active tool placed, for a tool with a footer of its
// own (a cut along them, a profile revolved into an object); the points are
// dropped unless that failed.
void commit_tool_points(UiState& ui);

// A gizmo drag through the core's gizmo drag: begun on the handle's press,
// one step per pointer move (recomputed from the drag's start), ended on
// release; one undo step in all.
void begin_gizmo(UiState& ui, const request::GizmoBegin& begin);
void step_gizmo(UiState& ui, const request::GizmoStep& step);
// A push/pull or extrude handle drag released after moving: the tool is
// committed with the dragged amount. Once that changed the document, the
// tool's flag is clear (its footer's Apply is greyed) and its amount is the
// one from before the drag.
void commit_handle_drag(UiState& ui, const request::HandleCommit& commit);

// reset_origin on the document with its status; the transform centre then
// follows the mode the reset ran in (components: selection, else origin).
void run_reset_transform(UiState& ui);

// Ends an open gizmo drag keeping its result (a release the gizmo could not
// see); true when one was open.
bool finish_gizmo_drag(UiState& ui);
// Takes back an open gizmo drag: document, selection and both stacks as the
// drag found them; true when one was open.
bool cancel_open_gizmo_drag(UiState& ui);

}  // namespace rulka::ui
