#include "rulka/ui/shell/shortcuts.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "rulka/core/command/command_table.hpp"
#include "rulka/ui/hud/handles.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

namespace {

void request_file_command(UiState& ui, FileCommandKind kind) { ui.pending_file_command = FileCommand{kind, {}}; }

void run_file_keys(UiState& ui, FrameEvents& events) {
  // Ctrl+Shift+S first, so the Shift variant is never taken as a plain save.
  constexpr std::array<std::pair<Modifiers, std::pair<Key, FileCommandKind>>, 6> kFileKeys{{
      {kCommandShift, {U's', FileCommandKind::SaveAs}},
      {kCommand, {U'n', FileCommandKind::New}},
      {kCommand, {U'o', FileCommandKind::Open}},
      {kCommand, {U's', FileCommandKind::Save}},
      {kCommand, {U'w', FileCommandKind::Close}},
      {kCommand, {U'q', FileCommandKind::Quit}},
  }};
  for (const auto& [pattern, entry] : kFileKeys) {
    if (consume_key(events, pattern, entry.first)) {
      request_file_command(ui, entry.second);
      return;
    }
  }
}

// Ends a live handle drag, putting back the amount it started from.
bool restore_live_drag(UiState& ui) {
  const auto restore = [&](HandleDragTool tool, float& amount, PendingTool pending) {
    HandleDragSlot& slot = ui.handle_drag(tool);
    if (!slot.live) return false;
    amount = slot.start_amount;
    if (tool == HandleDragTool::bevel) ui.bevel_segments = slot.start_segments;
    slot = HandleDragSlot{};
    ui.pending_change(pending) = true;
    return true;
  };
  return restore(HandleDragTool::push_pull, ui.push_pull_amount, PendingTool::push_pull) ||
         restore(HandleDragTool::extrude, ui.extrude_amount, PendingTool::extrude) ||
         restore(HandleDragTool::inset, ui.inset_amount, PendingTool::inset) ||
         restore(HandleDragTool::arc, ui.arc_amount, PendingTool::arc) ||
         restore(HandleDragTool::bevel, ui.bevel_amount, PendingTool::bevel) ||
         restore(HandleDragTool::solidify, ui.solidify_thickness, PendingTool::solidify);
}

// Closes the innermost open menu, drop-down or context popup, as Escape does
// in any desktop program. Dialogs answer Escape themselves.
bool close_top_popup() {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (context == nullptr || context->OpenPopupStack.Size == 0) return false;
  const ImGuiWindow* top = context->OpenPopupStack.back().Window;
  if (top == nullptr || (top->Flags & ImGuiWindowFlags_Modal) != 0) return false;
  ImGui::ClosePopupToLevel(context->OpenPopupStack.Size - 1, true);
  return true;
}

void run_escape(UiState& ui, FrameEvents& events, bool text_focus) {
  // A text field being edited takes Escape itself: it puts back the text it
  // started from and lets go of the keyboard (the outliner's rename is then
  // cancelled). Taken here, the press would never reach the field, which
  // would keep the focus and commit what was typed on the next click.
  if (text_focus) return;
  if (!consume_key(events, kNoModifiers, kKeyEscape)) return;
  if (close_top_popup()) return;
  if (restore_live_drag(ui)) return;
  // A gizmo drag or a tool interaction is taken back, or the tool left.
  ui.requests.push(request::CancelInteraction{});
}

void run_history_keys(UiState& ui, FrameEvents& events) {
  // A step may bring back another selection mode, which the mode row shows.
  if (consume_key(events, kCommandShift, U'z')) {
    ui.requests.push(request::Redo{});
  } else if (consume_key(events, kCommand, U'z')) {
    ui.requests.push(request::Undo{});
  }
}

bool run_shift_rows(UiState& ui, FrameEvents& events) {
  constexpr std::string_view kShiftPrefix = "Shift+";
  for (const CommandDescriptor& row : command_table()) {
    if (!row.shortcut || row.shortcut->size() < 6 || !row.shortcut->starts_with(kShiftPrefix)) continue;
    const std::optional<Key> key = key_from_name(row.shortcut->substr(kShiftPrefix.size()));
    if (!key) continue;
    if (consume_exact_key(events, *key, kShiftOnly)) {
      ui.requests.push(request::RunCommand{row.id});
      return true;
    }
  }
  return false;
}

bool run_ctrl_digits(UiState& ui, FrameEvents& events) {
  for (std::uint8_t n = 0; n < 7; ++n) {
    if (consume_exact_key(events, static_cast<Key>(U'1' + n), kCtrlOnly)) {
      ui.requests.push(
          request::RunCommand{static_cast<CommandId>(static_cast<std::uint8_t>(CommandId::select_edge_loop) + n)});
      return true;
    }
  }
  return false;
}

// Plain keys that dispatch a command id. The actions list labels delete
// "Del", so the Delete key runs it.
constexpr std::array<std::pair<Key, CommandId>, 19> kPlainCommandKeys{{
    // clang-format off
    {U'e', CommandId::extrude},
    {U'f', CommandId::fill},
    {U'x', CommandId::loop_cut},
    {U'v', CommandId::create_cylinder},
    {U'k', CommandId::subdivide},
    {U'j', CommandId::split_edge},
    {U'y', CommandId::triangulate},
    {U'z', CommandId::flip_normals},
    {U'g', CommandId::merge},
    {U'w', CommandId::weld_vertices},
    {U'n', CommandId::bridge},
    {U'8', CommandId::connect},
    {U'9', CommandId::ruler},
    {U'-', CommandId::bevel},
    {U'l', CommandId::lathe},
    {U'[', CommandId::rotate_x_90},
    {U']', CommandId::rotate_y_90},
    {U'\\', CommandId::rotate_z_90},
    {kKeyDelete, CommandId::delete_selection},
    // clang-format on
}};

void run_plain_keys(UiState& ui, FrameEvents& events) {
  if (consume_plain_key(events, kKeyTab)) {
    ui.render_settings.is_studio_renderer_enabled = !ui.render_settings.is_studio_renderer_enabled;
    return;
  }
  if (consume_plain_key(events, kKeySpace)) {
    ui.requests.push(
        request::SwitchSelectionMode{next_cycle_mode(static_cast<std::uint8_t>(ui.document().selection.mode))});
    return;
  }
  constexpr std::array<std::pair<Key, std::uint8_t>, 4> kModeKeys{{{U'1', 1}, {U'2', 2}, {U'3', 3}, {U'4', 0}}};
  for (const auto& [key, mode] : kModeKeys) {
    if (consume_plain_key(events, key)) {
      ui.requests.push(request::SwitchSelectionMode{mode});
      return;
    }
  }
  // Table order of the shortcut list: E, F, O, X, V, P, M, S, R, then the rest.
  const auto dispatch_key = [&](Key key) {
    for (const auto& [k, id] : kPlainCommandKeys) {
      if (k == key && consume_plain_key(events, key)) {
        ui.requests.push(request::RunCommand{id});
        return true;
      }
    }
    return false;
  };
  if (dispatch_key(U'e') || dispatch_key(U'f')) return;
  if (consume_plain_key(events, U'o')) {
    ui.requests.push(request::CollapseToCenter{});
    return;
  }
  if (dispatch_key(U'x') || dispatch_key(U'v')) return;
  if (consume_plain_key(events, U'p')) {
    ui.requests.push(request::SwitchSelectionMode{4});
    return;
  }
  constexpr std::array<std::pair<Key, CommandId>, 3> kToolKeys{
      {{U'm', CommandId::move}, {U's', CommandId::resize}, {U'r', CommandId::rotate}}};
  for (const auto& [key, tool] : kToolKeys) {
    if (consume_plain_key(events, key)) {
      ui.requests.push(request::ActivateTool{tool});
      return;
    }
  }
  // The rest of the table, in its order: E, F, X and V went above.
  for (const auto& [key, id] : std::span(kPlainCommandKeys).subspan(4)) {
    if (consume_plain_key(events, key)) {
      ui.requests.push(request::RunCommand{id});
      return;
    }
  }
}

// Typed symbols: each line on its own; within a line the first wins.
void run_symbol_keys(UiState& ui, FrameEvents& events) {
  if (consume_key(events, kNoModifiers, U'+')) {  // Shift may be held
    ui.requests.push(request::RunCommand{CommandId::grow_selection});
  } else if (consume_key(events, kShiftOnly, U'_')) {
    ui.requests.push(request::RunCommand{CommandId::shrink_selection});
  }
  if (consume_key(events, kNoModifiers, U'!'))
    ui.requests.push(request::RunCommand{CommandId::remove_degenerate_faces});
  if (consume_key(events, kNoModifiers, U'?')) ui.requests.push(request::RunCommand{CommandId::fill_holes});
  if (consume_key(events, kShiftOnly, U'~')) ui.requests.push(request::RunCommand{CommandId::cleanup_mesh});
  if (consume_key(events, kNoModifiers, U'\'')) ui.requests.push(request::RunCommand{CommandId::join});
  if (consume_key(events, kNoModifiers, U'{')) {
    ui.requests.push(request::RunCommand{CommandId::hide_selected_faces});
  } else if (consume_key(events, kNoModifiers, U'}')) {
    ui.requests.push(request::RunCommand{CommandId::unhide_faces});
  }
  if (consume_key(events, kNoModifiers, U',')) {
    ui.requests.push(request::RunCommand{CommandId::mirror_x});
  } else if (consume_key(events, kNoModifiers, U'.')) {
    ui.requests.push(request::RunCommand{CommandId::mirror_y});
  } else if (consume_key(events, kNoModifiers, U'/')) {
    ui.requests.push(request::RunCommand{CommandId::mirror_z});
  }
}

}  // namespace

std::uint8_t next_cycle_mode(std::uint8_t mode) {
  switch (mode) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 0;
    default: return 1;
  }
}

void run_always_live_shortcuts(UiState& ui, FrameEvents& events, bool text_focus) {
  run_file_keys(ui, events);
  run_escape(ui, events, text_focus);
  run_history_keys(ui, events);
}

void run_viewport_shortcuts(UiState& ui, FrameEvents& events, bool text_focus) {
  if (!ui.viewport_keyboard || text_focus || ui.help_mode) return;
  if (run_shift_rows(ui, events)) return;
  if (run_ctrl_digits(ui, events)) return;
  run_plain_keys(ui, events);
  run_symbol_keys(ui, events);
}

}  // namespace rulka::ui
