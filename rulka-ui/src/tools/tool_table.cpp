/*
 * Holds one constant row per tool command, and each row ties a command id to the functions and
 * flags that make the tool work: its options panel, handles, preview, status line, footer and
 * Apply. Code that walks the tools goes through tool_rows, and code that starts from a command
 * goes through find_tool_row, so a tool is wired up by its row and not by a switch here. The small
 * functions ahead of the table adapt one option field each to the common signature that the
 * applied_amount slot takes. Nothing here changes at run time; edits live in the ToolOptions and
 * Document passed in.
 */
#include "rulka/ui/tools/tool_table.hpp"

#include <array>

#include "tools/align_to_face/align_to_face.hpp"
#include "tools/arc/arc.hpp"
#include "tools/arc/arc_apply.hpp"
#include "tools/array/array.hpp"
#include "tools/array/array_apply.hpp"
#include "tools/bevel/bevel.hpp"
#include "tools/bevel/bevel_apply.hpp"
#include "tools/circlify/circlify.hpp"
#include "tools/circlify/circlify_apply.hpp"
#include "tools/edge_slide/edge_slide.hpp"
#include "tools/edge_slide/edge_slide_apply.hpp"
#include "tools/extrude/extrude.hpp"
#include "tools/extrude/extrude_apply.hpp"
#include "tools/flatten/flatten.hpp"
#include "tools/flatten/flatten_apply.hpp"
#include "tools/inset/inset.hpp"
#include "tools/inset/inset_apply.hpp"
#include "tools/knife/knife.hpp"
#include "tools/knife/knife_apply.hpp"
#include "tools/lathe/lathe.hpp"
#include "tools/lathe/lathe_apply.hpp"
#include "tools/loop_cut/loop_cut.hpp"
#include "tools/loop_cut/loop_cut_apply.hpp"
#include "tools/offset/offset.hpp"
#include "tools/offset/offset_apply.hpp"
#include "tools/push_pull/push_pull.hpp"
#include "tools/push_pull/push_pull_apply.hpp"
#include "tools/solidify/solidify.hpp"
#include "tools/solidify/solidify_apply.hpp"

namespace rulka::ui {

namespace {

using enum FooterGroup;
// Fills the second and third slots of the rows written by position (move, resize, rotate), which
// have neither a pending preview nor a drag handle. Those rows depend on the order of ToolRow's
// first five members, so a member inserted among them would shift their values. The other rows
// name their members, but C++ still wants the names in declaration order, and whatever a row omits
// keeps the member's default.
constexpr std::nullopt_t kNone = std::nullopt;

// What each Apply needs above zero (the command's refusal names it).
std::optional<float> offset_applied_amount(const ToolOptions& t, const Document&) { return t.offset.amount; }
// The Document parameter stays unnamed because the amount comes from the options alone. It has to
// remain in the signature, since every function in this group goes into the same applied_amount
// slot and inset does need the document.
std::optional<float> circlify_applied_amount(const ToolOptions& t, const Document&) { return t.circlify.amount; }
// Hands the amount on exactly as stored, sign included: an option of -2 comes back as -2, not as a
// distance of 2. Comparing it with zero is left to whoever calls through the row.
std::optional<float> push_pull_applied_amount(const ToolOptions& t, const Document&) { return t.push_pull.amount; }
// The return type is optional, yet this function and its neighbours return a value on every path.
// A tool without such an amount, like arc or bevel, has no function in the slot at all, so a
// caller must test the slot before calling through it.
std::optional<float> extrude_applied_amount(const ToolOptions& t, const Document&) { return t.extrude.amount; }
// The one amount here that depends on the document as well as on the options, so it has to be
// asked again after either changes; a result kept from before an edit may no longer hold.
std::optional<float> inset_applied_amount(const ToolOptions& t, const Document& d) {
  // Reports the amount after clamping, not the one stored in the options. If the clamp turned a
  // stored 5 into 2, the answer would be 2, so a test against zero judges the clamped figure.
  return clamp_inset_amount(t.inset, d).amount;
}
// Reads the options for this tool only. The tools keep separate amounts, so a value set for offset
// or inset has no effect on what edge slide reports.
std::optional<float> edge_slide_applied_amount(const ToolOptions& t, const Document&) { return t.edge_slide.amount; }
// Solidify keeps its figure in thickness, while the other tools in this group use a member called
// amount. Callers that go through the row need not know the difference.
std::optional<float> solidify_applied_amount(const ToolOptions& t, const Document&) { return t.solidify.thickness; }

// clang-format off
constexpr std::array kToolRows{
    //     tool                      preview flag              handle slot                  Apply caption        footer
    ToolRow{CommandId::move,          kNone,                   kNone,                       {},                  none},
    ToolRow{.id = CommandId::offset, .pending = PendingTool::offset, .apply_caption = "offset-apply", .footer = apply,
            .panel = show_offset_options, .preview_row = offset_preview_row, .preview = offset_preview,
            .apply = apply_offset, .applied_amount = offset_applied_amount},
    ToolRow{CommandId::resize,        kNone,                   kNone,                       {},                  none},
    ToolRow{CommandId::rotate,        kNone,                   kNone,                       {},                  none},
    ToolRow{.id = CommandId::align_to_face, .footer = own,
            .own_footer = {show_align_to_face_footer_box, show_align_to_face_footer_stack, 66.0f},
            .clicks = ToolClicks::any_face, .face_picked = push_align_to_picked_face,
            .status = align_to_face_status},
    ToolRow{.id = CommandId::flatten, .apply_caption = "flatten-apply", .footer = apply,
            .panel = show_flatten_options, .preview_row = flatten_preview_row, .preview = flatten_preview,
            .apply = apply_flatten},
    ToolRow{.id = CommandId::circlify, .pending = PendingTool::circlify, .apply_caption = "circlify-apply",
            .footer = apply, .panel = show_circlify_options, .preview_row = circlify_preview_row,
            .preview = circlify_preview, .apply = apply_circlify, .applied_amount = circlify_applied_amount},
    ToolRow{.id = CommandId::push_pull, .pending = PendingTool::push_pull, .handle = HandleDragTool::push_pull,
            .apply_caption = "push-pull-apply", .footer = apply, .panel = show_push_pull_options,
            .place_handles = place_push_pull_handle, .show_handles = show_push_pull_handle, .restore_drag = restore_push_pull_drag,
            .preview_row = push_pull_preview_row, .preview = push_pull_preview, .status = push_pull_status,
            .apply = apply_push_pull, .applied_amount = push_pull_applied_amount, .commit_drag = commit_push_pull_drag},
    ToolRow{.id = CommandId::extrude, .pending = PendingTool::extrude, .handle = HandleDragTool::extrude,
            .apply_caption = "extrude-apply", .footer = apply, .panel = show_extrude_options,
            .place_handles = place_extrude_handle, .show_handles = show_extrude_handle, .restore_drag = restore_extrude_drag,
            .preview_row = extrude_preview_row, .preview = extrude_preview, .status = extrude_status,
            .apply = apply_extrude, .applied_amount = extrude_applied_amount, .commit_drag = commit_extrude_drag},
    ToolRow{.id = CommandId::inset, .pending = PendingTool::inset, .handle = HandleDragTool::inset,
            .apply_caption = "inset-apply", .footer = apply, .panel = show_inset_options,
            .place_handles = place_inset_handles, .show_handles = show_inset_handles, .restore_drag = restore_inset_drag,
            .preview_row = inset_preview_row, .preview = inset_preview, .status = inset_status,
            .apply = apply_inset, .applied_amount = inset_applied_amount},
    ToolRow{.id = CommandId::arc, .pending = PendingTool::arc, .handle = HandleDragTool::arc,
            .apply_caption = "arc-apply", .footer = apply, .panel = show_arc_options,
            .place_handles = place_arc_handle, .show_handles = show_arc_handle, .restore_drag = restore_arc_drag,
            .preview_row = arc_preview_row, .preview = arc_preview, .status = arc_status,
            .apply = apply_arc},
    ToolRow{.id = CommandId::cut, .footer = own,
            .own_footer = {show_knife_footer_box, show_knife_footer_stack, 170.0f}, .clicks = ToolClicks::face_point, .click = knife_click,
            .drop_points = drop_knife_points,
            .place_handles = place_knife_points, .show_handles = show_knife_points, .status = knife_status,
            .apply = apply_knife},
    ToolRow{.id = CommandId::lathe, .footer = own,
            .own_footer = {show_lathe_footer_box, show_lathe_footer_stack, 118.0f}, .clicks = ToolClicks::plane_point, .click = lathe_click,
            .pick_plane = pick_lathe_plane, .hover_plane = hover_lathe_plane, .drop_points = drop_lathe_points,
            .draw_in_viewport = draw_lathe_in_viewport,
            .panel = show_lathe_options,
            .place_handles = place_lathe_points, .show_handles = show_lathe_points, .status = lathe_status,
            .apply = apply_lathe},
    ToolRow{.id = CommandId::loop_cut, .pending = PendingTool::loop_cut, .apply_caption = "loop-cut-apply",
            .footer = apply, .panel = show_loop_cut_options, .preview_row = loop_cut_preview_row,
            .preview = loop_cut_preview, .preview_refusal = loop_cut_preview_refusal, .status = loop_cut_status,
            .apply = apply_loop_cut},
    ToolRow{.id = CommandId::edge_slide, .pending = PendingTool::edge_slide, .apply_caption = "edge-slide-apply",
            .footer = apply, .panel = show_edge_slide_options, .preview_row = edge_slide_preview_row,
            .preview = edge_slide_preview, .status = edge_slide_status, .apply = apply_edge_slide, .applied_amount = edge_slide_applied_amount},
    ToolRow{.id = CommandId::solidify, .pending = PendingTool::solidify, .handle = HandleDragTool::solidify,
            .apply_caption = "solidify-apply", .footer = apply, .panel = show_solidify_options,
            .place_handles = place_solidify_handle, .show_handles = show_solidify_handle, .restore_drag = restore_solidify_drag,
            .preview_row = solidify_preview_row, .preview = solidify_preview, .status = solidify_status,
            .apply = apply_solidify, .applied_amount = solidify_applied_amount},
    ToolRow{.id = CommandId::bevel, .pending = PendingTool::bevel, .handle = HandleDragTool::bevel,
            .apply_caption = "bevel-apply", .footer = apply,
            .panel = show_bevel_options, .place_handles = place_bevel_handles, .show_handles = show_bevel_handles, .restore_drag = restore_bevel_drag,
            .preview_row = bevel_preview_row, .preview = bevel_preview, .status = bevel_status,
            .apply_ready = bevel_ready, .apply = apply_bevel, .work = bevel_edit_work, .start_long = start_long_bevel},
    ToolRow{.id = CommandId::array, .apply_caption = "array-apply", .footer = apply, .panel = show_array_options,
            .preview_row = array_preview_row, .preview = array_preview, .status = array_status,
            .apply = apply_array, .work = array_edit_work, .start_long = start_long_array},
};
// clang-format on

}  // namespace

// The span views the table itself and copies nothing. The table has static storage, so the span
// and pointers to its rows stay valid for the whole run. Rows come in the order written above,
// starting with move and ending with array; reordering the table changes what a caller sees when
// it walks the span.
std::span<const ToolRow> tool_rows() { return kToolRows; }

// Walks the table from the top and stops at the first match, so a second row with the same id
// would never be found. Looking up cut, for instance, passes eleven rows and stops at the twelfth.
// The cost grows with the table, which is short.
const ToolRow* find_tool_row(CommandId id) {
  // The loop variable must be a reference: its address is returned below, and the address of a
  // copy would dangle once the loop moved on.
  for (const ToolRow& row : kToolRows) {
    if (row.id == id) return &row;
  }
  // A command with no row in the table ends here. Null is an ordinary answer meaning that the id
  // is not a listed tool, so callers have to check before they use the row.
  return nullptr;
}

}  // namespace rulka::ui
